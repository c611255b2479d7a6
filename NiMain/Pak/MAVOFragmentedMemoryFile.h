// A memory file made of as many separately allocated fragments as the heap
// can give, so a large expanded pack entry needs no single block of its
// size. Each fragment is one engine block: its data size, the link to the
// next fragment, then the data bytes.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class CMAVOFragmentedMemoryFile {
 public:
  MAVO_ALLOC_OPERATORS

  struct Fragment {
    u32 fragmentSize;  // data bytes after the head
    Fragment* nextFragment;
    u8* Data() { return reinterpret_cast<u8*>(this) + kHeadSize; }
  };
  static constexpr u32 kHeadSize = (sizeof(Fragment) + 15) & ~15u;
  // The smallest request the allocation halves down to.
  static constexpr u32 kMinRequest = 16;

  // Allocates fragments for totalSize bytes; contents are not cleared. When
  // even a 16-byte fragment cannot be had, every fragment taken is given
  // back and the file is left without storage (IsComplete answers false).
  explicit CMAVOFragmentedMemoryFile(u32 totalSize);
  virtual ~CMAVOFragmentedMemoryFile();

  CMAVOFragmentedMemoryFile(const CMAVOFragmentedMemoryFile&) = delete;
  CMAVOFragmentedMemoryFile& operator=(const CMAVOFragmentedMemoryFile&) = delete;

  // Whether storage for the whole size was had.
  bool IsComplete() const { return totalSize == 0 || firstFragment != nullptr; }
  u32 GetTotalSize() const { return totalSize; }
  Fragment* GetFirstFragment() const { return firstFragment; }

  // Copies up to n bytes from offset (cut at the total size); 0 at or past
  // the end.
  u32 ReadAt(void* dst, u32 offset, u32 n) const;
  // Copies n bytes to offset, stopping at the end of the last fragment.
  u32 WriteAt(const void* src, u32 offset, u32 n);
  // Copies n bytes from srcOffset of srcFile to dstOffset of dstFile (the
  // two may be the same file). Where the destination lies below the end of
  // the source piece the copy runs byte by byte upward, so an overlapping
  // back reference repeats its pattern. 0 when either offset lies beyond the
  // last fragment or n is 0.
  static u32 CopyWithin(CMAVOFragmentedMemoryFile* dstFile, u32 dstOffset, const CMAVOFragmentedMemoryFile* srcFile,
                        u32 srcOffset, u32 n);

 private:
  static Fragment* AllocateFragment(u32* request);
  // The fragment holding offset and the offset inside it; null past the end.
  Fragment* Locate(u32 offset, u32* inside) const;
  void FreeFragments();

  u32 totalSize;
  Fragment* firstFragment = nullptr;
};
