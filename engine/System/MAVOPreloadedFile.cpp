/*
 * Ties an open file to a script reader's list: construction opens it and then appends the object,
 * destruction unlinks the object before m_file goes.
 */
#include "engine/System/MAVOPreloadedFile.h"

#include "engine/System/MAVOCacheKelScriptCreator.h"

MAVOListLink<CMAVOCacheKelScriptCreator, CMAVOPreloadedFile>& CMAVOPreloadedFileKind::Link(
    CMAVOPreloadedFile* element) {
  return element->m_link;
}

CMAVOPreloadedFile::CMAVOPreloadedFile(CMAVOCacheKelScriptCreator* reader, const char* name) : m_file(name, 0) {
  CMAVOPreloadedFileList::AddLast(reader, this);
}

CMAVOPreloadedFile::~CMAVOPreloadedFile() { CMAVOPreloadedFileList::Remove(this); }
