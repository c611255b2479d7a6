// The memory-card layer: file layout from the status, files seen per game,
// the directory's rules and results, card images on the host, and the
// failures tests can inject.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/OSHost.h"
#include "tests/platform/card/CardTestFolder.h"

namespace {

namespace fs = std::filesystem;

// An offset equal to this means that the part has no place in the file's layout; the short name
// keeps the table rows below readable.
constexpr u32 U = CARD_ADDRESS_UNSET;

// Adds nothing to the fixture but a suite name. Each test runs on its own instance, so it starts
// with an empty mounted card in slot A, and files made in one test are not seen by the next.
class CardTest : public CardTestFolder {};

// Byte i is i * 13 + seed, cut to eight bits: Pattern(3, 5) gives 5, 18, 31. Two patterns with
// different seeds differ at every index, so a byte left over from another file or an earlier write
// cannot pass for the expected one.
std::vector<u8> Pattern(std::size_t n, u8 seed) {
  std::vector<u8> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = u8(i * 13 + seed);
  return bytes;
}

// Opens by number, so it reaches the file whichever game's codes are set. The open fills in the
// length, a whole number of sectors here, which CARDRead accepts as one range from offset 0. The
// checks are EXPECT ones because ASSERT cannot be used in a function that returns a value.
std::vector<u8> ReadWhole(s32 fileNumber) {
  CARDFileInfo info;
  EXPECT_EQ(CARDFastOpen(CARD_SLOT_A, fileNumber, &info), CARD_RESULT_READY);
  std::vector<u8> bytes(info.length);
  EXPECT_EQ(CARDRead(&info, bytes.data(), s32(bytes.size()), 0), CARD_RESULT_READY);
  CARDClose(&info);
  return bytes;
}

// One file serves all the cases: each round writes new formats and an icon address into its
// status, reads the status back and compares the offsets worked out from them.
TEST_F(CardTest, StatusLaysOutBannerIconsPaletteAndData) {
  const s32 number = CreateWith("layout", 2);
  ASSERT_GE(number, 0);
  // The first three members go into the status; the rest are the offsets expected back, with U for
  // a part that is absent.
  struct Case {
    const char* what;
    u8 bannerFormat;
    u32 iconAddress;
    u16 iconFormats;
    u32 banner, bannerPalette;
    u32 icons[CARD_ICON_MAX];
    u32 iconPalette, data;
  };
  // Parts follow each other from the icon address. With C8 banner, that is 64 + 3072 = 3136 for
  // its palette, + 512 = 3648 for icon 0, + 1024 = 4672 for icon 2 in RGB5A3, + 2048 = 6720 for
  // the palette the C8 icons share, + 512 = 7232 for the data. Icon formats take two bits per
  // icon: 0x0021 sets icon 0 to 1 and icon 2 to 2, 0x4001 sets icons 0 and 7 to 1. An absent icon
  // takes no room.
  const Case cases[] = {
      {"nothing", 0, 64, 0, U, U, {U, U, U, U, U, U, U, U}, U, 64},
      {"RGB5A3 banner and icon", 2, 64, 0x0002, 64, U, {6208, U, U, U, U, U, U, U}, U, 8256},
      {"C8 banner, C8 icon 0, RGB5A3 icon 2", 1, 64, 0x0021, 64, 3136, {3648, U, 4672, U, U, U, U, U}, 6720, 7232},
      {"animation bit, C8 icons 0 and 7", 2 | 4, 0, 0x4001, 0, U, {6144, U, U, U, U, U, U, 7168}, 8192, 8704},
      {"format 3 counts as none", 3, 512, 0x0003, U, U, {U, U, U, U, U, U, U, U}, U, 512},
      {"icon address unset", 2, U, 0x0002, U, U, {U, U, U, U, U, U, U, U}, U, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CARDStat stat{};
    // Starts from the file's present status, so the fields not set below go back as they came.
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
    stat.bannerFormat = c.bannerFormat;
    stat.iconAddress = c.iconAddress;
    stat.iconFormats = c.iconFormats;
    stat.iconSpeeds = 0x5555;
    stat.commentAddress = 0;
    ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
    // Read into a fresh, zeroed status, so that the offsets compared come from the card and not
    // from what was just passed in.
    CARDStat got{};
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, number, &got), CARD_RESULT_READY);
    EXPECT_EQ(got.bannerOffset, c.banner);
    EXPECT_EQ(got.bannerPaletteOffset, c.bannerPalette);
    for (u32 n = 0; n < CARD_ICON_MAX; ++n) EXPECT_EQ(got.iconOffsets[n], c.icons[n]) << "icon " << n;
    EXPECT_EQ(got.iconPaletteOffset, c.iconPalette);
    EXPECT_EQ(got.dataOffset, c.data);
    // The format comes back whole: in the animation row it is still 6, although only its low two
    // bits choose the banner's layout.
    EXPECT_EQ(got.bannerFormat, c.bannerFormat);
    EXPECT_EQ(got.iconSpeeds, 0x5555);
  }
}

// CARDSetStatus takes only some of the fields it is given. The test changes fields of both kinds
// in one call and checks which of them reached the card.
TEST_F(CardTest, SetStatusKeepsNameLengthAndCodesAndStampsTheClock) {
  const s32 number = CreateWith("details.kec", 3);
  CARDStat stat{};
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
  // A new file: this game's codes, unset addresses, zeros inside.
  EXPECT_STREQ(stat.fileName, "details.kec");
  EXPECT_EQ(stat.length, 3 * kSector);
  EXPECT_EQ(std::memcmp(stat.gameCode, "GZME", 4), 0);
  EXPECT_EQ(std::memcmp(stat.makerCode, "52", 2), 0);
  EXPECT_EQ(stat.iconAddress, U);
  EXPECT_EQ(stat.commentAddress, U);
  // A file that was never written reads as zeros over its whole length.
  EXPECT_EQ(ReadWhole(number), std::vector<u8>(3 * kSector, 0));

  while (OSGetTime() < OSSecondsToTicks(2)) HostWaitStep();
  // The clock has reached two seconds by now. The name, length and game code changed here must be
  // ignored, while the two addresses set after them must be taken.
  std::strcpy(stat.fileName, "other");
  stat.length = kSector;
  std::memcpy(stat.gameCode, "XXXX", 4);
  stat.iconAddress = 64;
  stat.commentAddress = 0;
  ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
  CARDStat got{};
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, number, &got), CARD_RESULT_READY);
  EXPECT_STREQ(got.fileName, "details.kec");
  EXPECT_EQ(got.length, 3 * kSector);
  EXPECT_EQ(std::memcmp(got.gameCode, "GZME", 4), 0);
  EXPECT_EQ(got.iconAddress, 64u);
  EXPECT_EQ(got.commentAddress, 0u);
  // The stamp is in whole seconds: the tick count divided by the ticks per second.
  EXPECT_EQ(got.time, u32(OSGetTime() / OS_TIMER_CLOCK));
  // After the wait, 2 is the lowest stamp a status written now can carry, so one left at 0 would
  // be caught.
  EXPECT_GE(got.time, 2u);
}

// Two games keep a file of the same name on one card. Calls that take a name look only among the
// files with the current game's codes, while calls that take a number skip that test.
TEST_F(CardTest, NamesReachOnlyThisGamesFilesAndNumbersReachAny) {
  const s32 ours = CreateWith("details.kec", 1, {1, 2, 3});
  SetGame("GOTH", "01");
  CARDFileInfo info;
  // The file is on the card, but under the other codes, so all three calls by name answer as if it
  // did not exist.
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "details.kec", &info), CARD_RESULT_NO_FILE);
  EXPECT_EQ(CARDDelete(CARD_SLOT_A, "details.kec"), CARD_RESULT_NO_FILE);
  EXPECT_EQ(CARDRename(CARD_SLOT_A, "details.kec", "x"), CARD_RESULT_NO_FILE);
  // The same name is no clash here, because the codes differ; the new file gets a number of its
  // own.
  const s32 theirs = CreateWith("details.kec", 1, {9, 9});
  ASSERT_GE(theirs, 0);
  EXPECT_NE(theirs, ours);

  // By number: either file, with its own codes.
  CARDStat stat{};
  // The codes set at this point are still GOTH, so this status is read across games.
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, ours, &stat), CARD_RESULT_READY);
  EXPECT_EQ(std::memcmp(stat.gameCode, "GZME", 4), 0);
  ASSERT_EQ(CARDFastOpen(CARD_SLOT_A, ours, &info), CARD_RESULT_READY);
  EXPECT_EQ(info.fileNumber, ours);
  CARDClose(&info);

  // The other game deletes its own file of that name only.
  EXPECT_EQ(CARDDelete(CARD_SLOT_A, "details.kec"), CARD_RESULT_READY);
  // The number of the deleted file shows which of the two went.
  EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, theirs, &stat), CARD_RESULT_NO_FILE);
  SetGame("GZME", "52");
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "details.kec", &info), CARD_RESULT_READY);
  EXPECT_EQ(info.fileNumber, ours);
  CARDClose(&info);
  // The third byte written at the start is still there, so neither the other game's refused calls
  // nor its delete touched this file.
  EXPECT_EQ(ReadWhole(ours)[2], 3);
}

// The refused renames come first and must leave the file under its old name, since the rename that
// succeeds looks it up by that name.
TEST_F(CardTest, RenameKeepsTheNumberAndRefusesClashes) {
  const s32 temporary = CreateWith("~details.kec", 1, {7});
  const s32 other = CreateWith("other", 1);
  EXPECT_EQ(CARDRename(CARD_SLOT_A, "~details.kec", "other"), CARD_RESULT_EXISTS);
  EXPECT_EQ(CARDRename(CARD_SLOT_A, "~details.kec", ""), CARD_RESULT_BAD_NAME);
  // Names may have up to 32 characters; 33 is the first length refused.
  EXPECT_EQ(CARDRename(CARD_SLOT_A, "~details.kec", std::string(33, 'n').c_str()), CARD_RESULT_BAD_NAME);
  EXPECT_EQ(CARDRename(CARD_SLOT_A, "missing", "new"), CARD_RESULT_NO_FILE);
  ASSERT_EQ(CARDRename(CARD_SLOT_A, "~details.kec", "details.kec"), CARD_RESULT_READY);
  CARDFileInfo info;
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "details.kec", &info), CARD_RESULT_READY);
  // A rename changes the name in place: the number stays that of the file created as ~details.kec,
  // and so do its contents.
  EXPECT_EQ(info.fileNumber, temporary);
  CARDClose(&info);
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "~details.kec", &info), CARD_RESULT_NO_FILE);
  EXPECT_EQ(ReadWhole(temporary)[0], 7);
  EXPECT_GE(other, 0);
}

// The cases run in order on one card, and the later ones depend on the space the earlier ones
// left.
TEST_F(CardTest, CreateRefusesBadNamesLengthsClashesAndFullCards) {
  ASSERT_GE(CreateWith("taken", 1), 0);
  // The table keeps only pointers to the characters, so these strings have to be named variables
  // that outlive it.
  const std::string longest(32, 'n');
  const std::string tooLong(33, 'n');
  struct Case {
    const char* name;
    u32 size;
    s32 expected;
  };
  // One of the 16 sectors is taken. A request for 16 sectors is therefore refused for space, one
  // for 15 fits exactly and uses a name of the longest length allowed, and after it not even one
  // sector is left. Sizes of 0 and of a sector plus 512 bytes are refused with the same result as
  // a bad name.
  const Case cases[] = {
      {"taken", kSector, CARD_RESULT_EXISTS},
      {"", kSector, CARD_RESULT_BAD_NAME},
      {tooLong.c_str(), kSector, CARD_RESULT_BAD_NAME},
      {"fresh", 0, CARD_RESULT_BAD_NAME},
      {"fresh", kSector + 512, CARD_RESULT_BAD_NAME},
      {"fresh", kSectors * kSector, CARD_RESULT_NO_SPACE},
      {longest.c_str(), (kSectors - 1) * kSector, CARD_RESULT_READY},  // exactly the rest
      {"fresh", kSector, CARD_RESULT_NO_SPACE},
  };
  for (const Case& c : cases) {
    CARDFileInfo info;
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, c.name, c.size, &info), c.expected) << c.name << " " << c.size;
  }
}

// Fills the directory before the sectors run out, so that the refusal is about entries and not
// about space.
TEST_F(CardTest, TheDirectoryHoldsAHundredAndTwentySevenFiles) {
  // Taken before the folder is let go, to prove at the end that the work in memory never reached
  // the saved card.
  const std::vector<u8> image = ReadFile(ImagePath());
  // 200 small sectors are more than the 127 files of one sector each will use. With the fixture's
  // 16 sectors the card would be full long before the directory.
  ASSERT_TRUE(HostCardSetNewCardGeometry(512, 200));
  HostCardSetFolder("");  // in memory: nothing is saved
  // The new geometry and the empty folder take effect with this call, which makes a new card in
  // place of the one mounted by SetUp.
  CARDInit();
  ASSERT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  CARDFileInfo info;
  for (int i = 0; i < CARD_MAX_FILE; ++i) {
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, std::to_string(i).c_str(), 512, &info), CARD_RESULT_READY) << i;
  }
  EXPECT_EQ(CARDCreate(CARD_SLOT_A, "one more", 512, &info), CARD_RESULT_NO_ENTRY);
  s32 freeBytes = -1, freeFiles = -1;
  ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
  // 73 sectors are still free, 37376 bytes, although no further file can be created.
  EXPECT_EQ(freeBytes, (200 - 127) * 512);
  EXPECT_EQ(freeFiles, 0);
  // The path is spelled out because the folder setting is empty at this point.
  EXPECT_EQ(ReadFile(dir_ / "slot-a.card"), image);
}

// Reads work in units of 512 bytes and writes in whole sectors. Both the length and the offset
// must be multiples of the unit, the length must be positive, and the range must end inside the
// file.
TEST_F(CardTest, ReadsAndWritesTakeOnlyAlignedRangesInsideTheFile) {
  CARDFileInfo info;
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "ranges", 2 * kSector, &info), CARD_RESULT_READY);
  // One sector larger than the file, so that even the longest request in the table has memory
  // behind it.
  std::vector<u8> buffer(3 * kSector);
  struct Case {
    s32 length, offset;
    s32 read, write;
  };
  // The file is 16384 bytes long. 512 bytes at 15872 end exactly there and can be read, but not
  // written, as that is no whole sector. 1024 bytes at the same offset would end at 16896, and a
  // range starting at 16384 lies wholly outside.
  const Case cases[] = {
      {512, 0, CARD_RESULT_READY, CARD_RESULT_FATAL_ERROR},
      {512, 2 * kSector - 512, CARD_RESULT_READY, CARD_RESULT_FATAL_ERROR},
      {s32(kSector), s32(kSector), CARD_RESULT_READY, CARD_RESULT_READY},
      {s32(2 * kSector), 0, CARD_RESULT_READY, CARD_RESULT_READY},
      {0, 0, CARD_RESULT_FATAL_ERROR, CARD_RESULT_FATAL_ERROR},
      {-512, 0, CARD_RESULT_FATAL_ERROR, CARD_RESULT_FATAL_ERROR},
      {256, 0, CARD_RESULT_FATAL_ERROR, CARD_RESULT_FATAL_ERROR},
      {512, 256, CARD_RESULT_FATAL_ERROR, CARD_RESULT_FATAL_ERROR},
      {512, -512, CARD_RESULT_FATAL_ERROR, CARD_RESULT_FATAL_ERROR},
      {1024, 2 * kSector - 512, CARD_RESULT_FATAL_ERROR, CARD_RESULT_FATAL_ERROR},
      {s32(kSector), 2 * kSector, CARD_RESULT_FATAL_ERROR, CARD_RESULT_FATAL_ERROR},
      {s32(3 * kSector), 0, CARD_RESULT_FATAL_ERROR, CARD_RESULT_FATAL_ERROR},
  };
  // Read and write share each row, so that the places where their rules differ stand side by side.
  for (const Case& c : cases) {
    EXPECT_EQ(CARDRead(&info, buffer.data(), c.length, c.offset), c.read) << c.length << " at " << c.offset;
    EXPECT_EQ(CARDWrite(&info, buffer.data(), c.length, c.offset), c.write) << c.length << " at " << c.offset;
  }
  ASSERT_EQ(CARDClose(&info), CARD_RESULT_READY);
  EXPECT_EQ(CARDRead(&info, buffer.data(), 512, 0), CARD_RESULT_FATAL_ERROR);  // closed
}

TEST_F(CardTest, FreeBlocksCountsWholeSectorsAndEntries) {
  s32 freeBytes = -1, freeFiles = -1;
  ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
  EXPECT_EQ(freeBytes, s32(kSectors * kSector));
  EXPECT_EQ(freeFiles, CARD_MAX_FILE);
  const s32 a = CreateWith("a", 3);
  CreateWith("b", 2);
  ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
  // Files of 3 and 2 sectors leave 11 of 16.
  EXPECT_EQ(freeBytes, s32((kSectors - 5) * kSector));
  EXPECT_EQ(freeFiles, CARD_MAX_FILE - 2);
  ASSERT_EQ(CARDFastDelete(CARD_SLOT_A, a), CARD_RESULT_READY);
  // Takes four sectors off the free space without creating a file. With the three sectors of the
  // first file returned, 16 - 2 - 4 = 10 are left.
  HostCardShrinkFreeSpace(CARD_SLOT_A, 4);
  ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, nullptr), CARD_RESULT_READY);
  EXPECT_EQ(freeBytes, s32((kSectors - 6) * kSector));
  CARDFileInfo info;
  // Creating obeys the reduced figure too: 11 sectors are refused and 10 are accepted.
  EXPECT_EQ(CARDCreate(CARD_SLOT_A, "big", (kSectors - 5) * kSector, &info), CARD_RESULT_NO_SPACE);
  EXPECT_EQ(CARDCreate(CARD_SLOT_A, "fits", (kSectors - 6) * kSector, &info), CARD_RESULT_READY);
}

// A file occupies one unbroken run of sectors, so a large file may need the others moved together
// first. The test checks that moving them keeps their contents, both in memory and in the saved
// image.
TEST_F(CardTest, ScatteredFreeSectorsAreJoinedForALargeFile) {
  std::vector<s32> numbers;
  // Eight files of two sectors fill all 16. Each is seeded with its index, so a file that ended up
  // on another's sectors would show the wrong bytes.
  for (int i = 0; i < 8; ++i) numbers.push_back(CreateWith(std::to_string(i).c_str(), 2, Pattern(100, u8(i))));
  for (int i = 0; i < 8; i += 2) ASSERT_EQ(CARDFastDelete(CARD_SLOT_A, numbers[i]), CARD_RESULT_READY);
  // Eight free sectors in four gaps of two.
  ASSERT_GE(CreateWith("large", 8, Pattern(500, 77)), 0);
  // The four files that stayed may have been moved to make room; their numbers must still lead to
  // their own bytes.
  for (int i = 1; i < 8; i += 2) {
    const std::vector<u8> bytes = ReadWhole(numbers[i]);
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 100), Pattern(100, u8(i)));
  }
  Reload();  // the saved image holds no two files on one sector
  ASSERT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  CARDFileInfo info;
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "large", &info), CARD_RESULT_READY);
  std::vector<u8> bytes(512);
  ASSERT_EQ(CARDRead(&info, bytes.data(), 512, 0), CARD_RESULT_READY);
  // Reads come in units of 512, so the last 12 bytes read lie beyond the 500 that were given.
  EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 500), Pattern(500, 77));
}

// Takes one card through the states it can be in: unmounted, broken, of another encoding, replaced
// by another device, removed, and inserted again.
TEST_F(CardTest, CallsNeedAMountedUsableCard) {
  const s32 number = CreateWith("file", 1);
  CARDFileInfo info;
  u32 sectorSize = 0;
  s32 memSize = 0, probeSector = 0;
  // After this, calls on files find no card, while the probe still answers with the size and the
  // sector size, as it needs no mount.
  ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "file", &info), CARD_RESULT_NO_CARD);
  EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NO_CARD);
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, &memSize, &probeSector), CARD_RESULT_READY);
  EXPECT_EQ(memSize, s32(kSectors * kSector));
  EXPECT_EQ(probeSector, s32(kSector));

  // Broken, then of the other encoding: still mounted, checked, and usable
  // again once formatted.
  for (void (*mark)(s32) : {HostCardMarkBroken, HostCardMarkOtherEncoding}) {
    // Both marks must behave alike and differ only in the result they give.
    const s32 expected = mark == HostCardMarkBroken ? CARD_RESULT_BROKEN : CARD_RESULT_ENCODING;
    mark(CARD_SLOT_A);
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
    // The mount reports the fault and yet leaves the card mounted; otherwise the sector size,
    // check and format calls below would find no card.
    EXPECT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), expected);
    EXPECT_EQ(CARDGetSectorSize(CARD_SLOT_A, &sectorSize), CARD_RESULT_READY);
    EXPECT_EQ(CARDCheck(CARD_SLOT_A), expected);
    // The card's state is tested before the file is looked up. In the second round the first
    // round's format has already removed this file, and the answer is still the card's fault, not
    // a missing file.
    EXPECT_EQ(CARDFastOpen(CARD_SLOT_A, number, &info), expected);
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "new", kSector, &info), expected);
    Reload();  // the mark is kept in the image
    EXPECT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), expected);
    ASSERT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_READY);
    EXPECT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_READY);
    // Formatting clears the mark and the files together.
    EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, number, nullptr), CARD_RESULT_NO_FILE);
  }

  HostCardInsertOtherDevice(CARD_SLOT_A);
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_WRONG_DEVICE);
  EXPECT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_WRONG_DEVICE);
  EXPECT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_WRONG_DEVICE);
  HostCardRemove(CARD_SLOT_A);
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NO_CARD);
  EXPECT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NO_CARD);
  HostCardInsert(CARD_SLOT_A);
  EXPECT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_NO_CARD);  // inserted, not mounted yet
  EXPECT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  // Channels other than the two slots are refused outright, not reported as empty.
  EXPECT_EQ(CARDProbeEx(2, nullptr, nullptr), CARD_RESULT_FATAL_ERROR);
}

// At first only slot A has an image, made by loading the empty folder. Slot B stays empty until an
// image is put in its place.
TEST_F(CardTest, SlotAGetsAFreshCardAndSlotBOnlyAnExistingOne) {
  EXPECT_TRUE(fs::exists(ImagePath(CARD_SLOT_A)));
  EXPECT_FALSE(fs::exists(ImagePath(CARD_SLOT_B)));
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_B, nullptr, nullptr), CARD_RESULT_NO_CARD);
  CreateWith("kept", 1, {42});
  // Copying the image is enough to give slot B a card, but it is noticed only when the folder is
  // loaded again.
  fs::copy_file(ImagePath(CARD_SLOT_A), ImagePath(CARD_SLOT_B));
  Reload();
  ASSERT_EQ(CARDMount(CARD_SLOT_B, nullptr, nullptr), CARD_RESULT_READY);
  CARDFileInfo info;
  ASSERT_EQ(CARDOpen(CARD_SLOT_B, "kept", &info), CARD_RESULT_READY);
  std::vector<u8> bytes(512);
  ASSERT_EQ(CARDRead(&info, bytes.data(), 512, 0), CARD_RESULT_READY);
  EXPECT_EQ(bytes[0], 42);
}

// Nothing in this test asks for a save: creating, writing, setting the status and deleting must
// each have updated the image by themselves.
TEST_F(CardTest, AnImageIsSavedAfterEachChangeAndLoadsBackByteForByte) {
  const std::vector<u8> payload = Pattern(3 * kSector, 5);
  const s32 a = CreateWith("details.kec", 3, payload);
  CreateWith("second", 1, {1});
  CARDStat stat{};
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, a, &stat), CARD_RESULT_READY);
  stat.bannerFormat = 2;
  stat.iconAddress = 64;
  // Two bits per icon: 0x0006 makes icon 0 RGB5A3 (2) and icon 1 C8 (1), so the layout has icons
  // of both sizes and one palette.
  stat.iconFormats = 0x0006;
  stat.iconSpeeds = 0x0005;
  stat.commentAddress = 0;
  ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, a, &stat), CARD_RESULT_READY);
  ASSERT_EQ(CARDDelete(CARD_SLOT_A, "second"), CARD_RESULT_READY);
  const std::vector<u8> image = ReadFile(ImagePath());
  // The image holds the whole file area, free sectors included, so its size depends on the
  // geometry and not on the files.
  ASSERT_EQ(image.size(), kCardImageFileArea + kSectors * kSector);

  CardContents card;
  std::string reason;
  ASSERT_TRUE(CardImageDecode(image.data(), image.size(), &card, &reason)) << reason;
  // Decoding and encoding again must give the same bytes, which also means that the decoded card
  // lost nothing the image held.
  EXPECT_EQ(CardImageEncode(card), image);

  Reload();
  ASSERT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  EXPECT_EQ(ReadWhole(a), payload);
  CARDStat loaded{};
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, a, &loaded), CARD_RESULT_READY);
  // The offsets are worked out again after loading: 64, banner 6144, C8 icon 1024, RGB5A3 icon
  // 2048 and palette 512 make 9792.
  EXPECT_EQ(loaded.dataOffset, 64u + 6144 + 1024 + 2048 + 512);
  EXPECT_EQ(loaded.iconSpeeds, 0x0005);
  s32 freeFiles = 0;
  ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, nullptr, &freeFiles), CARD_RESULT_READY);
  EXPECT_EQ(freeFiles, CARD_MAX_FILE - 1);
  // The image is written under a temporary name first; a finished save leaves no such file behind.
  EXPECT_FALSE(fs::exists(ImagePath().string() + ".new"));
}

// Byte offsets of the image's header and first directory entry.
constexpr std::size_t kEntry0 = kCardImageHeaderSize;
// Entries have a fixed size, so the second one starts a whole entry after the first.
constexpr std::size_t kEntry1 = kCardImageHeaderSize + kCardImageEntrySize;

// Writes the value with its highest byte first, as the image stores its numbers: 8000, or 0x1F40,
// becomes 00 00 1F 40. The four bytes from `at` must already be inside the image.
void Put32(std::vector<u8>& image, std::size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) image[at + i] = u8(v >> (24 - 8 * i));
}

// Each kind of damage must end in the same broken state, and the damaged bytes must stay on disk
// as they are until somebody formats the card.
TEST_F(CardTest, AMalformedImageIsABrokenCardLeftAsItIs) {
  // On a fresh card these two take the first two directory entries and lie one after the other
  // from sector 0: sectors 0 and 1, then 2 to 4. The damage to entries below relies on that.
  CreateWith("first", 2, {1});
  CreateWith("second", 3, {2});
  const std::vector<u8> good = ReadFile(ImagePath());
  struct Case {
    const char* what;
    std::function<void(std::vector<u8>&)> damage;
  };
  // Each row breaks one rule. For the second file, three sectors long, a first sector of 14 runs
  // to 17 on a card of 16, and 1 falls on the first file's last sector. A first sector of
  // 0xFFFFFFFF plus 3 wraps round to 2 in 32 bits, which would look like a place on the card.
  // 0xFFFFE000 is a multiple of the sector size, so only the test against the card's size can
  // refuse it.
  const Case cases[] = {
      {"empty file", [](std::vector<u8>& m) { m.clear(); }},
      {"cut inside the header", [](std::vector<u8>& m) { m.resize(40); }},
      {"one byte short", [](std::vector<u8>& m) { m.pop_back(); }},
      {"one byte long", [](std::vector<u8>& m) { m.push_back(0); }},
      {"magic", [](std::vector<u8>& m) { m[0] = 'X'; }},
      {"version", [](std::vector<u8>& m) { Put32(m, 8, 2); }},
      {"sector size not a power of two", [](std::vector<u8>& m) { Put32(m, 12, 8000); }},
      {"sector size huge", [](std::vector<u8>& m) { Put32(m, 12, 0x80000000u); }},
      {"no sectors", [](std::vector<u8>& m) { Put32(m, 16, 0); }},
      {"sector count huge", [](std::vector<u8>& m) { Put32(m, 16, 0xFFFFFFFFu); }},
      {"directory count", [](std::vector<u8>& m) { Put32(m, 20, 128); }},
      {"encoding", [](std::vector<u8>& m) { Put32(m, 24, 7); }},
      {"flags", [](std::vector<u8>& m) { Put32(m, 28, 2); }},
      {"file area offset", [](std::vector<u8>& m) { Put32(m, 32, 64); }},
      {"entry in-use byte", [](std::vector<u8>& m) { m[kEntry0] = 2; }},
      {"empty name", [](std::vector<u8>& m) { m[kEntry0 + 32] = 0; }},
      {"unterminated name", [](std::vector<u8>& m) { std::memset(&m[kEntry0 + 32], 'n', 33); }},
      {"zero length", [](std::vector<u8>& m) { Put32(m, kEntry0 + 24, 0); }},
      {"length not a sector multiple", [](std::vector<u8>& m) { Put32(m, kEntry0 + 24, 8192 + 512); }},
      {"length beyond the card", [](std::vector<u8>& m) { Put32(m, kEntry1 + 24, 0xFFFFE000u); }},
      {"first sector outside the card", [](std::vector<u8>& m) { Put32(m, kEntry0 + 28, 16); }},
      {"first sector wraps", [](std::vector<u8>& m) { Put32(m, kEntry1 + 28, 0xFFFFFFFFu); }},
      {"runs off the end", [](std::vector<u8>& m) { Put32(m, kEntry1 + 28, 14); }},
      {"overlapping files", [](std::vector<u8>& m) { Put32(m, kEntry1 + 28, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case damages its own copy, so the faults do not add up.
    std::vector<u8> image = good;
    c.damage(image);
    WriteFile(ImagePath(), image);
    Reload();
    // The probe still finds a card: a broken image is a card that needs formatting, not an empty
    // slot.
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
    EXPECT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_BROKEN);
    EXPECT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_BROKEN);
    CARDFileInfo info;
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "first", &info), CARD_RESULT_BROKEN);
    // None of the loading and the failed calls above may have repaired or replaced the image.
    EXPECT_EQ(ReadFile(ImagePath()), image);
  }
  // Formatting replaces it with an empty card.
  ASSERT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_READY);
  EXPECT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_READY);
  // Loading again shows that the format reached the disk and not just the card in memory.
  Reload();
  EXPECT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
}

// For each call the normal answer is taken first, then a different result is injected for two
// calls, and the third call must give the normal answer again.
TEST_F(CardTest, InjectedResultsAnswerTheNextCallsOnly) {
  const s32 number = CreateWith("file", 1);
  CARDFileInfo open;
  // Opened before anything is injected; the read and write cases and the final close use it.
  ASSERT_EQ(CARDFastOpen(CARD_SLOT_A, number, &open), CARD_RESULT_READY);
  std::vector<u8> buffer(kSector);
  CARDStat stat{};
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
  struct Case {
    HostCardCall call;
    s32 result;
    std::function<s32()> run;
  };
  // Each action runs four times and must answer the same way when nothing is injected, so none may
  // use up what it needs. Rename gives a file its own name, the deletes aim at files that are not
  // there, and Format goes to the empty slot B, where it cannot wipe the file in slot A.
  const Case cases[] = {
      {HostCardCall::ProbeEx, CARD_RESULT_BUSY, [] { return CARDProbeEx(CARD_SLOT_A, nullptr, nullptr); }},
      {HostCardCall::Mount, CARD_RESULT_IO_ERROR, [] { return CARDMount(CARD_SLOT_A, nullptr, nullptr); }},
      {HostCardCall::GetSectorSize, CARD_RESULT_FATAL_ERROR,
       [] {
         u32 s;
         return CARDGetSectorSize(CARD_SLOT_A, &s);
       }},
      {HostCardCall::Check, CARD_RESULT_IO_ERROR, [] { return CARDCheck(CARD_SLOT_A); }},
      {HostCardCall::Open, CARD_RESULT_BUSY,
       [] {
         CARDFileInfo i;
         return CARDOpen(CARD_SLOT_A, "file", &i);
       }},
      {HostCardCall::FastOpen, CARD_RESULT_IO_ERROR,
       [&] {
         CARDFileInfo i;
         return CARDFastOpen(CARD_SLOT_A, number, &i);
       }},
      {HostCardCall::GetStatus, CARD_RESULT_FATAL_ERROR,
       [&] {
         CARDStat s;
         return CARDGetStatus(CARD_SLOT_A, number, &s);
       }},
      {HostCardCall::SetStatus, CARD_RESULT_IO_ERROR, [&] { return CARDSetStatus(CARD_SLOT_A, number, &stat); }},
      {HostCardCall::Read, CARD_RESULT_IO_ERROR, [&] { return CARDRead(&open, buffer.data(), 512, 0); }},
      {HostCardCall::Write, CARD_RESULT_BUSY, [&] { return CARDWrite(&open, buffer.data(), s32(kSector), 0); }},
      {HostCardCall::Create, CARD_RESULT_FATAL_ERROR,
       [] {
         CARDFileInfo i;
         const s32 r = CARDCreate(CARD_SLOT_A, "made", kSector, &i);
         // Removes the file so that the next run does not clash with it. After a failure there is
         // no file and no number to use.
         if (r == CARD_RESULT_READY) CARDFastDelete(CARD_SLOT_A, i.fileNumber);
         return r;
       }},
      {HostCardCall::Rename, CARD_RESULT_IO_ERROR, [] { return CARDRename(CARD_SLOT_A, "file", "file"); }},
      {HostCardCall::FreeBlocks, CARD_RESULT_BUSY, [] { return CARDFreeBlocks(CARD_SLOT_A, nullptr, nullptr); }},
      {HostCardCall::Delete, CARD_RESULT_IO_ERROR, [] { return CARDDelete(CARD_SLOT_A, "absent"); }},
      {HostCardCall::FastDelete, CARD_RESULT_IO_ERROR, [] { return CARDFastDelete(CARD_SLOT_A, 100); }},
      {HostCardCall::Format, CARD_RESULT_FATAL_ERROR, [] { return CARDFormat(CARD_SLOT_B); }},
      {HostCardCall::Unmount, CARD_RESULT_BUSY,
       [] {
         const s32 r = CARDUnmount(CARD_SLOT_A);
         // Mounts again, so that the next run has a mounted card to unmount and the calls after
         // the loop have one to work on.
         CARDMount(CARD_SLOT_A, nullptr, nullptr);
         return r;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.call));
    // The result has to be injected on the channel the action uses, and only Format works on slot
    // B.
    const s32 channel = c.call == HostCardCall::Format ? CARD_SLOT_B : CARD_SLOT_A;
    const s32 normal = c.run();
    // If the two were equal, the checks below could not tell an injected answer from a normal one.
    ASSERT_NE(normal, c.result);
    HostCardInjectResult(channel, c.call, c.result, 2);
    EXPECT_EQ(c.run(), c.result);
    EXPECT_EQ(c.run(), c.result);
    EXPECT_EQ(c.run(), normal);
  }
  // An injected failure changes nothing: the file is still there.
  HostCardInjectResult(CARD_SLOT_A, HostCardCall::FastDelete, CARD_RESULT_IO_ERROR, 1);
  // Here the number is a real file's, unlike in the table, so a delete that ran in spite of the
  // injected result would be noticed.
  EXPECT_EQ(CARDFastDelete(CARD_SLOT_A, number), CARD_RESULT_IO_ERROR);
  EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
  HostCardInjectResult(CARD_SLOT_A, HostCardCall::Close, CARD_RESULT_BUSY, 1);
  EXPECT_EQ(CARDClose(&open), CARD_RESULT_BUSY);
}

// The write is cut short after a given number of bytes. What was written by then must be on the
// card when it comes back, both in memory and in the image.
TEST_F(CardTest, ACardPulledDuringAWriteKeepsWhatWasWritten) {
  const s32 number = CreateWith("file", 2, Pattern(2 * kSector, 1));
  CARDFileInfo info;
  ASSERT_EQ(CARDFastOpen(CARD_SLOT_A, number, &info), CARD_RESULT_READY);
  const std::vector<u8> fresh = Pattern(2 * kSector, 99);
  // The pull comes after 1000 bytes, in the middle of the first sector, so the file ends up with
  // new and old bytes in one sector.
  HostCardPullDuringWrite(CARD_SLOT_A, 1000);
  EXPECT_EQ(CARDWrite(&info, fresh.data(), s32(fresh.size()), 0), CARD_RESULT_NO_CARD);
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NO_CARD);
  EXPECT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NO_CARD);
  EXPECT_EQ(CARDRead(&info, std::vector<u8>(512).data(), 512, 0), CARD_RESULT_NO_CARD);
  // A format that worked without the card would erase the bytes compared below.
  EXPECT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_NO_CARD);

  // 1000 new bytes followed by the 15384 that were there before.
  std::vector<u8> expected = Pattern(2 * kSector, 1);
  std::copy(fresh.begin(), fresh.begin() + 1000, expected.begin());
  // The card in memory has to be looked at first, because loading the folder again forgets it and
  // leaves only the image to check.
  for (bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "image" : "card");
    if (reload)
      Reload();
    else
      HostCardInsert(CARD_SLOT_A);
    ASSERT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
    EXPECT_EQ(ReadWhole(number), expected);
  }
}

// Saving is blocked in two ways. While it is, each changing call must report an I/O error and
// leave both the image and the card in memory as they were.
TEST_F(CardTest, AFailedImageReplacementKeepsTheOldImageAndCard) {
  const s32 number = CreateWith("kept", 1, {5});
  const std::vector<u8> before = ReadFile(ImagePath());
  struct Case {
    const char* what;
    // Returns whether the obstacle really stands in the way of a save.
    std::function<bool()> block;  // false: cannot be set up here
    std::function<void()> unblock;
    int error;  // the reason the console names
  };
  const Case cases[] = {
      {"read-only folder",
       [&] {
         fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
         return ::access(dir_.c_str(), W_OK) != 0;  // the superuser writes anyway
       },
       [&] { fs::permissions(dir_, fs::perms::owner_all); }, EACCES},
      {"temporary name taken by a folder", [&] { return fs::create_directory(ImagePath().string() + ".new"); },
       [&] { fs::remove(ImagePath().string() + ".new"); }, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The obstacle is taken away even when the case is skipped, since it may have changed the
    // folder's permissions already.
    if (!c.block()) {
      c.unblock();
      continue;
    }
    ::testing::internal::CaptureStderr();
    CARDFileInfo info;
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "new", kSector, &info), CARD_RESULT_IO_ERROR);
    EXPECT_EQ(CARDDelete(CARD_SLOT_A, "kept"), CARD_RESULT_IO_ERROR);
    std::vector<u8> zeros(kSector, 0);
    // Opening changes nothing on the card, so it succeeds while saving is blocked.
    ASSERT_EQ(CARDFastOpen(CARD_SLOT_A, number, &info), CARD_RESULT_READY);
    EXPECT_EQ(CARDWrite(&info, zeros.data(), s32(kSector), 0), CARD_RESULT_IO_ERROR);
    EXPECT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_IO_ERROR);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The console must name the image and the system's own reason, which differs between the two
    // cases.
    EXPECT_NE(
        said.find("CARD: cannot save the card image '" + ImagePath().string() + "': " + std::strerror(c.error) + "\n"),
        std::string::npos)
        << said;
    c.unblock();
    EXPECT_EQ(ReadFile(ImagePath()), before);
    // The card in memory is the old one too.
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "new", &info), CARD_RESULT_NO_FILE);
    // The first byte is still 5, so neither the write of zeros nor the format took hold in memory.
    EXPECT_EQ(ReadWhole(number)[0], 5);
  }
  CARDFileInfo info;
  // The same create succeeds once nothing is in the way, which puts the earlier failures down to
  // the obstacles.
  EXPECT_EQ(CARDCreate(CARD_SLOT_A, "new", kSector, &info), CARD_RESULT_READY);
  EXPECT_NE(ReadFile(ImagePath()), before);
}

// Another program on the card folder: a child process that loads the
// folder and exits 0 when every check holds, else the check's number.
int RunOtherCardProgram(const fs::path& dir, const std::function<int()>& checks) {
  // The child starts with a copy of this process, so it has to load the folder afresh to act as a
  // program of its own. Test failures recorded in the child would not reach the parent; the exit
  // status carries the result instead.
  const pid_t child = ::fork();
  // The child must end inside this block. Going on would run the rest of the test twice, and a
  // plain exit would run the exit handlers and flush buffers copied from the parent.
  if (child == 0) {
    HostCardSetFolder("");  // drops the lock descriptor the fork copied
    HostCardSetFolder(dir.string());
    CARDInit();
    ::_exit(checks());
  }
  // If the wait yields no status, -1 does not read as a normal exit and the result is 100, as for
  // a child ended by a signal. The checks number themselves from 1 to 4, so 100 cannot be taken
  // for one of them.
  int status = -1;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Two programs on one card folder: the second finds the folder busy, sees no
// card and writes nothing, so what the first saved stays; once the first
// lets go, the next program takes the folder over.
TEST_F(CardTest, ASecondProgramOnTheFolderFindsItBusyAndWritesNothing) {
  ASSERT_GE(CreateWith("first", 1, {7}), 0);
  const std::vector<u8> image = ReadFile(ImagePath());
  const auto otherProgram = [&](const std::function<int()>& checks) { return RunOtherCardProgram(dir_, checks); };
  EXPECT_EQ(otherProgram([] {
              if (CARDProbeEx(CARD_SLOT_A, nullptr, nullptr) != CARD_RESULT_NO_CARD) return 1;
              if (CARDMount(CARD_SLOT_A, nullptr, nullptr) != CARD_RESULT_NO_CARD) return 2;
              // Inserting a card by hand must not get round the busy folder.
              HostCardInsert(CARD_SLOT_A);
              if (CARDMount(CARD_SLOT_A, nullptr, nullptr) != CARD_RESULT_NO_CARD) return 3;
              CARDFileInfo info;
              if (CARDCreate(CARD_SLOT_A, "second", kSector, &info) == CARD_RESULT_READY) return 4;
              return 0;
            }),
            0);
  EXPECT_EQ(ReadFile(ImagePath()), image);
  CARDFileInfo info;
  // The first program still has its card mounted and goes on using it undisturbed.
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "first", &info), CARD_RESULT_READY);

  // Lets go of the folder, so that the next child can take it.
  HostCardSetFolder("");
  EXPECT_EQ(otherProgram([] {
              if (CARDMount(CARD_SLOT_A, nullptr, nullptr) != CARD_RESULT_READY) return 1;
              CARDFileInfo opened;
              if (CARDOpen(CARD_SLOT_A, "first", &opened) != CARD_RESULT_READY) return 2;
              if (CARDCreate(CARD_SLOT_A, "second", kSector, &opened) != CARD_RESULT_READY) return 3;
              return 0;
            }),
            0);
  // The child has ended and so holds the folder no longer. This program loads what it saved and
  // must find the files of both.
  Reload();
  ASSERT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "first", &info), CARD_RESULT_READY);
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "second", &info), CARD_RESULT_READY);
}

// A dangling link in the lock's place: the lock can be neither taken nor
// found busy, so it keeps no other program out. Each of two programs on the
// folder then reads the cards and keeps them in memory only: both mount and
// save, neither writes the image, and nothing is made where the link points.
TEST_F(CardTest, ALockThatCannotBeTakenKeepsEveryProgramsCardsInMemory) {
  ASSERT_GE(CreateWith("first", 1, {7}), 0);
  const std::vector<u8> image = ReadFile(ImagePath());
  // The folder is let go before its lock file is swapped for the link, so that the lock is not
  // held during the swap.
  HostCardSetFolder("");
  fs::remove(dir_ / "card.lock");
  fs::create_symlink(dir_ / "nowhere", dir_ / "card.lock");
  // Returns 0 or the number of the check that failed, as RunOtherCardProgram expects, so that the
  // parent and the child can run the same checks.
  const auto savesInMemory = [](const char* name) {
    if (CARDMount(CARD_SLOT_A, nullptr, nullptr) != CARD_RESULT_READY) return 1;
    CARDFileInfo info;
    if (CARDOpen(CARD_SLOT_A, "first", &info) != CARD_RESULT_READY) return 2;
    if (CARDCreate(CARD_SLOT_A, name, kSector, &info) != CARD_RESULT_READY) return 3;
    if (CARDOpen(CARD_SLOT_A, name, &info) != CARD_RESULT_READY) return 4;
    return 0;
  };
  // From here on the folder is loaded with the link in place of the lock.
  Reload();
  EXPECT_EQ(savesInMemory("mine"), 0);
  // The child loads the folder again and so starts from the image, not from the card in memory
  // that holds "mine".
  EXPECT_EQ(RunOtherCardProgram(dir_, [&] { return savesInMemory("theirs"); }), 0);
  // Both creates reported success, yet the image still has the bytes from before the link was
  // made.
  EXPECT_EQ(ReadFile(ImagePath()), image);
  EXPECT_TRUE(fs::is_symlink(dir_ / "card.lock"));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_FALSE(fs::exists(ImagePath().string() + ".new"));
}

// A link left where the image's temporary file goes is replaced, never
// written through.
TEST_F(CardTest, ALinkInTheTemporaryFilesPlaceIsNotFollowed) {
  const fs::path victim = dir_ / "victim";
  WriteFile(victim, {1, 2, 3});
  // The link stands exactly where the next save puts its temporary file.
  fs::create_symlink(victim, ImagePath().string() + ".new");
  CARDFileInfo info;
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "saved", kSector, &info), CARD_RESULT_READY);
  // Writing through the link would have replaced these three bytes with a card image.
  EXPECT_EQ(ReadFile(victim), (std::vector<u8>{1, 2, 3}));
  // Had the link been kept and moved into place, the image itself would now be a link to the other
  // file.
  EXPECT_FALSE(fs::is_symlink(ImagePath()));
  EXPECT_FALSE(fs::exists(ImagePath().string() + ".new"));
  Reload();
  ASSERT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  // Loading from disk proves that the save went through in spite of the link.
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "saved", &info), CARD_RESULT_READY);
}

}  // namespace
