// The memory-card device: the card-file format, damaged files, the scan,
// probing and mounting, safe replacement and named saves.
#include <functional>
#include <utility>

#include "platform/tex/texPalette.h"

#include "tests/engine/Storage/StorageTestSupport.h"

namespace storagetest {
namespace {

// Joins four bytes most significant first, so the result does not depend on the host's byte order.
// There is no bounds check: at + 3 must lie inside the vector.
u32 BE32(const std::vector<u8>& bytes, u32 at) {
  return (u32(bytes[at]) << 24) | (u32(bytes[at + 1]) << 16) | (u32(bytes[at + 2]) << 8) | bytes[at + 3];
}

// The whole card file of that number.
std::vector<u8> CardBytes(s32 number) {
  // The card calls need a mounted card, so the helper mounts it itself and does not depend on what
  // the device left behind. The mount result is not looked at; a failed mount shows up at the
  // open.
  CARDMount(CARD_SLOT_A, nullptr, nullptr);
  CARDFileInfo info;
  EXPECT_EQ(CARDFastOpen(CARD_SLOT_A, number, &info), CARD_RESULT_READY);
  std::vector<u8> bytes(info.length);
  EXPECT_EQ(CARDRead(&info, bytes.data(), s32(bytes.size()), 0), CARD_RESULT_READY);
  CARDClose(&info);
  return bytes;
}

// Overwrites the file from offset 0 and does not mount, so a mounted card is a precondition; the
// callers meet it by calling CardBytes first, which also gives them an image of the file's full
// length. A failed ASSERT returns from this helper only, not from the calling test.
void PutCardBytes(s32 number, const std::vector<u8>& bytes) {
  CARDFileInfo info;
  ASSERT_EQ(CARDFastOpen(CARD_SLOT_A, number, &info), CARD_RESULT_READY);
  ASSERT_EQ(CARDWrite(&info, bytes.data(), s32(bytes.size()), 0), CARD_RESULT_READY);
  CARDClose(&info);
}

// Checks the layout front to back: the comment at 0, the banner at 64, then the checksum word, the
// length word, the payload and zero fill up to the end of the last sector.
TEST_F(StorageTest, AFileHoldsCommentBannerWordsAndPayload) {
  std::string payload(100, '\0');
  // Repeats the alphabet, so byte 26 is 'A' again and a payload stored one byte off would not
  // compare equal.
  for (u32 i = 0; i < 100; ++i) payload[i] = char('A' + i % 26);
  ASSERT_EQ(WriteFile("details.kec", payload), MAVO_FILE_OK);
  const s32 number = CardFile("details.kec");
  ASSERT_GE(number, 0);
  const std::vector<u8> bytes = CardBytes(number);
  ASSERT_EQ(bytes.size(), 3 * kSector);  // ceil((100 + 8 + 24000) / 8192) sectors
  CARDStat stat{};
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
  EXPECT_EQ(stat.iconAddress, 64u);
  EXPECT_EQ(stat.commentAddress, 0u);
  EXPECT_EQ(stat.bannerFormat, CARD_BANNER_RGB5A3);
  const u32 d = stat.dataOffset;
  // The comment takes 64 bytes and the banner 6144, which puts the checksum word at 6208, the
  // length word at 6212 and the payload at 6216.
  EXPECT_EQ(d, 64u + 6144);  // no icon palette on this disc
  // Building the string from a char pointer stops at the first zero byte, so this also proves that
  // the comment is terminated right after its text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Zarmindale                      Save");
  EXPECT_EQ(bytes[64], u8(32 * 7));  // the banner from byte 32 of the opening banner
  EXPECT_EQ(BE32(bytes, d + 4), 100u);
  // The checksum covers the payload alone, neither the length word nor the fill. The expected
  // value comes from the device's own function, which is why fixed inputs pin that function down
  // at the end of this test.
  EXPECT_EQ(BE32(bytes, d), CMAVOStorageDeviceConsole::Checksum(reinterpret_cast<const u8*>(payload.data()), 100));
  EXPECT_EQ(std::string(bytes.begin() + d + 8, bytes.begin() + d + 108), payload);
  // Three sectors are 24576 bytes; less 6208 and 108, the last 18260 must be zero.
  EXPECT_EQ(std::vector<u8>(bytes.begin() + d + 108, bytes.end()), std::vector<u8>(bytes.size() - d - 108, 0));
  EXPECT_EQ(ReadFile("details.kec"), payload);
  EXPECT_EQ(StorageCardBusy.load(), 0u);

  const u8 three[] = {0xFF, 0xFF, 0xFF};
  // Only whole four-byte words are summed. Three bytes make no word and give 0; of nine bytes the
  // first eight count and the final 9 is ignored.
  EXPECT_EQ(CMAVOStorageDeviceConsole::Checksum(three, 3), 0u);
  const u8 words[] = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 9};
  EXPECT_EQ(CMAVOStorageDeviceConsole::Checksum(words, 9), 0u);  // 1 + 0xFFFFFFFF wraps
}

// Both names get a handle from Open; the refusal comes at Write. Stored data first goes to a "~"
// file, so a 32-character name would leave no room for the prefix, and a name that already starts
// with "~" would pass for an unfinished file.
TEST_F(StorageTest, WritesRefuseLongAndTemporaryNamesAndOversizedFiles) {
  const std::string name32(32, 'n');
  for (const char* name : {name32.c_str(), "~details.kec"}) {
    s32 handle = -1;
    device->Open(name, &handle, MAVO_STORAGE_CREATE);
    ASSERT_GE(handle, 0) << name;
    device->Write(handle, "x", 1);
    EXPECT_EQ(Last(), MAVO_STORAGE_WRITE_FAILED) << name;
    device->Close(handle);
  }
  // A payload whose file would not fit the image buffer touches nothing.
  const std::string big(CMAVOStorageDeviceConsole::kImageBufferSize - 24000 + 1, 'b');
  // Equal free space before and after shows that the refused write left no partly made file
  // behind.
  const u32 before = device->GetFreeSpace();
  EXPECT_EQ(WriteFile("details.kec", big), MAVO_FILE_WRITE_ERROR);
  EXPECT_EQ(device->GetFreeSpace(), before);
  // 57912 + 8 + 24000 is 81920, exactly ten sectors of 8192 bytes.
  EXPECT_EQ(WriteFile("details.kec", std::string(57912, 'b')), MAVO_FILE_OK);  // the largest that fits
  EXPECT_EQ(StorageCardBusy.load(), 0u);
}

// Each case damages one thing in a good file and expects the same failure. They differ in when it
// is noticed: a bad length or offset stops the read before anything is copied, while a bad
// checksum shows only once the data is in the caller's buffer.
TEST_F(StorageTest, DamagedFilesReadAsDamagedWithinTheirBounds) {
  struct Case {
    const char* what;
    std::function<void(std::vector<u8>&, CARDStat&, u32 d)> damage;
    bool filled;  // the caller's buffer still gets the data area
  };
  // The offset cases work through iconAddress, to which the 6144 banner bytes are added. 24576 -
  // 6150 gives 24570, which leaves 6 bytes where the two words need 8. 0xFFFFFFF0 wraps round to
  // 6128, which looks like a place inside the file, so a check on the sum alone would miss it.
  const Case cases[] = {
      {"length word 0", [](std::vector<u8>& b, CARDStat&, u32 d) { std::memset(&b[d + 4], 0, 4); }, false},
      {"length word past the file",
       [](std::vector<u8>& b, CARDStat&, u32 d) {
         // One more than the room after the two words: with d at 6208, 24576 - 6208 - 8 leaves
         // 18360 bytes and the length word claims 18361.
         const u32 l = u32(b.size()) - d - 7;
         b[d + 4] = u8(l >> 24), b[d + 5] = u8(l >> 16), b[d + 6] = u8(l >> 8), b[d + 7] = u8(l);
       },
       false},
      {"length word huge", [](std::vector<u8>& b, CARDStat&, u32 d) { std::memset(&b[d + 4], 0xFF, 4); }, false},
      {"checksum", [](std::vector<u8>& b, CARDStat&, u32 d) { b[d + 3] ^= 1; }, true},
      {"data offset outside the file", [](std::vector<u8>&, CARDStat& s, u32) { s.iconAddress = 3 * 8192 - 6150; },
       false},
      {"data offset wraps", [](std::vector<u8>&, CARDStat& s, u32) { s.iconAddress = 0xFFFFFFF0u; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so the damage of one case does not reach the next.
    ASSERT_EQ(WriteFile("details.kec", "payload!"), MAVO_FILE_OK);
    const s32 number = CardFile("details.kec");
    CARDStat stat{};
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
    std::vector<u8> bytes = CardBytes(number);
    // The offset is passed by value from the undamaged status, so a case that changes the status
    // does not move the place where bytes are patched.
    c.damage(bytes, stat, stat.dataOffset);
    PutCardBytes(number, bytes);
    ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);

    s32 handle = -1;
    // Opening a damaged save succeeds; the damage is reported by Read.
    device->Open("details.kec", &handle, MAVO_STORAGE_READ);
    ASSERT_EQ(Last(), MAVO_STORAGE_OK);
    // As large as the whole card file, so a failure cannot come from a short buffer. The '?' fill
    // shows whether the read wrote into it.
    std::vector<char> buffer(3 * kSector, '?');
    device->Read(handle, buffer.data(), u32(buffer.size()));
    EXPECT_EQ(Last(), MAVO_STORAGE_READ_FAILED);
    EXPECT_EQ(device->GetState(), u32(MAVO_DEVICE_SAVE_DAMAGED));
    EXPECT_EQ(std::string(buffer.data(), 8) == "payload!", c.filled);
    device->Close(handle);
    manager->Refresh();
  }
  // A card file longer than the image buffer is damaged too, and never read.
  MountCard();
  // Eleven sectors are one more than the largest file a write accepts.
  CARDFileInfo info;
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "long", 11 * kSector, &info), CARD_RESULT_READY);
  CARDClose(&info);
  // The comment chooses the save that "details.kec" stands for, so the open below reaches the card
  // file "long".
  device->SetComment("long");
  s32 handle = -1;
  device->Open("details.kec", &handle, MAVO_STORAGE_READ);
  char small[16];
  device->Read(handle, small, sizeof small);
  EXPECT_EQ(Last(), MAVO_STORAGE_READ_FAILED);
  EXPECT_EQ(device->GetState(), u32(MAVO_DEVICE_SAVE_DAMAGED));
  device->Close(handle);
}

// The save holds 10 bytes and the caller offers 4: those 4 are filled, the rest of the array stays
// zero, and the status is a failure because the data was cut short.
TEST_F(StorageTest, AReadCopiesNoMoreThanItsBuffer) {
  ASSERT_EQ(WriteFile("details.kec", "0123456789"), MAVO_FILE_OK);
  s32 handle = -1;
  device->Open("details.kec", &handle, MAVO_STORAGE_READ);
  char buffer[8] = {};
  device->Read(handle, buffer, 4);
  EXPECT_EQ(Last(), MAVO_STORAGE_READ_FAILED);
  EXPECT_EQ(std::string(buffer, 8), std::string("0123\0\0\0\0", 8));
  device->Close(handle);
  // Handles that name no open file.
  device->Read(7, buffer, 8);
  EXPECT_EQ(Last(), MAVO_STORAGE_READ_FAILED);
  // A negative handle must be turned away just like one past the open files, not used as an index.
  device->Write(-1, buffer, 8);
  EXPECT_EQ(Last(), MAVO_STORAGE_WRITE_FAILED);
  // Tell has no status to return and answers 0 for an unknown handle; Seek and Close must simply
  // come back.
  EXPECT_EQ(device->Tell(3), 0u);
  device->Seek(3, 10, MAVO_SEEK_START);
  device->Close(3);
}

TEST_F(StorageTest, AScanListsThisGamesFilesAndCompletesUnfinishedOnes) {
  ASSERT_EQ(WriteFile("details.kec", "game"), MAVO_FILE_OK);
  MountCard();
  // Imitates a replacement that stopped just before its final rename. The file's contents and
  // status are complete, so the scan has to give it its proper name back instead of deleting it.
  ASSERT_EQ(CARDRename(CARD_SLOT_A, "details.kec", "~details.kec"), CARD_RESULT_READY);
  // An unfinished file whose status was never set is removed.
  CARDFileInfo info;
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "~lost", kSector, &info), CARD_RESULT_READY);
  CARDClose(&info);
  // A file without the game's comment.
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "plain", kSector, &info), CARD_RESULT_READY);
  CARDClose(&info);
  CARDStat stat{};
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, info.fileNumber, &stat), CARD_RESULT_READY);
  // Points the comment at bytes that were never given the game's text. Without a "~" in its name
  // the file does not count as unfinished, so the scan keeps it and lists it as corrupt.
  stat.commentAddress = 512;
  ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, info.fileNumber, &stat), CARD_RESULT_READY);
  // Another game's save of the same name.
  HostDvdSetDiskId("GOTH", "01");
  // The card tells files apart by game code and company as well as by name, so both "details.kec"
  // files exist side by side. The disk id is set back before the scan, which must pass over the
  // other one.
  ASSERT_EQ(WriteFile("details.kec", "theirs"), MAVO_FILE_OK);
  HostDvdSetDiskId("GZME", "52");

  // Must run before the checks below: this call does the scan that removes "~lost" and renames
  // "~details.kec".
  EXPECT_EQ(Saves(), (std::vector<std::string>{"ZarmindaleSave=details.kec", "Corrupt=plain"}));
  EXPECT_EQ(CardFile("~lost"), -1);
  EXPECT_EQ(CardFile("~details.kec"), -1);
  EXPECT_EQ(ReadFile("details.kec"), "game");
  // A second scan starts its list afresh and does not append to the first.
  EXPECT_EQ(Saves().size(), 2u);  // listed once
}

TEST_F(StorageTest, TheProbeFollowsTheSlot) {
  EXPECT_EQ(device->GetState(), u32(MAVO_DEVICE_READY));
  EXPECT_EQ(device->mounted, 1u);
  // Pulling the card changes nothing in the device until Refresh probes the slot, so each change
  // of the slot here is followed by one.
  HostCardRemove(CARD_SLOT_A);
  manager->Refresh();
  EXPECT_EQ(device->GetState(), u32(MAVO_DEVICE_NO_CARD));
  EXPECT_EQ(device->mounted, 0u);
  // The handle starts at 0, which could be a real one, so the -1 proves that a failed Open
  // overwrites it. The failure code follows the mode: read or write.
  for (u32 mode : {MAVO_STORAGE_READ, MAVO_STORAGE_CREATE}) {
    s32 handle = 0;
    device->Open("details.kec", &handle, mode);
    EXPECT_EQ(Last(), mode == MAVO_STORAGE_READ ? MAVO_STORAGE_READ_FAILED : MAVO_STORAGE_WRITE_FAILED);
    EXPECT_EQ(handle, -1);
  }
  HostCardInsertOtherDevice(CARD_SLOT_A);
  manager->Refresh();
  EXPECT_EQ(device->GetState(), u32(MAVO_DEVICE_WRONG_DEVICE));
  EXPECT_EQ(Last(), MAVO_STORAGE_UNUSABLE);
  HostCardInsert(CARD_SLOT_A);
  manager->Refresh();
  EXPECT_EQ(device->GetState(), u32(MAVO_DEVICE_READY));
  EXPECT_EQ(device->mounted, 1u);
}

// A failed mount leaves the card unmounted: the next probe mounts again,
// so a passing failure is gone at the retry while a broken or foreign card
// stays what it is.
TEST_F(StorageTest, MountAndCheckResultsBecomeStates) {
  struct Case {
    const char* what;
    std::function<void()> make;
    u32 state, status;
    u32 retried;  // the state at the next probe
  };
  const Case cases[] = {
      {"broken", [] { HostCardMarkBroken(CARD_SLOT_A); }, MAVO_DEVICE_DAMAGED, MAVO_STORAGE_UNUSABLE,
       MAVO_DEVICE_DAMAGED},
      {"encoding", [] { HostCardMarkOtherEncoding(CARD_SLOT_A); }, MAVO_DEVICE_ENCODING, MAVO_STORAGE_UNUSABLE,
       MAVO_DEVICE_ENCODING},
      {"mount I/O error", [] { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Mount, CARD_RESULT_IO_ERROR, 1); },
       MAVO_DEVICE_IO_ERROR, MAVO_STORAGE_WRITE_FAILED, MAVO_DEVICE_READY},
      {"check I/O error", [] { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Check, CARD_RESULT_IO_ERROR, 1); },
       MAVO_DEVICE_IO_ERROR, MAVO_STORAGE_WRITE_FAILED, MAVO_DEVICE_READY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A probe with the slot empty drops the mount, so the Refresh after the insertion has to mount
    // and check again. The failure is set up after the insertion and before that Refresh.
    HostCardRemove(CARD_SLOT_A);
    manager->Refresh();
    HostCardInsert(CARD_SLOT_A);
    c.make();
    // Clears what the empty slot reported, so the status read below belongs to this probe alone.
    manager->ClearStatus();
    manager->Refresh();
    EXPECT_EQ(device->GetState(), c.state);
    EXPECT_EQ(Last(), c.status);
    EXPECT_EQ(device->mounted, 0u);
    // The injected errors last for one call, so the second probe succeeds in those cases; the
    // broken card and the one of another encoding fail again.
    manager->Refresh();
    EXPECT_EQ(device->GetState(), c.retried);
    EXPECT_EQ(device->mounted, c.retried == MAVO_DEVICE_READY ? 1u : 0u);
    // Formatting has to work in every case, also where the device has just given the card up as
    // unmounted.
    device->Format();
    EXPECT_EQ(Last(), MAVO_STORAGE_OK);
  }
}

// Replacing a save: whatever step fails, the card holds the old save or the
// new one after it is re-inserted and scanned.
TEST_F(StorageTest, AFailedReplacementKeepsASave) {
  struct Case {
    const char* what;
    std::function<void()> arm;
    u32 status;
    const char* after;  // the save read back
  };
  // The results follow the order of a replacement: write the new "~" file, set its status, delete
  // the old file, rename. A failure up to the status leaves "old"; one at the rename leaves a
  // complete "~" file and so "new". In the first case the card has 32 sectors, the old save takes
  // 3 and 27 more are withdrawn, leaving 2 where 3 are needed.
  const Case cases[] = {
      {"no room for the new file", [] { HostCardShrinkFreeSpace(CARD_SLOT_A, 32 - 3 - 2); }, MAVO_FILE_NO_SPACE, "old"},
      {"I/O error on the write",
       [] { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Write, CARD_RESULT_IO_ERROR, 1); }, MAVO_FILE_WRITE_ERROR,
       "old"},
      {"card pulled during the write", [] { HostCardPullDuringWrite(CARD_SLOT_A, 4096); }, MAVO_FILE_WRITE_ERROR,
       "old"},
      {"status failing", [] { HostCardInjectResult(CARD_SLOT_A, HostCardCall::SetStatus, CARD_RESULT_IO_ERROR, 1); },
       MAVO_FILE_WRITE_ERROR, "old"},
      {"card pulled after the old file's deletion",
       [] { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Rename, CARD_RESULT_NO_CARD, 1); }, MAVO_FILE_WRITE_ERROR,
       "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_READY);
    ASSERT_EQ(WriteFile("details.kec", "old"), MAVO_FILE_OK);
    // Armed only after the old save is stored, since an injected failure would otherwise hit that
    // write.
    c.arm();
    EXPECT_EQ(WriteFile("details.kec", "new"), c.status);
    EXPECT_EQ(StorageCardBusy.load(), 0u);
    // Recovery is tested on a working card: a failure still armed would strike the scan instead of
    // the replacement.
    HostCardClearInjections();
    HostCardRemove(CARD_SLOT_A);
    manager->Refresh();
    HostCardInsert(CARD_SLOT_A);
    manager->Refresh();
    // Exactly one entry means that a half-written "~" file was removed or a complete one renamed,
    // and that neither is listed beside the save.
    EXPECT_EQ(Saves(), std::vector<std::string>{"ZarmindaleSave=details.kec"});
    EXPECT_EQ(ReadFile("details.kec"), c.after);
  }
}

// A save whose rename failed is held only by its complete "~" file; a retry
// that fails in turn must not take that copy with it.
TEST_F(StorageTest, ARetryAfterAFailedRenameKeepsTheSave) {
  struct Case {
    const char* what;
    std::function<void()> arm;  // the retry's failure
    const char* after;          // the save read back after a scan
  };
  // In all but the last case the retry fails and "new" must survive. The leftover fills 3 sectors,
  // so the "no room" case again leaves 2. The rename case shows that a retry first gives the
  // leftover its proper name, and must stop if that fails, before it writes over the only copy.
  const Case cases[] = {
      {"create failing", [] { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Create, CARD_RESULT_IO_ERROR, 1); },
       "new"},
      {"no room", [] { HostCardShrinkFreeSpace(CARD_SLOT_A, 32 - 3 - 2); }, "new"},
      {"write failing", [] { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Write, CARD_RESULT_IO_ERROR, 1); }, "new"},
      {"card pulled during the write", [] { HostCardPullDuringWrite(CARD_SLOT_A, 4096); }, "new"},
      {"leftover's rename failing",
       [] { HostCardInjectResult(CARD_SLOT_A, HostCardCall::Rename, CARD_RESULT_IO_ERROR, 1); }, "new"},
      {"nothing failing", [] {}, "newer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_READY);
    ASSERT_EQ(WriteFile("details.kec", "old"), MAVO_FILE_OK);
    // Fails the last step of the first replacement, after the old file is gone; the two checks
    // after the write confirm that only the "~" file is left.
    HostCardInjectResult(CARD_SLOT_A, HostCardCall::Rename, CARD_RESULT_IO_ERROR, 1);
    EXPECT_EQ(WriteFile("details.kec", "new"), MAVO_FILE_WRITE_ERROR);
    EXPECT_EQ(CardFile("details.kec"), -1);
    EXPECT_GE(CardFile("~details.kec"), 0);
    c.arm();
    const bool failed = WriteFile("details.kec", "newer") != MAVO_FILE_OK;
    // The retry has to fail in exactly the cases that expect "new" back; a failure that was armed
    // but never reached would show here.
    EXPECT_EQ(failed, std::strcmp(c.after, "new") == 0);
    HostCardClearInjections();
    HostCardRemove(CARD_SLOT_A);
    manager->Refresh();
    HostCardInsert(CARD_SLOT_A);
    manager->Refresh();
    EXPECT_EQ(Saves(), std::vector<std::string>{"ZarmindaleSave=details.kec"});
    EXPECT_EQ(ReadFile("details.kec"), c.after);
    EXPECT_EQ(CardFile("~details.kec"), -1);
  }
}

// The program always opens "details.kec"; the current comment decides which card file that means.
// At first it is the game's own save, and after SetComment("LOOP") it is the card file "LOOP".
TEST_F(StorageTest, SavesAreNamedAndFoundByName) {
  ASSERT_EQ(WriteFile("details.kec", "game status"), MAVO_FILE_OK);
  device->SetComment("LOOP");
  ASSERT_EQ(WriteFile("details.kec", "track loop"), MAVO_FILE_OK);
  device->SetComment("EIGHT");
  ASSERT_EQ(WriteFile("details.kec", "track eight"), MAVO_FILE_OK);
  EXPECT_EQ(Saves(), (std::vector<std::string>{"ZarmindaleSave=details.kec", "LOOP=LOOP", "EIGHT=EIGHT"}));

  // A successful search also makes the save it found the current one, so the ReadFile that follows
  // needs no SetComment.
  device->FindSave("LOOP");
  EXPECT_EQ(Last(), MAVO_STORAGE_OK);
  EXPECT_STREQ(StorageCommentText, "LOOP");
  EXPECT_EQ(ReadFile("details.kec"), "track loop");
  device->FindSave("ZarmindaleSave");
  EXPECT_EQ(ReadFile("details.kec"), "game status");

  // A name no save has: 3, and reading then finds no file.
  device->FindSave("NEW");
  EXPECT_EQ(Last(), MAVO_STORAGE_NOT_FOUND);
  // ReadFile answers a failure as "!" and the number of the file status, which is numbered apart
  // from the storage status.
  EXPECT_EQ(ReadFile("details.kec"), "!5");

  // A track whose comment is damaged: 5 with state 6; deleting
  // "details.kec" then removes that track only.
  const s32 eight = CardFile("EIGHT");
  std::vector<u8> bytes = CardBytes(eight);
  // One changed letter is enough: the card file keeps its name, but its comment no longer matches.
  // The search still selects it, which lets the Delete below remove this file and not the game's
  // save.
  bytes[0] = 'X';
  PutCardBytes(eight, bytes);
  device->FindSave("EIGHT");
  EXPECT_EQ(Last(), MAVO_STORAGE_READ_FAILED);
  EXPECT_EQ(device->GetState(), u32(MAVO_DEVICE_SAVE_DAMAGED));
  device->Delete("details.kec");
  EXPECT_EQ(Last(), MAVO_STORAGE_OK);
  EXPECT_EQ(Saves(), (std::vector<std::string>{"ZarmindaleSave=details.kec", "LOOP=LOOP"}));

  // Save names that cannot be card files.
  for (const char* bad : {"details.kec", "~LOOP", "A_NAME_OF_THIRTY_TWO_CHARACTERS_"}) {
    // "details.kec" would collide with the game's own save, "~LOOP" would look unfinished, and 32
    // characters leave no room for the "~" prefix. Both reading and writing must refuse them.
    device->SetComment(bad);
    EXPECT_EQ(ReadFile("details.kec"), "!7") << bad;  // storage status 5
    EXPECT_EQ(WriteFile("details.kec", "x"), MAVO_FILE_WRITE_ERROR) << bad;
  }
  device->DeleteSave("LOOP");
  EXPECT_EQ(Last(), MAVO_STORAGE_OK);
  // The second deletion finds no such save and says so, and the game's own save stays untouched.
  device->DeleteSave("LOOP");
  EXPECT_EQ(Last(), MAVO_STORAGE_NOT_FOUND);
  EXPECT_EQ(Saves(), std::vector<std::string>{"ZarmindaleSave=details.kec"});
}

// A save is found by its whole description, whichever of two names sharing
// a beginning comes first on the card.
TEST_F(StorageTest, SavesSharingABeginningAreFoundByTheWholeName) {
  // Both orders are needed: a search that compared only the beginning would find "LOOP2" for
  // "LOOP" when "LOOP2" comes first, yet pass in the other order.
  const std::vector<std::vector<const char*>> orders = {{"LOOP", "LOOP2"}, {"LOOP2", "LOOP"}};
  for (const std::vector<const char*>& order : orders) {
    for (const char* name : order) {
      device->SetComment(name);
      ASSERT_EQ(WriteFile("details.kec", std::string("track ") + name), MAVO_FILE_OK) << name;
    }
    for (const char* name : order) {
      device->FindSave(name);
      EXPECT_EQ(Last(), MAVO_STORAGE_OK) << name;
      EXPECT_STREQ(StorageCommentText, name);
      EXPECT_EQ(ReadFile("details.kec"), std::string("track ") + name) << order[0];
    }
    // A beginning shared by both names is not a name itself and must match neither.
    device->FindSave("LOO");
    EXPECT_NE(Last(), MAVO_STORAGE_OK) << order[0];
    // Empties the card so that the second order again decides which entry comes first.
    for (const char* name : order) device->DeleteSave(name);
    EXPECT_EQ(Saves(), std::vector<std::string>{}) << order[0];
  }
}

// A directory entry the card fails to read may be the save: the scan fails
// (9) and the search answers that failure, never "no save" (3) or "damaged"
// (5); the empty entries after the save are no failure.
TEST_F(StorageTest, AFailedDirectoryReadFailsTheScanAndTheSearch) {
  ASSERT_EQ(WriteFile("details.kec", "game status"), MAVO_FILE_OK);
  manager->ClearStatus();
  device->Scan();
  EXPECT_EQ(Last(), MAVO_STORAGE_OK);
  for (const s32 result : {CARD_RESULT_IO_ERROR, CARD_RESULT_BUSY, CARD_RESULT_NO_CARD}) {
    // Fails one directory read, so the first entry the scan asks for is the one it cannot judge.
    HostCardInjectResult(CARD_SLOT_A, HostCardCall::GetStatus, result, 1);
    device->FindSave("ZarmindaleSave");
    EXPECT_EQ(Last(), MAVO_STORAGE_SCAN_FAILED) << result;
    // A failed entry is reported in the status only; the device stays ready, even when the result
    // was "no card".
    EXPECT_EQ(device->GetState(), u32(MAVO_DEVICE_READY)) << result;
    HostCardClearInjections();
  }
  device->FindSave("ZarmindaleSave");
  EXPECT_EQ(Last(), MAVO_STORAGE_OK);
  EXPECT_EQ(ReadFile("details.kec"), "game status") << "nothing was deleted";
}

TEST_F(StorageTest, SpaceQueriesCountSectorsAndEntries) {
  const u32 free = device->GetFreeSpace();
  EXPECT_EQ(free, 32 * kSector);
  EXPECT_EQ(device->HasSpaceFor(100), 1);  // 3 sectors
  // A replacement needs room for a second copy beside the old file.
  EXPECT_EQ(device->HasSpaceToReplace(100, 1), 1);
  EXPECT_EQ(device->HasSpaceToReplace(1u << 30, 1), 0);
  // Takes 30 of the 32 free sectors away. A payload of 100 bytes needs 3 and finds 2, hence the
  // shortfall of 1 below.
  HostCardShrinkFreeSpace(CARD_SLOT_A, 30);
  EXPECT_EQ(device->HasSpaceFor(100), 0);
  // The old file's sectors do not count as free, since it is deleted only after the new one is
  // complete.
  EXPECT_EQ(device->HasSpaceToReplace(100, 100), 0);
  EXPECT_EQ(CMAVOStorageDeviceConsole::ms_blockShortfall, 1);
  // Set by hand to show that the query leaves the busy mark at 0 even when it was raised before
  // the call.
  StorageCardBusy = 1;
  EXPECT_EQ(device->LacksSpaceFor(100), 1);
  EXPECT_EQ(StorageCardBusy.load(), 0u);
}

// Ends the process, so code after a panic never runs. The message goes to stderr, where the death
// tests look for it, and code 3 sets a panic apart from the exits 0, 1, 4 and 5 used here.
void ReturnlessPanic(const char*, int, const char* message) {
  std::fprintf(stderr, "panic: %s\n", message);
  std::exit(3);
}

// Writes the low bytes of v, highest first: 256 in two bytes becomes 01 00. The string must
// already reach to at + size.
void PutBE(std::string& bytes, std::size_t at, u32 v, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = char(v >> (8 * (size - 1 - i)));
}

// A texture palette file of 32 x 32 textures, each filled with one byte; C8
// textures get a palette filled with that byte plus one.
void WriteIconPalette(const std::vector<std::pair<u32, u8>>& textures) {
  // Starts with a 12-byte header and 8 bytes for each texture: the offset of its image header,
  // then that of its palette header. All offsets count from the start of the file, so they are
  // filled in as the string grows.
  std::string tpl(12 + 8 * textures.size(), '\0');
  PutBE(tpl, 0, TEX_PALETTE_VERSION, 4);
  PutBE(tpl, 4, u32(textures.size()), 4);
  PutBE(tpl, 8, 12, 4);
  for (std::size_t i = 0; i < textures.size(); ++i) {
    const auto [format, fill] = textures[i];
    // 32 x 32 is 1024 texels, at one byte each for C8 and two for the others.
    const u32 bytes = format == 9 ? 1024 : 2048;  // C8, else RGB5A3 or RGB565
    const std::size_t header = tpl.size();
    tpl.resize(header + 64, '\0');  // header, padded to keep the data 32-byte aligned
    PutBE(tpl, 12 + 8 * i, u32(header), 4);
    PutBE(tpl, header, 32, 2);
    PutBE(tpl, header + 2, 32, 2);
    PutBE(tpl, header + 4, format, 4);
    PutBE(tpl, header + 8, u32(tpl.size()), 4);
    tpl.append(bytes, char(fill));
    if (format == 9) {
      const std::size_t clut = tpl.size();
      tpl.resize(clut + 32, '\0');
      // Set for C8 only; for other formats this word stays 0, which means no palette.
      PutBE(tpl, 12 + 8 * i + 4, u32(clut), 4);
      PutBE(tpl, clut, 256, 2);
      PutBE(tpl, clut + 4, 2, 4);
      PutBE(tpl, clut + 8, u32(tpl.size()), 4);
      // 256 entries of two bytes each. Fill 0x44 gives a palette of 0x45 bytes, so tests can tell
      // whose palette was stored.
      tpl.append(512, char(fill + 1));
    }
  }
  std::ofstream(DiscRoot() / "icon.tpl", std::ios::binary) << tpl;
}

// In a process of its own (the disc's banner and icons are loaded once):
// writes "details.kec" with the given icons and answers its card file.
std::vector<u8> WriteWithIcons(const std::vector<std::pair<u32, u8>>& icons, CARDStat* stat) {
  HostGetHooks().panic = ReturnlessPanic;
  Root();
  // Must come before the manager is created, which loads the disc's images.
  WriteIconPalette(icons);
  HostDvdSetDiskId("GZME", "52");
  HostCardSetFolder("");
  CAMAVOStorageDeviceManager* manager =
      static_cast<CAMAVOStorageDeviceManager*>(CMAVOStorageDeviceManagerConsole::Create(Root()));
  CAMAVOStorageDevice* device = manager->GetDevice(0);
  manager->Refresh();
  {
    // The inner scope destroys the file object, and so ends its use of the card, before the card
    // is opened directly below.
    CMAVOStorageDeviceFile file(device);
    // Failures end the process with a code of their own, because a failed expectation in a death
    // test's child would not reach the parent.
    if (!file.Open("details.kec", MAVO_STORAGE_CREATE, 1) || !file.Write("payload", 7)) std::exit(4);
  }
  CARDMount(CARD_SLOT_A, nullptr, nullptr);
  CARDFileInfo info;
  if (CARDOpen(CARD_SLOT_A, "details.kec", &info) != CARD_RESULT_READY) std::exit(5);
  CARDGetStatus(CARD_SLOT_A, info.fileNumber, stat);
  std::vector<u8> bytes(info.length);
  CARDRead(&info, bytes.data(), s32(bytes.size()), 0);
  return bytes;
}

// The stored parts lie at 64 (banner), 6208 (first icon, 2048 bytes), 8256 and 9280 (two C8 icons,
// 1024 each) and 10304 (palette, 512), so the data begins at 10816. The one palette is that of the
// last C8 icon: 0x44 + 1 is 0x45, not 0x23.
TEST(StorageIconDeathTest, IconsFollowTheBannerWithOneSharedPalette) {
  // This style runs the test binary again for the child, so images loaded once per process are not
  // already there from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CARDStat stat{};
        const std::vector<u8> bytes = WriteWithIcons({{5, 0x11}, {9, 0x22}, {9, 0x44}}, &stat);
        const u32 d = 64 + 6144 + 2048 + 1024 + 1024 + 512;
        const bool ok = stat.iconFormats == (2 | 1 << 2 | 1 << 4) && stat.iconSpeeds == 0x15 && stat.dataOffset == d &&
                        bytes[6208] == 0x11 && bytes[6208 + 2047] == 0x11 && bytes[8256] == 0x22 &&
                        bytes[9280] == 0x44 && bytes[10304] == 0x45 && bytes[d - 1] == 0x45 &&
                        BE32(bytes, d + 4) == 7 && std::memcmp(&bytes[d + 8], "payload", 7) == 0;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StoragePanicDeathTest, AMissingBannerOrAnUnsupportedIconStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HostGetHooks().panic = ReturnlessPanic;
        Root();
        std::filesystem::remove(DiscRoot() / "opening.bnr");
        CMAVOStorageDeviceManagerConsole::Create(Root());
      },
      ::testing::ExitedWithCode(3), "\"opening.bnr\" is not found in the root directory");
  // The format is refused while WriteWithIcons runs. If it were accepted, the child would not exit
  // with 3 and the test would fail.
  EXPECT_EXIT(
      {
        CARDStat stat{};
        WriteWithIcons({{5, 0x11}, {4, 0x22}}, &stat);  // the second is RGB565
      },
      ::testing::ExitedWithCode(3), "Unsupported icon texture formant");
}

}  // namespace
}  // namespace storagetest
