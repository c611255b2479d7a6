// zmtool card list and cat on a small card image made through the card
// calls: a good save, a damaged one, another game's file and an unfinished
// temporary file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/card/CardTestFolder.h"
#include "tools/zmtool_card.h"

namespace {

struct Output {
  int status;
  std::string out;
  std::string err;
};

std::string Drain(FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
  std::fclose(file);
  return text;
}

Output RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "card");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const int status = ZmToolCardRun(int(argv.size()), argv.data(), out, err);
  return {status, Drain(out), Drain(err)};
}

void PutBE32(std::vector<u8>& bytes, std::size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = u8(v >> (24 - 8 * i));
}

class ZmToolCardTest : public CardTestFolder {
 protected:
  // A save file laid out as the game writes it, with no banner or icons:
  // the comment at 0, the checksum and length words at 64, the payload.
  static void WriteSave(const char* name, const char* comment, const std::string& payload, u32 checksumDelta = 0,
                        u32 commentAddress = 0) {
    std::vector<u8> bytes(72 + payload.size(), 0);
    std::memcpy(bytes.data(), comment, std::strlen(comment));
    u32 sum = 0;
    for (std::size_t i = 0; i + 4 <= payload.size(); i += 4) {
      sum += (u32(u8(payload[i])) << 24) | (u32(u8(payload[i + 1])) << 16) | (u32(u8(payload[i + 2])) << 8) |
             u32(u8(payload[i + 3]));
    }
    PutBE32(bytes, 64, sum + checksumDelta);
    PutBE32(bytes, 68, u32(payload.size()));
    std::memcpy(bytes.data() + 72, payload.data(), payload.size());
    const s32 number = CreateWith(name, 1, bytes);
    ASSERT_GE(number, 0);
    CARDStat stat{};
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
    stat.bannerFormat = CARD_BANNER_NONE;
    stat.iconAddress = 64;
    stat.commentAddress = commentAddress;
    ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, number, &stat), CARD_RESULT_READY);
  }
};

TEST_F(ZmToolCardTest, ListsEveryFileAndCatsAPayload) {
  const char* title = "Zarmindale                      Save";
  WriteSave("details.kec", title, "class CZMGameStatus { }\n");
  WriteSave("damaged", title, "abcdefgh", 1);
  WriteSave("~details.kec", "Something else", "x");
  WriteSave("~lost", title, "x", 0, CARD_ADDRESS_UNSET);
  WriteSave("~LOOP", title, "x");
  SetGame("GOTH", "01");
  WriteSave("theirs", "Other game", "12345");

  const Output list = RunTool({"list", ImagePath().string()});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(list.out,
            "16 sectors of 8192 bytes, 10 free, encoding 0\n"
            "  0  \"details.kec\"  GZME 52  8192 bytes  \"Zarmindale\" \"Save\"  ZarmindaleSave  length ok  "
            "checksum ok\n"
            "  1  \"damaged\"  GZME 52  8192 bytes  \"Zarmindale\" \"Save\"  damaged  length ok  "
            "checksum bad\n"
            "  2  \"~details.kec\"  GZME 52  8192 bytes  \"Something else\" \"\"  unfinished, renamed by a scan "
            "to \"details.kec\" (Corrupt)  length ok  checksum ok\n"
            "  3  \"~lost\"  GZME 52  8192 bytes  - -  unfinished, deleted by a scan  length ok  checksum ok\n"
            "  4  \"~LOOP\"  GZME 52  8192 bytes  \"Zarmindale\" \"Save\"  unfinished, renamed by a scan to "
            "\"LOOP\" (LOOP)  length ok  checksum ok\n"
            "  5  \"theirs\"  GOTH 01  8192 bytes  \"Other game\" \"\"  Corrupt  length ok  checksum ok\n");

  const Output cat = RunTool({"cat", ImagePath().string(), "details.kec"});
  EXPECT_EQ(cat.status, 0);
  EXPECT_EQ(cat.out, "class CZMGameStatus { }\n");
  EXPECT_EQ(cat.err, "");
  const Output damaged = RunTool({"cat", ImagePath().string(), "damaged"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "abcdefgh");
  EXPECT_NE(damaged.err.find("checksum"), std::string::npos);
}

TEST_F(ZmToolCardTest, MissingImagesNamesAndBadLengthWordsFail) {
  WriteSave("details.kec", "Zarmindale", "payload");
  CARDFileInfo info;
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "blank", kSector, &info), CARD_RESULT_READY);  // no length word
  std::vector<u8> broken = ReadFile(ImagePath());
  broken[0] = 'X';
  WriteFile(dir_ / "broken.card", broken);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"list", (dir_ / "missing.card").string()}, 1, "cannot read"},
      {{"cat", (dir_ / "missing.card").string(), "details.kec"}, 1, "cannot read"},
      {{"list", (dir_ / "broken.card").string()}, 1, "not a readable card image"},
      {{"cat", ImagePath().string(), "absent"}, 1, "no file 'absent'"},
      {{"cat", ImagePath().string(), "blank"}, 1, "length word"},
      {{"list"}, 2, "usage"},
      {{"copy", ImagePath().string()}, 2, "usage"},
  };
  for (const Case& c : cases) {
    const Output output = RunTool(c.args);
    EXPECT_EQ(output.status, c.status) << c.args[0];
    EXPECT_EQ(output.out, "") << c.args[0];
    EXPECT_NE(output.err.find(c.message), std::string::npos) << output.err;
  }
}

// put: the text as the game's save, in an image made freshly or an
// existing one, where the card layer and list and cat find it.
TEST_F(ZmToolCardTest, PutWritesATextAsASaveTheCardReads) {
  const std::string text = "class CZMTrack { name \"LOOP\" }\n";
  WriteFile(dir_ / "loop.kec", std::vector<u8>(text.begin(), text.end()));
  const std::string fresh = (dir_ / "fresh.card").string();
  const std::string slotA = ImagePath().string();
  HostCardSetFolder("");  // the game lets go of the folder
  struct Case {
    std::string image;
    const char* save;
    const char* file;
  } cases[] = {{fresh, "LOOP", "LOOP"}, {fresh, "ZarmindaleSave", "details.kec"}, {slotA, "LOOP", "LOOP"}};
  for (const Case& c : cases) {
    const Output put = RunTool({"put", c.image, c.save, (dir_ / "loop.kec").string()});
    ASSERT_EQ(put.status, 0) << put.err;
    const Output list = RunTool({"list", c.image});
    EXPECT_NE(list.out.find(std::string("\"") + c.file + "\"  GZME 52  24576 bytes  \"Zarmindale\" \"Save\""),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("length ok  checksum ok"), std::string::npos) << list.out;
    const Output cat = RunTool({"cat", c.image, c.file});
    EXPECT_EQ(cat.status, 0) << c.file;
    EXPECT_EQ(cat.out, text);
  }
  // A second put replaces the file.
  ASSERT_EQ(RunTool({"put", fresh, "LOOP", (dir_ / "loop.kec").string()}).status, 0);
  const Output list = RunTool({"list", fresh});
  EXPECT_EQ(list.out.find("\"LOOP\""), list.out.rfind("\"LOOP\"")) << list.out;

  // The card layer takes the image in slot A and reads the save where the
  // game reads it: at the data offset, the checksum, the length, the text.
  Reload();
  ASSERT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  ASSERT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_READY);
  CARDFileInfo info;
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "LOOP", &info), CARD_RESULT_READY);
  CARDStat stat{};
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, info.fileNumber, &stat), CARD_RESULT_READY);
  EXPECT_EQ(stat.commentAddress, 0u);
  std::vector<u8> block(512);
  ASSERT_EQ(CARDRead(&info, block.data(), 512, 0), CARD_RESULT_READY);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 36), "Zarmindale                      Save");
  const u8* data = block.data() + stat.dataOffset;
  EXPECT_EQ((u32(data[4]) << 24) | (u32(data[5]) << 16) | (u32(data[6]) << 8) | data[7], text.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + 8), text.size()), text);
  CARDClose(&info);
}

TEST_F(ZmToolCardTest, PutRefusesBadNamesAndUnreadableFiles) {
  const std::string slotA = ImagePath().string();
  HostCardSetFolder("");
  WriteFile(dir_ / "t.kec", std::vector<u8>{'x', '\n'});
  WriteFile(dir_ / "broken.card", std::vector<u8>(100, 7));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"put", slotA, "LOOP"}, 2, "usage"},
      {{"put", slotA, "~LOOP", (dir_ / "t.kec").string()}, 2, "save name"},
      {{"put", slotA, "details.kec", (dir_ / "t.kec").string()}, 2, "save name"},
      {{"put", (dir_ / "broken.card").string(), "LOOP", (dir_ / "t.kec").string()}, 1, "not a readable card image"},
      {{"put", slotA, "LOOP", (dir_ / "absent.kec").string()}, 1, "cannot read"},
  };
  for (const Case& c : cases) {
    const Output output = RunTool(c.args);
    EXPECT_EQ(output.status, c.status) << c.args[2];
    EXPECT_NE(output.err.find(c.message), std::string::npos) << output.err;
  }
  // Nothing was written into the broken image.
  EXPECT_EQ(ReadFile(dir_ / "broken.card"), std::vector<u8>(100, 7));
  // An image that cannot be replaced is named with the reason.
  std::filesystem::create_directory(slotA + ".new");
  const Output blocked = RunTool({"put", slotA, "LOOP", (dir_ / "t.kec").string()});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "zmtool card: cannot write '" + slotA + "': " + std::strerror(EISDIR) + "\n");
}

// put takes the card folder's lock as the game does: while a game holds the
// folder (here the card layer of this process, which took it as the game
// does), or when the lock cannot be taken at all (a dangling link in its
// place), put says so and writes nothing, so the game's next save cannot
// drop what put wrote. A put into a link's image locks the folder the image
// lies in.
TEST_F(ZmToolCardTest, PutTakesTheCardFolderLockOrWritesNothing) {
  WriteFile(dir_ / "t.kec", std::vector<u8>{'x', '\n'});
  const std::string image = ImagePath().string();
  const std::vector<u8> before = ReadFile(image);
  const std::vector<std::string> put = {"put", image, "LOOP", (dir_ / "t.kec").string()};
  Output output = RunTool(put);
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.err, "zmtool card: card folder '" + dir_.string() + "' in use by another program\n");
  EXPECT_EQ(ReadFile(image), before);

  HostCardSetFolder("");
  const std::filesystem::path lock = dir_ / "card.lock";
  std::filesystem::remove(lock);
  std::filesystem::create_symlink(dir_ / "nowhere", lock);
  output = RunTool(put);
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.err, "zmtool card: the card folder '" + dir_.string() + "' cannot be locked: '" + lock.string() +
                            "': a link is in its place\n");
  EXPECT_EQ(ReadFile(image), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));

  // The image behind a link in another folder: that folder's lock is taken.
  std::filesystem::remove(lock);
  const std::filesystem::path other = dir_ / "other";
  std::filesystem::create_directory(other);
  std::filesystem::create_symlink(image, other / "linked.card");
  output = RunTool({"put", (other / "linked.card").string(), "LOOP", (dir_ / "t.kec").string()});
  EXPECT_EQ(output.status, 0) << output.err;
  EXPECT_TRUE(std::filesystem::is_symlink(other / "linked.card"));
  EXPECT_FALSE(std::filesystem::exists(other / "card.lock"));
  EXPECT_TRUE(std::filesystem::exists(lock));
  EXPECT_NE(RunTool({"list", image}).out.find("\"LOOP\""), std::string::npos);
}

}  // namespace
