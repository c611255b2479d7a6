// The piece palettes: neighbours, lane classes, families and variants, the
// palette step with its stick latch and search, the fitting search across
// windows and the icon colours.
#include "tests/game/TrackEditorGUI/piece_editor_test_support.h"

namespace {

using piecetest::PieceEditorTest;

const std::vector<f32> kWhite = {1.0f, 1.0f, 1.0f, 1.0f};
const std::vector<f32> kYellow = {1.0f, 1.0f, 0.0f, 1.0f};
const std::vector<f32> kShaded = {0.5f, 0.5f, 0.5f, 0.25f};
const std::vector<f32> kLocked = {1.0f, 0.0f, 0.0f, 0.25f};

TEST_F(PieceEditorTest, NeighboursByIndexWrapAndByLinksFollowTheTable) {
  struct Case {
    s32 mode, type, direction;
    bool byIndex;
    s32 expected;
  };
  const Case cases[] = {
      {0, 2001, 1, true, 5003},  {0, 5003, 2, true, 2001},  {0, 2002, 2, true, 2003},  {0, 2002, 0, true, 2002},
      {0, 2001, 1, false, 2004}, {0, 2001, 2, false, 2002}, {0, 2001, 3, false, 5001}, {0, 2001, 4, false, 4001},
      {0, 2001, 0, false, 2001}, {1, 3001, 4, false, 4501}, {2, 7005, 4, false, 1002}, {0, 2011, 1, false, 0},
      {1, 2001, 1, false, 0},    {3, 2001, 1, false, 0},
  };
  for (const Case& c : cases) {
    editor->editMode = c.mode;
    EXPECT_EQ(editor->NeighbourPieceType(c.type, c.direction, c.byIndex), c.expected)
        << "mode " << c.mode << " type " << c.type << " direction " << c.direction << (c.byIndex ? " by index" : "");
  }
}

TEST_F(PieceEditorTest, LaneClassesFamiliesAndVariants) {
  struct AdjustCase {
    s32 laneClass, target, type;
    bool store;
    s32 expected, classAfter;
  };
  const AdjustCase adjusts[] = {
      {3, 2, 3002, false, 2992, 3}, {3, 2, 3002, true, 2992, 2},  {1, 3, 2001, false, 2021, 1},
      {2, 0, 2011, true, 2011, 0},  {0, 2, 2011, false, 2011, 0},
  };
  for (const AdjustCase& c : adjusts) {
    editor->laneClass = c.laneClass;
    EXPECT_EQ(editor->AdjustForLaneClass(c.target, c.type, c.store), c.expected) << c.type;
    EXPECT_EQ(editor->laneClass, c.classAfter) << c.type;
  }
  const std::pair<s32, s32> families[] = {{4510, 4501}, {3915, 3900}, {3608, 0}, {7013, 7002}, {7113, 7102},
                                          {1001, 1001}, {2000, 1151}, {7006, 0}, {3627, 3600}, {4601, 4601}};
  for (const auto& [type, family] : families) EXPECT_EQ(CMAVOPieceEditor::PieceFamily(type), family) << type;
  const std::pair<s32, s32> variants[] = {{2100, 2350}, {2110, 2360}, {1054, 0},   {7065, 0},
                                          {4561, 0},    {2001, 2001}, {3355, 3355}};
  for (const auto& [type, mapped] : variants) EXPECT_EQ(CMAVOPieceEditor::MapVariantType(type), mapped) << type;
}

// Two-lane straights 1 .. n, open at the end; the open end selected, the
// palette on the straight.
class PaletteStepTest : public PieceEditorTest {
 protected:
  void OpenEnd(s32 pieces, std::set<s32> locked = {}) {
    Chain(std::vector<s32>(std::size_t(pieces), 2011), false);
    editor->locked = std::move(locked);
    plugin->SetCurrentPieceId(u32(pieces));
    EditorFrame();
    editor->SetPaletteType(2011);
  }
};

TEST_F(PaletteStepTest, DownFromTheStraightGivesTheCurveAndReplacesTheOpenEnd) {
  OpenEnd(2);
  editor->StickStep(0, 50);
  EXPECT_EQ(editor->paletteType, 4011);
  EXPECT_EQ(editor->laneClass, 2);
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 4011);
  EXPECT_EQ(Piece(1)->GetNextInstance(0), Piece(2));
}

TEST_F(PaletteStepTest, RightPassesOverTypesNoScriptDefines) {
  OpenEnd(2);
  // 2012 .. 2014 are not defined: the step comes round to the straight.
  editor->StickStep(50, 0);
  EXPECT_EQ(editor->paletteType, 2011);
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 2011);
}

TEST_F(PaletteStepTest, TheStickStepsOnceAndHorizontalWins) {
  OpenEnd(2);
  struct Move {
    s32 x, y, type;
  };
  // Down to the curve; held, nothing more; back to 0 and up to the
  // straight; held, nothing more.
  const Move moves[] = {{0, 50, 4011}, {0, 50, 4011}, {0, 0, 4011}, {0, -50, 2011}, {0, -50, 2011}, {0, 0, 2011}};
  for (const Move& m : moves) {
    editor->StickStep(m.x, m.y);
    EXPECT_EQ(editor->paletteType, m.type) << m.x << ", " << m.y;
  }
  editor->StickStep(50, 50);
  EXPECT_EQ(editor->stickLatchX, 1u);
  EXPECT_EQ(editor->stickLatchY, 0u);
  editor->StickStep(50, 0);
  EXPECT_EQ(editor->stickLatchX, 1u);
  editor->StickStep(0, 0);
  EXPECT_EQ(editor->stickLatchX, 0u);
}

TEST_F(PaletteStepTest, NoStepOnPieceOneOrWhenNothingFits) {
  OpenEnd(2);
  plugin->SetCurrentPieceId(1);
  editor->StickStep(0, 50);
  EXPECT_EQ(editor->paletteType, 2011);
  // Every type locked: the step ends and the type stays.
  plugin->SetCurrentPieceId(2);
  for (s32 r = 0; r < CMAVOPieceEditor::Palette(1).count; ++r)
    editor->locked.insert(CMAVOPieceEditor::Palette(1).records[r].id);
  editor->StepPaletteSelection(2, true);
  EXPECT_EQ(editor->paletteType, 2011);
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 2011);
  // Showing the palette with every type locked ends as well.
  editor->ShowWindow(100, 0);
  EXPECT_EQ(editor->paletteType, 2011);
}

TEST_F(PieceEditorTest, FiftyFailingRoundsLeaveTheTypeAsItWas) {
  // Nothing of palette 1 may follow the new type 6666.
  Read(tracktest::LinkListScript(7, "{ 9999 }"));
  tracktest::PieceSpec spec;
  spec.id = 6666;
  spec.lanes = 2;
  spec.lines = "linkgroupid 0, 7 linkgroupid 1, 7 fromlinkgroupid 0, 1 fromlinkgroupid 1, 1 ";
  Read(tracktest::PieceScript(spec));
  TwoLaneChain({6666, 2011});
  plugin->SetCurrentPieceId(2);
  EditorFrame();
  editor->paletteType = 2011;
  editor->laneClass = 2;
  editor->StickStep(50, 0);
  EXPECT_EQ(editor->paletteType, 2011);
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 2011);
}

// The track 5555, 2011 with the new type 5555, which only 2050 of palette 2
// may follow.
class FittingTest : public PieceEditorTest {
 protected:
  void EndAfterOnlyPalette2Fits() {
    Read(tracktest::LinkListScript(3, "{ 2050 }"));
    tracktest::PieceSpec spec;
    spec.id = 5555;
    spec.lanes = 2;
    spec.lines = "linkgroupid 0, 3 linkgroupid 1, 3 fromlinkgroupid 0, 1 fromlinkgroupid 1, 1 ";
    Read(tracktest::PieceScript(spec));
    TwoLaneChain({5555, 2011});
  }
};

TEST_F(FittingTest, AFittingPieceIsLookedForInTheNextWindows) {
  EndAfterOnlyPalette2Fits();
  EditorFrame();
  plugin->SetCurrentPieceId(2);
  editor->paletteType = 2001;
  editor->FindFittingPiece(true);
  EXPECT_EQ(editor->editMode, 1);
  EXPECT_EQ(Shown(), std::vector<s32>{200});
  EXPECT_EQ(editor->paletteType, 2050);
  // Backwards from palette 1 reaches palette 2 through palette 3.
  editor->editMode = 0;
  editor->ShowWindow(100, 0);
  editor->paletteType = 2001;
  editor->FindFittingPiece(false);
  EXPECT_EQ(editor->editMode, 1);
  EXPECT_EQ(editor->paletteType, 2050);
}

TEST_F(FittingTest, TheNextWindowGivesTheOpenEndAFittingPiece) {
  EndAfterOnlyPalette2Fits();
  EditorFrame();
  plugin->SetCurrentPieceId(2);
  editor->NextWindow();
  EXPECT_EQ(editor->editMode, 1);
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 2050);
}

TEST_F(PaletteStepTest, IconsShowTheHighlightWhatFitsAndWhatIsLocked) {
  OpenEnd(3, {3002});
  // The palette type at class 1: 2001 is highlighted.
  EXPECT_EQ(Colour(2001), kYellow);
  // The curve fits (as 4011); the straight's right neighbour has no
  // two-lane form; 3002 is locked.
  EXPECT_EQ(Colour(4001), kWhite);
  EXPECT_EQ(Colour(2002), kShaded);
  EXPECT_EQ(Colour(3002), kLocked);
  // A step down moves the highlight; the old icon turns white.
  editor->StickStep(0, 50);
  EditorFrame();
  EXPECT_EQ(Colour(4001), kYellow);
  EXPECT_EQ(Colour(2001), kWhite);
}

TEST_F(PaletteStepTest, PieceOneSelectedLeavesTheIconsUnshaded) {
  Chain({2011, 2011, 2011}, false);
  editor->locked = {3002};
  EditorFrame();
  EXPECT_EQ(plugin->GetCurrentPieceId(), 1u);
  EXPECT_EQ(Colour(2001), kYellow);
  EXPECT_EQ(Colour(2002), kWhite);
  EXPECT_EQ(Colour(3002), kWhite);
}

}  // namespace
