// The event page: positions, placing, deleting, grabbing, toggling and
// raising objects, and the selection in the objects window.
#include "tests/game/TrackEditorGUI/piece_editor_test_support.h"

namespace {

using piecetest::EditorPagesTest;

// Drives the event page with named pad actions and direct calls, then reads the result from the
// placed objects, the selected entry, the edit mode and the status texts. Each test builds a chain
// of pieces and then calls EnterMode, which sets the mode, the entry and, when given, the piece
// and lane. Entries from 9001 are objects to place, those from 8001 lane attributes and those from
// 9100 paddle entries, so a step of the selection can also change the edit mode. A grab lasts
// across frames: PreStage1 moves the held object to the current selection until it is confirmed,
// cancelled or its object is gone.
TEST_F(EditorPagesTest, EventPositionsWrapOnlyWithModeHeld) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModeEvents, 9001);
  struct Case {
    s32 from;
    const char* action;
    bool mode;
    s32 to;
  };
  // The positions run from 0 to 9. With Mode held, 9 steps to 0 and 0 to 9; without it the ends
  // hold. The last row shows that Mode changes nothing between the ends: 4 still goes to 5.
  const Case cases[] = {
      {9, "Next event position", true, 0},          {0, "Previous event position", true, 9},
      {9, "Next event position", false, 9},         {0, "Previous event position - joypad", false, 0},
      {4, "Next event position - joypad", true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.mode ? " with Mode" : ""));
    events->positionIndex = c.from;
    if (c.mode) {
      PressWithMode(events, c.action);
    } else {
      EXPECT_EQ(PagePress(events, c.action), 1);
    }
    EXPECT_EQ(events->positionIndex, c.to);
    // The fraction along the piece is a tenth per position, so position 9 gives 0.9 and the end of
    // the piece is not reached.
    EXPECT_FLOAT_EQ(events->GetPositionFraction(), 0.1f * f32(c.to));
  }
}

TEST_F(EditorPagesTest, PlacingDropsTheEntrysObjectAndIsRefusedOnAnyObject) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModeEvents, 9001, 2, 1);
  events->positionIndex = 4;
  PagePress(events, "Place event");
  CZMPickUp* barrier = events->ObjectAtPointer();
  ASSERT_NE(barrier, nullptr);
  // The id makes the name unique, which matters because paddle links find their target by name.
  EXPECT_EQ(std::string(barrier->name.c_str()), "BarrierLeft" + std::to_string(barrier->GetId()));
  EXPECT_EQ(barrier->category, CZMPickUp::kObstacle);
  EXPECT_FLOAT_EQ(barrier->initialTrackFraction, 0.4f);
  EXPECT_EQ(barrier->initialTrackPiece, 2);
  EXPECT_EQ(barrier->initialLane, 1.0f);
  // The stored piece id and the live piece pointer are separate, and both must agree after
  // placing.
  EXPECT_EQ(barrier->GetTrackPiece(), Piece(2));
  EXPECT_EQ(std::string(events->GetObjectNameAtPointer()), barrier->name.c_str());
  // Whatever the entry, nothing more on that place.
  for (s32 entry : {9001, 9004, 9005, 9006}) {
    // Entries of different kinds are tried, since the place is refused for being taken and not for
    // holding the same kind.
    events->selectedEntry = entry;
    PagePress(events, "Place event - joypad");
    EXPECT_EQ(CountObjects(), 1) << entry;
  }
  // The status lines of mode 3: the object at the pointer, the piece's count.
  EditorFrame();
  events->PreStage1(0);
  EXPECT_EQ(Text(31), barrier->name.c_str());
  EXPECT_EQ(Text(41), "1");
  EXPECT_EQ(Text(12), "GRAB");
  // Outside mode 3 the page takes the action and does nothing.
  editor->editMode = CMAVOPieceEditor::kModePaddles;
  // Position 7 is empty, so here the mode alone prevents the placing, not the object at position
  // 4.
  events->positionIndex = 7;
  EXPECT_EQ(PagePress(events, "Place event"), 1);
  EXPECT_EQ(CountObjects(), 1);
}

TEST_F(EditorPagesTest, DeletingSkipsSwitchesAndTakesTheLinksToTheObject) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModeEvents, 9001);
  CZMPickUp* doomed = PlaceEvent(9001, 2);
  CZMPickUp* kept = PlaceEvent(9002, 3);
  CZMPickUp* paddle = PlacePaddle(6);
  ASSERT_NE(doomed, nullptr);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(paddle, nullptr);
  // Both links hang on one paddle, so the delete has to choose between them by target name.
  for (CZMPickUp* target : {doomed, kept}) {
    auto* link = static_cast<CMAVOGeneralDispatcher*>(CMAVOGeneralDispatcher::Create(paddle));
    link->targetName = target->name;
  }
  // The name is copied now because the object is gone by the time it is compared.
  const std::string doomedName = doomed->name.c_str();
  // Position 6 holds the paddle, which this action must leave alone: two events and one paddle
  // remain, 3 in all.
  events->positionIndex = 6;
  PagePress(events, "Delete event");
  EXPECT_EQ(CountObjects(), 3);
  events->positionIndex = 2;
  PagePress(events, "Delete event - mouse");
  EXPECT_EQ(CountObjects(), 2);
  EXPECT_EQ(events->ObjectAtPointer(), nullptr);
  const auto links = CMAVOPaddleEditor::EventLinks(paddle);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(std::string(links[0]->targetName.c_str()), kept->name.c_str());
  EXPECT_NE(std::string(links[0]->targetName.c_str()), doomedName);
}

TEST_F(EditorPagesTest, AGrabbedObjectFollowsTheSelectionUntilConfirmedOrCancelled) {
  TwoLaneChain({2011, 2011, 2011});
  EnterMode(CMAVOPieceEditor::kModeEvents, 9001);
  CZMPickUp* barrier = PlaceEvent(9001, 4);
  ASSERT_NE(barrier, nullptr);
  PagePress(events, "Grab event");
  ASSERT_TRUE(events->IsGrabbing());
  // Two pieces on: the object follows; meanwhile nothing else is done.
  plugin->SetCurrentPieceId(3);
  EditorFrame();
  events->PreStage1(0);
  EXPECT_EQ(barrier->initialTrackPiece, 3);
  EXPECT_EQ(barrier->GetTrackPiece(), Piece(3));
  EXPECT_EQ(Text(14), "CANCEL");
  EXPECT_EQ(Text(16), "CONFIRM");
  EXPECT_EQ(Text(12), " ");
  // These three would delete the object, put it down and change the entry. The checks after them
  // show that a grab blocks each one.
  PagePress(events, "Delete event");
  PagePress(events, "Toggle event starting status");
  events->StepObjectSelection(2, false);
  EXPECT_EQ(CountObjects(), 1);
  EXPECT_TRUE(barrier->IsPresent());
  EXPECT_EQ(events->selectedEntry, 9001);
  // Cancel: back where the grab began.
  PagePress(events, "Cancel grab");
  EXPECT_FALSE(events->IsGrabbing());
  EXPECT_EQ(barrier->initialTrackPiece, 1);
  EXPECT_EQ(barrier->GetTrackPiece(), Piece(1));
  EXPECT_EQ(Text(16), "PLACE");
  EXPECT_EQ(Text(14), "TOGGLE");
  // Grab again and confirm two pieces on: it stays, and nothing new is placed.
  plugin->SetCurrentPieceId(1);
  PagePress(events, "Grab event");
  plugin->SetCurrentPieceId(3);
  events->PreStage1(0);
  // During a grab the place action confirms instead of creating, so the count stays at 1.
  PagePress(events, "Place event");
  EXPECT_FALSE(events->IsGrabbing());
  EXPECT_EQ(barrier->initialTrackPiece, 3);
  EXPECT_EQ(CountObjects(), 1);
}

TEST_F(EditorPagesTest, ToggleFlipsWhetherTheObjectStartsUp) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModeEvents, 9001);
  CZMPickUp* barrier = PlaceEvent(9004, 4);
  ASSERT_NE(barrier, nullptr);
  ASSERT_TRUE(barrier->IsPresent());
  PagePress(events, "Toggle event starting status");
  EXPECT_FALSE(barrier->IsPresent());
  EXPECT_EQ(barrier->active, 0);
  // Up but held down by its timer counts as down: it comes up, timer 0.
  barrier->active = 1;
  // An object with active at 1 and time left on its timer is not up. Flipping active alone would
  // give 0; the toggle has to judge by presence, keep active at 1 and clear the timer.
  barrier->holdTimer = 30.0f;
  PagePress(events, "Toggle event starting status - joypad");
  EXPECT_EQ(barrier->active, 1);
  EXPECT_EQ(barrier->holdTimer, 0.0f);
}

TEST_F(EditorPagesTest, HeightStepsRaiseTheObjectOnItsPlaceAndAreKept) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModeEvents, 9001, 2, 1);
  CZMPickUp* barrier = PlaceEvent(9001, 4);
  ASSERT_NE(barrier, nullptr);
  ASSERT_NE(barrier->GetNode(), nullptr);
  const NiPoint3 before = barrier->GetNode()->GetTranslate();
  PagePress(events, "Move event up");  // without "Mode": nothing
  PressWithMode(events, "Move event up");
  PressWithMode(events, "Move event up");
  // Two steps of 0.4 give 0.8; had the press without Mode counted, it would be 1.2. x and y are
  // compared too, so that the object rises straight up from its place.
  auto expectRaised = [&](const char* when) {
    const NiPoint3 now = barrier->GetNode()->GetTranslate();
    EXPECT_NEAR(now.x, before.x, 1e-4) << when;
    EXPECT_NEAR(now.y, before.y, 1e-4) << when;
    EXPECT_NEAR(now.z, before.z + 0.8f, 1e-4) << when;
  };
  expectRaised("after the steps");
  EXPECT_EQ(barrier->initialTrackPiece, 2);
  // A rebuild places the objects again, so the height survives only if it is stored with the
  // object and not just in its node. The script text below must carry it too.
  plugin->RebuildTrack(true);
  expectRaised("after a rebuild");
  EXPECT_NE(zmtest::BlockText(barrier).find("initialheightabovetrack 0.8"), std::string::npos)
      << zmtest::BlockText(barrier);
  PressWithMode(events, "Move event down");
  EXPECT_NEAR(barrier->GetNode()->GetTranslate().z, before.z + 0.4f, 1e-4);
}

TEST_F(EditorPagesTest, TheSelectionStepsByLinksAndByIndex) {
  TwoLaneChain({2011, 2011});
  struct Case {
    s32 from, direction;
    bool byIndex;
    s32 to;
  };
  // Directions 1 to 4 act as left, right, up and down, and 0 does nothing. By links, left from
  // 9001 wraps round its row to 9003. By index only 1 and 2 are used here, as previous and next
  // through one list, so 9103 and 9001 are neighbours.
  const Case cases[] = {
      {9001, 1, false, 9003}, {9001, 3, false, 9104}, {9001, 4, false, 9004},
      {9103, 2, true, 9001},  {9001, 1, true, 9103},  {9002, 0, false, 9002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " direction " + std::to_string(c.direction));
    EnterMode(CMAVOPieceEditor::kModeEvents, c.from);
    events->StepObjectSelection(c.direction, c.byIndex);
    EXPECT_EQ(events->selectedEntry, c.to);
    EXPECT_EQ(editor->editMode, CMAVOEventEditor::ModeOfEntry(c.to));
  }
  // The plugin's next and previous piece type step by index.
  EnterMode(CMAVOPieceEditor::kModeEvents, 9006);
  // The list order is not the order of the numbers: 9006 is followed by 8001.
  events->StepPaletteSelection(+1);
  EXPECT_EQ(events->selectedEntry, 8001);
}

TEST_F(EditorPagesTest, TheSelectionSetsTheModeAndThePointerModel) {
  TwoLaneChain({2011, 2011});
  plugin->PreStage1(0);  // the pointer
  EnterMode(CMAVOPieceEditor::kModeEvents, 9103);
  const std::pair<s32, const char*> models[] = {
      {9001, "TO-BarrierTrack01"},        {9002, "TO-BarrierTrack02"}, {9003, "TO-BarrierTrack03"}, {9004, "pickup"},
      {9005, "to-switchespaddle01dummy"}, {9006, "TO-JumpRamp01"},
  };
  // Each step starts from the entry the last one reached, beginning at 9103, so the order of the
  // table matters and one wrong step shifts all that follow.
  for (const auto& [entry, model] : models) {
    events->StepObjectSelection(2, true);
    EXPECT_EQ(events->selectedEntry, entry);
    EXPECT_EQ(PointerModel(), model) << entry;
  }
  EnterMode(CMAVOPieceEditor::kModeEvents, 9004);
  // Going down twice crosses two groups, from 9004 to 8001 and on to 9101, and the mode and the
  // pointer model must change each time.
  events->StepObjectSelection(4, false);
  EXPECT_EQ(events->selectedEntry, 8001);
  EXPECT_EQ(editor->editMode, CMAVOPieceEditor::kModeLaneAttributes);
  EXPECT_EQ(PointerModel(), "ed-pointer-lane");
  events->StepObjectSelection(4, false);
  EXPECT_EQ(events->selectedEntry, 9101);
  EXPECT_EQ(editor->editMode, CMAVOPieceEditor::kModePaddles);
  EXPECT_EQ(PointerModel(), "ed-pointer");
  // The C stick steps once per deflection.
  CMAVOPadEvent stick = DeviceEvent(MAVO_PAD_KIND_PAD, MAVO_PAD_INPUT_ANALOGUE);
  stick.axisSet = 2;
  stick.recordIndex = 1;
  EnterMode(CMAVOPieceEditor::kModeEvents, 9001);
  // 60 makes the step, 90 is the same deflection still held, and 0 releases it. Two steps would
  // have ended on 9003.
  for (s32 x : {60, 90, 0}) {
    stick.SetAxes(x, 0);
    events->OnEvent(&stick);
  }
  EXPECT_EQ(events->selectedEntry, 9002);
}

TEST_F(EditorPagesTest, LockedEntriesAreSteppedOverAndAllLockedKeepsTheSelection) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModeEvents, 9001);
  events->locked = {9002};
  events->StepObjectSelection(2, false);
  EXPECT_EQ(events->selectedEntry, 9003);
  EXPECT_EQ(Colour(9002), (std::vector<f32>{1.0f, 0.0f, 0.0f, 0.25f}));
  // Every entry locked: the step ends and the selection stays.
  for (const ZMPaletteRecord& record : CMAVOEventEditor::kRecords) events->locked.insert(record.id);
  // The current entry 9003 is locked as well, so a search that stops only at an unlocked entry
  // would never return. Both the link walk and the index walk have to give up and leave the
  // selection.
  for (s32 direction : {1, 2, 3, 4}) {
    events->StepObjectSelection(direction, false);
    events->StepObjectSelection(direction, true);
    EXPECT_EQ(events->selectedEntry, 9003) << direction;
  }
}

TEST_F(EditorPagesTest, WhileAttachingTheSelectionStaysOnThePaddleEntries) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModePaddles, 9101);
  ASSERT_NE(PlacePaddle(2), nullptr);
  PagePress(paddles, "Set paddle action attaching");
  ASSERT_TRUE(paddles->IsAttaching());
  // Up would leave the paddle entries and is refused, while the step to the right is allowed
  // because 9100 is still one of them.
  events->StepObjectSelection(3, false);
  EXPECT_EQ(events->selectedEntry, 9101);
  events->StepObjectSelection(2, false);
  EXPECT_EQ(events->selectedEntry, 9100);
}

// A grab whose object goes (the track cleared or loaded) ends with it.
TEST_F(EditorPagesTest, AGrabEndsWhenItsObjectIsDeleted) {
  TwoLaneChain({2011, 2011, 2011});
  EnterMode(CMAVOPieceEditor::kModeEvents, 9001);
  ASSERT_NE(PlaceEvent(9001, 4), nullptr);
  PagePress(events, "Grab event");
  ASSERT_TRUE(events->IsGrabbing());
  events->DeleteAllPickUps();
  EXPECT_EQ(CountObjects(), 0);
  // With the selection moved, a grab that was still on would try to move the deleted object in the
  // next PreStage1.
  plugin->SetCurrentPieceId(2);
  events->PreStage1(0);
  EXPECT_FALSE(events->IsGrabbing());
  EXPECT_EQ(events->grabbing, 0u);
  EXPECT_EQ(Text(16), "PLACE");
  EXPECT_EQ(Text(14), "TOGGLE");
  // With no grab left, cancelling must do nothing, and placing must create a new object again
  // instead of confirming the old grab.
  PagePress(events, "Cancel grab");
  PagePress(events, "Place event");
  EXPECT_EQ(CountObjects(), 1);
}

}  // namespace
