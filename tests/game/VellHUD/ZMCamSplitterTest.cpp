// The split-screen overlay over the fixture race GUI: the letterbox bars
// moving at their speed, the "Start" prompt after the preview's first ten
// frames and the fade, "Laps" with the race's lap count with a single
// view, and a race GUI without
// the overlay icon.
#include "game/VellHUD/ZMCamSplitter.h"

#include "game/VellHUD/ZMFadeEffect.h"
#include "tests/game/VellHUD/hud_test_support.h"

namespace {

using hudtest::HUDTest;

// Drives the splitter by calling PreStage1 by hand with a chosen game state, one call per frame,
// and then reads the bars, the prompt and the laps label straight from it. The GUI must be read
// before the splitter is created, and the number of camera managers created decides whether it
// sees one view or two. The last test goes through a whole HUD instead, to check what the player
// count sets up.
class CamSplitterTest : public HUDTest {
 protected:
  CZMCamSplitter* MakeSplitter(bool withOverlay = true) {
    Read(hudtest::RaceGui(withOverlay));
    guiRead = true;
    return static_cast<CZMCamSplitter*>(CMAVOKelSystem::Get()->CreateObject(CZMCamSplitter::ms_classId, holder));
  }
  // Tests drop the returned pointer: creating a manager under the holder is enough to add a view.
  CZMPluginCameraManager* MakeManager() {
    return static_cast<CZMPluginCameraManager*>(CZMPluginCameraManager::Create(holder));
  }
};

TEST_F(CamSplitterTest, TheBarsCloseAndOpenAtTheirSpeed) {
  CZMCamSplitter* splitter = MakeSplitter();
  CMAVOGUI* top = splitter->GetBarTop();
  CMAVOGUI* bottom = splitter->GetBarBottom();
  ASSERT_NE(top, nullptr);
  EXPECT_FALSE(top->IsVisible());
  EXPECT_FALSE(splitter->GetSplit2()->IsVisible());
  EXPECT_FALSE(splitter->FindLaps()->IsVisible());
  splitter->barSpeed = 0.5f;
  splitter->targetHeight = 64.0f;
  const u32 racing = CZMContextGame::StateRacing();
  // At 0.5 a frame, 127 frames give 63.5, just short of the target; the 128th lands on 64 exactly,
  // and one more must not overshoot.
  for (int frame = 1; frame <= 127; ++frame) splitter->PreStage1(racing);
  EXPECT_NEAR(top->rectposition.h, 63.5f, 1e-3f);
  EXPECT_TRUE(top->IsVisible());
  EXPECT_TRUE(bottom->IsVisible());
  splitter->PreStage1(racing);
  EXPECT_EQ(top->rectposition.h, 64.0f);
  EXPECT_EQ(bottom->rectposition.h, 64.0f);
  splitter->PreStage1(racing);
  EXPECT_EQ(top->rectposition.h, 64.0f) << "held at the target";
  splitter->targetHeight = 0.0f;
  // The way back takes the same 128 steps of 0.5, from 64 down to 0.
  for (int frame = 1; frame <= 128; ++frame) splitter->PreStage1(racing);
  EXPECT_NEAR(top->rectposition.h, 0.0f, 1e-3f);
  EXPECT_TRUE(top->IsVisible()) << "a bar shrunk to nothing stays shown";
  // A stopped game clock stops the bars.
  splitter->targetHeight = 64.0f;
  // The target is 64 again, so the bars have somewhere to go; only the zero frame time keeps them
  // at 0.
  CMAVONDLInterface::Get()->frameTime = 0.0f;
  splitter->PreStage1(racing);
  EXPECT_NEAR(top->rectposition.h, 0.0f, 1e-3f);
}

TEST_F(CamSplitterTest, StartShowsFromTheEleventhPreviewFrameOnceTheFadeEnded) {
  CZMCamSplitter* splitter = MakeSplitter();
  MakeManager();
  CMAVOGUI* start = splitter->GetStartPrompt();
  const u32 preview = CZMContextGame::StatePreview();
  splitter->PreStage1(CZMContextGame::StateStart());
  for (int frame = 1; frame <= 10; ++frame) {
    splitter->PreStage1(preview);
    EXPECT_FALSE(start->IsVisible()) << "preview frame " << frame;
  }
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  ASSERT_NE(fader, nullptr);
  // Ten preview frames have passed, so on the eleventh the running fade alone holds the prompt
  // back.
  fader->FadeBlack("", 1.0f, 0.0f, 100.0f);
  splitter->PreStage1(preview);
  EXPECT_FALSE(start->IsVisible()) << "still fading";
  // A zero duration lets a single fader update end the fade, without stepping through its full
  // length.
  fader->duration = 0.0f;
  fader->PreStage1(0);
  splitter->PreStage1(preview);
  EXPECT_TRUE(start->IsVisible());
  EXPECT_TRUE(splitter->FindLaps()->IsVisible()) << "one view";
  // The label says how many laps the race has.
  EXPECT_STREQ(static_cast<CMAVOGUIText*>(splitter->FindLaps())->GetText(), "Laps: 3");
  splitter->PreStage1(CZMContextGame::StateCountdown());
  EXPECT_FALSE(start->IsVisible());
  EXPECT_FALSE(splitter->FindLaps()->IsVisible());

  // Two views: "Laps" stays hidden.
  MakeManager();
  // The prompt is back on the first preview frame after the countdown, so the ten-frame wait is
  // not served again.
  splitter->PreStage1(preview);
  EXPECT_TRUE(start->IsVisible());
  EXPECT_FALSE(splitter->FindLaps()->IsVisible());
}

TEST_F(CamSplitterTest, WithoutTheOverlayNothingMoves) {
  CZMCamSplitter* splitter = MakeSplitter(false);
  EXPECT_EQ(splitter->GetBarTop(), nullptr);
  EXPECT_EQ(splitter->FindLaps(), nullptr);
  splitter->targetHeight = 64.0f;
  // Twenty frames go well past the ten-frame wait, so the prompt's turn comes with no overlay to
  // show it on; the frames are still counted.
  for (int frame = 0; frame < 20; ++frame) splitter->PreStage1(CZMContextGame::StatePreview());
  splitter->ShowSplitLines(true, true);
  EXPECT_EQ(splitter->frameCount, 20u);
}

TEST_F(CamSplitterTest, TheHudSetsTheSplitLinesByTheNumberOfPlayers) {
  struct Case {
    u8 players;
    bool two, four;
  };
  // The first split shows from two players up, the second from three, so three players get the
  // same lines as four.
  const Case cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {4, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.players));
    Restart();
    // The player count is set after the restart and before the HUD is made and run, so each case
    // starts from its own count.
    status->frontEndSetupBytes[1] = c.players;
    ZarminHUD* hud = MakeHud("11");
    Run(hud, CMAVOKel::StateIdB());
    EXPECT_EQ(hud->GetSplitter()->GetSplit2()->IsVisible(), c.two);
    EXPECT_EQ(hud->GetSplitter()->GetSplit4()->IsVisible(), c.four);
    EXPECT_EQ(hud->GetSplitter()->barSpeed, 0.5f);
  }
}

}  // namespace
