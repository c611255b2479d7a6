// The piece type read from KEC: per-lane keywords and their bounds, link
// groups resolved by id when the keyword is read, the lane and slice counts
// refused, the model keywords (construct, nifgroup with its fallback, the
// model size limit, lanes without length), the mesh export, cloning and
// flipping, and the write-back that writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "NiMain/NiNode.h"
#include "engine/Game/MAVOGameLOD.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"

namespace {

using tracktest::PieceSpec;
using tracktest::TrackTest;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lane number is the first argument of each per-lane keyword. Each round reads a fresh
// two-lane type with the same four keywords aimed at one lane, then checks both real lanes, so a
// write that lands on a neighbour shows up too.
TEST_F(TrackTest, PerLaneKeywordsOutsideTheLanesChangeNothing) {
  Read(tracktest::LinkListScript(5, "{ 3, 4 }") + tracktest::LinkListScript(6, "{ 8 }"));
  // For two lanes, -1 lies below the range and 2 is one past the end. Lane 0 is the valid case
  // that proves the keywords do work when the lane exists.
  for (const s32 lane : {-1, 0, 2}) {
    SCOPED_TRACE(lane);
    PieceSpec spec;
    spec.lanes = 2;
    const std::string l = std::to_string(lane);
    // The slotsections arguments are lane, section count, then end fraction, tag and lateral for
    // each section. trackflags comes last on purpose: it reads as 3 only if the refused keywords
    // before it still consumed their arguments.
    spec.lines = "slotattribute " + l + ", 1\n linkgroupid " + l + ", 5\n fromlinkgroupid " + l + ", 6\n" +
                 " slotsections " + l + ", 1, 1.0, 7, 0.3\n trackflags 3";
    CZMTrackPiece* piece = ReadPiece(spec);
    ASSERT_NE(piece, nullptr);
    // The line after each keyword reads normally.
    EXPECT_EQ(piece->GetTrackFlags(), 3);
    for (s32 i = 0; i < 2; ++i) {
      const bool named = i == lane;
      EXPECT_EQ(piece->GetSlot(i)->slotAttribute, named ? 1 : 0) << i;
      EXPECT_EQ(piece->GetToLinkCount(i), named ? 2 : 0) << i;
      EXPECT_EQ(piece->GetFromLinkCount(i), named ? 1 : 0) << i;
      EXPECT_EQ(piece->GetSlot(i)->GetSectionCount(), named ? 1 : 0) << i;
    }
    // Group 5 holds { 3, 4 } and group 6 holds { 8 }, so the counts 2 and 1 above and the ids here
    // come from the lists, not from the group numbers.
    if (lane == 0) {
      ASSERT_NE(piece->GetToLinkIds(0), nullptr);
      EXPECT_EQ(piece->GetToLinkIds(0)[1], 4);
      EXPECT_EQ(piece->GetFromLinkIds(0)[0], 8);
      EXPECT_EQ(piece->GetSlot(0)->GetSections()[0].tag, 7);
      EXPECT_EQ(piece->GetSlot(0)->GetSections()[0].lateral, 0.3f);
      EXPECT_EQ(piece->GetSlot(0)->GetSections()[0].endFraction, 1.0f);
      EXPECT_TRUE(tracktest::ErrorLog.empty()) << Errors();
    }
    // Matters for -1 and 2: the getter must answer null for a lane outside the range instead of
    // indexing with it.
    EXPECT_EQ(piece->GetToLinkIds(lane), lane == 0 ? piece->GetToLinkIds(0) : nullptr);
    // ReadPiece answers the last piece type under the script root, so a leftover type would be
    // returned if the next read made none.
    delete piece;
    // SetUp clears the log once per test, not per round, and the lane 0 round expects it empty.
    tracktest::ErrorLog.clear();
  }
}

TEST_F(TrackTest, LinkGroupsAreResolvedWhenTheKeywordIsRead) {
  // Group 5 exists before the type; group 6 only after it; id 7 is a plain
  // script object, not a link list.
  PieceSpec spec;
  spec.lanes = 2;
  spec.lines = "linkgroupid 0, 5 fromlinkgroupid 0, 6 linkgroupid 1, 7";
  // Everything goes through one Read, so the order of the blocks is the order of resolution: group
  // 5 and object 7 exist when the piece's keywords are read, while group 6 does not yet.
  Read(tracktest::LinkListScript(5, "{ 2001 }") + "class CMAVOKelScript{ id 7 }\n" + tracktest::PieceScript(spec) +
       tracktest::LinkListScript(6, "{ 2002 }"));
  CZMTrackPiece* piece = LastPiece();
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->GetToLinkCount(0), 1);
  EXPECT_EQ(piece->GetToLinkIds(0)[0], 2001);
  // The group id is kept although nothing was found for it. The later arrival of group 6 does not
  // fill in the links, so the count stays 0.
  EXPECT_EQ(piece->GetSlot(0)->fromLinkGroupId, 6);
  EXPECT_EQ(piece->GetFromLinkCount(0), 0);
  EXPECT_EQ(piece->GetFromLinkIds(0), nullptr);
  // An id that belongs to an object of another class counts as unresolved: the number is stored,
  // but no link list is taken from it.
  EXPECT_EQ(piece->GetSlot(1)->toLinkGroupId, 7);
  EXPECT_EQ(piece->GetToLinkCount(1), 0);
  EXPECT_EQ(piece->GetToLinkIds(1), nullptr);
}

// The spec keeps its default model line, so construct also runs with zero lanes and must leave the
// type without a node. The per-lane keywords name lane 0, which is already out of range here.
TEST_F(TrackTest, ATypeWithoutLanesAnswersNothing) {
  PieceSpec spec;
  spec.lanes = 0;
  spec.lines = "slotattribute 0, 1 linkgroupid 0, 5 slotsections 0, 1, 1.0, 0, 0.5";
  CZMTrackPiece* piece = ReadPiece(spec);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->GetSlot(0), nullptr);
  EXPECT_EQ(piece->GetToLinkCount(0), 0);
  EXPECT_EQ(piece->GetToLinkIds(0), nullptr);
  EXPECT_EQ(piece->GetFromLinkCount(0), 0);
  EXPECT_EQ(piece->GetFromLinkIds(0), nullptr);
  EXPECT_EQ(piece->GetLaneLength(0.0f), 0.0f);
  // No procedural model for a type without lanes.
  EXPECT_EQ(piece->GetNode(), nullptr);
  EXPECT_EQ(piece->BuildLaneModel(), nullptr);
  EXPECT_EQ(piece->BuildLowModel(), nullptr);
}

struct PieceCountCase {
  const char* what;
  const char* lines;
  s32 lanes;
  s32 slices;
  const char* error;  // part of the one report, "" for none
};

// PieceScript first writes numberoflanes 2 and numberofslices 10, so the keyword of each case is
// the second of its kind. A refused value leaves 2 or 10 in place and gives one report. The lane
// count may shrink to 1 but not grow to 3.
TEST_F(TrackTest, LaneAndSliceCountsOutsideTheirRangeAreRefused) {
  const PieceCountCase cases[] = {
      {"a smaller second lane count", "numberoflanes 1", 1, 10, ""},
      {"a larger second lane count", "numberoflanes 3", 2, 10, "A lane count no larger than the first numberoflanes"},
      {"a negative lane count", "numberoflanes -1", 2, 10, "A lane count of 0 or more"},
      {"no slices", "numberofslices 0", 2, 10, "A slice count of 1 or more"},
      {"negative slices", "numberofslices -4", 2, 10, "A slice count of 1 or more"},
      {"two slices", "numberofslices 2", 2, 2, ""},
  };
  for (const PieceCountCase& c : cases) {
    SCOPED_TRACE(c.what);
    tracktest::ErrorLog.clear();
    PieceSpec spec;
    spec.lanes = 2;
    spec.lines = c.lines;
    CZMTrackPiece* piece = ReadPiece(spec);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetNumberOfLanes(), c.lanes);
    EXPECT_EQ(piece->GetNumberOfSlices(), c.slices);
    // An empty error text means the value is accepted, so the log must have no entry at all.
    if (*c.error == '\0') {
      EXPECT_TRUE(tracktest::ErrorLog.empty()) << Errors();
    } else {
      ASSERT_EQ(tracktest::ErrorLog.size(), 1u) << Errors();
      EXPECT_TRUE(Contains(tracktest::ErrorLog[0], c.error)) << tracktest::ErrorLog[0];
    }
    delete piece;
  }
}

TEST_F(TrackTest, ModelKeywordsReportWhatTheyCannotBuild) {
  // A model past the 16-bit counts keeps the model built before it.
  PieceSpec big;
  big.name = "wide";
  big.lanes = 100;
  big.slices = 1;
  // The keywords run in order: the first construct builds with 1 slice, then the slice count is
  // raised, and the second construct fails on size.
  big.model = "construct numberofslices 100 construct";
  CZMTrackPiece* piece = ReadPiece(big);
  ASSERT_NE(piece, nullptr);
  auto* shape = NiKindCast<NiTriShape>(piece->GetNode());
  ASSERT_NE(shape, nullptr);
  // The count is 2 * slices * (2 * lanes + 3) + 4 * lanes * (slices + 1). With 100 lanes and 1
  // slice that is 406 + 800 = 1206, so the node is still the one from the first construct.
  EXPECT_EQ(shape->GetModelData()->GetVertexCount(), 2 * 1 * 203 + 4 * 100 * 2);
  ASSERT_EQ(tracktest::ErrorLog.size(), 1u) << Errors();
  EXPECT_TRUE(Contains(tracktest::ErrorLog[0], "65535 vertices and triangles for piece type wide"));
  u32 vertices = 0;
  u32 triangles = 0;
  piece->GetModelCounts(false, &vertices, &triangles);
  // The counts are worked out from the current settings, not from the node: 40600 + 40400 = 81000
  // vertices, above the limit of 65535.
  EXPECT_EQ(vertices, 2u * 100 * 203 + 4u * 100 * 101);
  EXPECT_EQ(piece->BuildLaneModel(), nullptr);

  // Lanes of length 0 are reported at the model keyword.
  tracktest::ErrorLog.clear();
  PieceSpec flat;
  // Angle and radius are 0 by default as well, so nothing gives the lanes a length.
  flat.length = NiPoint3(0.0f, 0.0f, 0.0f);
  piece = ReadPiece(flat);
  ASSERT_EQ(tracktest::ErrorLog.size(), 1u) << Errors();
  EXPECT_TRUE(Contains(tracktest::ErrorLog[0], "Lane lengths above 0"));
  EXPECT_FALSE(piece->HasUsableLaneLengths());
}

// Stands in for the scene loader and knows a single object; any other file or object name answers
// null, which drives the fallback. The translation is deliberately not zero, so the test can see
// that nifgroup resets it.
NiRefPtr<NiAVObject> TrackScenes(const char* file, const char* object) {
  if (std::string(file) != "track.nif" || std::string(object) != "piece") return nullptr;
  NiNode* node = MAVO_NEW NiNode;
  node->SetName("piece");
  node->SetTranslate(NiPoint3(5.0f, 6.0f, 7.0f));
  return node;
}

TEST_F(TrackTest, NifgroupLoadsOrFallsBackToTheProceduralModel) {
  const zmtest::HooksGuard<MAVOKelGameHooks> gameHooks(MAVOGetKelGameHooks());
  MAVOGetKelGameHooks().nifClone = TrackScenes;
  PieceSpec spec;
  spec.model = R"(nifgroup "track.nif", "piece")";
  CZMTrackPiece* loaded = ReadPiece(spec);
  ASSERT_NE(loaded->GetNode(), nullptr);
  EXPECT_STREQ(loaded->GetNode()->GetName(), "piece");
  EXPECT_EQ(loaded->GetNode()->GetTranslate(), NiPoint3(0.0f, 0.0f, 0.0f));
  // SetUp puts the frame counter at 10, and the loaded node is stamped with that frame.
  EXPECT_EQ(loaded->GetFrameStamp(), 10u);
  // The lane length comes from the default tracklength of 32, so it must be worked out for a
  // loaded model too, not only by construct.
  EXPECT_EQ(loaded->GetLaneLength(0.0f), 32.0f);
  EXPECT_TRUE(tracktest::ErrorLog.empty()) << Errors();

  spec.model = R"(nifgroup "track.nif", "gone")";
  CZMTrackPiece* fallback = ReadPiece(spec);
  ASSERT_EQ(tracktest::ErrorLog.size(), 1u) << Errors();
  EXPECT_TRUE(Contains(tracktest::ErrorLog[0], "error:  Failed To Load  track.nif gone, found"))
      << tracktest::ErrorLog[0];
  // The stub makes plain NiNode objects, so a NiTriShape can only be the procedural model.
  EXPECT_NE(NiKindCast<NiTriShape>(fallback->GetNode()), nullptr);
  EXPECT_EQ(fallback->GetLaneLength(0.0f), 32.0f);
}

TEST_F(TrackTest, WritingModelDataExportsEachConstructedModel) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zm_track_piece_asc";
  // A straight.asc left by an interrupted run would otherwise satisfy the checks below.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  MAVOSetDebugOutputFolder(folder.c_str());
  PieceSpec spec;
  spec.name = "straight";
  spec.slices = 1;
  // PieceScript writes these lines ahead of the model line, so the flag is already set when
  // construct runs and exports.
  spec.lines = "enablewritemodeldata 1";
  ReadPiece(spec);
  EXPECT_TRUE(CZMTrackPiece::ms_bEnableWriteModelData);
  std::ifstream file(folder / "straight.asc");
  std::string first;
  std::getline(file, first);
  std::string second;
  std::getline(file, second);
  EXPECT_EQ(first, "Named object: \"straight\"");
  // With 1 lane and 1 slice the vertex count is 2 * 1 * 5 + 4 * 1 * 2 = 18.
  EXPECT_EQ(second, "Tri-mesh, Vertices: 18   Faces: 14");
  // The flag is process-wide: a second type's keyword clears it.
  spec.name = "second";
  spec.lines = "enablewritemodeldata 0";
  ReadPiece(spec);
  EXPECT_FALSE(CZMTrackPiece::ms_bEnableWriteModelData);
  EXPECT_FALSE(std::filesystem::exists(folder / "second.asc"));
  // The output folder is a process-wide setting, so it is reset before the directory goes away and
  // later tests do not inherit it.
  MAVOSetDebugOutputFolder(nullptr);
  std::filesystem::remove_all(folder);
}

TEST_F(TrackTest, CloneCopiesGeometryAndLanesButNotFlagsOrFlip) {
  PieceSpec spec;
  spec.lanes = 2;
  spec.angle = NiPoint3(0.0f, 0.1f, 0.5f);
  spec.radius = NiPoint3(0.0f, 0.0f, 12.0f);
  spec.startAngle = NiPoint3(0.0f, 0.2f, 0.0f);
  spec.length = NiPoint3(0.0f, 32.0f, 8.0f);
  spec.flags = 3;
  spec.slices = 4;
  // Lane 1 gets two sections, ending at 0.5 and 1.0. flippiece is read while the type has no node,
  // so it only sets the flag that the clone must not take over.
  spec.lines = "slotsections 1, 2, 0.5, 1, 0.6, 1.0, 2, 0.6 slotattribute 0, 1 flippiece";
  spec.model = "";
  Read(tracktest::PieceScript(spec));
  CZMTrackPiece* source = LastPiece();
  // The model line is empty, so the node is built here by hand.
  ASSERT_TRUE(source->Construct());
  ASSERT_EQ(source->GetFlipped(), 1);
  CZMTrackPiece* copy = source->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetParent(), source->GetParent());
  EXPECT_EQ(copy->GetTrackFlags(), 0);
  EXPECT_EQ(copy->GetFlipped(), 0);
  EXPECT_EQ(copy->GetTrackAngle(), source->GetTrackAngle());
  EXPECT_EQ(copy->GetTrackRadius(), source->GetTrackRadius());
  EXPECT_EQ(copy->GetStartAngle(), source->GetStartAngle());
  EXPECT_EQ(copy->GetNumberOfSlices(), 4);
  ASSERT_EQ(copy->GetNumberOfLanes(), 2);
  EXPECT_EQ(copy->GetSlot(0)->slotAttribute, 1);
  EXPECT_EQ(copy->GetLaneLength(1.0f), source->GetLaneLength(1.0f));
  ASSERT_EQ(copy->GetSlot(1)->GetSectionCount(), 2);
  // Writes through the copy and reads the source: the sections must be the clone's own array, not
  // a shared one.
  copy->GetSlot(1)->GetSections()[0].lateral = 0.1f;
  EXPECT_EQ(source->GetSlot(1)->GetSections()[0].lateral, 0.6f);
  // The node is a clone: another object of the same kind.
  ASSERT_NE(copy->GetNode(), nullptr);
  EXPECT_NE(copy->GetNode(), source->GetNode());
  EXPECT_NE(NiKindCast<NiTriShape>(copy->GetNode()), nullptr);
  EXPECT_EQ(copy->GetFrameStamp(), 10u);
  EXPECT_EQ(copy->enablestage, 0);
  // Without the source's flags its rise is linear again.
  EXPECT_EQ(copy->GetTrackLength(), source->GetTrackLength());
  // A quarter of the way along, the source's eased rise is 8 * (1 - cos(0.785)) / 2, about 1.17,
  // and the copy's linear rise is 8 * 0.25 = 2. Comparing the difference, about 0.83, cancels the
  // height that both share from the same geometry.
  const f32 eased = 8.0f * (1.0f - std::cos(0.25f * 3.1415f)) / 2.0f;
  EXPECT_NEAR(copy->GetLanePoint({0.5f, 0.25f, 0.0f}).z - source->GetLanePoint({0.5f, 0.25f, 0.0f}).z, 2.0f - eased,
              1e-3f);
}

TEST_F(TrackTest, FlipTurnsTheModelOrItsLevelOfDetailChild) {
  // A curve without a level-of-detail child turns its own model.
  PieceSpec curve;
  curve.angle = NiPoint3(0.0f, 0.0f, 0.5f);
  curve.radius = NiPoint3(0.0f, 0.0f, 10.0f);
  curve.model = "construct flippiece";
  CZMTrackPiece* piece = ReadPiece(curve);
  NiMatrix3 expected;
  // The turn is a half turn less the curve's own angle, 3.1415 - 0.5 = 2.6415. The matrices are
  // compared for equality, so a more exact pi here would fail the test.
  expected.MakeZRotation(3.1415f - 0.5f);
  EXPECT_EQ(piece->GetFlipped(), 1);
  EXPECT_EQ(piece->GetNode()->GetRotate(), expected);
  EXPECT_TRUE(tracktest::ErrorLog.empty()) << Errors();

  // A straight piece moves its child too.
  PieceSpec straight;
  straight.length = NiPoint3(2.0f, 32.0f, 1.0f);
  // The child block stands between the two keywords because flippiece looks for the child at the
  // moment it is read.
  straight.model = "construct class CMAVOGameLOD{ name \"lod\" } flippiece";
  piece = ReadPiece(straight);
  auto* lod = static_cast<CMAVOGameLOD*>(piece->FindChildByName(CMAVOString("lod")));
  ASSERT_NE(lod, nullptr);
  expected.MakeZRotation(3.1415f);
  EXPECT_EQ(lod->GetNode()->GetRotate(), expected);
  // From the length (2, 32, 1), y and z are four times the track length, 128 and 4, while x is 4 *
  // 2 + 64 = 72.
  EXPECT_EQ(lod->GetNode()->GetTranslate(), NiPoint3(72.0f, 128.0f, 4.0f));
  // When a level-of-detail child takes the turn, the type's own model keeps its rotation.
  EXPECT_EQ(piece->GetNode()->GetRotate(), NiMatrix3::kIdentity);

  // Before the type has a node: reported, only the flag is set.
  PieceSpec early;
  early.model = "";
  early.lines = "flippiece";
  piece = ReadPiece(early);
  EXPECT_EQ(piece->GetFlipped(), 1);
  EXPECT_EQ(piece->GetNode(), nullptr);
  // The log has not been cleared since SetUp, so a count of 1 also shows that reading the straight
  // piece reported nothing.
  ASSERT_EQ(tracktest::ErrorLog.size(), 1u);
  EXPECT_TRUE(Contains(tracktest::ErrorLog[0], "before flippiece"));
}

TEST_F(TrackTest, PieceTypesAreNotWrittenBack) {
  PieceSpec spec;
  spec.lines = "slotattribute 0, 1";
  spec.model = "construct class CMAVOGameLOD{ name \"lod\" }";
  CZMTrackPiece* piece = ReadPiece(spec);
  // The null writer shows that the method answers 0 without needing one.
  EXPECT_EQ(piece->WriteScript(nullptr), 0);
  // The child is searched for as well: neither the type's keywords nor the objects below it may
  // reach the text.
  const std::string written = zmtest::BlockText(piece);
  EXPECT_FALSE(Contains(written, "construct"));
  EXPECT_FALSE(Contains(written, "slotattribute"));
  EXPECT_FALSE(Contains(written, "CMAVOGameLOD"));
}

}  // namespace
