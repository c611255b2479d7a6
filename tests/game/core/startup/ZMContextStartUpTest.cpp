// The game's first frame: the start-up context on a data root made by the
// test, with the packs and with loose files; the order of the legal frames
// and the scripts; a second start-up; the built-in images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "NiMain/NiPixelData.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/Pak/MAVOPakManager.h"
#include "engine/Game/mavokelgame.h"
#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMStartUpData.h"
#include "tests/engine/Game/frame_test_support.h"
#include "tests/engine/System/kec_test_support.h"
#include "tests/game/core/startup/startup_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using startuptest::Bytes;
using startuptest::Root;

// USERINIT makes a database with one car, ZMSTUP the status; the car's
// script marks its set-up run under the database; the front end is empty.
const char* const kUserInit =
    "class CZMInfo{ class CZMDataList{ name \"boxsets\"\n"
    "  class CZMDataList{ id 1 datalist { 1, \"c11\", \"cars\\c11.kec\" } } } }";
const char* const kGameInit = "class CZMGameStatus{ }";
// The object is made only if initkec is defined while the script is read, so finding "car set up"
// afterwards proves that the car's set-up run took place and was not a plain read.
const char* const kCarScript = "ifdef initkec class CMAVOKelScript{ name \"car set up\" } endif";

// The fixture data root: the banner, and the game's files in the two packs
// or loose.
void WriteDataRoot(const DiscRoot& disc, bool packs) {
  // The banner stays a loose file in both layouts.
  disc.Write("opening.bnr", startuptest::Banner());
  const std::vector<MAVOPakBuildEntry> data = {{"DATA/GUI/IMAGE/PARTSYS.TGA", startuptest::SmallTga()}};
  // The front end's script is present but has no bytes: the start-up must find it and count it as
  // run without anything being made from it.
  const std::vector<MAVOPakBuildEntry> scripts = {
      {"SCRIPTS/USERINIT.KEC", Bytes(kUserInit)},
      {"SCRIPTS/ZMSTUP.KEC", Bytes(kGameInit)},
      {"SCRIPTS/GUI/FRONT_END.KEC", {}},
      {"CARS/C11.KEC", Bytes(kCarScript)},
  };
  if (packs) {
    disc.Write("DATA.PAK", startuptest::Pack(data));
    disc.Write("SCRIPTS.PAK", startuptest::Pack(scripts));
    return;
  }
  // Entry names serve as paths below the data root too, so both layouts hold the same files under
  // the same names.
  for (const auto* set : {&data, &scripts}) {
    for (const MAVOPakBuildEntry& entry : *set) disc.Write(entry.name, entry.bytes);
  }
}

// The cast is unchecked: classId has to name T or a class derived from it. Callers test for null
// before they use the result.
template <class T>
T* Find(const char* name, u32 classId) {
  return static_cast<T*>(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, 0));
}

u32 Count(u32 classId) { return CMAVOKelRegistrationManager::Get()->CountInstances(classId, 0); }

// The start-up keeps its summary, its mounted packs and its skip flag in static members, which
// outlive a test. The boot state is therefore cleared on both sides of each one.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    startuptest::ClearBoot();
  }
  void TearDown() override {
    startuptest::ClearBoot();
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    // The renderer is released before the graphics host below it shuts down, and the zeroed size
    // and flags leave no display mode behind for the next test.
    display->ReleaseRenderer(0, 0, 0);
    display->width = display->height = display->flags = 0;
    HostGXShutdown();
  }
  // One frame of the program with a new start-up context.
  static void Boot() {
    // The context needs just this one frame: it does its work and removes itself within it, which
    // the tests check by counting its instances afterwards.
    CMAVOKelSystem::Get()->CreateObject(CZMContextStartUp::ms_classId, Root());
    CMAVOKelSystem::Get()->RunFrame();
  }
};

TEST_F(StartUpTest, FirstFrameBuildsTheGameFromPacksOrLooseFiles) {
  for (const bool packs : {true, false}) {
    SCOPED_TRACE(packs ? "packs" : "loose files");
    // SetUp runs once for both passes. Without this, the packs mounted in the first pass would
    // stay mounted, as a second start-up keeps them, and the loose-file pass would not test loose
    // files.
    startuptest::ClearBoot();
    DiscRoot disc;
    WriteDataRoot(disc, packs);
    // Collecting starts before the boot, so script errors raised during the frame are caught.
    kectest::ErrorLog errors;
    Boot();
    // The message is only evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();

    EXPECT_EQ(Count(CZMContextStartUp::ms_classId), 0u);
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    ASSERT_NE(display->renderer, nullptr);
    EXPECT_EQ(display->renderer->GetScreenWidth(), 640u);
    EXPECT_EQ(display->renderer->GetScreenHeight(), 480u);
    CMAVOResourceManager* manager = CMAVOResourceManager::Get();
    ASSERT_NE(manager, nullptr);
    for (const char* arena : {"podiumresources", "cars", "track", "trackOTextures", "room", "fx resources", "carimages",
                              "font files", "loading files", "cam resources", "messagebox resources"}) {
      EXPECT_NE(Find<CMAVOKel>(arena, CMAVOResourceArena::ms_classId), nullptr) << arena;
    }
    for (const char* context : {"LicenceMessage", "LoadingError"}) {
      CMAVOKel* found = Find<CMAVOKel>(context, CMAVOContextGame::ms_classId);
      ASSERT_NE(found, nullptr) << context;
      // The context must be a direct child of the game object, not just somewhere below it.
      EXPECT_EQ(found->GetParent(),
                static_cast<CMAVOKelChildList*>(found->FindAncestorByClass(CMAVOKelGame::ms_classId)));
      // Counts direct children only, so a handler elsewhere in the tree cannot stand in for a
      // missing one.
      u32 resetTests = 0;
      for (CMAVOKel* child = found->First(); child != nullptr; child = found->Next(child)) {
        resetTests += child->IsA(CMAVOConsoleResetTest::ms_classId) ? 1 : 0;
      }
      EXPECT_EQ(resetTests, 1u) << context;
    }
    EXPECT_EQ(Count(CMAVOConsoleResetTest::ms_classId), 2u);
    // Two handlers exist, one for each context, yet the alarm is set up once.
    EXPECT_EQ(CMAVOConsoleResetTest::ms_setupCount.load(), 1u);
    EXPECT_EQ(Count(CMAVOStorageDeviceManagerConsole::ms_classId), 1u);
    ASSERT_NE(CZMGameStatus::Get(), nullptr);
    ASSERT_NE(CZMInfo::Get(), nullptr);

    auto* arena = Find<CMAVOResourceArena>("messagebox resources", CMAVOResourceArena::ms_classId);
    ASSERT_NE(arena, nullptr);
    for (u32 i = 0; i < kZMBuiltInImageCount; ++i) {
      auto* texture =
          Find<CMAVOResourceInstanceTexture>(kZMBuiltInImageNames[i], CMAVOResourceInstanceTexture::ms_classId);
      ASSERT_NE(texture, nullptr) << kZMBuiltInImageNames[i];
      // The resource manager is the parent of the image, while the arena only refers to it; both
      // links are checked.
      EXPECT_EQ(texture->GetParent(), static_cast<CMAVOKelChildList*>(manager));
      EXPECT_EQ(texture->GetLoadState(), MAVO_RES_LOADED);
      EXPECT_NE(texture->GetTexture(), nullptr);
      EXPECT_TRUE(arena->References(texture)) << kZMBuiltInImageNames[i];
    }
    for (u32 i = 0; i < kZMBuiltInFontCount; ++i) {
      auto* font = Find<CMAVOResourceInstanceFont>(kZMBuiltInFontNames[i], CMAVOResourceInstanceFont::ms_classId);
      ASSERT_NE(font, nullptr) << kZMBuiltInFontNames[i];
      EXPECT_NE(font->GetGlyphTable(), nullptr);
      // The fonts run from the space character to the last single-byte code.
      EXPECT_EQ(font->GetFirstCode(), 32u);
      EXPECT_EQ(font->GetLastCode(), 255u);
      EXPECT_TRUE(arena->References(font)) << kZMBuiltInFontNames[i];
    }
    // The resource is named with backslashes and no extension, although the fixture writes the
    // file as DATA/GUI/IMAGE/PARTSYS.TGA.
    auto* particles =
        Find<CMAVOResourceInstanceTexture>("DATA\\GUI\\IMAGE\\PARTSYS", CMAVOResourceInstanceTexture::ms_classId);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->GetLoadState(), MAVO_RES_LOADED);
    EXPECT_NE(particles->GetTexture(), nullptr);
    EXPECT_NE(CZMInfo::Get()->FindChildByName(CMAVOString("car set up")), nullptr);

    const CZMContextStartUp::Summary& summary = CZMContextStartUp::LastSummary();
    // The same boot has to succeed either way; the two pack flags are what tells the passes apart.
    EXPECT_EQ(summary.dataPak, packs);
    EXPECT_EQ(summary.scriptsPak, packs);
    EXPECT_TRUE(summary.userInit && summary.gameInit && summary.frontEnd);
    EXPECT_TRUE(summary.database && summary.status);
    EXPECT_EQ(summary.width, 640u);
  }
}

// The call log of the order test: frames presented by the recording
// renderer and files opened.
void LogOpen(MAVOFileStatus* status) {
  if (status->kind != kMAVOFileStatusOpen || status->name == nullptr) return;
  std::string name = status->name;
  // The parameter is unsigned char because toupper is undefined for negative values other than
  // EOF, which a plain char may hold.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  // Case and slashes are evened out so that the log does not depend on how a script spells a path:
  // cars\c11.kec becomes CARS/C11.KEC.
  std::replace(name.begin(), name.end(), '\\', '/');
  gametest::Calls().push_back("open " + name);
}

TEST_F(StartUpTest, LegalFramesComeBeforeAnyFileAndTheScriptsRunInOrder) {
  DiscRoot disc;
  WriteDataRoot(disc, true);
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  // A renderer already in place lets the test log each presented frame in the same list as the
  // file opens, which is what makes their order comparable.
  display->renderer = MAVO_NEW gametest::RecordingRenderer;
  display->width = 640;
  display->height = 480;
  display->flags = 0;
  gametest::Calls().clear();
  {
    // The block ends the listener's life before the log is read, so no later open is added and the
    // callback does not leak into other tests.
    const zmtest::HooksGuard<MAVOFileStatusFn> listener(MAVOFileStatusCallback);
    MAVOFileStatusCallback = LogOpen;
    Boot();
  }

  std::vector<std::string> log;
  for (const std::string& call : gametest::Calls()) {
    // rfind with position 0 is a prefix test; other calls of the recording renderer are dropped.
    if (call == "present" || call.rfind("open ", 0) == 0) log.push_back(call);
  }
  // Gives the index of the first match, or log.size() if the entry is absent.
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "present");
  EXPECT_EQ(log[1], "present");
  // Together with the two checks above, this says that both frames come before the first open and
  // that no other follows.
  EXPECT_EQ(std::count(log.begin(), log.end(), "present"), 2);
  const std::vector<std::string> order = {"open SCRIPTS/USERINIT.KEC", "open SCRIPTS/ZMSTUP.KEC", "open CARS/C11.KEC",
                                          "open SCRIPTS/GUI/FRONT_END.KEC"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    // Checked before the order, since a missing entry would get the index log.size() and pass as
    // the later of two.
    ASSERT_LT(at(order[i]), std::ptrdiff_t(log.size()));
    if (i > 0) {
      EXPECT_LT(at(order[i - 1]), at(order[i]));
    }
  }
  // Takes the test's renderer out before TearDown releases whatever the display holds.
  display->renderer = nullptr;
}

TEST_F(StartUpTest, ASecondStartUpKeepsThePacksOfTheFirst) {
  DiscRoot disc;
  WriteDataRoot(disc, true);
  Boot();
  ASSERT_TRUE(CZMContextStartUp::PacksMounted());
  // Taken after the first boot, so an equal count later means that no pack was mounted twice.
  const u32 packs = CMAVOPakManager::Instance()->GetPackCount();
  Boot();
  EXPECT_EQ(CMAVOPakManager::Instance()->GetPackCount(), packs);
  // The flag is expected even though this second run found the pack already mounted.
  EXPECT_TRUE(CZMContextStartUp::LastSummary().dataPak);
  EXPECT_EQ(Count(CZMContextStartUp::ms_classId), 0u);
}

TEST_F(StartUpTest, WithASceneScriptTheStartUpOnlyRemovesItself) {
  DiscRoot disc;
  WriteDataRoot(disc, true);
  CZMContextStartUp::ms_skip = true;
  Boot();
  // The flag is static and would make later tests skip their start-up. No assertion that could
  // leave the test early stands between setting and clearing it.
  CZMContextStartUp::ms_skip = false;
  EXPECT_EQ(Count(CZMContextStartUp::ms_classId), 0u);
  // The packs are there to be found, so their absence here comes from the skip and not from an
  // empty data root.
  EXPECT_EQ(CMAVOResourceManager::Get(), nullptr);
  EXPECT_FALSE(CZMContextStartUp::PacksMounted());
}

// Built-in pixels become RGBA: each colour nibble times 16, alpha 255 from
// a low nibble of 3 up and 0 below.
TEST_F(StartUpTest, BuiltInImagesConvertNibblesAndThresholdTheAlpha) {
  struct Case {
    u16 pixel;
    u8 rgba[4];
  };
  // 0x1232 and 0x1233 differ only in the low nibble and sit on either side of the alpha threshold.
  // 0xFFFF gives 0xF0 and not 0xFF, because a nibble is multiplied by 16 and not repeated.
  const Case cases[] = {
      {0x0000, {0x00, 0x00, 0x00, 0}},   {0xFFFF, {0xF0, 0xF0, 0xF0, 255}}, {0x1232, {0x10, 0x20, 0x30, 0}},
      {0x1233, {0x10, 0x20, 0x30, 255}}, {0xA5C4, {0xA0, 0x50, 0xC0, 255}}, {0xF001, {0xF0, 0x00, 0x00, 0}},
  };
  std::vector<u16> pixels;
  for (const Case& c : cases) pixels.push_back(c.pixel);
  // One row of six pixels in format 2. The image points into the vector, which must not change
  // while the image is in use.
  const ZMBuiltInImage image = {u32(pixels.size()), 1, 2, pixels.data()};
  // SetUp has cleared the boot and no start-up runs here, so the test makes the manager that
  // registering needs.
  CMAVOKelSystem::Get()->CreateObject(CMAVOResourceManager::ms_classId, Root());
  CMAVOResourceInstanceTexture* texture =
      CZMContextStartUp::RegisterBuiltInImage(image, "TEST", CMAVOResourceManager::Get(), nullptr);
  ASSERT_NE(texture, nullptr);
  auto* source = NiKindCast<NiSourceTexture>(texture->GetTexture());
  ASSERT_NE(source, nullptr);
  NiPixelData* data = source->GetPixelData();
  ASSERT_NE(data, nullptr);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const u8* rgba = data->GetPixels() + 4 * i;
    EXPECT_EQ(std::vector<u8>(rgba, rgba + 4), std::vector<u8>(cases[i].rgba, cases[i].rgba + 4));
  }

  // The compiled-in records: 128 x 64 skins, 256 x 256 and 256 x 128 font
  // images, all of format 2.
  const u32 sizes[kZMBuiltInImageCount][2] = {{128, 64}, {128, 64},  {128, 64}, {128, 64},
                                              {128, 64}, {256, 256}, {256, 128}};
  // The table is sized by the image count: an image added without a row here would be compared
  // with zeros and fail, and a removed one would not compile.
  for (u32 i = 0; i < kZMBuiltInImageCount; ++i) {
    EXPECT_EQ(kZMBuiltInImages[i].width, sizes[i][0]) << kZMBuiltInImageNames[i];
    EXPECT_EQ(kZMBuiltInImages[i].height, sizes[i][1]) << kZMBuiltInImageNames[i];
    EXPECT_EQ(kZMBuiltInImages[i].format, 2u);
  }

  // The generator's records of the button skin (data/startup/skint2.img:
  // bands of colour from row 2 to row 62, the rest left clear) read back
  // through the texture resource as the description's colours cut to their high
  // nibbles, opaque where drawn and transparent where not.
  CMAVOResourceInstanceTexture* skin =
      CZMContextStartUp::RegisterBuiltInImage(kZMBuiltInImages[4], "SKIN", CMAVOResourceManager::Get(), nullptr);
  ASSERT_NE(skin, nullptr);
  auto* skinSource = NiKindCast<NiSourceTexture>(skin->GetTexture());
  ASSERT_NE(skinSource, nullptr);
  ASSERT_NE(skinSource->GetPixelData(), nullptr);
  struct Texel {
    u32 x, y;
    u8 rgba[4];
  } const texels[] = {
      {0, 0, {0x00, 0x00, 0x00, 0}},    {127, 1, {0x00, 0x00, 0x00, 0}},    // clear rows
      {0, 2, {0x20, 0x60, 0xD0, 255}},  {127, 7, {0x20, 0x60, 0xD0, 255}},  // 34 102 221 255
      {64, 8, {0x20, 0x60, 0xC0, 255}},                                     // 34 102 204 255
      {5, 62, {0x20, 0x30, 0x60, 255}},                                     // 34 51 102 255
      {5, 63, {0x00, 0x00, 0x00, 0}},
  };
  for (const Texel& t : texels) {
    // Four bytes a pixel and 128 pixels a row: texel (64, 8) starts at byte 4 * (8 * 128 + 64) =
    // 4352. Its colour 34 102 204 is 0x22 0x66 0xCC, which the cut to high nibbles turns into 0x20
    // 0x60 0xC0.
    const u8* rgba = skinSource->GetPixelData()->GetPixels() + 4 * (t.y * 128 + t.x);
    EXPECT_EQ(std::vector<u8>(rgba, rgba + 4), std::vector<u8>(t.rgba, t.rgba + 4)) << t.x << "," << t.y;
  }
}

}  // namespace
