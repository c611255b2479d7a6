// The edit plugin's editing step over scripted pads: the filter rules and
// the dispatch order by mode and held modifiers, the repeat of held track
// moves on the frame clock, and the pointer that shows the selection.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "NiMain/NiMatrix3.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "tests/game/TrackEdit/track_edit_test_support.h"

namespace {

using edittest::Button;
using edittest::EditTest;

// Runs the editing step frame by frame and reads its effect from the track, the selection, the
// pointer and what the fake piece editor recorded. A press is a frame without the button followed
// by one with it; a button that stays down is a held one, and the clock then decides when it acts
// again. The fake piece editor supplies the mode, the held Mode state and the palette type, so
// these are set before the frame that should see them. The last test asks the plugin's queries
// directly and runs no frames.
class BodgeTrackEditPluginTest : public EditTest {};

// Compares entry by entry with a small tolerance, since turned matrices carry rounding errors.
void ExpectRotation(const NiMatrix3& actual, const NiMatrix3& expected) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual.GetEntry(r, c), expected.GetEntry(r, c), 1e-6f) << r << "," << c;
  }
}

// Moves of the whole track show on the start piece, so its node stands for the track's position.
NiPoint3 TrackTranslation() { return EditTest::Piece(1)->GetNode()->GetTranslate(); }

TEST_F(BodgeTrackEditPluginTest, DispatchFollowsModeAndModifiers) {
  struct Row {
    const char* what;
    s32 mode;
    bool modeHeld;
    const char* held;  // a modifier action held, or null
    const char* press;
    s32 lane;                                                         // the current lane before
    std::function<void(EditTest& t, BodgeTrackEditPlugin* p)> check;  // what the frame did
  };
  const f32 a = BodgeTrackEditPlugin::kTurnStep;
  const Row rows[] = {
      {"next at an open end adds the selected type", 0, false, nullptr, "Next piece", 0,
       [](EditTest&, BodgeTrackEditPlugin* p) {
         // Piece 2 is the open end, so the press adds piece 3 and selects it in the same step. The
         // type is that of the pieces already laid, not the palette's 4011.
         EXPECT_EQ(p->GetCurrentPieceId(), 3u);
         EXPECT_EQ(p->GetCurrentLane(), 0);
         ASSERT_NE(EditTest::Piece(3), nullptr);
         EXPECT_EQ(EditTest::Piece(3)->GetPieceTypeId(), 2011);
         EXPECT_EQ(EditTest::Piece(2)->GetLink(0)->toInstanceId, 3);
         // Three pieces stand, but the counter of a new plugin starts at 1 and has only seen this
         // one added.
         EXPECT_EQ(p->pieceCount, 2u);
       }},
      {"place adds the palette type with the edit sound", 0, false, nullptr, "Place piece", 0,
       [](EditTest&, BodgeTrackEditPlugin* p) {
         ASSERT_NE(EditTest::Piece(3), nullptr);
         // In contrast to the row before, the type comes from the palette.
         EXPECT_EQ(EditTest::Piece(3)->GetPieceTypeId(), 4011);
         ASSERT_NE(p->GetSound(), nullptr);
         EXPECT_STREQ(p->GetSound()->effectName.c_str(), BodgeTrackEditPlugin::kEditSound);
         EXPECT_EQ(p->GetSound()->positional, 0u);
       }},
      {"Mode keeps the selection", 0, true, nullptr, "Next piece", 0,
       [](EditTest&, BodgeTrackEditPlugin* p) {
         EXPECT_EQ(p->GetCurrentPieceId(), 2u);
         // With Mode held the button must not extend the track either, although piece 2 is an open
         // end.
         EXPECT_EQ(EditTest::Piece(3), nullptr);
       }},
      {"Mode moves the track left", 0, true, nullptr, "Move track left", 0,
       [](EditTest&, BodgeTrackEditPlugin*) { EXPECT_EQ(TrackTranslation(), NiPoint3(-3.0f, 0.0f, 0.0f)); }},
      {"no modifier, no flat move", 0, false, nullptr, "Move track left", 0,
       [](EditTest&, BodgeTrackEditPlugin*) { EXPECT_EQ(TrackTranslation(), NiPoint3(0.0f, 0.0f, 0.0f)); }},
      {"Mode 1 forward moves up", 0, false, "Mode 1", "Move track forward", 0,
       [](EditTest&, BodgeTrackEditPlugin*) { EXPECT_EQ(TrackTranslation(), NiPoint3(0.0f, 0.0f, 3.0f)); }},
      {"Mode 1 right turns about y", 0, false, "Mode 1", "Move track right", 0,
       [a](EditTest&, BodgeTrackEditPlugin*) {
         // Right gives the negative angle. The translation is checked too, because the same button
         // moves the track under another modifier.
         NiMatrix3 expected;
         expected.MakeYRotation(-a);
         ExpectRotation(EditTest::Piece(1)->GetNode()->GetRotate(), expected);
         EXPECT_EQ(TrackTranslation(), NiPoint3(0.0f, 0.0f, 0.0f));
       }},
      {"no removal in event mode", 3, false, nullptr, "Remove piece", 0,
       [](EditTest&, BodgeTrackEditPlugin* p) {
         EXPECT_NE(EditTest::Piece(2), nullptr);
         EXPECT_EQ(p->GetCurrentPieceId(), 2u);
       }},
      {"lane attributes: down on the last lane", 4, false, nullptr, "Move lane selection down", 1,
       [](EditTest&, BodgeTrackEditPlugin* p) { EXPECT_EQ(p->GetCurrentLane(), 1); }},
      {"paddles with Mode: previous walks the first list", 5, true, nullptr, "Previous piece", 0,
       [](EditTest& t, BodgeTrackEditPlugin* p) {
         const auto& steps = static_cast<BodgeTrackEditPluginTest&>(t).pieceEditor.listSteps;
         ASSERT_EQ(steps.size(), 1u);
         // The recorded pair is the list, counted from 0, and the step: the previous button gives
         // +1 here, not -1.
         EXPECT_EQ(steps[0], std::make_pair(0, +1));
         EXPECT_EQ(p->GetCurrentPieceId(), 2u);
       }},
      {"paddles with Mode 1: remove deletes from the second list", 5, false, "Mode 1", "Remove piece", 0,
       [](EditTest& t, BodgeTrackEditPlugin*) {
         // Lists count from 0, so 1 is the second list. The remove button acts on the list alone
         // and must leave the track's selected piece standing.
         EXPECT_EQ(static_cast<BodgeTrackEditPluginTest&>(t).pieceEditor.listDeletes, std::vector<s32>{1});
         EXPECT_NE(EditTest::Piece(2), nullptr);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    manager->ClearTrack();
    // A fresh page drops the list steps and deletes recorded by the row before, which the checks
    // compare as whole lists.
    pieceEditor = edittest::FakePage();
    Chain({2011, 2011}, false);
    MakePlugin();
    pieceEditor.mode = row.mode;
    pieceEditor.modeHeld = row.modeHeld;
    pieceEditor.palette = 4011;
    plugin->SetCurrentPieceId(2);
    plugin->SetCurrentLane(row.lane);
    const u16 held = row.held != nullptr ? Button(row.held) : 0;
    // The modifier goes down one frame ahead, so in the second frame it is already held and only
    // the row's button is new.
    Frame(held);
    Frame(u16(held | Button(row.press)));
    row.check(*this, plugin);
    delete plugin;
    plugin = nullptr;
    // The page list outlives the plugin, so it is emptied before the next row adds its page again.
    edittest::Pages().clear();
  }
}

TEST_F(BodgeTrackEditPluginTest, HeldMovesRepeatAfterTheDelay) {
  Chain({2011, 2011}, false);
  MakePlugin();
  const u16 up = u16(Button("Mode 1") | Button("Move track forward"));
  // Held at 0, 0.2, 0.39, 0.41 and 0.5 s: moves at 0, 0.41 and 0.5.
  const struct {
    f32 time;
    f32 z;
  } steps[] = {{0.0f, 3.0f}, {0.2f, 3.0f}, {0.39f, 3.0f}, {0.41f, 6.0f}, {0.5f, 9.0f}};
  SetClock(-0.1f);
  // A frame without buttons before time 0 makes the first step of the table a new press.
  Frame(0);
  for (const auto& step : steps) {
    SetClock(step.time);
    Frame(up);
    EXPECT_FLOAT_EQ(TrackTranslation().z, step.z) << step.time;
  }
  // Released, then pressed again: an immediate move.
  SetClock(0.6f);
  // The release resets the delay: the press at 0.7 s acts at once and brings z from 9 to 12.
  Frame(0);
  SetClock(0.7f);
  Frame(up);
  EXPECT_FLOAT_EQ(TrackTranslation().z, 12.0f);

  // With "Track rotation": one turn on the press, then moves once repeating.
  const u16 turn = u16(Button("Mode 1") | Button("Move track forward") | Button("Track rotation"));
  SetClock(1.0f);
  // This frame also releases the buttons held since 0.7 s, so the next one counts as a press.
  Frame(Button("Track rotation"));
  SetClock(1.1f);
  Frame(turn);
  // "Mode 1" made forward the move up: a turn about y.
  NiMatrix3 expected;
  expected.MakeYRotation(BodgeTrackEditPlugin::kTurnStep);
  ExpectRotation(Piece(1)->GetNode()->GetRotate(), expected);
  EXPECT_FLOAT_EQ(TrackTranslation().z, 12.0f);
  // Only 0.2 s have passed since the press at 1.1 s, so neither a turn nor a move is due.
  SetClock(1.3f);
  Frame(turn);
  EXPECT_FLOAT_EQ(TrackTranslation().z, 12.0f);
  // At 0.5 s after the press the repeat has begun, and it moves the track from 12 to 15 without
  // turning it further.
  SetClock(1.6f);
  Frame(turn);
  EXPECT_FLOAT_EQ(TrackTranslation().z, 15.0f);
  ExpectRotation(Piece(1)->GetNode()->GetRotate(), expected);
}

// Without a piece editor the plugin brings the world's scene up to date
// after a move itself: the track is drawn where it stands, and the next
// move starts from there.
TEST_F(BodgeTrackEditPluginTest, WithoutAPieceEditorAMovedTrackIsBroughtUpToDate) {
  Chain({2011, 2011}, false);
  MakePlugin(false);
  // Frames without the fixture's own update of piece 1.
  auto step = [this](u16 buttons) {
    pads.Connect(0, buttons);
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
    groups->RunStage1(MAVO_ALLSTAGES, 0);
    plugin->PreStage1(0);
    ++CMAVONDLInterface::Get()->frameCounter;
  };
  const NiPoint3 start = Piece(1)->GetNode()->GetWorldTranslate();
  const u16 up = u16(Button("Mode 1") | Button("Move track forward"));
  step(0);
  step(up);
  // The world position is read on purpose: a move sets the local one at once, while the world one
  // follows only when the scene is updated.
  EXPECT_FLOAT_EQ(Piece(1)->GetNode()->GetWorldTranslate().z, start.z + 3.0f);
  // The release makes the next frame a new press; a held button would wait for the repeat delay.
  step(0);
  step(up);
  EXPECT_FLOAT_EQ(Piece(1)->GetNode()->GetWorldTranslate().z, start.z + 6.0f);
}

TEST_F(BodgeTrackEditPluginTest, PointerSweepsTheSelectedPiece) {
  Chain({2011, 2011}, false);
  MakePlugin();
  plugin->SetCurrentPieceId(2);
  Frame(0);
  CMAVOKelGame* pointer = plugin->GetPointer();
  ASSERT_NE(pointer, nullptr);
  ASSERT_NE(pointer->GetNode(), nullptr);
  EXPECT_EQ(pointer->GetParent(), world);
  EXPECT_FLOAT_EQ(pointer->GetNode()->GetScale(), 0.5f);
  // On a straight along +Y the pointer's frame is the identity.
  const NiMatrix3 rotation = pointer->GetNode()->GetRotate();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rotation.GetEntry(r, c), r == c ? 1.0f : 0.0f, 1e-6f) << r << c;
  }
  // The fraction stays within [0, 1] and turns back at both ends.
  s32 turns = 0;
  s32 direction = plugin->pointerDirection;
  // The 250 frames also pin down the speed of the sweep: it is slow enough to reach an end just
  // twice in that time.
  for (int i = 0; i < 250; ++i) {
    Frame(0);
    EXPECT_GE(plugin->pointerFraction, 0.0f);
    EXPECT_LE(plugin->pointerFraction, 1.0f);
    if (plugin->pointerDirection != direction) ++turns;
    direction = plugin->pointerDirection;
  }
  EXPECT_EQ(turns, 2);

  // In event mode the pointer stands at the event editor's position, 9.0
  // higher over an object.
  edittest::FakePage events;
  events.position = 0.25f;
  AddPage("Track Event Editor", &events);
  pieceEditor.mode = 3;
  CZMTrackPieceInstance* piece = Piece(2);
  // The expected point uses lane 0, which is the selected lane here, and the fraction 0.25 given
  // by the event editor's page.
  const NiPoint3 lanePoint = piece->GetLanePointWorld(piece->GetPiece()->GetLanePointBlended(0.25f, 0.0f));
  Frame(0);
  Frame(0);
  EXPECT_EQ(pointer->GetNode()->GetTranslate(), lanePoint);
  events.objectAtPointer = true;
  Frame(0);
  EXPECT_EQ(pointer->GetNode()->GetTranslate(), lanePoint + NiPoint3(0.0f, 0.0f, 9.0f));
}

TEST_F(BodgeTrackEditPluginTest, BusyEditorOrNoPadsStopTheStep) {
  Chain({2011, 2011}, false);
  MakePlugin();
  plugin->SetCurrentPieceId(2);
  Frame(0);
  // The press would add piece 3 at this open end, so its absence shows that the step was stopped.
  pieceEditor.busy = true;
  Frame(Button("Next piece"));
  EXPECT_EQ(Piece(3), nullptr);
  pieceEditor.busy = false;
  Frame(0);
  delete padManager;
  padManager = nullptr;
  // The step is called directly, since there is no pad manager left to run, and it must cope with
  // that.
  plugin->PreStage1(0);
  EXPECT_EQ(Piece(3), nullptr);
  // A new manager takes the place of the deleted one, so the fixture is not left with a null
  // pointer.
  padManager = static_cast<CAMAVOPadManager*>(CMAVOPadManagerConsole::Create(tracktest::Root()));
}

TEST_F(BodgeTrackEditPluginTest, SelectionQueriesWithoutAPredecessor) {
  Chain({2011, 2001, 2011}, false);
  MakePlugin(false);
  // Without a piece editor the plugin works as in mode 0.
  EXPECT_EQ(plugin->GetEditMode(), 0);
  s32 suggested = 0;
  EXPECT_TRUE(plugin->CanFollow(4011, &suggested, false));
  EXPECT_EQ(suggested, 4011);
  // A refusal leaves the suggestion of the call before in place, so the value may be used only
  // after a true result.
  EXPECT_FALSE(plugin->CanFollow(2001, &suggested, false));
  EXPECT_EQ(suggested, 4011);
  plugin->SetCurrentPieceId(2);
  plugin->SetCurrentLane(3);
  // Lane 3 of piece 2 has no predecessor: the lanes from the last down.
  s32 lane = -1;
  // Piece 1 has two lanes, so lanes 3 and 2 of piece 2 are entered from nowhere and lane 1 is the
  // first with a predecessor.
  EXPECT_EQ(plugin->GetPreviousOfCurrent(&lane), Piece(1));
  EXPECT_EQ(lane, 1);
  EXPECT_EQ(plugin->GetPreviousLaneCount(0), 2);
  EXPECT_EQ(plugin->GetPreviousLaneCount(-1), 4);
  // The end is judged by the selected lane: piece 3 has only two lanes, so lane 3 leads nowhere
  // although the track goes on.
  EXPECT_TRUE(plugin->IsAtTrackEnd());
  plugin->SetCurrentPieceId(1);
  EXPECT_FALSE(plugin->CanFollow(2011, &suggested, true));
  EXPECT_EQ(suggested, 2011);
  // No piece has the id 9; the queries must answer 0 for such a selection.
  plugin->SetCurrentPieceId(9);
  EXPECT_EQ(plugin->GetPreviousLaneCount(0), 0);
  EXPECT_EQ(plugin->GetCurrentPieceTypeId(), 0);
}

}  // namespace
