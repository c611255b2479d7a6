/*
 * Tests how font resources are read, from disc and from memory, using images built byte by byte.
 * FontImage puts a header in front of the records that Records makes, the fixture's Font gets the
 * resource by name, and Table copies its glyph table out for comparison. One test takes a good
 * font through load, unload and reload. The other sends damaged images through both loaders and
 * expects state 4 each time, with either no table or one padded with zeros.
 */
#include "tests/engine/ResManager/res_test_support.h"

namespace restest {
namespace {

// Writes the low byte first whatever the host's byte order: 224 becomes E0 00 00 00.
void PutLE32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(u8(v >> (8 * i)));
}

// A ".fnt" image: the magic, the 22 words (3 and 4 = 24, 12 = 1, as the
// fonts in the program have them), 4 marker bytes and the records given.
std::vector<u8> FontImage(u32 count, u32 first, u32 last, u32 height, const std::vector<u8>& records,
                          const char* magic = "MAVOFNT1") {
  // 8 magic bytes, 22 words of 4 bytes and 4 marker bytes put the first record at byte 100.
  std::vector<u8> out(magic, magic + 8);
  for (u32 i = 0; i < 22; ++i) {
    const u32 value = i == 0             ? count
                      : i == 1           ? first
                      : i == 2           ? last
                      : i == 13          ? height
                      : i == 3 || i == 4 ? 24
                      : i == 12          ? 1
                                         : 0;
    PutLE32(out, value);
  }
  out.insert(out.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

// n + 1 records whose bytes count up from the record number.
std::vector<u8> Records(u32 count) {
  // Values wrap at 256, so record 32 starts at 0 again. Records(1) is the 16 bytes 0 to 15.
  std::vector<u8> bytes;
  for (u32 r = 0; r <= count; ++r) {
    for (u32 b = 0; b < 8; ++b) bytes.push_back(u8(r * 8 + b));
  }
  return bytes;
}

class Fonts : public ResTest {
 protected:
  CMAVOResourceInstanceFont* Font(const char* fontName) {
    return static_cast<CMAVOResourceInstanceFont*>(
        manager->FindOrCreateResource(CMAVOResourceInstanceFont::ms_classId, fontName));
  }
  // The size comes from the header's count plus one, so a count of 224 copies 225 records, 1800
  // bytes. An empty vector stands for a null table.
  static std::vector<u8> Table(const CMAVOResourceInstanceFont* font) {
    const u8* table = font->GetGlyphTable();
    return table != nullptr ? std::vector<u8>(table, table + (font->GetHeader().words[0] + 1) * 8) : std::vector<u8>{};
  }
};

TEST_F(Fonts, LoadReadsHeaderAndTable) {
  disc.Write("data/font/small.fnt", FontImage(224, 32, 255, 21, Records(224)));
  // A count of 0 with first equal to last is still a valid font: one code and one record of 8
  // bytes.
  disc.Write("data/font/empty.fnt", FontImage(0, 65, 65, 18, Records(0)));
  Read("class CMAVOResourceArena { res CMAVOResourceInstanceFont \"data\\font\\small\" }\n");
  CMAVOResourceInstanceFont* small = Named<CMAVOResourceInstanceFont>("DATA\\FONT\\SMALL");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetLoadState(), 4u);
  EXPECT_EQ(small->GetHeight(), 21u);
  EXPECT_EQ(small->GetFirstCode(), 32u);
  EXPECT_EQ(small->GetLastCode(), 255u);
  EXPECT_EQ(small->IsProportional(), 1);
  EXPECT_EQ(Table(small), Records(224));
  EXPECT_EQ(std::vector<u8>(small->GetHeader().tail, small->GetHeader().tail + 4),
            (std::vector<u8>{0xDE, 0xAD, 0xBE, 0xEF}));

  CMAVOResourceInstanceFont* empty = Font("data\\font\\empty");
  empty->Load("DATA\\FONT\\EMPTY");
  EXPECT_EQ(Table(empty), Records(0));

  // Unload, then load again: a new table, states 4, 1, 4.
  small->Unload();
  EXPECT_EQ(small->GetLoadState(), 1u);
  EXPECT_EQ(small->GetGlyphTable(), nullptr);
  EXPECT_EQ(small->GetHeight(), 21u);  // the header stays
  EXPECT_EQ(manager->FindOrLoadResource(CMAVOResourceInstanceFont::ms_classId, "data\\font\\small"), small);
  EXPECT_EQ(small->GetLoadState(), 4u);
  EXPECT_EQ(Table(small), Records(224));

  // From memory: the same header and table.
  const std::vector<u8> image = FontImage(224, 32, 255, 21, Records(224));
  // No file is written under this name, so the table compared below has to come from the buffer.
  CMAVOResourceInstanceFont* inMemory = Font("compiled");
  inMemory->LoadFromFile(image.data(), u32(image.size()), "COMPILED");
  EXPECT_EQ(inMemory->GetLoadState(), 4u);
  EXPECT_EQ(Table(inMemory), Table(small));
  EXPECT_EQ(0, std::memcmp(&inMemory->GetHeader(), &small->GetHeader(), sizeof(CMAVOResourceInstanceFont::Header)));
}

// Codes 32 to 35 need 4 records, but a count of 2 gives 3. A count of 0xFFFFFFFF plus one wraps to
// 0 in 32 bits. A count of 65536 is refused even though codes 0 to 10 would fit.
TEST_F(Fonts, BadFilesLoadWithoutATable) {
  struct Case {
    const char* label;
    std::vector<u8> bytes;  // empty: no file
    std::vector<u8> table;  // the table expected, empty for none
  } const kCases[] = {
      {"missing", {}, {}},
      {"wrong magic", FontImage(1, 32, 33, 10, Records(1), "MAVOFNT2"), {}},
      {"first after last", FontImage(4, 40, 39, 10, Records(4)), {}},
      {"codes beyond the table", FontImage(2, 32, 35, 10, Records(2)), {}},
      {"count overflows", FontImage(0xFFFFFFFFu, 0, 0, 10, Records(1)), {}},
      {"count too large", FontImage(65536, 0, 10, 10, Records(1)), {}},
      {"short table", FontImage(3, 32, 35, 10, Records(1)),
       [] {
         // A count of 3 asks for 4 records, 32 bytes. The image brings 16, and the other 16 must
         // read as zero.
         std::vector<u8> t = Records(1);
         t.resize(32, 0);
         return t;
       }()},
      {"header only", FontImage(1, 32, 33, 10, {}), std::vector<u8>(16, 0)},
      {"header cut after the last code",
       [] {
         std::vector<u8> b = FontImage(1, 32, 33, 10, Records(1));
         // Thirty bytes keep the magic and words 0 to 4, which end at byte 28, so the count and
         // both codes survive while the height and the records are lost.
         b.resize(30);
         return b;
       }(),
       std::vector<u8>(16, 0)},
  };
  int index = 0;
  for (const Case& c : kCases) {
    const std::string fontName = "bad" + std::to_string(index++);
    if (!c.bytes.empty()) disc.Write(fontName + ".fnt", c.bytes);
    CMAVOResourceInstanceFont* fromFile = Font(fontName.c_str());
    fromFile->Load(fontName.c_str());
    EXPECT_EQ(fromFile->GetLoadState(), 4u) << c.label;
    EXPECT_EQ(Table(fromFile), c.table) << c.label;
    if (c.bytes.empty()) continue;
    // The "m" suffix gives a second resource, so the table loaded from the file cannot pass for
    // the one loaded from memory.
    CMAVOResourceInstanceFont* fromMemory = Font((fontName + "m").c_str());
    fromMemory->LoadFromFile(c.bytes.data(), u32(c.bytes.size()), fontName.c_str());
    EXPECT_EQ(fromMemory->GetLoadState(), 4u) << c.label;
    EXPECT_EQ(Table(fromMemory), c.table) << c.label;
  }
}

}  // namespace
}  // namespace restest
