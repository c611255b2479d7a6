// zmtool card list and cat on a small card image made through the card
// calls: a good save, a damaged one, another game's file and an unfinished
// temporary file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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
  SetGame("GOTH", "01");
  WriteSave("theirs", "Other game", "12345");

  const Output list = RunTool({"list", ImagePath().string()});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(list.out,
            "16 sectors of 8192 bytes, 11 free, encoding 0\n"
            "  0  \"details.kec\"  GZME 52  8192 bytes  \"Zarmindale\" \"Save\"  ZarmindaleSave  length ok  "
            "checksum ok\n"
            "  1  \"damaged\"  GZME 52  8192 bytes  \"Zarmindale\" \"Save\"  ZarmindaleSave  length ok  "
            "checksum bad\n"
            "  2  \"~details.kec\"  GZME 52  8192 bytes  \"Something else\" \"\"  unfinished, renamed by a scan "
            "to \"details.kec\" (Corrupt)  length ok  checksum ok\n"
            "  3  \"~lost\"  GZME 52  8192 bytes  - -  unfinished, deleted by a scan  length ok  checksum ok\n"
            "  4  \"theirs\"  GOTH 01  8192 bytes  \"Other game\" \"\"  Corrupt  length ok  checksum ok\n");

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

}  // namespace
