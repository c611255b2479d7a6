// The edit plugin's piece editing on small tracks of the fixture's types:
// the piece limit, inserting, replacing, shifting and flipping, removing,
// the lane-link test, walking the lanes, junction lanes, free ids, and the
// faults the editing mends.
#include <string>
#include <vector>

#include "tests/game/TrackEdit/track_edit_test_support.h"

namespace {

using edittest::EditTest;

// Lays a small track for each case, calls the plugin's piece functions and reads the outcome from
// the lane links, the piece ids and the selection. Chain makes a plain row of pieces, open or
// closed, while ReadTrack takes a script for uneven links and is followed by a rebuild where links
// matter. Target and TargetLane give the piece and the lane that a lane leads into, and a target
// of 0 means the lane is unlinked. Many calls work on the current piece and lane, so the selection
// has to be set before them.
class BodgeTrackEditPiecesTest : public EditTest {
 protected:
  static s32 Target(s32 pieceId, s32 lane) { return Piece(pieceId)->GetLink(lane)->toInstanceId; }
  static s32 TargetLane(s32 pieceId, s32 lane) { return Piece(pieceId)->GetLaneTarget(lane); }
};

TEST_F(BodgeTrackEditPiecesTest, PieceLimitTakesAPairWholeOrNotAtAll) {
  Chain({2001, 2001}, false);
  MakePlugin();
  // The limit is tested against this counter, not against the pieces that stand: it is set to 99
  // by hand while the track has two. A pair would make 101 and is refused; one piece makes 100 and
  // is let in.
  plugin->pieceCount = 99;
  s32 pair[2] = {};
  // ExpandPair writes the types to add and returns how many there are: 3003 brings its partner
  // 3303 along, while 2001 further down stays single.
  ASSERT_EQ(BodgeTrackEditPlugin::ExpandPair(3003, pair), 2);
  EXPECT_EQ(pair[1], 3303);
  // Starts as true so that the refusal has to write false. The refused call returns the piece it
  // was given, so the result alone does not tell whether something was added.
  bool added = true;
  EXPECT_EQ(plugin->AddPieces(1, pair, 2, true, &added), Piece(1));
  EXPECT_FALSE(added);
  EXPECT_EQ(plugin->CountPieces(), 2u);
  EXPECT_EQ(plugin->pieceCount, 99u);
  // Appended at the end it is added alone.
  plugin->SetCurrentPieceId(2);
  s32 single[2] = {};
  ASSERT_EQ(BodgeTrackEditPlugin::ExpandPair(2001, single), 1);
  // A count of 1 makes the call read pair[0] only, so 3003 is added without 3303.
  CZMTrackPieceInstance* made = plugin->AddPieces(2, pair, 1, false, &added);
  EXPECT_TRUE(added);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetPieceTypeId(), 3003);
  EXPECT_EQ(plugin->pieceCount, 100u);
  EXPECT_EQ(Target(2, 0), made->GetId());
}

// An insert into a closed loop leads into the following piece, and the loop
// stays closed: its last piece still leads into the start piece, which
// never moves. So does a removal.
TEST_F(BodgeTrackEditPiecesTest, AnInsertOrARemovalKeepsAClosedLoopClosed) {
  Chain({2001, 2001, 2001}, true);
  MakePlugin();
  const s32 types[] = {2001};
  bool added = false;
  // Ids 1 to 3 are taken, so the new piece gets 4 and the lap becomes 1, 4, 2, 3 and back to 1.
  // Ids therefore do not follow the order of the track.
  CZMTrackPieceInstance* made = plugin->AddPieces(1, types, 1, true, &added);
  ASSERT_TRUE(added);
  EXPECT_EQ(made->GetId(), 4);
  EXPECT_EQ(Target(1, 0), 4);
  EXPECT_EQ(Target(4, 0), 2);
  EXPECT_EQ(TargetLane(4, 0), 0);
  auto lapAlongLaneZero = [] {
    std::vector<s32> lap;
    // The walk ends at piece 1, at an unlinked lane, or after ten pieces, so a wrong link that
    // closes a loop without piece 1 cannot hang the test.
    for (s32 id = Target(1, 0); id != 0 && id != 1 && lap.size() < 10; id = Target(id, 0)) lap.push_back(id);
    return lap;
  };
  EXPECT_EQ(lapAlongLaneZero(), (std::vector<s32>{4, 2, 3}));
  // The lap looks at lane 0 only; the other lanes of the closing piece have to lead back to the
  // start as well.
  for (s32 lane = 0; lane < 4; ++lane) EXPECT_EQ(Target(3, lane), 1) << lane;
  plugin->SetCurrentPieceId(2);
  plugin->SetCurrentLane(0);
  ASSERT_TRUE(plugin->RemovePiece(Piece(2), true));
  plugin->RebuildTrack(true);  // as the editing step does after a removal
  EXPECT_EQ(lapAlongLaneZero(), (std::vector<s32>{4, 3}));
  for (s32 lane = 0; lane < 4; ++lane) EXPECT_EQ(Target(3, lane), 1) << lane;
}

TEST_F(BodgeTrackEditPiecesTest, ReplacingByFewerLanesRejoinsOrCutsIncomingLinks) {
  struct Row {
    const char* what;
    s32 previousType;
    std::vector<s32> fromLanes;  // lanes of piece 1 leading into the same lane of piece 2 (or lane 3 alone)
    bool intoLane3;
    std::vector<s32> expectTargets;  // piece 1's lanes after: the lane of piece 2, -1 unlinked
  };
  // The new type 2011 has lanes 0 and 1 only. In the first row the single link enters lane 3,
  // which is lost, and rejoins at lane 0. In the second row lanes 0 and 1 keep their links, so the
  // links into lanes 2 and 3 are cut and not moved.
  const Row rows[] = {
      {"a link into a lost lane moves to the lowest fitting lane", 2021, {0}, true, {0}},
      {"links beside a kept one are cut", 2001, {0, 1, 2, 3}, false, {0, 1, -1, -1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    manager->ClearTrack();
    std::string text = "class CZMTrackPieceInstance{ id 1 trackpieceid " + std::to_string(row.previousType);
    // Each entry reads as own lane, target piece, target lane: the first row writes "tracklaneto
    // 0, 2, 3".
    for (s32 lane : row.fromLanes) {
      text += " tracklaneto " + std::to_string(lane) + ", 2, " + std::to_string(row.intoLane3 ? 3 : lane);
    }
    text += " }\nclass CZMTrackPieceInstance{ id 2 trackpieceid 2001 }\n";
    ReadTrack(text);
    ASSERT_EQ(manager->Rebuild(0), 1);
    MakePlugin();
    plugin->SetCurrentPieceId(2);
    EXPECT_TRUE(plugin->ReplacePieceChecked(2, 2011));
    EXPECT_EQ(Piece(2)->GetPieceTypeId(), 2011);
    for (std::size_t lane = 0; lane < row.expectTargets.size(); ++lane) {
      const s32 expected = row.expectTargets[lane];
      EXPECT_EQ(Target(1, s32(lane)), expected < 0 ? 0 : 2) << lane;
      if (expected >= 0) {
        EXPECT_EQ(TargetLane(1, s32(lane)), expected) << lane;
      }
    }
    // Each row makes a plugin of its own for its track; the cleared pointer keeps the deleted one
    // from being used.
    delete plugin;
    plugin = nullptr;
  }
}

TEST_F(BodgeTrackEditPiecesTest, ReplacementIsCheckedAgainstBothNeighbours) {
  // The fixture lays 2001 after 2011 although the plugin would refuse that order, which gives
  // piece 2 a neighbour on each side that can veto a replacement.
  Chain({2011, 2011, 2001}, false);
  MakePlugin();
  plugin->SetCurrentPieceId(1);
  EXPECT_FALSE(plugin->ReplacePieceChecked(1, 4011));  // the start piece
  plugin->SetCurrentPieceId(2);
  EXPECT_FALSE(plugin->ReplacePieceChecked(2, 2001));  // 2011 does not allow 2001 after it
  EXPECT_FALSE(plugin->ReplacePieceChecked(2, 4011));  // 4011 does not allow the 2001 after it
  EXPECT_FALSE(plugin->ReplacePieceChecked(2, 9999));  // no such type
  // None of the refusals may have touched the type.
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 2011);
  plugin->SetCurrentPieceId(3);
  EXPECT_TRUE(plugin->ReplacePieceChecked(3, 4011));  // nothing follows
}

TEST_F(BodgeTrackEditPiecesTest, ShiftAtLaneZeroKeepsLaneZero) {
  Chain({2001, 2001}, false);
  MakePlugin();
  plugin->SetCurrentPieceId(2);
  plugin->SetCurrentLane(0);
  // The shift moves the start of the link and not its end: piece 1 led into lane 0 of piece 2 from
  // its lane 0, and afterwards does so from its lane 1, with lane 0 unlinked.
  EXPECT_TRUE(plugin->ShiftIncomingLink(+1));
  EXPECT_EQ(plugin->GetCurrentLane(), 0);
  EXPECT_EQ(Target(1, 1), 2);
  EXPECT_EQ(TargetLane(1, 1), 0);
  EXPECT_EQ(Target(1, 0), 0);
}

TEST_F(BodgeTrackEditPiecesTest, FlipsFollowThePieceFamilies) {
  // A flip changes the hundreds digit: 1050 and 1150, 6050 and 6150, or 7002 and 7102 are 100
  // apart, while 3605 and 3905 are 300 apart. Types without a flipped form give 0, even inside a
  // family that has some, such as 3608 and 7001.
  const struct {
    s32 type;
    s32 flipped;
  } rows[] = {{1050, 1150}, {1150, 1050}, {3605, 3905}, {3905, 3605}, {7002, 7102}, {7125, 7025},
              {6150, 6050}, {3627, 3927}, {2001, 0},    {3608, 0},    {7001, 0}};
  for (const auto& row : rows) EXPECT_EQ(BodgeTrackEditPlugin::FlipType(row.type), row.flipped) << row.type;

  Chain({2001, 1050}, false);
  MakePlugin();
  plugin->SetCurrentPieceId(2);
  plugin->FlipCurrentPiece();
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 1150);
  plugin->FlipCurrentPiece();
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 1050);
  // Each flip also hands the new type to the piece editor's palette, in the order of the flips.
  EXPECT_EQ(pieceEditor.paletteSet, (std::vector<s32>{1150, 1050}));
  // Without a piece editor nothing flips.
  edittest::Pages().clear();
  delete plugin;
  MakePlugin(false);
  plugin->SetCurrentPieceId(2);
  plugin->FlipCurrentPiece();
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 1050);
}

TEST_F(BodgeTrackEditPiecesTest, RemovalRelinksOrIsRefused) {
  Chain({2001, 3003, 2001}, false);
  MakePlugin();
  // Set by hand, because laying a chain does not update the plugin's counter. Both tracks of this
  // test have three pieces, so the value also fits the second one.
  plugin->pieceCount = 3;
  // A junction whose exits still lead on stays.
  EXPECT_FALSE(plugin->RemovePiece(Piece(2), true));
  EXPECT_NE(Piece(2), nullptr);
  // The start piece is refused whatever its type.
  EXPECT_FALSE(plugin->RemovePiece(Piece(1), true));

  manager->ClearTrack();
  Chain({2001, 2001, 2001}, false);
  EXPECT_TRUE(plugin->RemovePiece(Piece(2), true));
  EXPECT_EQ(Piece(2), nullptr);
  // The lanes are compared after the rebuild, which joins the lanes that meet once the gap is
  // closed.
  plugin->RebuildTrack(false);
  for (s32 lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(Target(1, lane), 3) << lane;
    EXPECT_EQ(TargetLane(1, lane), lane);
  }
  EXPECT_EQ(plugin->pieceCount, 2u);
}

TEST_F(BodgeTrackEditPiecesTest, LaneLinkTest) {
  // 1 -> 2 on lanes 0 and 1, 2 -> 4 (the rebuild joins the lanes that
  // meet); 5 stands alone.
  ReadTrack(
      "class CZMTrackPieceInstance{ id 1 trackpieceid 2011 tracklaneto 0, 2, 0 tracklaneto 1, 2, 1 }\n"
      "class CZMTrackPieceInstance{ id 2 trackpieceid 2001 tracklaneto 0, 4, 0 }\n"
      "class CZMTrackPieceInstance{ id 4 trackpieceid 2001 }\n"
      "class CZMTrackPieceInstance{ id 5 trackpieceid 2021 }\n");
  ASSERT_EQ(manager->Rebuild(0), 1);
  MakePlugin();
  // Linking two lanes lines up the whole pieces, so neighbouring lanes count too. Lane 0 of piece
  // 2 on lane 1 of piece 5 would put the only lane of 5 beside piece 2, so no lanes meet and the
  // link is allowed. Lane 0 of piece 5 on lane 1 of piece 2 fails, because piece 1 already leads
  // into that lane.
  const struct {
    const char* what;
    s32 from, fromLane, to, toLane;
    bool expected;
  } rows[] = {
      {"no overlapping lane", 2, 0, 5, 1, true},
      {"free lanes", 5, 0, 1, 0, true},
      {"a lane leading into another piece", 2, 0, 5, 0, false},
      {"the lane has another predecessor", 5, 0, 2, 1, false},
      {"the same two pieces again", 1, 0, 2, 0, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(plugin->CanLink(Piece(row.from), row.fromLane, Piece(row.to), row.toLane), row.expected) << row.what;
  }
}

TEST_F(BodgeTrackEditPiecesTest, StepAlongLanesCountsTheStepsMade) {
  Chain({2001, 2001, 2001, 2001, 2001, 2001}, true);
  MakePlugin();
  // The sign of the steps gives the direction and comes back in the result. Two steps back from
  // piece 1 pass the closing link: 6, then 5.
  const struct {
    u32 from;
    s32 steps;
    u32 piece;
    s32 made;
  } loop[] = {{1, 3, 4, 3}, {1, -2, 5, -2}, {1, 0, 1, 0}, {6, 1, 1, 1}};
  for (const auto& row : loop) {
    u32 piece = row.from;
    s32 lane = 0;
    EXPECT_EQ(plugin->StepAlongLanes(&piece, &lane, row.steps), row.made) << row.from << " " << row.steps;
    EXPECT_EQ(piece, row.piece);
  }
  manager->ClearTrack();
  Chain({2001, 2001, 2001}, false);
  u32 piece = 1;
  s32 lane = 2;
  // On the open chain only two of the five steps can be made, so the walk rests on the last piece
  // and returns 2. The caller learns of the early end from that number.
  EXPECT_EQ(plugin->StepAlongLanes(&piece, &lane, 5), 2);
  EXPECT_EQ(piece, 3u);
  EXPECT_EQ(lane, 2);
}

TEST_F(BodgeTrackEditPiecesTest, JunctionLanes) {
  MakePlugin();
  // Moving up means towards lane 0. The step depends on the lanes the junction has: 3003 jumps
  // between 0 and 2, 3013 between 0 and 1, and 3004 goes through 0, 1 and 3. A lane with nowhere
  // to go stays as it is, such as lane 1 of 3003 or lane 3 of 3004 going down.
  const struct {
    s32 type;
    bool up;
    s32 lane, after;
  } rows[] = {{3003, true, 2, 0}, {3003, false, 0, 2}, {3003, true, 1, 1},  {3013, true, 1, 0},  {3013, false, 0, 1},
              {3004, true, 3, 1}, {3004, true, 1, 0},  {3004, false, 0, 1}, {3004, false, 1, 3}, {3004, false, 3, 3}};
  for (const auto& row : rows) {
    plugin->SetCurrentLane(row.lane);
    // The result tells whether the type is treated as a junction, not whether the lane changed: it
    // is true for the rows that stay put as well.
    EXPECT_TRUE(plugin->SelectJunctionLane(row.type, true, row.up));
    EXPECT_EQ(plugin->GetCurrentLane(), row.after) << row.type << " " << row.lane;
  }
  EXPECT_FALSE(plugin->SelectJunctionLane(2001, true, true));
  EXPECT_TRUE(plugin->SelectJunctionLane(3004, false, true));

  // A merge: moving up from its lane 0 shifts the incoming link by -2, so
  // the predecessor's lane 0 enters at the merge's lane 2.
  Chain({2001, 3303}, false);
  plugin->SetCurrentPieceId(2);
  plugin->SetCurrentLane(0);
  // A false result does not mean that nothing happened: the incoming link has moved, and only the
  // selected lane stays the same.
  EXPECT_FALSE(plugin->MoveJunctionLane(true));
  EXPECT_EQ(Target(1, 0), 2);
  EXPECT_EQ(TargetLane(1, 0), 2);
  EXPECT_EQ(plugin->GetCurrentLane(), 0);
}

TEST_F(BodgeTrackEditPiecesTest, FreeIdIsTheFirstGap) {
  ReadTrack(
      "class CZMTrackPieceInstance{ id 1 trackpieceid 2001 }\n"
      "class CZMTrackPieceInstance{ id 2 trackpieceid 2001 }\n"
      "class CZMTrackPieceInstance{ id 4 trackpieceid 2001 }\n");
  // The search starts behind the given id: from 2 the gap at 3 is next, from 4 it is 5, and from 1
  // the taken 2 is passed over.
  EXPECT_EQ(BodgeTrackEditPlugin::FindFreePieceId(2), 3u);
  EXPECT_EQ(BodgeTrackEditPlugin::FindFreePieceId(4), 5u);
  EXPECT_EQ(BodgeTrackEditPlugin::FindFreePieceId(1), 3u);
}

TEST_F(BodgeTrackEditPiecesTest, RemovedPieceTakesEveryObjectWithIt) {
  Chain({2001, 2001, 2001}, false);
  MakePlugin();
  // Twenty objects stand at fractions 0 to 0.95 of piece 2. A removal that skipped entries while
  // the list shrinks would leave some of them, and the count below would exceed the one object on
  // piece 3.
  for (int i = 0; i < 20; ++i) {
    ASSERT_NE(plugin->CreateObject(0.0f, 0.05f * f32(i), 2, BodgeTrackEditPlugin::kModelFile, "pickup", 3), nullptr);
  }
  ASSERT_NE(plugin->CreateObject(0.0f, 0.5f, 3, BodgeTrackEditPlugin::kModelFile, "pickup", 3), nullptr);
  EXPECT_TRUE(plugin->RemovePiece(Piece(2), true));
  EXPECT_EQ(CountObjects(), 1);
  // The next new piece takes the freed id and stands empty.
  const s32 types[] = {2001};
  bool added = false;
  CZMTrackPieceInstance* made = plugin->AddPieces(3, types, 1, false, &added);
  ASSERT_TRUE(added);
  EXPECT_EQ(made->GetId(), 2);
  // Objects name their piece by id, so an object left over from the old piece 2 would end up on
  // this new one.
  EXPECT_EQ(made->GetObjectCount(), 0);
}

TEST_F(BodgeTrackEditPiecesTest, PairInsertedOnASideLaneKeepsTheTrackJoined) {
  // Piece 1's lane 1 leads into the one-lane piece 2.
  ReadTrack(
      "class CZMTrackPieceInstance{ id 1 trackpieceid 2001 tracklaneto 1, 2, 0 }\n"
      "class CZMTrackPieceInstance{ id 2 trackpieceid 2021 }\n");
  ASSERT_EQ(manager->Rebuild(0), 1);
  MakePlugin();
  plugin->SetCurrentLane(1);
  s32 pair[2] = {};
  const s32 count = BodgeTrackEditPlugin::ExpandPair(3003, pair);
  bool added = false;
  // For a pair the returned piece is the second one, 3303, which is where the old next piece has
  // to be joined.
  CZMTrackPieceInstance* last = plugin->AddPieces(1, pair, count, true, &added);
  ASSERT_TRUE(added);
  ASSERT_EQ(last->GetPieceTypeId(), 3303);
  // The old next piece follows the second new piece.
  EXPECT_EQ(last->GetLink(0)->toInstanceId, 2);
  // The counter of a new plugin starts at 1 whatever track is laid, so two added pieces make 3
  // although four are standing.
  EXPECT_EQ(plugin->pieceCount, 3u);
}

TEST_F(BodgeTrackEditPiecesTest, SelfLinkedPieceIsNeverItsOwnPredecessor) {
  // Piece 2's lane 0 leads into its own lane 1; piece 1 leads into lane 0.
  ReadTrack(
      "class CZMTrackPieceInstance{ id 1 trackpieceid 2021 tracklaneto 0, 2, 0 }\n"
      "class CZMTrackPieceInstance{ id 2 trackpieceid 2011 tracklaneto 0, 2, 1 }\n");
  manager->Rebuild(0);
  MakePlugin();
  plugin->SetCurrentPieceId(2);
  plugin->SetCurrentLane(1);
  s32 lane = -1;
  // The only lane leading into lane 1 is piece 2's own lane 0. Taking it as the predecessor would
  // keep a backward walk on the same piece.
  EXPECT_NE(plugin->FindPreviousFromLane(Piece(2), 1, &lane), Piece(2));
  EXPECT_NE(plugin->GetPreviousOfCurrent(&lane), Piece(2));
  u32 piece = 2;
  lane = 1;
  plugin->StepAlongLanes(&piece, &lane, -1);
  EXPECT_NE(piece, 2u);
  // "Remove piece" never leaves the selection on a removed piece.
  Frame(0);
  // The empty frame before this one makes the button count as newly pressed.
  Frame(edittest::Button("Remove piece"));
  EXPECT_NE(plugin->GetCurrentPiece(), nullptr);
}

TEST_F(BodgeTrackEditPiecesTest, ClearTrackKeepsOnlyTheStartPiece) {
  Chain({2001, 3003, 2001, 2001}, true);
  MakePlugin();
  // The selection is put on a piece that is about to go, so clearing has to bring the piece, the
  // lane and the highlight back to the start.
  plugin->SetCurrentPieceId(3);
  plugin->SetCurrentLane(2);
  plugin->pieceCount = 4;
  plugin->ClearTrack();
  EXPECT_EQ(plugin->CountPieces(), 1u);
  EXPECT_NE(Piece(1), nullptr);
  EXPECT_EQ(plugin->GetCurrentPieceId(), 1u);
  EXPECT_EQ(plugin->GetCurrentLane(), 0);
  EXPECT_EQ(plugin->pieceCount, 1u);
  EXPECT_EQ(plugin->highlightedPieceId, 1u);
}

}  // namespace
