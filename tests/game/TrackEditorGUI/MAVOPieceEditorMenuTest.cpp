// The piece editor's menu and the editor's side of a test drive: the menu
// page opened by "Menu" and closed by its items, the new-track and quit
// questions, and the track read back from the text kept at the drive's
// start.
#include "engine/Gui/MAVOGUIPage.h"
#include "tests/game/TrackEditorGUI/piece_editor_test_support.h"

namespace {

// The "Editor menu" page with its seven items, "Back" named "Return".
constexpr const char kMenuPage[] = R"(
class CMAVOGUIPage { name "Editor menu" rectposition 200, 100, 240, 260
  class CMAVOGUIAutoText { id 3000 name "menu new" rectposition 0, 30, 1, 1 text "New track" }
  class CMAVOGUIAutoText { id 3001 name "menu save" rectposition 0, 66, 1, 1 text "Save track" }
  class CMAVOGUIAutoText { id 3002 name "menu load" rectposition 0, 102, 1, 1 text "Load track" }
  class CMAVOGUIAutoText { id 3003 name "menu test" rectposition 0, 138, 1, 1 text "Test track" }
  class CMAVOGUIAutoText { id 3004 name "menu quit" rectposition 0, 174, 1, 1 text "Quit" }
  class CMAVOGUIAutoText { id 3005 name "Return" rectposition 0, 210, 1, 1 text "Back" }
  class CMAVOGUIAutoText { id 3006 name "menu lights" rectposition 0, 246, 1, 1 text "Lights" }
  class CMAVOGUIText { rectposition 0, 0, 1, 1 text "not an item" }
}
)";

class PieceEditorMenuTest : public piecetest::EditorPagesTest {
 protected:
  void SetUp() override {
    EditorPagesTest::SetUp();
    zmtest::ReadScript(kMenuPage, editor);
    ReadMessageBox();
  }

 public:
  CMAVOGUIPage* Page() { return static_cast<CMAVOGUIPage*>(editor->FindByName(CMAVOString("Editor menu"))); }
  bool MenuShown() { return Page()->IsVisible() && Page()->enabled != 0; }
  int PressMenu() {
    const int handled = Action("Menu", MAVO_PAD_EDGE_PRESSED);
    Action("Menu", MAVO_PAD_EDGE_RELEASED);
    return handled;
  }
  // A click on an item of the editor's own tree, as its root sends it.
  void ClickMenuItem(s32 id) {
    CMAVOKel* item = id != 0 ? editor->FindById(id) : Page()->Last();
    ASSERT_NE(item, nullptr) << id;
    CMAVOGUIEvent click(static_cast<CMAVOGUI*>(item), MAVO_GUI_CLICK);
    click.parameter = 1;
    editor->OnEvent(&click);
  }
};

TEST_F(PieceEditorMenuTest, MenuOpensOnReturnAndClosesOnItemsButNotOnIdZero) {
  // (A save or load pending without its page ends at the next event.)
  editor->testDriving = 1;
  EXPECT_EQ(PressMenu(), 0) << "busy";
  EXPECT_FALSE(Page()->IsVisible());
  editor->testDriving = 0;
  EXPECT_EQ(PressMenu(), 1);
  EXPECT_TRUE(MenuShown());
  EXPECT_EQ(std::string(editor->tracktoName.c_str()), "Return");
  EXPECT_TRUE(editor->IsMenuOpen());
  EXPECT_EQ(PressMenu(), 0) << "the open menu is busy";
  // An item without an id keeps it open; "Back" (3005) and the save and
  // load items close it.
  ClickMenuItem(0);
  EXPECT_TRUE(MenuShown());
  for (s32 id : {3005, 3001, 3002}) {
    SCOPED_TRACE(id);
    if (!editor->IsMenuOpen()) PressMenu();
    ClickMenuItem(id);
    EXPECT_FALSE(editor->IsMenuOpen());
    EXPECT_FALSE(Page()->IsVisible());
    EXPECT_EQ(Page()->enabled, 0u);
    EXPECT_FALSE(editor->IsBusy());
  }
  // With everything closed a click is ignored.
  ClickMenuItem(3004);
  EXPECT_FALSE(editor->IsQuestionOpen());
}

TEST_F(PieceEditorMenuTest, NewTrackClearsOnYesAndNotDuringATestDrive) {
  TwoLaneChain({2011, 2011, 2011});
  struct Case {
    bool yes;
    bool driving;
    u32 piecesAfter;
  };
  for (const Case& c : {Case{false, false, 3}, Case{true, true, 3}, Case{true, false, 1}}) {
    SCOPED_TRACE(std::string(c.yes ? "yes" : "no") + (c.driving ? " while driving" : ""));
    PressMenu();
    ClickMenuItem(3000);
    ASSERT_TRUE(editor->IsQuestionOpen());
    EXPECT_EQ(editor->questionKind, CMAVOPieceEditor::kQuestionNewTrack);
    EXPECT_FALSE(editor->IsMenuOpen()) << "the question replaces the menu";
    editor->testDriving = c.driving ? 1 : 0;
    ClickItem(c.yes ? editor->questionYesId : editor->questionYesId + 1);
    editor->testDriving = 0;
    EXPECT_FALSE(editor->IsQuestionOpen());
    EXPECT_EQ(plugin->CountPieces(), c.piecesAfter);
  }
}

// The press that answers the editor (an item of the menu, a question's
// yes or no) is that answer's alone: the edit plugin, stepping later in the
// same frame, leaves it; the next press edits again. The selection is the
// open end, where "Next piece" adds a piece.
TEST_F(PieceEditorMenuTest, ThePressThatAnswersTheEditorEditsNothing) {
  struct Case {
    const char* what;
    s32 item;
    s32 answer;  // 1 yes, 0 no, -1 no question
    u32 piecesAfter;
  };
  const Case cases[] = {
      {"New track, yes", 3000, 1, 1},
      {"New track, no", 3000, 0, 3},
      {"Quit, no", 3004, 0, 3},
      {"Back", 3005, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager->ClearTrack();
    TwoLaneChain({2011, 2011, 2011});
    plugin->pieceCount = 3;
    plugin->SetCurrentPieceId(c.answer == 1 ? 1 : 3);
    PressMenu();
    ClickMenuItem(c.item);
    if (c.answer >= 0) ClickItem(c.answer == 1 ? editor->questionYesId : editor->questionYesId + 1);
    EXPECT_FALSE(editor->IsBusy());
    Frame(edittest::Button("Next piece"));
    EXPECT_EQ(plugin->CountPieces(), c.piecesAfter) << "the answer's press";
    Frame(0);
    Frame(edittest::Button("Next piece"));
    EXPECT_EQ(plugin->CountPieces(), c.piecesAfter + 1) << "the next press";
    Frame(0);
  }
}

TEST_F(PieceEditorMenuTest, QuitOnYesIsRequestedAndNoLeavesTheEditor) {
  PressMenu();
  ClickMenuItem(3004);
  ASSERT_TRUE(editor->IsQuestionOpen());
  EXPECT_EQ(editor->questionKind, CMAVOPieceEditor::kQuestionQuit);
  ClickItem(editor->questionYesId + 1);
  EXPECT_FALSE(editor->IsQuitRequested());
  PressMenu();
  ClickMenuItem(3004);
  ClickItem(editor->questionYesId);
  EXPECT_TRUE(editor->IsQuitRequested());
  EXPECT_FALSE(editor->IsBusy());
}

TEST_F(PieceEditorMenuTest, ATestDriveWithoutARaceLeavesTheEditorAsItWas) {
  // This program has no race flow: no race definition can be made, so the
  // drive cannot start and nothing of the editor moves.
  TwoLaneChain({2011, 2011});
  const std::string before = Text(41);
  PressMenu();
  ClickMenuItem(3003);
  EXPECT_FALSE(editor->IsTestDriving());
  EXPECT_FALSE(editor->IsBusy());
  EXPECT_EQ(editor->TestDriveLabel(), nullptr);
  EXPECT_EQ(plugin->CountPieces(), 2u);
  EXPECT_EQ(Text(41), before);
}

TEST_F(PieceEditorMenuTest, EndingATestDriveReadsTheKeptTrackBackEachTime) {
  TwoLaneChain({2011, 2011, 2011});
  editor->EndTestDrive();  // no drive: nothing happens
  EXPECT_EQ(plugin->CountPieces(), 3u);
  ASSERT_NE(PlaceEvent(9001, 6), nullptr);
  Piece(2)->SetLaneAttribute(1, 3);
  auto writeTrack = [&] {
    char* text = manager->WriteTrack();
    std::string kept = text;
    MAVOFree(text);
    return kept;
  };
  const std::string written = writeTrack();
  for (int drive = 0; drive < 2; ++drive) {
    SCOPED_TRACE(drive);
    editor->keptTrackText = CMAVOString(written.c_str());
    editor->testDriving = 1;
    // What the race leaves: the track changed under the editor.
    plugin->ClearTrack();
    editor->EndTestDrive();
    EXPECT_FALSE(editor->IsTestDriving());
    EXPECT_EQ(plugin->CountPieces(), 3u);
    EXPECT_EQ(writeTrack(), written) << "objects and lane attributes included";
    EXPECT_EQ(plugin->GetCurrentPieceId(), 1u);
    EXPECT_EQ(plugin->highlightedPieceId, 1u);
    CMAVOKelInstanceIterator managers(CZMTrackManager::ms_classId, 1);
    u32 count = 0;
    while (managers.Next() != nullptr) ++count;
    EXPECT_EQ(count, 1u) << "no manager inside the manager";
  }
}

// "Lights" (3006) gives the pads to the light panel: the panel shown, the
// editor busy, the pointer onto the panel's first row on the next frame;
// B there takes the pointer off the panel, and the pads go back to the
// track only once B is released (its press must not reach the track); the
// panel then leaves the screen, as the editor's other windows do.
TEST_F(PieceEditorMenuTest, LightsGivesThePadsToThePanelUntilBIsReleased) {
  zmtest::ReadScript(R"(class CZMTrackEditorLightPanel { name "Lights" rectposition 8, 52, 190, 10
  textentry 4096, "Name"
  slider 9216, 0, 255, "Amb. red"
  button 8207, "Save" })",
                     editor);
  auto* panel = static_cast<CMAVOGUI*>(editor->FindByName(CMAVOString("Lights")));
  ASSERT_NE(panel, nullptr);
  panel->SetVisible(false);
  // The screen the pointer moves on.
  editor->rectposition = CMAVOGUIArea(0.0f, 0.0f, 640.0f, 480.0f);
  EditorFrame();
  ClickMenuItem(3006);
  EXPECT_FALSE(editor->IsLightPanelOpen()) << "the menu was not open";
  PressMenu();
  ClickMenuItem(3006);
  EXPECT_FALSE(editor->IsMenuOpen());
  EXPECT_TRUE(editor->IsLightPanelOpen());
  EXPECT_TRUE(editor->IsBusy());
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_EQ(PressMenu(), 0) << "busy";
  EditorFrame();
  CMAVOGUI* slider = static_cast<CMAVOGUI*>(panel->FindById(9216));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(editor->GetUnderPointer(), slider) << "the first row the pads reach";

  CMAVOPadMapper* back = FindMapper("editor_back");
  back->id = static_cast<s32>(MAVO_GUI_GO_BACK);
  Action("editor_back", MAVO_PAD_EDGE_PRESSED);
  EXPECT_NE(editor->GetUnderPointer(), slider);
  EXPECT_TRUE(editor->IsLightPanelOpen()) << "B still held";
  Action("editor_back", MAVO_PAD_EDGE_RELEASED);
  EXPECT_FALSE(editor->IsLightPanelOpen());
  EXPECT_FALSE(editor->IsBusy());
  EXPECT_FALSE(panel->IsVisible());
  // B elsewhere, with the panel closed, closes nothing to come.
  Action("editor_back", MAVO_PAD_EDGE_PRESSED);
  Action("editor_back", MAVO_PAD_EDGE_RELEASED);
  EXPECT_EQ(editor->lightsClosing, 0u);
}

}  // namespace
