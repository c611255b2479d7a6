// The memory card in slot A as a storage device.
//
// Card file format (every file this device writes; words big-endian):
//   0        64    comment "Zarmindale" padded with spaces to 32, then "Save"
//   64       6144  banner, 96 x 32 RGB5A3 (bytes 32.. of "/opening.bnr")
//   6208     ...   icons from "/icon.tpl" (2048 bytes RGB5A3, 1024 C8), then
//                  one 512-byte palette when an icon is C8
//   D        4     checksum: the sum of the payload's whole big-endian words
//   D + 4    4     payload length L
//   D + 8    L     payload, then zeros to the end of the file
// D is the data offset the card computes from the file's status; a file is
// ceil((L + 8 + 24000) / sector size) sectors long.
//
// Saves. The current save name (StorageCommentText) chooses the card file a
// name opens: for the game's save ("ZarmindaleSave", or never set) the file
// of the name given ("details.kec"); for any other save S the card file
// named S. A write goes to "~name" first and takes the final name only once
// complete, so a failure at any step leaves the old file (or, when the card
// was pulled just before the rename, a "~" file that the next scan or the
// next write completes).
#pragma once

#include <atomic>

#include "engine/Storage/CAMAVOStorageDevice.h"
#include "platform/card/card.h"

// One open file, or one card directory entry in a scan.
struct CMAVOCardFileRecord {
  char name[64] = {};  // the card file name (a copy; longer names are refused by Write)
  u32 mode = 0;
  CARDFileInfo fileInfo;
  CARDStat status{};
  char comment[CARD_COMMENT_SIZE] = {};  // scan records only
  s32 fileNumber = -1;                   // scan records only
  u32 position = 0;                      // within the data block
};

// 1 while a card write runs; read by the reset handler from its alarm.
extern std::atomic<u32> StorageCardBusy;
// The current save name (the device keeps its own copy of the text).
extern const char* StorageCommentText;

class CMAVOStorageDeviceConsole : public CAMAVOStorageDevice {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The largest card file: every file is built in and read into one buffer.
  static constexpr u32 kImageBufferSize = 81920;
  static constexpr u32 kScanBufferSize = 1024;
  static constexpr u32 kOpeningBannerSize = 6496;
  static constexpr u32 kHeaderAllowance = 24000;  // comment, banner, icons and palette

  // Loads the opening banner and the icons once per program; a missing or
  // short "/opening.bnr" stops the program.
  CMAVOStorageDeviceConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOStorageDeviceConsole() override;

  // The probe.
  int PreStage1(u32 argument) override;

  int HasSpaceFor(u32 dataSize) override;
  int HasSpaceToReplace(u32 dataSize, u32 existingSize) override;
  int LacksSpaceFor(u32 dataSize) override;
  void Close(s32 handle) override;
  void SetComment(const char* text) override;
  void Delete(const char* fileName) override;
  void DeleteSave(const char* name) override;
  void Format() override;
  u32 GetFreeSpace() override;
  CMAVOString GetComment() override;
  void Open(const char* fileName, s32* handle, u32 mode) override;
  void FindSave(const char* description) override;
  void Read(s32 handle, void* buffer, u32 size) override;
  void Scan() override;
  void Seek(s32 handle, s32 offset, u32 whence) override;
  void SetCommentString(const CMAVOString& text) override;
  u32 Tell(s32 handle) override;
  void Write(s32 handle, const void* data, u32 size) override;

  // Mounts slot A and maps the result; answers the mount's (or the check's)
  // result.
  s32 Mount();
  s32 Check();

  // The checksum of a payload: the sum of its first size / 4 big-endian words.
  static u32 Checksum(const u8* data, u32 size);
  // Builds a file image of the given name for dataSize bytes after the
  // header into the image buffer: fills status and answers the data offset,
  // or 0 when the file would not fit the buffer.
  u32 BuildHeader(const char* name, CARDStat* status, u32 dataSize);

  // The card file a name given to Open or Delete stands for under the
  // current save name; false when the save name cannot be a card file.
  static bool CardFileName(const char* given, char* out, u32 outSize);

  u32 mounted = 0;
  MAVOArray<CMAVOCardFileRecord> openRecords;
  MAVOArray<CMAVOCardFileRecord> scanRecords;

  // Module words.
  static inline u32 ms_sectorSize = 0;
  static inline s32 ms_memorySize = 0;
  static inline s32 ms_freeBytes = 0;
  static inline s32 ms_freeFiles = 0;
  static inline u32 ms_freeBlocks = 0;
  static inline u32 ms_blocksNeeded = 0;
  static inline s32 ms_blockShortfall = 0;

 private:
  CMAVOCardFileRecord* Record(s32 handle);
  // Deletes the file of that number, answering the card's result.
  static s32 DeleteNumber(s32 fileNumber);
  // Before a write to "~name": a leftover complete "~name" whose "name" is
  // missing is renamed to "name" (so no retry ever deletes the only copy of
  // a save); any other leftover is deleted. False when the card refused.
  static bool FinishLeftover(const char* temporary, const char* name);
  // Deletes this game's card file of that name, with Delete's statuses.
  void DeleteCardFile(const char* name);
};
