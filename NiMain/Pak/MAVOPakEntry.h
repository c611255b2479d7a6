// One named entry of a pack: where its bytes lie, and the bytes while it is
// open (shared by every file that has it open).
#pragma once

#include "NiMain/Pak/MAVOPakFile.h"
#include "engine/Mem/MAVONew.h"
#include "engine/Mem/mavolist.h"
#include "platform/os/types.h"

class CMAVOFragmentedMemoryFile;
class CMAVOPakStorage;

class CMAVOPakEntry {
 public:
  MAVO_ALLOC_OPERATORS

  enum : u32 {
    kFlagOwnsBytes = 1,   // bytes of its own (read from disc, or expanded) that closing frees
    kFlagCompressed = 2,  // a ".LZR" entry, expanded on the open that loads it
  };

  // Appends itself to the pack's entries; name is copied.
  CMAVOPakEntry(CMAVOPakFile* pack, const char* name, u32 offset, u32 size);
  // Unlinks from the pack and frees the name (not loaded bytes: an entry is
  // deleted only when no file has it open).
  virtual ~CMAVOPakEntry();

  CMAVOPakEntry(const CMAVOPakEntry&) = delete;
  CMAVOPakEntry& operator=(const CMAVOPakEntry&) = delete;

  // Loads the bytes on the first open (expanding a ".LZR" entry) and counts
  // the use. False, with nothing held, when the bytes cannot be had: the
  // entry does not fit its pack, memory runs out, or a ".LZR" header is
  // corrupt.
  bool Open();
  // Ends one use; the last frees what the entry holds, and deletes a
  // detached entry.
  void Close();
  // Called by the unmount of its pack while files have the entry open: it
  // is already out of the pack's list, and deletes itself on its last close.
  // storage, when given, holds the bytes the entry reads; it counts one use
  // until then.
  void Detach(CMAVOPakStorage* storage);
  // Copies up to n bytes from offset; 0 at or past the end.
  u32 ReadAt(void* dst, u32 offset, u32 n);
  // Expands the loaded ".LZR" bytes; false on a corrupt header or when the
  // memory for the expanded bytes cannot be had.
  bool Decompress();

  CMAVOPakFile* GetPack() const { return link.list; }
  const char* GetName() const { return name; }
  u32 GetOffset() const { return offset; }
  u32 GetSize() const { return size; }
  const u8* GetData() const { return data; }
  u32 GetDataLength() const { return dataLength; }
  u32 GetUseCount() const { return useCount; }
  u32 GetFlags() const { return flags; }
  void SetFlags(u32 bits) { flags |= bits; }
  CMAVOFragmentedMemoryFile* GetMemFile() const { return memFile; }
  const u8* GetRawBlock() const { return rawBlock; }

 private:
  friend struct CMAVOPakEntryListKind;
  void ReleaseBytes();

  MAVOListLink<CMAVOPakFile, CMAVOPakEntry> link;  // pack, previous entry, next entry
  u8* rawBlock = nullptr;
  char* name = nullptr;
  u32 offset;
  u32 size;
  u8* data = nullptr;
  u32 dataLength = 0;
  u32 useCount = 0;
  CMAVOFragmentedMemoryFile* memFile = nullptr;
  u32 flags = 0;
  bool detached = false;
  CMAVOPakStorage* storage = nullptr;
};
