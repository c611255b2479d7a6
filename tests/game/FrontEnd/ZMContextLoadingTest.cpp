// The loading screen driven by hand: disc-status records given to the
// callback under a stepped clock, over a small loading script with a frame
// counter below the context.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "NiSystem/Console/NiSystem.h"
#include "NiSystem/Console/nifile.h"
#include "engine/Game/mavocontextgame.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIText.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMContextGame.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMContextStartUp.h"
#include "game/core/ZMStartUpData.h"
#include "platform/os/OSHost.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using frontendtest::CTestPageHandler;
using frontendtest::FrontEndTest;

// The probe counts the stage 1 frames run below the context. The encore page lies under a root of
// its own, outside the loading context, so the screen has to fetch it.
constexpr const char* kLoadingScreenScript = R"(
class CZMContextLoading { name "Loading Context"
  class CMAVOGUIRoot { name "Loading Gui Root"
    class CMAVOGUIPoly { name "root" rectposition 0, 0, 640, 480
      class CMAVOGUIText { name "loadingtext" }
      class CMAVOGUIText { name "debugtext" }
      class CMAVOGUIAutoIcon { name "statusbar" rectposition 220, 400, 1, 16 } }
    class CMAVOGUIPoly { name "LegalPage" visible 0 } }
  class CTestPageHandler { name "probe" enablestage 1 } }
class CMAVOGUIRoot { name "encore gui"
  class CMAVOGUIPoly { name "encore holder" class CMAVOGUIPoly { name "EncorePage" visible 0 } } })";

// The trace hook takes a plain function, so the lines are gathered in a static that must be
// cleared before counting.
std::vector<std::string>& LoadingTestLines() {
  static std::vector<std::string> lines;
  return lines;
}
void LoadingTestTrace(const char* line) { LoadingTestLines().push_back(line); }
// Counts the lines that begin with the prefix, so a message box line can be matched with or
// without its title.
int LoadingTestCount(const char* prefix) {
  return int(std::count_if(LoadingTestLines().begin(), LoadingTestLines().end(),
                           [prefix](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class ContextLoadingTest : public FrontEndTest {
 protected:
  // The callback is saved before a loading screen exists, because making one installs its own. The
  // globals are reset since they outlive the screens.
  void SetUp() override {
    FrontEndTest::SetUp();
    fileStatus.emplace(MAVOFileStatusCallback);
    CZMContextLoading::ResetGlobals();
    // The box has a root of its own, found by name, which is later moved below whichever context
    // shows the error.
    Read(R"(class CMAVOGUIRoot { name "message box gui" })");
    Read(kZMMessageBoxScript);
    MAVOGetGUIHooks().trace = LoadingTestTrace;
    LoadingTestLines().clear();
  }
  // The frame hook goes first, so that nothing run during the tear-down calls into a finished
  // test. The globals are reset last, after the base class has finished.
  void TearDown() override {
    CTestPageHandler::ms_onFrame = nullptr;
    fileStatus.reset();
    frontendtest::DeleteMessageBoxRoot();
    FrontEndTest::TearDown();
    CZMContextLoading::ResetGlobals();
  }

  // Finds the screen by its fixed name, so a script passed in must call its context "Loading
  // Context".
  CZMContextLoading* MakeScreen(const char* script = kLoadingScreenScript) {
    Read(script);
    return Named<CZMContextLoading>("Loading Context");
  }
  // Moves the clock on by at least the given seconds.
  static void Advance(f32 seconds) {
    // The clock moves in whole host steps, so the wait can overshoot by a part of one; the tests
    // leave margins for that.
    const f32 until = NiGetCurrentTimeInSec() + seconds;
    while (NiGetCurrentTimeInSec() < until) HostWaitStep();
  }
  // The callback's first call, then the licence screen's two seconds.
  static void PassLicence() {
    // The licence time starts at this call and not when the screen is made. The extra 0.05 s puts
    // the next call clearly past the limit.
    CZMContextLoading::DrawLoadingScreen(nullptr);
    Advance(CZMContextLoading::kLicenceSeconds + 0.05f);
  }
  // Calls the drawing callback directly, without MAVOReportFileStatus, so a report reaches it
  // whatever listener is installed.
  static void Report(u32 kind, u32 count = 0) {
    MAVOFileStatus status{nullptr, 0, 0, count, kind};
    CZMContextLoading::DrawLoadingScreen(&status);
  }
  // Needs an object named "probe" in the script. Tests compare differences, as earlier calls may
  // have run frames already.
  int ProbeFrames() { return Named<CTestPageHandler>("probe")->frames; }
  // Searches all registered objects, since the box can be under the loading screen, the error
  // context or its own root. No box counts as not shown.
  bool BoxShown() {
    auto* box = static_cast<CMAVOGUI*>(CMAVOKelRegistrationManager::Get()->FindByName(
        CMAVOString("message_box_general"), CMAVOGUIAutoIcon::ms_classId, 1));
    return box != nullptr && box->IsVisible();
  }
  // The disc-status listener as it was before the test.
  std::optional<zmtest::HooksGuard<MAVOFileStatusFn>> fileStatus;
};

// During the licence time even disc trouble must do nothing: no box, no progress and no frame
// below the screen.
TEST_F(ContextLoadingTest, TheLicenceScreenKeepsTwoSecondsThenGoes) {
  Read(R"(class CMAVOContextGame { name "LicenceMessage" })");
  CZMContextLoading* screen = MakeScreen();
  EXPECT_EQ(MAVOFileStatusCallback, &CZMContextLoading::DrawLoadingScreen);
  CZMContextLoading::DrawLoadingScreen(nullptr);
  // 1.9 s is just inside the two seconds; the 0.15 s added later makes at least 2.05 s, just past
  // them.
  Advance(1.9f);
  Report(kMAVOFileStatusCoverOpen);
  CZMContextLoading::DrawLoadingScreen(nullptr);
  EXPECT_NE(Named<CMAVOKel>("LicenceMessage"), nullptr);
  EXPECT_EQ(ProbeFrames(), 0);
  EXPECT_EQ(screen->progress, 0.0f);
  EXPECT_EQ(LoadingTestCount("gui message box opened"), 0);
  Advance(0.15f);
  // The time alone removes nothing: the message goes, and the first frames run, at the next call
  // after the limit.
  CZMContextLoading::DrawLoadingScreen(nullptr);
  EXPECT_EQ(Named<CMAVOKel>("LicenceMessage"), nullptr);
  EXPECT_GT(ProbeFrames(), 0);
}

// Reports given in order; how often the box opens and closes, whether an
// error shows at the end, and the frames run.
TEST_F(ContextLoadingTest, DiscReportsOpenAndCloseTheBoxByKind) {
  // The kinds are given as raw numbers: 1 and 2 carry progress, 4 is the drive working again, and
  // 5 to 8 are errors.
  struct Case {
    const char* what;
    std::vector<u32> kinds;
    int opened, closed;
    bool showing;
    bool nowLoading;
  };
  // An open cover opens the box at every report, the other errors only when the kind changes: 6,
  // 6, 6 opens it once but 6, 7 twice. Replacing one error by another leaves no closing line.
  const Case cases[] = {
      {"cover open every time", {5, 5, 5}, 3, 0, true, false},
      {"no disc once", {6, 6, 6}, 1, 0, true, false},
      {"wrong disc once", {7, 7}, 1, 0, true, false},
      {"no disc then wrong disc", {6, 7}, 2, 0, true, false},
      {"unreadable once", {8, 8}, 1, 0, true, false},
      {"a read after unreadable closes", {8, 1}, 1, 1, false, false},
      {"drive fine closes", {6, 4}, 1, 1, false, true},
      {"cover closed", {5, 4}, 1, 1, false, true},
      {"progress alone", {2, 1, 1}, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last error is remembered in the globals, so a case would otherwise inherit it. The reset
    // also restarts the licence time, which must then pass again.
    CZMContextLoading::ResetGlobals();
    CZMContextLoading* screen = MakeScreen();
    PassLicence();
    // Cleared after the licence time, so the counts below come from this case's reports only.
    LoadingTestLines().clear();
    for (u32 kind : c.kinds) Report(kind, kind <= 2 ? 1000 : 0);
    EXPECT_EQ(LoadingTestCount("gui message box opened \"Disc Error\""), c.opened);
    EXPECT_EQ(LoadingTestCount("gui message box closed"), c.closed);
    EXPECT_EQ(CZMContextLoading::GetGlobals().errorShowing != 0, c.showing);
    EXPECT_EQ(BoxShown(), c.showing);
    auto* text = Named<CMAVOGUIText>("loadingtext");
    // Only the report that the drive works sets this text; a read that closes the box leaves the
    // text alone.
    EXPECT_EQ(text->GetKey() == CMAVOString("Now Loading"), c.nowLoading);
    if (c.nowLoading) {
      NiColorRGBA corner;
      auto* bar = Named<CMAVOGUIAutoIcon>("statusbar");
      // The bar is shaded, so two opposite corners are checked: the green falls from 0.6055 at the
      // top left to 0.2383 at the bottom right.
      bar->GetColour(corner, MAVO_GUI_TOPLEFT);
      EXPECT_FLOAT_EQ(corner.g, 0.6055f);
      bar->GetColour(corner, MAVO_GUI_BOTTOMRIGHT);
      EXPECT_FLOAT_EQ(corner.g, 0.2383f);
    }
    if (c.showing) {
      // The box is drawn on the loading screen.
      EXPECT_EQ(Named<CMAVOKel>("message box gui")->GetParent(), static_cast<CMAVOKelChildList*>(screen));
    }
    // Closed only after the counts were taken, so the closing line written here is not mistaken
    // for one caused by a report.
    CloseMessageBox();
    delete screen;
  }
}

// The first error draws two frames; the repeated error and the read after it add one each, which
// makes four.
TEST_F(ContextLoadingTest, AnErrorBoxRunsTwoFramesAndEachFurtherReportOne) {
  MakeScreen();
  PassLicence();
  const int before = ProbeFrames();
  Report(kMAVOFileStatusNoDisc);
  EXPECT_EQ(ProbeFrames(), before + 2);
  Report(kMAVOFileStatusNoDisc);
  Report(kMAVOFileStatusRead, 4096);
  EXPECT_EQ(ProbeFrames(), before + 4);
}

// The length is 1 + bytes / 1505, at most 200: 150500 gives 1 + 100 = 101, 299495 gives 1 + 199 =
// 200, and 400000 would pass 265 and is cut to 200.
TEST_F(ContextLoadingTest, TheBarGrowsOnePixelPer1505BytesUpTo200) {
  struct Case {
    u32 bytes;
    f32 length;
  };
  for (const Case& c : {Case{0, 1.0f}, Case{150500, 101.0f}, Case{299495, 200.0f}, Case{400000, 200.0f}}) {
    CZMContextLoading::ResetGlobals();
    // The screen has another name and is drawn directly, so neither the licence time nor the
    // handling of errors comes in between.
    Read(R"(class CZMContextLoading { name "bar screen"
              class CMAVOGUIRoot { name "bar root" class CMAVOGUIAutoIcon { name "statusbar" } } })");
    auto* screen = Named<CZMContextLoading>("bar screen");
    MAVOFileStatus status{nullptr, 0, 0, c.bytes, kMAVOFileStatusRead};
    CZMContextLoading::DrawLoadingFrame(screen, &status);
    EXPECT_FLOAT_EQ(screen->progress, c.length) << c.bytes;
    // The progress kept in the screen and the width of the bar must agree, or the bar would show
    // an old value.
    EXPECT_FLOAT_EQ(Named("statusbar")->rectposition.w, c.length) << c.bytes;
    delete screen;
  }
}

TEST_F(ContextLoadingTest, TheLegalAndEncorePagesKeepTheirLoadingTimeFrozenWhileAnErrorShows) {
  // The licence time passes before the screen exists, so its pages start from a fresh loading
  // time.
  PassLicence();
  CZMContextLoading* screen = MakeScreen();
  // A call without a status follows the redraw interval, so this much time has to pass for the
  // next one to draw.
  Advance(CZMContextLoading::kRedrawSeconds);
  CZMContextLoading::DrawLoadingScreen(nullptr);
  EXPECT_EQ(screen->displayState, u32(CZMContextLoading::kDisplayLegal));
  EXPECT_FALSE(Named("root")->IsVisible());
  EXPECT_TRUE(Named("LegalPage")->IsVisible());
  // The encore page's holder joins the loading screen, drawn first.
  EXPECT_EQ(Named<CMAVOKel>("Loading Gui Root")->First(), Named<CMAVOKel>("encore holder"));

  // A disc error for five seconds: the loading time stands.
  Report(kMAVOFileStatusCoverOpen);
  // Ten rounds of half a second last longer than the legal page normally stays, so a running clock
  // would have moved on to the encore page.
  for (int i = 0; i < 10; ++i) {
    Advance(0.5f);
    Report(kMAVOFileStatusCoverOpen);
  }
  EXPECT_LT(CZMContextLoading::GetGlobals().loadingTime, 0.5f);
  EXPECT_EQ(screen->displayState, u32(CZMContextLoading::kDisplayLegal));
  Report(kMAVOFileStatusDriveOk);

  // Draws every 0.1 s or so, as a load would; one long wait with a single draw would not show when
  // a page changes.
  const auto StepFor = [](f32 seconds) {
    const f32 until = NiGetCurrentTimeInSec() + seconds;
    while (NiGetCurrentTimeInSec() < until) {
      Advance(0.1f);
      CZMContextLoading::DrawLoadingScreen(nullptr);
    }
  };
  // The checks bracket each change: the legal page still stands after 2.6 s and is gone by 3.1 s,
  // and the encore page stands at 4.7 s and is gone by 5.2 s.
  StepFor(2.6f);
  EXPECT_EQ(screen->displayState, u32(CZMContextLoading::kDisplayLegal));
  StepFor(0.5f);
  EXPECT_EQ(screen->displayState, u32(CZMContextLoading::kDisplayEncore));
  EXPECT_FALSE(Named("LegalPage")->IsVisible());
  EXPECT_TRUE(Named("EncorePage")->IsVisible());
  StepFor(1.6f);
  EXPECT_EQ(screen->displayState, u32(CZMContextLoading::kDisplayEncore));
  StepFor(0.5f);
  EXPECT_EQ(screen->displayState, u32(CZMContextLoading::kDisplayLoading));
  EXPECT_FALSE(Named("EncorePage")->IsVisible());
  EXPECT_TRUE(Named("root")->IsVisible());
}

// One frame is enough to reach the loading display, so no time is spent on pages that the script
// does not have.
TEST_F(ContextLoadingTest, WithoutAnEncorePageTheLoadingScreenShowsAtOnce) {
  CZMContextLoading* screen = MakeScreen(R"(class CZMContextLoading { name "Loading Context"
      class CMAVOGUIRoot { name "Loading Gui Root" class CMAVOGUIPoly { name "root" } } })");
  CZMContextLoading::DrawLoadingFrame(screen, nullptr);
  EXPECT_EQ(screen->displayState, u32(CZMContextLoading::kDisplayLoading));
  EXPECT_TRUE(Named("root")->IsVisible());
}

// The step counter starts at 0 from the reset in SetUp, so the loop's step is also the screen's.
TEST_F(ContextLoadingTest, TheLoadingTextBlinksEvery32StepsAndChangesOnlyOnEveryFourth) {
  CZMContextLoading* screen = MakeScreen(R"(class CZMContextLoading { name "Loading Context"
      class CMAVOGUIRoot { name "Loading Gui Root" class CMAVOGUIText { name "loadingtext" } } })");
  auto* text = Named("loadingtext");
  for (u32 step = 0; step < 64; ++step) {
    // Set by hand between the fourth steps, the visibility stays.
    if (step % 4 == 2) text->SetVisible(true);
    CZMContextLoading::DrawLoadingFrame(screen, nullptr);
    // On steps 0 and 1 of each four the text follows bit 32 of the counter; on 2 and 3 it keeps
    // the value set by hand. Step 5 is hidden, step 6 shown by hand, and step 36 shown by the
    // blink.
    const bool expected = step % 4 >= 2 ? true : (step & 32) != 0;
    EXPECT_EQ(text->IsVisible(), expected) << "step " << step;
  }
}

// The error context takes the place of the loading screen as the parent of the box, and its probe
// shows that it runs the same two frames.
TEST_F(ContextLoadingTest, WithoutALoadingScreenTheErrorContextShowsTheBox) {
  Read(R"(class CMAVOContextGame { name "LoadingError" class CTestPageHandler { name "probe" enablestage 1 } })");
  PassLicence();
  Report(kMAVOFileStatusWrongDisc);
  EXPECT_EQ(Named<CMAVOKel>("message box gui")->GetParent(),
            static_cast<CMAVOKelChildList*>(Named<CMAVOKel>("LoadingError")));
  EXPECT_EQ(ProbeFrames(), 2);
  // Not on a loading screen: the box opens at every report.
  Report(kMAVOFileStatusWrongDisc);
  // On a loading screen a second wrong disc report would leave the open box alone; here it opens
  // the box again.
  EXPECT_EQ(LoadingTestCount("gui message box opened"), 2);
  Report(kMAVOFileStatusDriveOk);
  EXPECT_FALSE(BoxShown());

  // Without either context nothing is shown.
  delete Named<CMAVOKel>("LoadingError");
  // The licence time has to pass again after the reset, otherwise the silence below would prove
  // only that the licence was still showing.
  CZMContextLoading::ResetGlobals();
  PassLicence();
  LoadingTestLines().clear();
  Report(kMAVOFileStatusCoverOpen);
  EXPECT_EQ(LoadingTestCount("gui message box opened"), 0);
  // With nowhere to draw the box the error must not be marked as showing either, or a later report
  // would act on a box that never opened.
  EXPECT_EQ(CZMContextLoading::GetGlobals().errorShowing, 0u);
}

// If the nested reports were delivered, each frame would open a box that runs frames of its own,
// and these would report again without end.
TEST_F(ContextLoadingTest, AReportFromInsideADrawnFrameIsNotDelivered) {
  MakeScreen();
  PassLicence();
  // A file opened while the box is drawn reports drive trouble again.
  CTestPageHandler::ms_onFrame = [](CTestPageHandler*) {
    MAVOReportFileStatus("nested", 0, 0, 1000, kMAVOFileStatusOpen);
    MAVOReportFileStatus(nullptr, 0, 0, 0, kMAVOFileStatusCoverOpen);
  };
  Report(kMAVOFileStatusCoverOpen);
  // One opening and two frames are what the outer report causes alone, so both nested reports were
  // dropped.
  EXPECT_EQ(LoadingTestCount("gui message box opened"), 1);
  EXPECT_EQ(ProbeFrames(), 2);
}

TEST_F(ContextLoadingTest, AStepAllocatesFromTheLoadingHeapAndFromTheCurrentOneWhenItIsFull) {
  CZMContextLoading* screen = MakeScreen(R"(class CZMContextLoading { name "Loading Context"
      class CTestPageHandler { name "probe" enablestage 1 } })");
  // The frame hook has no captures, so the size wanted and the heap that served it pass through
  // statics.
  static CMAVOAllocator* s_owner = nullptr;
  static u32 s_size = 0;
  CTestPageHandler::ms_onFrame = [](CTestPageHandler*) {
    void* block = MAVOAlloc(s_size, __LINE__, __FILE__);
    // The owner is read before the block is freed, while the block still belongs to a heap.
    s_owner = CMAVOAllocator::OwnerOf(block);
    MAVOFree(block);
  };
  CMAVOAllocator* outside = CMAVOAllocator::GetCurrent();
  // 64 bytes fit the loading heap. A block 64 bytes larger than the whole heap cannot, so it has
  // to come from the heap that was current outside.
  for (u32 size : {64u, CZMContextLoading::kLoadingHeapSize + 64u}) {
    s_size = size;
    s_owner = nullptr;
    CZMContextLoading::GetGlobals().stepCounter = 0;
    CZMContextLoading::DrawLoadingFrame(screen, nullptr);
    ASSERT_NE(s_owner, nullptr) << size;
    EXPECT_EQ(s_owner == CZMContextLoading::GetLoadingHeap(), size == 64u) << size;
    // The heap switch must end with the frame, even after a request that did not fit, or later
    // allocations would go on landing in the loading heap.
    EXPECT_EQ(CMAVOAllocator::GetCurrent(), outside);
  }
}

// One call draws the whole fade: it returns only when the fader has stopped, moving the clock on
// as it goes.
TEST_F(ContextLoadingTest, FadesDrawAFrameEvery16MillisecondsUntilTheyEnd) {
  CZMContextLoading* screen = MakeScreen();
  PassLicence();
  // A draw before the baseline is taken settles the licence message, so the steps counted below
  // belong to the fade.
  CZMContextLoading::DrawLoadingScreen(nullptr);
  const u32 steps = CZMContextLoading::GetGlobals().stepCounter;
  const f32 start = NiGetCurrentTimeInSec();
  CZMContextLoading::FadeLoadingScreen(1.0f, 0.0f, 0.2f);
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  ASSERT_TRUE(fader->IsFading());
  CZMContextLoading::DrawLoadingScreen(nullptr);
  EXPECT_FALSE(fader->IsFading());
  const u32 fadeSteps = CZMContextLoading::GetGlobals().stepCounter - steps;
  const f32 seconds = NiGetCurrentTimeInSec() - start;
  EXPECT_GE(seconds, 0.2f);
  // 0.2 s at one frame per 16 ms is about 12 frames; 8 leaves room for the coarse steps of the
  // clock.
  EXPECT_GE(fadeSteps, 8u);
  // The upper bound catches frames drawn too fast: 12 frames account for 0.192 s, which must fit
  // the time passed plus 0.05 s.
  EXPECT_LE(f32(fadeSteps) * 0.016f, seconds + 0.05f);
  (void)screen;
}

TEST_F(ContextLoadingTest, TheProgramAndTheRaceReachTheLoadingScreen) {
  EXPECT_EQ(CZMContextFrontEnd::ms_loadingContextClassId, CZMContextLoading::ms_classId);
  // Cleared first, so that the pointer found below can only come from the start-up hook; the guard
  // restores it after the test.
  MAVOFileStatusCallback = nullptr;
  ASSERT_NE(ZMGetStartUpHooks().installLoadingScreen, nullptr);
  ZMGetStartUpHooks().installLoadingScreen();
  EXPECT_EQ(MAVOFileStatusCallback, &CZMContextLoading::DrawLoadingScreen);
  // The start-up's legal text gets its font and words; anything but a text
  // is left alone.
  ASSERT_NE(ZMGetStartUpHooks().setText, nullptr);
  Read(R"(class CMAVOGUIAutoText { name "legal" } class CMAVOGUI { name "plain" })");
  auto* legal = Named<CMAVOGUIText>("legal");
  ZMGetStartUpHooks().setText(legal, "data\\gui\\font\\femblem", CZMContextStartUp::kLegalText);
  EXPECT_STREQ(legal->GetText(), "Licensed for this console");
  // A plain GUI object has no text to set and a null has no object at all; both calls must return
  // without touching anything.
  ZMGetStartUpHooks().setText(Named<CMAVOKel>("plain"), "data\\gui\\font\\femblem", "x");
  ZMGetStartUpHooks().setText(nullptr, "data\\gui\\font\\femblem", "x");
  CZMContextLoading* screen = MakeScreen();
  CZMContextGame::SetLoadingProgressScale(screen, 260.0f);
  EXPECT_EQ(screen->loadScale, 260.0f);
  // Another object of that name is left alone.
  CZMContextGame::SetLoadingProgressScale(Named<CMAVOKel>("probe"), 1.0f);
  // The screen's end leaves later disc trouble to the error context.
  delete screen;
  // Deleting the screen must clear this mark, or the callback would go on drawing on an object
  // that no longer exists.
  EXPECT_EQ(CZMContextLoading::GetGlobals().active, 0u);
}

}  // namespace
