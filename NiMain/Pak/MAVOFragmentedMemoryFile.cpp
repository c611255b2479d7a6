/*
 * Keeps a run of bytes in a linked list of separately allocated blocks and addresses it by plain
 * offsets. The constructor adds fragments until their sizes sum to the total, or gives them all
 * back. Locate turns an offset into a fragment and a place inside it, and reading, writing and
 * copying go on from there in pieces that end at fragment borders. Each Locate walks from the
 * first fragment, so its cost grows with the offset.
 */
#include "NiMain/Pak/MAVOFragmentedMemoryFile.h"

#include <algorithm>
#include <cstring>

// The size that worked is handed back through request, so the caller's next try starts there and
// does not repeat the larger sizes that failed.
CMAVOFragmentedMemoryFile::Fragment* CMAVOFragmentedMemoryFile::AllocateFragment(u32* request) {
  // Halve the request on failure, rounding down to 16, but never below 16
  // bytes: a request that small which still fails means the heap is spent.
  for (;;) {
    void* block = MAVOAlloc(std::size_t(kHeadSize) + *request, __LINE__, __FILE__);
    if (block != nullptr) {
      Fragment* fragment = static_cast<Fragment*>(block);
      fragment->fragmentSize = *request;
      fragment->nextFragment = nullptr;
      return fragment;
    }
    // If every try fails, 1000 goes through 496, 240, 112, 48 and 16 before giving up. A request
    // already below 16 is tried once as it is.
    if (*request <= kMinRequest) return nullptr;
    *request = std::max(kMinRequest, (*request >> 1) & 0x7FFFFFF0u);
  }
}

CMAVOFragmentedMemoryFile::CMAVOFragmentedMemoryFile(u32 size) : totalSize(size) {
  if (totalSize == 0) return;
  u32 request = totalSize;
  firstFragment = AllocateFragment(&request);
  if (firstFragment == nullptr) return;
  Fragment* last = firstFragment;
  u32 remaining = totalSize - std::min(request, totalSize);
  last->fragmentSize = totalSize - remaining;
  // If 1000 bytes get a first fragment of 496, then 504 remain and 496 is asked for again. If that
  // succeeds, the last request is for 8.
  request = std::min(request, remaining);
  while (remaining != 0) {
    Fragment* fragment = AllocateFragment(&request);
    if (fragment == nullptr) {
      // A partial list must not stay, because IsComplete looks only at the first fragment.
      FreeFragments();
      return;
    }
    // A fragment clamped up to the 16-byte floor may exceed what is left.
    fragment->fragmentSize = std::min(fragment->fragmentSize, remaining);
    last->nextFragment = fragment;
    last = fragment;
    remaining -= fragment->fragmentSize;
    request = std::min(request, remaining);
  }
}

CMAVOFragmentedMemoryFile::~CMAVOFragmentedMemoryFile() { FreeFragments(); }

void CMAVOFragmentedMemoryFile::FreeFragments() {
  Fragment* fragment = firstFragment;
  while (fragment != nullptr) {
    // The link lies inside the block, so it is read before the block is freed.
    Fragment* next = fragment->nextFragment;
    MAVOFree(fragment);
    fragment = next;
  }
  firstFragment = nullptr;
}

CMAVOFragmentedMemoryFile::Fragment* CMAVOFragmentedMemoryFile::Locate(u32 offset, u32* inside) const {
  Fragment* fragment = firstFragment;
  // An offset equal to the fragment's size belongs to the start of the next one. With two
  // fragments of 496, offset 500 gives the second with 4 inside.
  while (fragment != nullptr && offset >= fragment->fragmentSize) {
    offset -= fragment->fragmentSize;
    fragment = fragment->nextFragment;
  }
  *inside = offset;
  return fragment;
}

u32 CMAVOFragmentedMemoryFile::ReadAt(void* dst, u32 offset, u32 n) const {
  if (offset >= totalSize) return 0;
  // The check above keeps this subtraction from wrapping, and no sum of offset and n is formed
  // that could overflow.
  n = std::min(n, totalSize - offset);
  u32 inside = 0;
  Fragment* fragment = Locate(offset, &inside);
  u8* out = static_cast<u8*>(dst);
  u32 done = 0;
  while (fragment != nullptr && done < n) {
    const u32 piece = std::min(n - done, fragment->fragmentSize - inside);
    std::memcpy(out + done, fragment->Data() + inside, piece);
    done += piece;
    fragment = fragment->nextFragment;
    // Only the first piece can start in the middle of a fragment.
    inside = 0;
  }
  return done;
}

u32 CMAVOFragmentedMemoryFile::WriteAt(const void* src, u32 offset, u32 n) {
  u32 inside = 0;
  Fragment* fragment = Locate(offset, &inside);
  const u8* in = static_cast<const u8*>(src);
  u32 done = 0;
  // The end of the list is the limit here, since the fragment sizes sum to totalSize.
  while (fragment != nullptr && done < n) {
    const u32 piece = std::min(n - done, fragment->fragmentSize - inside);
    std::memcpy(fragment->Data() + inside, in + done, piece);
    done += piece;
    fragment = fragment->nextFragment;
    inside = 0;
  }
  return done;
}

u32 CMAVOFragmentedMemoryFile::CopyWithin(CMAVOFragmentedMemoryFile* dstFile, u32 dstOffset,
                                          const CMAVOFragmentedMemoryFile* srcFile, u32 srcOffset, u32 n) {
  if (n == 0) return 0;
  u32 dstInside = 0;
  u32 srcInside = 0;
  Fragment* dst = dstFile->Locate(dstOffset, &dstInside);
  Fragment* src = srcFile->Locate(srcOffset, &srcInside);
  u32 done = 0;
  while (dst != nullptr && src != nullptr && done < n) {
    // The two sides can have their borders at different places, so a piece ends at whichever comes
    // first: the source fragment's end, the destination fragment's end or n.
    const u32 piece = std::min({src->fragmentSize - srcInside, n - done, dst->fragmentSize - dstInside});
    u8* to = dst->Data() + dstInside;
    const u8* from = src->Data() + srcInside;
    // With "ab" just before the destination, a distance of 2 and n of 6 write "ababab". memmove
    // would copy the old bytes instead and lose the repeat.
    if (to > from && to < from + piece) {
      // Overlap with the destination ahead of the source: byte by byte,
      // so the bytes just written are read again.
      for (u32 i = 0; i < piece; ++i) to[i] = from[i];
    } else {
      std::memmove(to, from, piece);
    }
    done += piece;
    srcInside += piece;
    dstInside += piece;
    // Each side moves on by itself, and both can do so in the same pass.
    if (srcInside == src->fragmentSize) {
      src = src->nextFragment;
      srcInside = 0;
    }
    if (dstInside == dst->fragmentSize) {
      dst = dst->nextFragment;
      dstInside = 0;
    }
  }
  return done;
}
