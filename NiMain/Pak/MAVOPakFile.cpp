/*
 * Mounts a pack and manages the bytes its entries read. The constructor picks the source: an entry
 * of a mounted pack, a disc file kept open for streaming, or an image loaded whole. ReadDirectory
 * turns directory records into entries, which later fetch their bytes through the pack's mode,
 * disc file or image. The destructor deletes idle entries and detaches open ones, handing an image
 * still in use to a CMAVOPakStorage that the last of its readers releases.
 */
#include "NiMain/Pak/MAVOPakFile.h"

#include <algorithm>
#include <cstring>

#include "NiMain/Pak/MAVOFile.h"
#include "NiMain/Pak/MAVOPakEntry.h"
#include "NiMain/Pak/MAVOPakFormat.h"
#include "NiSystem/Console/nifile.h"

namespace {
constexpr const char* kPakFileUnit = "NiMain/Pak/MAVOPakFile";

char* CopyText(const char* text) {
  const std::size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MAVOAlloc(n + 1, __LINE__, kPakFileUnit));
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}
}  // namespace

MAVOListRecord<CMAVOPakEntry>& CMAVOPakEntryListKind::Record(CMAVOPakFile* owner) { return owner->entries; }
MAVOListLink<CMAVOPakFile, CMAVOPakEntry>& CMAVOPakEntryListKind::Link(CMAVOPakEntry* element) { return element->link; }

// The header is read from the current position, so callers pass a freshly opened stream or seek to
// 0 first.
template <class Stream>
bool CMAVOPakFile::ReadDirectory(Stream* stream, u64 limit) {
  u8 header[kMAVOPakHeaderSize];
  for (u32 word = 0; word < 3; ++word) {
    if (stream->Read(header + word * 4, 4) != 4) return false;
  }
  const MAVOPakHeader parsed = MAVOPakDecodeHeader(header);
  stream->Seek(int(parsed.dirOffset), 0);
  const u32 count = parsed.dirLength / kMAVOPakDirEntrySize;
  for (u32 i = 0; i < count; ++i) {
    u8 raw[kMAVOPakDirEntrySize];
    // A directory cut short still counts as read: the entries found so far stay.
    if (stream->Read(raw, kMAVOPakDirEntrySize) != kMAVOPakDirEntrySize) break;
    MAVOPakDirEntry entry;
    if (!MAVOPakDecodeDirEntry(raw, limit, &entry)) continue;
    // The pointer is not kept because the constructor links the entry into this pack's list, from
    // which the destructor later takes it.
    MAVO_NEW CMAVOPakEntry(this, entry.name, entry.offset, entry.size);
  }
  // The sum is formed in 64 bits and clamped, since two 32-bit values can add up to more than 32
  // bits hold.
  imageSize = u32(std::min<u64>(u64(parsed.dirOffset) + parsed.dirLength, 0xFFFFFFFFu));
  return true;
}

CMAVOPakFile::CMAVOPakFile(CMAVOPakManager* manager, const char* packName, u32 wanted) {
  // Linked before anything can fail, so a pack that cannot be read stays in the manager's list
  // with valid at 0.
  CMAVOPakList::AddLast(manager, this);
  name = CopyText(packName != nullptr ? packName : "");
  if (name == nullptr) return;

  if (manager->FindEntry(name) != nullptr) {
    // The pack lies inside a mounted pack.
    container = new CMAVOFile(name, 0);
    // If the container is not ready it stays open and mode stays kModeNone, so
    // ParseNestedDirectory can still mount the pack later.
    if (container != nullptr && ContainerReady()) ParseNestedDirectory();
    return;
  }

  discFile = new NiFile(name, 0, NiFile::kDefaultBufferSize);
  if (discFile == nullptr || !discFile->IsGood()) {
    delete discFile;
    discFile = nullptr;
    return;
  }
  const u32 fileLength = discFile->GetFileSize();
  if (wanted != kModeMemory) {
    if (ReadDirectory(discFile, fileLength)) {
      mode = kModeStreamed;
      valid = 1;
    }
    return;
  }

  // Held whole: only the bytes up to the end of the directory are loaded, so
  // every entry must lie within them (and within the file).
  u8 header[kMAVOPakHeaderSize];
  bool ok = discFile->Read(header, kMAVOPakHeaderSize) == kMAVOPakHeaderSize;
  if (ok) {
    const MAVOPakHeader parsed = MAVOPakDecodeHeader(header);
    // With a directory of 128 bytes at 4096 in a file of 5000, 4224 bytes are loaded, and an entry
    // ending at 4500 is dropped.
    const u32 loaded = u32(std::min<u64>(u64(parsed.dirOffset) + parsed.dirLength, fileLength));
    discFile->Seek(0, 0);
    ok = ReadDirectory(discFile, loaded);
    // imageSize is 0 only when the directory's offset and length are both 0; the pack then mounts
    // empty with no image.
    if (ok && imageSize != 0) {
      imageSize = loaded;
      image = static_cast<u8*>(MAVOAlloc(imageSize, __LINE__, kPakFileUnit));
      discFile->Seek(0, 0);
      ok = image != nullptr && discFile->Read(image, imageSize) == imageSize;
    }
  }
  if (ok) {
    mode = kModeMemory;
    valid = 1;
  } else {
    while (CMAVOPakEntry* entry = CMAVOPakEntryList::Last(this)) delete entry;
    MAVOFree(image);
    // Cleared because the destructor frees image as well.
    image = nullptr;
    imageSize = 0;
  }
  delete discFile;
  discFile = nullptr;
}

CMAVOPakStorage::~CMAVOPakStorage() {
  // With a container, image points into the bytes of its entry and must not be freed by itself.
  if (container != nullptr) {
    delete container;
  } else {
    MAVOFree(image);
  }
}

void CMAVOPakStorage::ReleaseUse() {
  // uses starts at 0, so a use must have been added before the first release; Detach does that.
  if (--uses == 0) delete this;
}

CMAVOPakFile::~CMAVOPakFile() {
  CMAVOPakStorage* storage = nullptr;
  // Both paths unlink the last entry, so the loop ends when the list is empty.
  while (CMAVOPakEntry* entry = CMAVOPakEntryList::Last(this)) {
    if (entry->GetUseCount() == 0) {
      delete entry;
      continue;
    }
    CMAVOPakEntryList::Remove(entry);
    // Only an open entry of a pack held in memory whose bytes are not its own
    // reads the pack's image. Should the record not be had, the image is
    // left allocated rather than freed under the entry.
    const bool readsImage =
        mode == kModeMemory && !(entry->GetFlags() & CMAVOPakEntry::kFlagOwnsBytes) && entry->GetData() != nullptr;
    if (readsImage && storage == nullptr && (image != nullptr || container != nullptr)) {
      // Ownership moves to the storage; clearing both pointers keeps the code below from freeing
      // bytes that open entries still read. Later readers share the same storage.
      storage = new CMAVOPakStorage(image, container);
      image = nullptr;
      container = nullptr;
    }
    entry->Detach(readsImage ? storage : nullptr);
  }
  CMAVOPakList::Remove(this);
  if (container != nullptr) {
    delete container;
  } else if (discFile != nullptr) {
    delete discFile;
  } else {
    MAVOFree(image);
  }
  MAVOFree(name);
}

CMAVOPakEntry* CMAVOPakFile::FindEntry(const char* wanted) {
  for (CMAVOPakEntry* entry = CMAVOPakEntryList::First(this); entry != nullptr;
       entry = CMAVOPakEntryList::Next(this, entry)) {
    // An entry whose name could not be allocated has a null name and is passed over.
    if (entry->GetName() != nullptr && std::strcmp(entry->GetName(), wanted) == 0) return entry;
  }
  return nullptr;
}

bool CMAVOPakFile::ContainerReady() const {
  if (container == nullptr) return false;
  const CMAVOPakEntry* entry = container->GetEntry();
  // An expanded container keeps its bytes in a memory file, which cannot
  // serve as an image: such a pack stays unmounted.
  return entry != nullptr && entry->GetData() != nullptr;
}

void CMAVOPakFile::ParseNestedDirectory() {
  // The mode test makes a second call on a mounted pack do nothing, so its entries are not listed
  // twice.
  if (container == nullptr || mode != kModeNone) return;
  CMAVOPakEntry* entry = container->GetEntry();
  if (entry == nullptr || entry->GetData() == nullptr) return;
  container->Seek(0, 0);
  if (!ReadDirectory(container, entry->GetDataLength())) return;
  // Borrowed from the container's entry, which stays open as long as the container does. imageSize
  // replaces the directory end set by ReadDirectory, so entries may lie anywhere in the
  // container's bytes.
  image = const_cast<u8*>(entry->GetData());
  imageSize = entry->GetDataLength();
  mode = kModeMemory;
  valid = 1;
}
