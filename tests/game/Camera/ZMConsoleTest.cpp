// The debug console: its font line, its camera, showing and hiding through
// the control's events, and the control's look-up of "console".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/AMAVOEvent.h"
#include "game/Camera/ZMCameraRegistration.h"
#include "game/Camera/ZMConsole.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/Game/frame_test_support.h"
#include "tests/game/Camera/camera_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"

namespace {

// Scripts are read into a container made afresh for each test, and the consoles they build are
// checked through their fields and through the screen textures of their camera. The display, the
// error hook and the show switch are shared by the whole program, so the fixture sets them before
// each test. Calls such as Show, Enable and OnEvent then act on the console directly, without a
// frame being run.
CMAVOKel* Root() { return cameratest::Root(); }

// Global because the hook is a free function with no fixture to write to; SetUp empties it so that
// one test's errors don't count in the next.
std::vector<std::string> g_errors;
void CollectError(const char* text, void*) { g_errors.push_back(text); }

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    g_errors.clear();
    // The guard is made from the hooks as they stand, so this must come before the collector is
    // put in.
    tokenHooks.emplace(MAVOGetTokenCacheHooks());
    MAVOGetTokenCacheHooks().scriptError = CollectError;
    // A static that outlives each test: the event test counts on 1 here, which makes its first
    // event show the console.
    CZMConsoleControl::ms_showSwitch = 1;
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->renderer = MAVO_NEW gametest::RecordingRenderer;
    display->width = 640;
    display->height = 480;
    top = CMAVOKelScript::Create(Root());
  }
  void TearDown() override {
    delete top;
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->renderer = nullptr;
    display->width = display->height = 0;
    tokenHooks.reset();
  }
  // With no current object the text goes into top. A bare keyword line such as "enable" needs the
  // console itself passed.
  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    zmtest::ReadScript(text, current != nullptr ? current : top);
  }
  // The cast is unchecked, so use this only where the object named "console" is a CZMConsole; a
  // failed look-up stays null for the caller to assert.
  CZMConsole* Console() { return static_cast<CZMConsole*>(top->FindByName(CMAVOString("console"))); }
  // Counts the filled slots, not the array's length, so empty gaps don't add to it.
  static u32 Slots(NiCamera* camera) { return camera->GetScreenTextures().GetEffectiveSize(); }

  DiscRoot disc;  // font files are looked for here (none exist)
  CMAVOKel* top = nullptr;
  std::optional<zmtest::HooksGuard<MAVOTokenCacheHooks>> tokenHooks;
};

TEST_F(ConsoleTest, FontLineKeepsTheLayoutAndRefusesAZeroDivisor) {
  // A raw string, since the backslashes in the path would otherwise start escape sequences.
  Read(R"(class CZMConsole{ name "console" font "data\gui\font\debug", 8, 16, 0, 0, 256, 128 })");
  CZMConsole* console = Console();
  ASSERT_NE(console, nullptr);
  EXPECT_TRUE(g_errors.empty());
  // 256 / 8 gives 32 columns and 128 / 16 gives 8 rows.
  EXPECT_EQ(console->columns, 32);
  EXPECT_EQ(console->rows, 8);
  ASSERT_NE(console->screenTexture, nullptr);
  ASSERT_NE(console->screenTexture->GetTexturingProperty(), nullptr);
  EXPECT_EQ(console->screenTexture->GetTexturingProperty()->GetApplyMode(), 0u);
  // Kept for identity: a refused font line must leave this same texture in place.
  NiScreenTexture* first = console->screenTexture;

  // Each line has one zero cell size, first the width and then the height; either must give one
  // error and change nothing.
  for (const char* line : {R"(font "x", 0, 16, 0, 0, 256, 128)", R"(font "x", 8, 0, 0, 0, 256, 128)"}) {
    SCOPED_TRACE(line);
    g_errors.clear();
    Read(line, console);
    EXPECT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(console->screenTexture.Get(), first);
    EXPECT_EQ(console->columns, 32);
  }
}

TEST_F(ConsoleTest, EnableMakesOneCameraAndShowUsesTheFirstEmptySlot) {
  // Enabled twice within the block and once more below, yet the camera must stay the same one.
  Read(R"(class CZMConsole{ name "console" font "data\gui\font\debug", 8, 16, 0, 0, 256, 128 enable enable })");
  CZMConsole* console = Console();
  ASSERT_NE(console, nullptr);
  NiCamera* camera = console->camera;
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetRenderer(), CMAVONDLInterface::Get()->renderer.Get());
  EXPECT_EQ(console->enabled, 1u);
  EXPECT_EQ(Slots(camera), 1u);  // attached when the camera was made
  Read("enable", console);
  EXPECT_EQ(console->camera.Get(), camera);
  EXPECT_EQ(Slots(camera), 1u);

  // Another overlay sits in slot 0; the console's goes into the empty slot
  // 1 and leaves it empty again.
  NiTArray<NiRefPtr<NiObject>>& slots = camera->GetScreenTextures();
  // Taking the console's texture out first frees slot 0 for the other overlay.
  console->Show(0);
  EXPECT_EQ(Slots(camera), 0u);
  NiRefPtr<NiScreenTexture> other = MAVO_NEW NiScreenTexture(nullptr);
  slots.SetAt(0, other.Get());
  // Filling slot 2 leaves slot 1 as a gap between two used slots.
  slots.SetAtAndGrow(2, other.Get());
  console->Show(1);
  EXPECT_EQ(slots.GetAt(1).Get(), console->screenTexture.Get());
  console->Show(1);  // shown again: still once
  // Slots 0 and 2 hold the other overlay and slot 1 the console's; a second copy would make 4.
  EXPECT_EQ(Slots(camera), 3u);
  console->Show(0);
  EXPECT_EQ(slots.GetAt(1).Get(), nullptr);
  EXPECT_EQ(console->shown, 0u);

  Read("disable", console);
  EXPECT_EQ(console->enabled, 0u);
}

// A later renderer line replaces the display's renderer while the console's
// camera holds the first (as gui/renderer-switch-with-camera.kec does to a
// game camera): showing, hiding or enabling again moves the camera to the
// current renderer, and to none when the display has none.
TEST_F(ConsoleTest, TheCameraFollowsTheDisplaysCurrentRenderer) {
  Read(R"(class CZMConsole{ name "console" font "data\gui\font\debug", 8, 16, 0, 0, 256, 128 enable })");
  CZMConsole* console = Console();
  ASSERT_NE(console, nullptr);
  ASSERT_NE(console->camera, nullptr);
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const struct {
    const char* step;
    void (*act)(CZMConsole*);
  } steps[] = {
      {"show", [](CZMConsole* c) { c->Show(1); }},
      {"hide", [](CZMConsole* c) { c->Show(0); }},
      {"enable", [](CZMConsole* c) { c->Enable(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    // The reference keeps the former renderer alive, so the new one can't get the same address and
    // the inequality below means something.
    NiRefPtr<NiRenderer> old = display->renderer;
    display->renderer = MAVO_NEW gametest::RecordingRenderer;
    step.act(console);
    EXPECT_EQ(console->camera->GetRenderer(), display->renderer.Get());
    EXPECT_NE(console->camera->GetRenderer(), old.Get());
  }
  display->renderer = nullptr;
  console->Show(1);
  EXPECT_EQ(console->camera->GetRenderer(), nullptr);
}

TEST_F(ConsoleTest, EnableWithoutAFontMakesTheCameraAndShowDoesNothing) {
  Read(R"(class CZMConsole{ name "console" enable })");
  CZMConsole* console = Console();
  ASSERT_NE(console, nullptr);
  ASSERT_NE(console->camera, nullptr);
  console->Show(1);
  // The flag is set even though there is no texture to attach.
  EXPECT_EQ(console->shown, 1u);
  EXPECT_EQ(Slots(console->camera), 0u);
}

TEST_F(ConsoleTest, EventsToggleTheConsoleFoundByNameAndClassOnly) {
  // Both controls have a child of the right name, but the second one's is a plain script object,
  // so a look-up by name alone would accept it.
  Read(R"(class CZMConsoleControl{ name "with console"
            class CZMConsole{ name "console" font "f", 8, 16, 0, 0, 256, 128 enable } }
          class CZMConsoleControl{ name "without" class CMAVOKelScript{ name "console" } })");
  auto* control = static_cast<CZMConsoleControl*>(top->FindByName(CMAVOString("with console")));
  auto* without = static_cast<CZMConsoleControl*>(top->FindByName(CMAVOString("without")));
  ASSERT_NE(control, nullptr);
  ASSERT_NE(without, nullptr);
  CZMConsole* console = CZMConsole::Get();
  ASSERT_NE(console, nullptr);
  // Enabling has already attached the texture, so the console is hidden to give the events a known
  // start.
  console->Show(0);
  CAMAVOEvent event;

  // A control whose "console" is no console changes nothing, the switch
  // included.
  EXPECT_EQ(without->OnEvent(&event), 1);
  EXPECT_EQ(CZMConsoleControl::ms_showSwitch, 1u);
  EXPECT_EQ(console->shown, 0u);

  // The switch is still 1, so three events show, hide and show again.
  const u32 expected[] = {1, 0, 1};
  for (u32 shown : expected) {
    EXPECT_EQ(control->OnEvent(&event), 1);
    EXPECT_EQ(console->shown, shown);
    // The console's texture is the only one on this camera, so the slot count equals the shown
    // flag.
    EXPECT_EQ(Slots(console->camera), shown);
  }
}

}  // namespace
