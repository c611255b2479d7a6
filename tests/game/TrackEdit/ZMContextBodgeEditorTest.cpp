// The editor context: the one rebuild, the frame's end, and quitting back to
// the front end.
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/Race/ZMContextGame.h"
#include "game/TrackEdit/ZMContextBodgeEditor.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/Game/frame_test_support.h"
#include "tests/game/TrackEdit/track_edit_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

// Calls the editor context's stages directly, without a game loop, and checks what each leaves
// behind. The rebuild must happen once, whether the update stage or the render stage comes first;
// the end of the render stage counts a frame unless the piece editor is test driving; a quit
// request empties the context and loads the front end. The context is tried with and without a
// piece editor as its child. Trace lines go into this static list because the hook is a lambda
// without captures and can't reach a test's locals.
std::vector<std::string>& ContextTrace() {
  static std::vector<std::string> lines;
  return lines;
}

class ZMContextBodgeEditorTest : public edittest::EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    context = static_cast<CZMContextBodgeEditor*>(CZMContextBodgeEditor::Create(top));
  }
  void TearDown() override {
    // The front end is made under the root, not under the context, so it would outlive the test.
    // The loop repeats per name in case several objects carry it.
    for (const char* name : {"FrontEnd", "Loading Context"}) {
      while (CMAVOKel* made = tracktest::Root()->FindChildByName(CMAVOString(name))) delete made;
    }
    EditTest::TearDown();
  }
  CMAVOPieceEditor* MakeEditor(CMAVOKel* parent) {
    return static_cast<CMAVOPieceEditor*>(CMAVOPieceEditor::Create(parent));
  }

  CZMContextBodgeEditor* context = nullptr;
};

TEST_F(ZMContextBodgeEditorTest, TheTrackIsRebuiltOnceInTheFirstFrameWithOrWithoutAPieceEditor) {
  for (bool withEditor : {false, true}) {
    SCOPED_TRACE(withEditor ? "with a piece editor" : "without one");
    // A context rebuilds once in its life, so each round needs a fresh one in place of the one
    // from SetUp.
    delete context;
    context = static_cast<CZMContextBodgeEditor*>(CZMContextBodgeEditor::Create(top));
    if (withEditor) MakeEditor(context);
    // Both lanes of piece 1 lead into piece 2, so a rebuild has to move piece 2 away from the
    // origin.
    ReadTrack(
        "class CZMTrackPieceInstance{ id 1 trackpieceid 2011 tracklaneto 0, 2, 0 tracklaneto 1, 2, 1 }\n"
        "class CZMTrackPieceInstance{ id 2 trackpieceid 2011 }\n");
    EXPECT_EQ(context->PreStage1(0), MAVO_STAGE_CONTINUE);
    ASSERT_NE(Piece(2)->GetNode(), nullptr);
    const NiPoint3 placed = Piece(2)->GetNode()->GetTranslate();
    EXPECT_GT(placed.Length(), 1.0f);
    // This position is a marker: a second rebuild would put the piece back, so an x still at 99
    // proves there was none.
    Piece(2)->GetNode()->SetTranslate(NiPoint3(99.0f, 99.0f, 99.0f));
    EXPECT_EQ(context->PreStage1(0), MAVO_STAGE_CONTINUE);
    EXPECT_FLOAT_EQ(Piece(2)->GetNode()->GetTranslate().x, 99.0f);
    // The next round reads pieces with the same ids 1 and 2, so these must go first.
    manager->DeleteAllChildren();
  }
}

// Launched from inside another context's update, the context is drawn
// before it was ever updated: its render stage runs its own update walk
// first (the rebuild, the children's updates), once.
TEST_F(ZMContextBodgeEditorTest, DrawnBeforeItsFirstUpdateTheContextUpdatesFirst) {
  zmtest::ShowDisplay(MAVO_NEW gametest::RecordingRenderer);
  CMAVOPieceEditor* editor = MakeEditor(context);
  ReadTrack(
      "class CZMTrackPieceInstance{ id 1 trackpieceid 2011 tracklaneto 0, 2, 0 tracklaneto 1, 2, 1 }\n"
      "class CZMTrackPieceInstance{ id 2 trackpieceid 2011 }\n");
  EXPECT_EQ(context->PreStage2(0), MAVO_STAGE_CONTINUE);
  EXPECT_EQ(context->rebuildPending, 0u);
  EXPECT_GT(Piece(2)->GetNode()->GetTranslate().Length(), 1.0f);
  // The child's own flag shows that the update walk reached the children and did more than the
  // rebuild.
  EXPECT_EQ(editor->initialised, 1u);
  // Once updated, drawing updates nothing.
  editor->initialised = 0;
  EXPECT_EQ(context->PreStage2(0), MAVO_STAGE_CONTINUE);
  EXPECT_EQ(editor->initialised, 0u);
  zmtest::ResetDisplay();
}

TEST_F(ZMContextBodgeEditorTest, DuringATestDriveTheContextEndsNoFrame) {
  zmtest::ShowDisplay(MAVO_NEW gametest::RecordingRenderer);
  CMAVOPieceEditor* editor = MakeEditor(context);
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const u32 before = display->frameCounter;
  // The flag is set by hand, so only its effect on the frame counter is tested and no drive
  // starts.
  editor->testDriving = 1;
  context->PostStage2(0);
  EXPECT_EQ(display->frameCounter, before);
  editor->testDriving = 0;
  context->PostStage2(0);
  EXPECT_EQ(display->frameCounter, before + 1);
  zmtest::ResetDisplay();
}

TEST_F(ZMContextBodgeEditorTest, AQuitRequestTearsTheEditorDownAndBringsTheFrontEndBack) {
  DiscRoot disc;
  disc.Write("scripts/gui/loadingcontext.kec", "class CZMContextLoading{ name \"Loading Context\" }");
  disc.Write("scripts/gui/front_end.kec", "class CMAVOKelScript{ name \"FrontEnd\" }");
  CMAVOPieceEditor* editor = MakeEditor(context);
  // With a second child of another class, an empty context shows that the quit deletes more than
  // the piece editor.
  CMAVOKelScript::Create(context)->name = CMAVOString("page");
  ContextTrace().clear();
  const zmtest::HooksGuard<ZMRaceHooks> traced(ZMGetRaceHooks());
  ZMGetRaceHooks().raceBuildTrace = [](const char* line) { ContextTrace().push_back(line); };
  // An ordinary first frame uses up the pending rebuild, so the next call shows the quit alone.
  EXPECT_EQ(context->PreStage1(0), MAVO_STAGE_CONTINUE);
  editor->quitRequested = 1;
  testing::internal::CaptureStderr();
  // The context only asks its caller to delete it. Nothing here does so, and the pointer can still
  // be used for the checks below.
  EXPECT_EQ(context->PreStage1(0), MAVO_STAGE_DELETE_AND_STOP);
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("Quiting editor...\nEditor quit - deleting all children\n"), std::string::npos) << console;
  EXPECT_EQ(context->First(), nullptr);
  EXPECT_EQ(CMAVOPieceEditor::Find(), nullptr);
  std::vector<std::string> flushed;
  for (const std::string& line : ContextTrace()) {
    // The prefix is 12 characters long, so what remains is the arena's name. Other trace lines are
    // passed over, and the comparison below fixes the order as well as the names.
    if (line.rfind("flush arena ", 0) == 0) flushed.push_back(line.substr(12));
  }
  EXPECT_EQ(flushed, (std::vector<std::string>{"DEFAULT", "cars", "track", "room", "cam", "fx", "fx resources",
                                               "cam resources", "trackOTextures"}));
  EXPECT_NE(tracktest::Root()->FindChildByName(CMAVOString("FrontEnd")), nullptr);
  EXPECT_EQ(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("Loading Context"), CZMContextLoading::ms_classId, 0),
      nullptr);
}

}  // namespace
