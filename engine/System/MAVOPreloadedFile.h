// A file kept loaded while a script is read (the preloadopen keyword): the
// pack entry stays open with its bytes loaded, so later opens of the same
// file share them, until preloadclose or the end of the reader.
#pragma once

#include "NiMain/Pak/MAVOFile.h"
#include "engine/Mem/MAVONew.h"
#include "engine/Mem/mavolist.h"

class CMAVOCacheKelScriptCreator;
class CMAVOPreloadedFile;

struct CMAVOPreloadedFileKind {
  using Owner = CMAVOCacheKelScriptCreator;
  using Element = CMAVOPreloadedFile;
  static MAVOListRecord<CMAVOPreloadedFile>& Record(CMAVOCacheKelScriptCreator* owner);
  static MAVOListLink<CMAVOCacheKelScriptCreator, CMAVOPreloadedFile>& Link(CMAVOPreloadedFile* element);
};
using CMAVOPreloadedFileList = MAVOList<CMAVOPreloadedFileKind>;

class CMAVOPreloadedFile {
 public:
  MAVO_ALLOC_OPERATORS

  // Opens the name for reading and appends itself to the reader's list.
  CMAVOPreloadedFile(CMAVOCacheKelScriptCreator* reader, const char* name);
  // Leaves the list and closes the file.
  virtual ~CMAVOPreloadedFile();

  CMAVOPreloadedFile(const CMAVOPreloadedFile&) = delete;
  CMAVOPreloadedFile& operator=(const CMAVOPreloadedFile&) = delete;

  CMAVOFile& GetFile() { return m_file; }
  CMAVOPreloadedFile* GetNext() const { return m_link.next; }

 private:
  friend struct CMAVOPreloadedFileKind;
  MAVOListLink<CMAVOCacheKelScriptCreator, CMAVOPreloadedFile> m_link;  // reader, previous, next
  CMAVOFile m_file;
};
