// The editor screen: windows and edit modes, legends, mode buttons, status
// lines, the view and the input.
#include "tests/game/TrackEditorGUI/piece_editor_test_support.h"

namespace {

using piecetest::PieceEditorTest;

// Runs the piece editor on short chains of track pieces and checks what it shows and how it
// answers input. Tests set up the track through the edit plugin, run EditorFrame so that the
// editor catches up with it, then call the editor directly or send pad and mouse events. The
// results are read from the child windows by id and from the editor's public fields, which tests
// also write to start from a chosen state. The selected piece lives in the plugin, while mode,
// view angles and distance live in the editor, and a frame passes both on to the camera.
const std::vector<f32> kRed = {1.0f, 0.0f, 0.0f, 1.0f};
// In the row of mode buttons red marks the one that belongs to the current mode, and the others
// get this half transparent grey.
const std::vector<f32> kGrey = {0.5f, 0.5f, 0.5f, 0.25f};

TEST_F(PieceEditorTest, TheFirstFrameShowsPaletteOneAndHidesTheOthers) {
  Chain({2011, 2011}, false);
  EditorFrame();
  EXPECT_EQ(editor->editMode, 0);
  // Next and previous run through modes 0 to 3; modes 4 and 5 exist beside them and are not
  // counted here.
  EXPECT_EQ(editor->cycleCount, 4);
  EXPECT_EQ(Shown(), std::vector<s32>{100});
  for (s32 id : {500, 700, 9007}) EXPECT_FALSE(Visible(id)) << id;
  EXPECT_EQ(Colour(110), kRed);
  EXPECT_EQ(Text(16), "PLACE");
}

TEST_F(PieceEditorTest, NextAndPreviousCycleTheWindows) {
  Chain({2011, 2011, 2011, 2011}, true);
  EditorFrame();
  struct Case {
    bool next;
    s32 from, to, window;
  };
  // Modes 3, 4 and 5 share window 400. So next from 4 or 5 wraps to mode 0 as it does from 3, and
  // previous goes to mode 2, the window before 400.
  const Case cases[] = {
      {true, 0, 1, 200},  {true, 1, 2, 300},  {true, 2, 3, 400},  {true, 3, 0, 100},
      {true, 4, 0, 100},  {true, 5, 0, 100},  {false, 0, 3, 400}, {false, 1, 0, 100},
      {false, 2, 1, 200}, {false, 3, 2, 300}, {false, 4, 2, 300}, {false, 5, 2, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.next ? "next" : "previous") + " from " + std::to_string(c.from));
    // The mode is written directly because cycling never arrives at 4 or 5. Lane 1 is selected
    // first so that the reset to lane 0 can be seen.
    editor->editMode = c.from;
    plugin->SetCurrentLane(1);
    if (c.next) {
      editor->NextWindow();
    } else {
      editor->PreviousWindow();
    }
    EXPECT_EQ(editor->editMode, c.to);
    EXPECT_EQ(Shown(), std::vector<s32>{c.window});
    EXPECT_EQ(plugin->GetCurrentLane(), 0);
    EXPECT_FALSE(Visible(500));
    EXPECT_FALSE(Visible(700));
  }
}

TEST_F(PieceEditorTest, WindowChangesAreRefusedWhileBusyGrabbingOrOnTypeThree) {
  Read(tracktest::PieceScript([] {
    tracktest::PieceSpec spec;
    spec.id = 3000;
    spec.lanes = 2;
    return spec;
  }()));
  Chain({2011, 3000}, false);
  EditorFrame();
  edittest::FakePage events;
  AddPage("Track Event Editor", &events);
  // The page was added after the first frame, so the links are looked up by hand here; without
  // that the editor might not know the page that is holding an object.
  editor->FindLinks();
  struct Case {
    const char* what;
    // Each state is undone after its case. Left set, it would go on blocking the window change and
    // the later cases would pass for the wrong reason.
    std::function<void()> set, clear;
  };
  const Case cases[] = {
      {"a question open", [&] { editor->questionOpen = 1; }, [&] { editor->questionOpen = 0; }},
      {"the menu open", [&] { editor->menuOpen = 1; }, [&] { editor->menuOpen = 0; }},
      {"the light panel open", [&] { editor->lightsOpen = 1; }, [&] { editor->lightsOpen = 0; }},
      {"the event editor holding", [&] { events.holding = true; }, [&] { events.holding = false; }},
      {"piece type 3000", [&] { plugin->SetCurrentPieceId(2); }, [&] { plugin->SetCurrentPieceId(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    editor->NextWindow();
    editor->PreviousWindow();
    EXPECT_EQ(editor->editMode, 0);
    EXPECT_EQ(Shown(), std::vector<s32>{100});
    c.clear();
  }
  // With all the states cleared the same call works, which shows that the refusals came from the
  // states and not from the setup.
  editor->NextWindow();
  EXPECT_EQ(editor->editMode, 1);
}

TEST_F(PieceEditorTest, LegendsButtonsAndStatusFollowTheMode) {
  Chain({2011, 2011, 2011}, false);
  plugin->SetCurrentPieceId(3);
  EditorFrame();
  struct Case {
    s32 mode;
    std::vector<std::string> legends;  // 18, 14, 12, 16
    s32 red;
    std::vector<std::string> status;  // 3, 31, 4, 41
  };
  const std::string name = Piece(3)->GetPiece()->name.c_str();
  // Modes 3 to 5 all light button 140 and differ in their legends and in what the status counts.
  // The piece modes show the selected piece's name, the object modes a blank while nothing is
  // selected.
  const Case cases[] = {
      {0, {"DELETE", "FLIP", "INSERT", "PLACE"}, 110, {"Name : ", name, "Pieces : ", "3"}},
      {2, {"DELETE", "FLIP", "INSERT", "PLACE"}, 130, {"Name : ", name, "Pieces : ", "3"}},
      {3, {"DELETE", "TOOGLE", " ", "PLACE"}, 140, {"Name : ", " ", "Objects : ", "0"}},
      {4, {"DELETE", " ", " ", "PLACE"}, 140, {"Name : ", " ", "Paddles : ", "0"}},
      {5, {"DELETE", "ATTACH", "ACTION", "PLACE"}, 140, {"Name - ", " ", "Objects linked : ", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    editor->editMode = c.mode;
    // The window follows from the mode: mode 2 gives 100 * 3 = 300, while modes 3, 4 and 5 all
    // give 400.
    editor->ShowWindow(c.mode < 3 ? 100 * (c.mode + 1) : 400, 0);
    editor->UpdateStatus();
    EXPECT_EQ((std::vector<std::string>{Text(18), Text(14), Text(12), Text(16)}), c.legends);
    for (s32 id : {110, 120, 130, 140, 150}) EXPECT_EQ(Colour(id), id == c.red ? kRed : kGrey) << id;
    EXPECT_EQ((std::vector<std::string>{Text(3), Text(31), Text(4), Text(41)}), c.status);
    EXPECT_EQ(Text(5), "Piece : ");
    EXPECT_EQ(Text(51), "3");
  }
  // SetEditMode rewrites the legends and keeps the window.
  editor->SetEditMode(5);
  EXPECT_EQ(Text(14), "ATTACH");
  EXPECT_EQ(Shown(), std::vector<s32>{400});
  // A null text shows one blank; a missing child is passed over.
  editor->SetChildText(31, nullptr);
  EXPECT_EQ(Text(31), " ");
  // No child has this id, so the two calls pass by returning without a crash.
  editor->SetChildText(9999, "x");
  editor->ShowChild(9999, true);
}

TEST_F(PieceEditorTest, TheViewKeepsItsDistanceAndAnglesInRange) {
  struct DistanceCase {
    f32 from, delta, to;
  };
  // The view opens at 30 from the piece's middle and comes no nearer.
  EXPECT_FLOAT_EQ(editor->GetDistance(), 30.0f);
  // 30 - 50 would be -20 and is held at 30, 1200 + 50 is held at 1200, and 180 - 50 = 130 lies
  // within the range and is kept.
  for (const DistanceCase& c : {DistanceCase{30.0f, -50.0f, 30.0f}, DistanceCase{1200.0f, 50.0f, 1200.0f},
                                DistanceCase{180.0f, -50.0f, 130.0f}}) {
    // The distance is the y part of the view offset, so writing it here sets the start of the
    // case.
    editor->viewOffset = NiPoint3(0.0f, c.from, 0.0f);
    editor->ChangeDistance(c.delta);
    EXPECT_FLOAT_EQ(editor->GetDistance(), c.to) << c.from << " + " << c.delta;
  }
  struct TurnCase {
    f32 pitch, yaw, pitchStep, yawStep, pitchAfter, yawAfter;
  };
  // Yaw wraps at 6.28: 0.01 - 0.02 = -0.01 becomes 6.27, but 6.27 + 0.02 = 6.29 becomes 0 and not
  // the remainder 0.01. Pitch does not wrap; it stops at 1.5 and -1.5.
  const TurnCase turns[] = {
      {0.4f, 0.01f, 0.0f, -0.02f, 0.4f, 6.27f}, {0.4f, 6.27f, 0.0f, 0.02f, 0.4f, 0.0f},
      {1.5f, 1.0f, 0.1f, 0.0f, 1.5f, 1.0f},     {-1.5f, 1.0f, -0.07f, 0.0f, -1.5f, 1.0f},
      {0.4f, 1.0f, 0.2f, 0.5f, 0.6f, 1.5f},
  };
  for (const TurnCase& c : turns) {
    editor->pitch = c.pitch;
    editor->yaw = c.yaw;
    editor->RotateView(c.pitchStep, c.yawStep);
    EXPECT_NEAR(editor->pitch, c.pitchAfter, 1e-5f);
    EXPECT_NEAR(editor->yaw, c.yawAfter, 1e-5f);
  }
}

TEST_F(PieceEditorTest, PadAndMouseInputSteerTheView) {
  Chain({2011, 2011}, false);
  EditorFrame();
  // A distance well inside the range leaves room for a step of 50 either way without meeting a
  // limit.
  editor->viewOffset = NiPoint3(0.0f, 180.0f, 0.0f);
  // Zoom needs the drag button.
  EXPECT_EQ(Action("Zoom in", MAVO_PAD_EDGE_PRESSED), 1);
  EXPECT_FLOAT_EQ(editor->GetDistance(), 180.0f);
  MouseButton(1, MAVO_PAD_EDGE_PRESSED);
  EXPECT_TRUE(editor->IsViewDragHeld());
  Action("Zoom in", MAVO_PAD_EDGE_PRESSED);
  EXPECT_FLOAT_EQ(editor->GetDistance(), 130.0f);
  Action("Zoom out", MAVO_PAD_EDGE_PRESSED);
  EXPECT_FLOAT_EQ(editor->GetDistance(), 180.0f);
  // Dragging turns by a hundredth of the motion; the wheel zooms.
  editor->pitch = 0.0f;
  editor->yaw = 1.0f;
  // The motion of 50 and 20 adds 0.5 to the yaw and 0.2 to the pitch, and one wheel step takes 50
  // off the distance, 180 to 130.
  MouseMove(50, 20, 1);
  EXPECT_NEAR(editor->pitch, 0.2f, 1e-5f);
  EXPECT_NEAR(editor->yaw, 1.5f, 1e-5f);
  EXPECT_FLOAT_EQ(editor->GetDistance(), 130.0f);
  MouseButton(1, MAVO_PAD_EDGE_RELEASED);
  EXPECT_FALSE(editor->IsViewDragHeld());
  // The main stick turns the view, or with "Mode" held sets the distance.
  Stick(0, 80, 160);
  EXPECT_NEAR(editor->pitch, 0.0f, 1e-5f);
  EXPECT_NEAR(editor->yaw, 1.6f, 1e-5f);
  EXPECT_EQ(Action("Mode - joypad", MAVO_PAD_EDGE_PRESSED), 1);
  EXPECT_TRUE(editor->IsModeHeld());
  // With the mode button held the same stick changes the distance from 130 to 135 instead of
  // turning the view.
  Stick(0, 80, 100);
  EXPECT_FLOAT_EQ(editor->GetDistance(), 135.0f);
  Action("Mode - joypad", MAVO_PAD_EDGE_RELEASED);
  EXPECT_FALSE(editor->IsModeHeld());
  // Window actions work on press.
  EXPECT_EQ(Action("Next objects window - joypad", MAVO_PAD_EDGE_PRESSED), 1);
  EXPECT_EQ(editor->editMode, 1);
  EXPECT_EQ(Action("Menu", MAVO_PAD_EDGE_PRESSED), 1);
}

TEST_F(PieceEditorTest, DuringATestDriveTheEditorDoesNothingAndPassesItsActionsOn) {
  Chain({2011, 2011}, false);
  EditorFrame();
  editor->testDriving = 1;
  for (const char* action : {"Mode", "Menu", "Next objects window", "Previous objects window - joypad", "Zoom in"}) {
    // A result of 0 leaves the action to others, so the race can use the same buttons.
    EXPECT_EQ(Action(action, MAVO_PAD_EDGE_PRESSED), 0) << action;
  }
  EXPECT_EQ(editor->editMode, 0);
  EXPECT_FALSE(editor->IsModeHeld());
  // No frame work: the status stays as it was.
  editor->SetChildText(51, "kept");
  EditorFrame();
  EXPECT_EQ(Text(51), "kept");
  // Device input is ignored while busy.
  Stick(0, 80, 0);
  // 0.4 is the yaw the editor opens with, so the stick has not turned the view.
  EXPECT_FLOAT_EQ(editor->yaw, 0.4f);
}

TEST_F(PieceEditorTest, ModeWithPreviousOrNextPieceStepsTenPieces) {
  std::vector<s32> twelve(12, 2011);
  Chain(twelve, false);
  EditorFrame();
  Action("Mode", MAVO_PAD_EDGE_PRESSED);
  plugin->SetCurrentPieceId(12);
  // Ten back from 12 is piece 2, and ten forward from there is 12 again. The frames without a
  // button in between release it, so that the next one counts as a new press.
  EditorFrame(edittest::Button("Previous piece"));
  EXPECT_EQ(plugin->GetCurrentPieceId(), 2u);
  EditorFrame();
  EditorFrame(edittest::Button("Next piece"));
  EXPECT_EQ(plugin->GetCurrentPieceId(), 12u);
  EditorFrame();
  // Ten forward from 12 cannot be made: piece 1.
  EditorFrame(edittest::Button("Next piece"));
  EXPECT_EQ(plugin->GetCurrentPieceId(), 1u);
}

TEST_F(PieceEditorTest, ModeWithPreviousPieceFromTheStartSelectsTheLastLivePiece) {
  Chain({2011, 2011, 2011, 2011, 2011}, false);
  // Pieces 3 and 4 go: the ids left are 1, 2 and 5.
  plugin->RemovePiece(Piece(4), true);
  plugin->RemovePiece(Piece(3), true);
  // The last piece keeps its id 5 when others are removed, so the ids have a gap and the highest
  // id is no longer the number of pieces.
  ASSERT_NE(Piece(5), nullptr);
  EditorFrame();
  Action("Mode", MAVO_PAD_EDGE_PRESSED);
  plugin->SetCurrentPieceId(1);
  // Ten back from piece 1 falls before the start. The answer must be the live piece 5, not id 3
  // taken from the count of three pieces.
  EditorFrame(edittest::Button("Previous piece"));
  EXPECT_EQ(plugin->GetCurrentPieceId(), 5u);
}

TEST_F(PieceEditorTest, TheCameraGetsTheSelectionAndTheView) {
  Chain({2011, 2011}, false);
  auto* camera = static_cast<CZMPluginTrackEditCam*>(CZMPluginTrackEditCam::Create(top));
  // Nothing here hands the camera to the editor. It is made under the top object and given this
  // name before the frame that has to fill it.
  camera->name = CMAVOString("Track Editor Camera");
  plugin->SetCurrentPieceId(2);
  editor->pitch = 0.3f;
  editor->yaw = 1.2f;
  EditorFrame();
  EXPECT_EQ(camera->pieceId, 2u);
  EXPECT_FLOAT_EQ(camera->offset.y, 30.0f);
  EXPECT_FLOAT_EQ(camera->viewAngleX, 0.3f);
  EXPECT_FLOAT_EQ(camera->viewAngleZ, 1.2f);
  // Where the room stopped the view short of the distance, a change starts
  // from where it stood: pulled in, it comes in at once.
  editor->viewOffset = NiPoint3(0.0f, 1200.0f, 0.0f);
  camera->shownDistance = 150.0f;
  // The step starts from the 150 shown and not from the 1200 wanted: 150 - 50 = 100. The next step
  // starts from 100, which is now the smaller of the two, and gives 150.
  editor->ChangeDistance(-50.0f);
  EXPECT_FLOAT_EQ(editor->GetDistance(), 100.0f);
  editor->ChangeDistance(+50.0f);
  EXPECT_FLOAT_EQ(editor->GetDistance(), 150.0f);
  // A shown distance beyond the wanted one is not taken as the start: 150 + 50 = 200, where
  // starting from the shown 200 would give 250.
  camera->shownDistance = 200.0f;
  editor->ChangeDistance(+50.0f);
  EXPECT_FLOAT_EQ(editor->GetDistance(), 200.0f);
}

}  // namespace
