// One mounted pack: its directory as a list of entries, and the bytes
// behind them (the disc file of a streamed pack, the loaded image of a pack
// held in memory, or the container entry of a nested pack).
#pragma once

#include "NiMain/Pak/MAVOPakManager.h"
#include "engine/Mem/MAVONew.h"
#include "engine/Mem/mavolist.h"
#include "platform/os/types.h"

class CMAVOFile;
class NiFile;

// A pack's list of entries, in directory order.
struct CMAVOPakEntryListKind {
  using Owner = CMAVOPakFile;
  using Element = CMAVOPakEntry;
  static MAVOListRecord<CMAVOPakEntry>& Record(CMAVOPakFile* owner);
  static MAVOListLink<CMAVOPakFile, CMAVOPakEntry>& Link(CMAVOPakEntry* element);
};
using CMAVOPakEntryList = MAVOList<CMAVOPakEntryListKind>;
using CMAVOPakEntryListIterator = MAVOListIterator<CMAVOPakEntryListKind>;

// The bytes of a pack held in memory (its loaded image, or the container file
// of a nested pack) once the pack is unmounted while entries of it that read
// those bytes are still open: each such entry counts one use, and the last
// one to close frees the bytes.
class CMAVOPakStorage {
 public:
  MAVO_ALLOC_OPERATORS

  CMAVOPakStorage(u8* image, CMAVOFile* container) : image(image), container(container) {}
  virtual ~CMAVOPakStorage();

  CMAVOPakStorage(const CMAVOPakStorage&) = delete;
  CMAVOPakStorage& operator=(const CMAVOPakStorage&) = delete;

  void AddUse() { ++uses; }
  // Ends one use; the last deletes the storage.
  void ReleaseUse();

 private:
  u8* image;             // owned when there is no container
  CMAVOFile* container;  // a nested pack's container, which holds the image
  u32 uses = 0;
};

class CMAVOPakFile {
 public:
  MAVO_ALLOC_OPERATORS

  enum : u32 { kModeNone = 0, kModeStreamed = 1, kModeMemory = 2 };

  // Mounts name: mode 2 loads the pack whole, any other value streams it.
  // A name that a mounted pack holds is mounted from that entry (a nested
  // pack). A pack that cannot be read mounts empty and invalid. Directory
  // entries whose name is unterminated or whose bytes lie outside what the
  // pack can deliver are dropped.
  CMAVOPakFile(CMAVOPakManager* manager, const char* name, u32 mode);
  // Unmounts: entries that no file has open go with the pack. An entry that
  // is still open outlives it, detached from every directory (no look-up
  // finds it), keeps serving its files and deletes itself on its last close;
  // when it reads the pack's image, the image (for a nested pack, the
  // container file and so the outer pack's entry) lives until then too.
  virtual ~CMAVOPakFile();

  CMAVOPakFile(const CMAVOPakFile&) = delete;
  CMAVOPakFile& operator=(const CMAVOPakFile&) = delete;

  virtual BOOL IsValid() { return valid; }

  // The first entry, in directory order, whose name equals name exactly.
  CMAVOPakEntry* FindEntry(const char* name);
  // Reads a nested pack's directory through its container file and takes
  // the container entry's bytes as the pack's image.
  void ParseNestedDirectory();

  // Whether a nested pack that is not mounted yet can be mounted now: its
  // container entry holds its bytes directly.
  bool ContainerReady() const;

  const char* GetName() const { return name; }
  u32 GetMode() const { return mode; }
  u32 GetImageSize() const { return imageSize; }
  const u8* GetImage() const { return image; }
  NiFile* GetDiscFile() const { return discFile; }
  CMAVOFile* GetContainer() const { return container; }
  u32 GetEntryCount() { return CMAVOPakEntryList::Count(this); }
  CMAVOPakEntry* GetFirstEntry() { return CMAVOPakEntryList::First(this); }

 private:
  friend struct CMAVOPakListKind;
  friend struct CMAVOPakEntryListKind;

  // Reads the header and the directory through stream; limit is the number
  // of bytes of the pack that can be delivered. False when the header
  // cannot be read.
  template <class Stream>
  bool ReadDirectory(Stream* stream, u64 limit);

  MAVOListRecord<CMAVOPakEntry> entries;
  MAVOListLink<CMAVOPakManager, CMAVOPakFile> link;  // owner, previous pack, next pack
  char* name = nullptr;
  NiFile* discFile = nullptr;
  u8* image = nullptr;
  u32 mode = kModeNone;
  u32 imageSize = 0;
  u32 valid = 0;
  CMAVOFile* container = nullptr;
};
