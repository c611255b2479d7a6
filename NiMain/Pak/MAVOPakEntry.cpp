#include "NiMain/Pak/MAVOPakEntry.h"

#include <algorithm>
#include <cstring>

#include "NiMain/Pak/MAVOFragmentedMemoryFile.h"
#include "NiMain/Pak/MAVOLzss.h"
#include "NiMain/Pak/MAVOPakFormat.h"
#include "NiSystem/Console/nifile.h"

namespace {
constexpr const char* kPakEntryUnit = "NiMain/Pak/MAVOPakEntry";
}

CMAVOPakEntry::CMAVOPakEntry(CMAVOPakFile* pack, const char* entryName, u32 entryOffset, u32 entrySize)
    : offset(entryOffset), size(entrySize) {
  CMAVOPakEntryList::AddLast(pack, this);
  const std::size_t n = std::strlen(entryName);
  name = static_cast<char*>(MAVOAlloc(n + 1, __LINE__, kPakEntryUnit));
  if (name != nullptr) std::memcpy(name, entryName, n + 1);
}

CMAVOPakEntry::~CMAVOPakEntry() {
  CMAVOPakEntryList::Remove(this);
  MAVOFree(name);
}

// Frees what the entry holds of its own and forgets every pointer to it, so
// a later open starts from nothing (a stale raw block would otherwise be
// freed again by the next close, and the new one leaked).
void CMAVOPakEntry::ReleaseBytes() {
  if (flags & kFlagOwnsBytes) {
    if (rawBlock != nullptr) {
      MAVOFree(rawBlock);
    } else if (memFile != nullptr) {
      delete memFile;
    } else {
      MAVOFree(data);
    }
  }
  rawBlock = nullptr;
  memFile = nullptr;
  flags = 0;
  data = nullptr;
  dataLength = 0;
}

bool CMAVOPakEntry::Open() {
  CMAVOPakFile* pack = GetPack();
  if (useCount == 0) {
    if (pack == nullptr) return false;
    if (pack->GetMode() == CMAVOPakFile::kModeStreamed) {
      NiFile* disc = pack->GetDiscFile();
      u8* block = size != 0 ? static_cast<u8*>(MAVOAlloc(size, __LINE__, kPakEntryUnit)) : nullptr;
      if (disc == nullptr || (size != 0 && block == nullptr)) {
        MAVOFree(block);
        return false;
      }
      disc->Seek(int(offset), 0);
      if (size != 0 && disc->Read(block, size) != size) {
        MAVOFree(block);
        return false;
      }
      data = block;
      dataLength = size;
      flags |= kFlagOwnsBytes;
    } else if (pack->GetMode() == CMAVOPakFile::kModeMemory) {
      if (u64(offset) + size > pack->GetImageSize()) return false;
      data = const_cast<u8*>(pack->GetImage()) + offset;
      dataLength = size;
    } else {
      return false;
    }
    if ((flags & kFlagCompressed) && !Decompress()) {
      ReleaseBytes();
      return false;
    }
  }
  ++useCount;
  return true;
}

void CMAVOPakEntry::Close() {
  if (useCount == 0) return;
  if (--useCount != 0) return;
  ReleaseBytes();
  if (!detached) return;
  // The bytes were read last; the storage may end the outer pack's entry of
  // a nested pack in turn.
  if (storage != nullptr) storage->ReleaseUse();
  delete this;
}

void CMAVOPakEntry::Detach(CMAVOPakStorage* held) {
  detached = true;
  storage = held;
  if (storage != nullptr) storage->AddUse();
}

u32 CMAVOPakEntry::ReadAt(void* dst, u32 at, u32 n) {
  if (at >= dataLength) return 0;
  const u32 k = std::min(n, dataLength - at);
  // An expansion cut short by a corrupt payload leaves the rest of its
  // memory file unwritten: only the bytes produced are readable.
  if (memFile != nullptr) return memFile->ReadAt(dst, at, k);
  if (data == nullptr) return 0;
  std::memcpy(dst, data + at, k);
  return k;
}

bool CMAVOPakEntry::Decompress() {
  MAVOLzrHeader header;
  if (!MAVOLzrDecodeHeader(data, dataLength, &header)) return false;
  u8* const loaded = data;
  const u8* payload = loaded + kMAVOLzrHeaderSize;
  if (header.stored()) {
    data = loaded + kMAVOLzrHeaderSize;
    dataLength = header.payloadLength;
    // Closing frees the whole loaded block, not the payload inside it.
    if ((flags & kFlagOwnsBytes) && rawBlock == nullptr) rawBlock = loaded;
    return true;
  }
  CMAVOFragmentedMemoryFile* expanded = new CMAVOFragmentedMemoryFile(header.expandedSize);
  if (expanded == nullptr || !expanded->IsComplete()) {
    delete expanded;
    return false;
  }
  const u32 produced = MAVOLzssDecode(payload, header.payloadLength, expanded);
  if (flags & kFlagOwnsBytes) {
    MAVOFree(rawBlock != nullptr ? rawBlock : loaded);
    rawBlock = nullptr;
  }
  memFile = expanded;
  data = nullptr;
  dataLength = produced;
  flags |= kFlagOwnsBytes;
  return true;
}
