/*
 * Checks placed track pieces from their script blocks up to their models in the scene: lane
 * attributes and toggling, links and cached neighbours, writing back, moves and distances along
 * lanes, lane frames, turn angles, ghosting, lighting and lane strips. The tests first read piece
 * types, then place instances that refer to a type by id, and join lanes by script lines or by the
 * fixture's link helper. Types must be read before the pieces that use them. Tests that look at
 * the scene also set the global world class and create a world with a node before placing pieces.
 */
#include <cmath>
#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Game/mavogameworld.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "game/TrackManager/CZMChangeLaneAttributeEventDispatcher.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"

namespace {

using tracktest::ErrorLog;
using tracktest::PieceSpec;
using tracktest::TrackTest;

// Pieces and types all hang under the base fixture's top object and are looked up there by id. The
// fixture also guards the world class id, a global that some tests overwrite.
class CZMTrackPieceInstanceTest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    savedWorldClass = ZMTrackWorldClassId();
  }
  void TearDown() override {
    // Put back before the base fixture tears down, so that a later test does not look for its
    // track world under a class this one chose.
    ZMTrackWorldClassId() = savedWorldClass;
    TrackTest::TearDown();
  }

  // Straight piece types of lane length 10: id 100 with two lanes, 101 with
  // four, 102 with five and 103 with two whose lane 1 is hidden by the type.
  void ReadTypes() {
    // The length of 10 keeps the sums below simple: a fraction of 0.1 is a distance of 1.
    for (auto [id, lanes] : {std::pair{100, 2}, {101, 4}, {102, 5}, {103, 2}}) {
      PieceSpec spec;
      spec.id = id;
      spec.lanes = lanes;
      spec.length = NiPoint3(0.0f, 10.0f, 0.0f);
      if (id == 103) spec.lines = "slotattribute 1, 1";
      ReadPiece(spec);
    }
  }
  // The placed piece of that id (piece types have ids of their own).
  CZMTrackPieceInstance* Piece(s32 id) {
    // Takes the first child that matches, so two live pieces with one id would hide the later one;
    // tests that reuse an id delete the old piece first. Gives null when there is none.
    for (CMAVOKel* child = top->First(); child != nullptr; child = top->Next(child)) {
      if (child->id == id && child->IsA(CZMTrackPieceInstance::ms_classId)) {
        return static_cast<CZMTrackPieceInstance*>(child);
      }
    }
    return nullptr;
  }
  // A placed piece of the type, made through its script block.
  CZMTrackPieceInstance* Place(s32 id, s32 type, const std::string& lines = "") {
    // The extra lines go after trackpieceid on purpose: lanes come from the type, and a lane line
    // read before it is a script error.
    Read("class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid " + std::to_string(type) + " " +
         lines + " }");
    return Piece(id);
  }
  // Links lane of piece a into lane of piece b both ways.
  void Link(s32 a, s32 lane, s32 b, s32 toLane) {
    // A link has two halves: where a's lane leads, and where b's lane comes from. SetLaneLink
    // writes the first; the second is filled by hand below, and backward moves need it.
    Piece(a)->SetLaneLink(lane, b, toLane);
    CZMTrackLaneLink* back = Piece(b)->GetLink(toLane);
    // If b has no record for toLane, the forward half stands alone. The move test relies on this
    // to lead a lane into a lane number the target piece does not have.
    if (back == nullptr) return;
    back->fromInstanceId = a;
    back->fromLane = lane;
    // The cached neighbour may belong to the old source id; cleared, it is looked up again from
    // the new one.
    back->previousInstance = nullptr;
  }

  // The block text of an object as the writer gives it.
  static std::string Write(CMAVOKel* object) { return zmtest::BlockText(object); }

  // The world class id as it was before the test.
  u32 savedWorldClass = 0;
};

TEST_F(CZMTrackPieceInstanceTest, LaneAttributes) {
  ReadTypes();
  CZMTrackPieceInstance* plain = Place(1, 101);
  // Type 103 fixes lane 1 at attribute 1, so the 4 given here is stored in the link but does not
  // show through GetLaneAttribute. Lane 0 has no such override and shows its own 3.
  CZMTrackPieceInstance* typed = Place(2, 103, "tracklaneattribute 0, trackLaneAttrib_Boost tracklaneattribute 1, 4");
  CZMTrackPieceInstance* five = Place(3, 102);
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  // Slot attribute of the type over the instance byte; 2 when never set;
  // outside the piece: hidden.
  EXPECT_EQ(typed->GetLaneAttribute(0), 3);
  EXPECT_EQ(typed->GetLaneAttribute(1), 1);
  EXPECT_EQ(typed->GetLink(1)->attribute, 4);
  EXPECT_EQ(plain->GetLaneAttribute(2), 2);
  EXPECT_EQ(plain->GetLaneAttribute(4), 1);
  EXPECT_EQ(plain->GetLaneAttribute(-1), 1);

  // Toggling twice restores; a toggled byte of 2 gives none.
  plain->SetLaneAttribute(1, 5);
  // Toggling swaps the two bytes: 5 and 6 become 6 and 5, and a second toggle brings the 5 back.
  plain->SetLaneToggledAttribute(1, 6);
  plain->ToggleLaneAttribute(1);
  EXPECT_EQ(plain->GetLaneAttribute(1), 6);
  plain->ToggleLaneAttribute(1);
  EXPECT_EQ(plain->GetLaneAttribute(1), 5);
  // Lane 3 has no toggled value of its own, so that byte is still the default 2, and the swap
  // brings the 2 forward in place of the 4.
  plain->SetLaneAttribute(3, 4);
  plain->ToggleLaneAttribute(3);
  EXPECT_EQ(plain->GetLaneAttribute(3), 2);

  // A lane outside the piece is skipped without an error, while the attribute values 0, 7, -3 and
  // 9 are reported and leave the lane at its default of 2.
  const struct {
    const char* lines;
    s32 piece;
    s32 lane;
    s32 attribute;  // after the lines
    bool error;
  } cases[] = {
      {"tracklaneattribute 4, 3", 1, 4, 1, false},  // lane 4 of a four-lane piece: ignored
      {"tracklaneattribute 4, 3", 3, 4, 3, false},  // lane 4 of a five-lane piece: stored
      {"tracklaneattribute 0, 0", 3, 0, 2, true},  {"tracklaneattribute 0, 7", 3, 0, 2, true},
      {"tracklaneattribute 0, -3", 3, 0, 2, true}, {"tracklaneattribute_toggled 0, 9", 3, 0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    ErrorLog.clear();
    CZMTrackPieceInstance* piece = Piece(c.piece);
    // The name is lent to the piece for one read, so that the block addresses this existing object
    // instead of making a new one. It is taken away again so that the next row's "p" can mean
    // another piece.
    piece->name = CMAVOString("p");
    Read(std::string("class CZMTrackPieceInstance :: \"p\" { ") + c.lines + " }");
    piece->name = CMAVOString();
    EXPECT_EQ(piece->GetLaneAttribute(c.lane), c.attribute);
    EXPECT_EQ(!ErrorLog.empty(), c.error) << Errors();
  }
  // GetLaneAttribute does not show the toggled byte, so the refused 9 is checked here on the link
  // itself.
  EXPECT_EQ(five->GetLink(0)->toggledAttribute, 2);
}

TEST_F(CZMTrackPieceInstanceTest, ScriptErrorsForMissingTypes) {
  ReadTypes();
  // A lane line before the type, and a type that does not exist.
  Read("class CZMTrackPieceInstance{ id 4 tracklaneto 0, 2, 0 trackpieceid 999 }");
  CZMTrackPieceInstance* piece = Piece(4);
  ASSERT_NE(piece, nullptr);
  // One error for the lane line, which has no lanes to go to yet, and one for the unknown type.
  // The object survives both, with no type and no lanes, and its queries still answer.
  EXPECT_EQ(ErrorLog.size(), 2u) << Errors();
  EXPECT_EQ(piece->GetPiece(), nullptr);
  EXPECT_EQ(piece->GetLaneCount(), 0);
  EXPECT_EQ(piece->GetNextInstance(0), nullptr);
  // An unknown type later keeps the one the piece has.
  ErrorLog.clear();
  // A refused type must leave the piece as it was, with type and lane count still in step.
  piece->SetPieceType(100);
  EXPECT_FALSE(piece->SetPieceType(999));
  EXPECT_EQ(piece->GetPieceTypeId(), 100);
  EXPECT_EQ(piece->GetLaneCount(), 2);
}

TEST_F(CZMTrackPieceInstanceTest, LinksAndTheirCaches) {
  ReadTypes();
  // Pieces 7 and 8 do not exist yet. A link keeps the id, and the pointer is found when it is
  // first asked for, so pieces can be read in any order.
  CZMTrackPieceInstance* first = Place(1, 101, "tracklaneto 0, 7, 1 tracklaneto 1, 8, 0");
  CZMTrackPieceInstance* seven = Place(7, 100);
  Place(8, 100);
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  EXPECT_EQ(first->GetNextInstance(0), seven);
  EXPECT_EQ(first->GetLink(0)->nextInstance, seven);
  // Lane 2 into 7 unlinks lane 0.
  first->SetLaneLink(2, 7, 0);
  // Lane 0 led into lane 1 of piece 7 and the new link goes to lane 0, yet the old one is cleared:
  // what counts is the target piece, not the target lane. Both ids fall back to 0.
  EXPECT_EQ(first->GetLink(0)->toInstanceId, 0);
  EXPECT_EQ(first->GetLink(0)->toLane, 0);
  EXPECT_EQ(first->GetNextInstance(0), nullptr);
  // The new link starts with an empty cache; the GetNextInstance call after it does the lookup.
  EXPECT_EQ(first->GetLink(2)->nextInstance, nullptr);
  EXPECT_EQ(first->GetNextInstance(2), seven);
  EXPECT_EQ(first->GetLaneTarget(1), 0);
  // Lane 9 is outside the four-lane piece and gives 0, the same answer as lane 1's real target,
  // lane 0. The value alone does not tell a caller whether a link exists.
  EXPECT_EQ(first->GetLaneTarget(9), 0);
  // A dying neighbour leaves no pointer behind.
  seven->GetLink(0)->fromInstanceId = 1;
  EXPECT_EQ(seven->GetPreviousInstance(0), first);
  // Fills the cache of lane 1, so that the delete below has a pointer to clear.
  EXPECT_NE(first->GetNextInstance(1), nullptr);
  delete Piece(8);
  EXPECT_EQ(first->GetLink(1)->nextInstance, nullptr);
  EXPECT_EQ(first->GetNextInstance(1), nullptr);
  // The same in the other direction: a piece that goes must also be cleared from the
  // previous-piece cache of the piece it led into.
  delete first;
  EXPECT_EQ(seven->GetLink(0)->previousInstance, nullptr);

  // Fewer and more lanes keep the links of the lanes both have.
  seven->SetLaneLink(1, 9, 1);
  seven->SetLaneAttribute(1, 4);
  seven->SetPieceType(102);
  ASSERT_EQ(seven->GetLaneCount(), 5);
  EXPECT_EQ(seven->GetLink(1)->toInstanceId, 9);
  EXPECT_EQ(seven->GetLaneAttribute(1), 4);
  // A lane that the new type adds starts at the default attribute.
  EXPECT_EQ(seven->GetLaneAttribute(4), 2);
  seven->SetPieceType(100);
  ASSERT_EQ(seven->GetLaneCount(), 2);
  EXPECT_EQ(seven->GetLink(1)->toLane, 1);
}

TEST_F(CZMTrackPieceInstanceTest, WriteBackAndReadBack) {
  ReadTypes();
  Read(R"(class CZMTrackPieceInstance{ id 1 trackpieceid 101 position 1, 2, 3 trackflags trackflagshide
      tracklaneto 0, 2, 1 tracklaneto 3, 5, 0 tracklaneattribute 1, 4 tracklaneattribute_toggled 1, 5
      tracklaneattribute_toggled 2, 3 trackcamera "cam2" }
    class CZMTrackPieceInstance{ name "second" id 2 trackpieceid 100 position 7, 7, 7 tracklaneto 1, 1, 0 })");
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  const std::string first = Write(Piece(1));
  // Piece 2 is expected without position and matrix lines although its block gave a position,
  // while piece 1 has both. Lane 2 of piece 1 has the default attribute, so just its toggled line
  // is written.
  const std::string second = Write(Piece(2));
  EXPECT_EQ(first,
            "\n\nclass CZMTrackPieceInstance{"
            "\n\tid 1"
            "\n\ttrackpieceid 101"
            "\n\tposition 1.0, 2.0, 3.0"
            "\n\tmatrix 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0"
            "\n\ttracklaneto 0, 2, 1"
            "\n\ttracklaneto 3, 5, 0"
            "\n\ttracklaneattribute 1, 4"
            "\n\ttracklaneattribute_toggled 1, 5"
            "\n\ttracklaneattribute_toggled 2, 3"
            "\n\ttrackcamera \"cam2\""
            "\n}");
  EXPECT_EQ(second,
            "\n\nclass CZMTrackPieceInstance{"
            "\n\tname \"second\""
            "\n\tid 2"
            "\n\ttrackpieceid 100"
            "\n\ttracklaneto 1, 1, 0"
            "\n}");
  // Read back, the text gives the same links and attributes.
  delete Piece(1);
  // Both go before the text is read, since Piece would otherwise return the old objects and the
  // comparison would prove nothing.
  delete Piece(2);
  Read(first + second);
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  EXPECT_EQ(Write(Piece(1)), first);
  EXPECT_EQ(Write(Piece(2)), second);
}

TEST_F(CZMTrackPieceInstanceTest, LaneAttributeEvents) {
  ReadTypes();
  // An attribute of -1 asks for a toggle. The last three dispatchers are wrong in one way each: a
  // lane the piece lacks, a value out of range, and a target that does not exist.
  Read(R"(class CZMTrackPieceInstance{ name "placed" id 1 trackpieceid 101 tracklaneattribute_toggled 1, 6 }
    class CZMChangeLaneAttributeEventDispatcher{ name "boost" target "placed" lane 2 attribute 3 }
    class CZMChangeLaneAttributeEventDispatcher{ name "toggle" target "placed" lane 1 attribute -1 }
    class CZMChangeLaneAttributeEventDispatcher{ name "beyond" target "placed" lane 4 attribute 3 }
    class CZMChangeLaneAttributeEventDispatcher{ name "bad value" target "placed" lane 0 attribute 9 }
    class CZMChangeLaneAttributeEventDispatcher{ name "nowhere" target "missing" lane 0 attribute 3 })");
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  CZMTrackPieceInstance* piece = Piece(1);
  auto dispatch = [&](const char* dispatcherName) {
    static_cast<CZMChangeLaneAttributeEventDispatcher*>(top->FindChildByName(CMAVOString(dispatcherName)))->Dispatch();
  };
  dispatch("boost");
  EXPECT_EQ(piece->GetLaneAttribute(2), 3);
  dispatch("toggle");
  // Lane 1 starts at the default 2 with 6 as its toggled value, so two events give 6 and then 2
  // again.
  EXPECT_EQ(piece->GetLaneAttribute(1), 6);
  dispatch("toggle");
  EXPECT_EQ(piece->GetLaneAttribute(1), 2);
  dispatch("beyond");
  dispatch("bad value");
  dispatch("nowhere");
  // Lane 0 is the one that "bad value" aims at, so the default 2 shows that the 9 was refused. The
  // other two must simply do no harm.
  EXPECT_EQ(piece->GetLaneAttribute(0), 2);
  // Another kind of event is not read as a lane change.
  CAMAVOEvent other;
  // Any id other than the lane event's own would do. OnEvent answers 0 for an event it does not
  // take and 1 for one it does.
  other.typeId = CZMChangeLaneAttributeEvent::GetTypeId() + 1000;
  EXPECT_EQ(piece->OnEvent(&other), 0);
  // Lane first, then attribute, as the check below shows.
  CZMChangeLaneAttributeEvent change(3, 5);
  EXPECT_EQ(piece->OnEvent(&change), 1);
  EXPECT_EQ(piece->GetLaneAttribute(3), 5);

  EXPECT_EQ(Write(top->FindChildByName(CMAVOString("boost"))),
            "\n\nclass CZMChangeLaneAttributeEventDispatcher{"
            "\n\tname \"boost\""
            "\n\ttarget \"placed\""
            "\n\tattribute 3"
            "\n\tlane 2"
            "\n}");
}

TEST_F(CZMTrackPieceInstanceTest, ModelHangsInTheRaceWorld) {
  ReadTypes();
  // Has to be set before a piece is placed, because the piece looks for a world of this class when
  // it hangs up its model.
  ZMTrackWorldClassId() = CMAVOGameWorld::ms_classId;
  auto* world = static_cast<CMAVOGameWorld*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGameWorld::ms_classId, top));
  world->CreateNode();
  // The type's model: one geometry with an alpha property of its own.
  CZMTrackPiece* type = static_cast<CZMTrackPiece*>(top->FindChildById(100));
  ASSERT_NE(type->GetNode(), nullptr);
  CZMTrackPieceInstance* shown = Place(1, 100);
  Place(2, 100);
  NiNode* track = NiKindCast<NiNode>(static_cast<NiNode*>(world->GetNode())->FindObjectByName("track000"));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(shown->GetNode()->GetParent(), track);
  // Each piece shows a clone of the type's model, so changing one piece's properties does not
  // reach the others.
  EXPECT_NE(shown->GetNode(), type->GetNode());
  int geometries = 0;
  CMAVONodeIterator walk(shown->GetNode());
  for (NiAVObject* object = walk.Next(); object != nullptr; object = walk.Next()) {
    if (NiKindCast<NiGeometry>(object) == nullptr) continue;
    ++geometries;
    auto* alpha = static_cast<NiAlphaProperty*>(object->GetPropertyByType(NiProperty::ALPHA));
    ASSERT_NE(alpha, nullptr);
    // A placed model starts opaque: both blending and testing are off until the piece is ghosted.
    EXPECT_FALSE(alpha->GetBlending());
    EXPECT_FALSE(alpha->GetTesting());
  }
  EXPECT_GT(geometries, 0);
  // A second type change reuses "track000": the old model leaves it.
  shown->SetPieceType(100);
  u32 models = 0;
  // The child array of a node can have empty slots, so the models are counted, not the slots. Two
  // are expected, one for each piece; three would mean that the old model stayed.
  for (u32 i = 0; i < track->GetArrayCount(); ++i) models += track->GetAt(i) != nullptr ? 1 : 0;
  EXPECT_EQ(models, 2u);
  EXPECT_EQ(world->GetNode()->GetParent(), nullptr);

  // Track flags keep the model out; the piece still answers.
  Read("class CZMTrackPieceInstance{ id 3 trackflags trackflagshide trackpieceid 100 tracklaneto 0, 1, 1 }");
  CZMTrackPieceInstance* out = Piece(3);
  // The hidden piece still owns a model, it just has no parent; code that asks for its node or
  // follows its links keeps working.
  ASSERT_NE(out->GetNode(), nullptr);
  EXPECT_EQ(out->GetNode()->GetParent(), nullptr);
  EXPECT_EQ(out->GetNextInstance(0), shown);
}

TEST_F(CZMTrackPieceInstanceTest, MoveAlongLane) {
  ReadTypes();
  // Lane 0 runs 1 -> 2 -> 3; lane 1 of 2 leads into lane 2 of the
  // five-lane 6, lane 1 of 3 into "lane 2" of the two-lane 4, whose lane 0
  // is an open end.
  Place(1, 100);
  Place(2, 101);
  Place(3, 102);
  Place(4, 100);
  Place(6, 102);
  // Both halves are set, so that the rows with a negative distance can walk back from piece 2 to
  // piece 1.
  Link(1, 0, 2, 0);
  Link(2, 0, 3, 0);
  Link(2, 1, 6, 2);
  Link(3, 1, 4, 2);
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  // Lanes are 10 long. From 0.9 by 3 is 9 + 3 = 12, so 0.2 of the next piece. Lane 1.3 of piece 2
  // enters lane 2 of piece 6 as 2.3, the offset of 0.3 kept; into the two-lane piece 4 the same
  // 2.3 is cut to 1.0. Going back with nothing behind stops at 0.0. Past an open end the piece is
  // null and the fraction runs on: 5 + 10 = 15 gives 1.5.
  const struct {
    const char* name;
    s32 from;
    f32 fraction, lane, distance;
    s32 to;  // 0: no piece
    f32 toFraction, toLane;
  } cases[] = {
      {"0.9 + 3 crosses", 1, 0.9f, 0.0f, 3.0f, 2, 0.2f, 0.0f},
      {"25 from the start", 1, 0.0f, 0.0f, 25.0f, 3, 0.5f, 0.0f},
      {"lane offset kept", 2, 0.5f, 1.3f, 6.0f, 6, 0.1f, 2.3f},
      {"clamped to the lanes", 3, 0.5f, 1.3f, 6.0f, 4, 0.1f, 1.0f},
      {"back past the first piece", 2, 0.5f, 0.0f, -30.0f, 1, 0.0f, 0.0f},
      {"back one piece", 2, 0.1f, 0.0f, -3.0f, 1, 0.8f, 0.0f},
      {"back from a lane nothing leads into", 2, 0.1f, 1.0f, -3.0f, 2, 0.0f, 1.0f},
      {"past an open end", 4, 0.5f, 0.2f, 10.0f, 0, 1.5f, 0.2f},
      {"exactly 1.0 stays", 1, 0.5f, 0.0f, 5.0f, 1, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CZMTrackPieceInstance* start = Piece(c.from);
    // Piece, fraction and lane go in and come out through the same pointers, so each row works on
    // copies.
    CZMTrackPieceInstance* piece = start;
    f32 fraction = c.fraction;
    f32 lane = c.lane;
    start->MoveAlongLane(&piece, &fraction, &lane, c.distance);
    EXPECT_EQ(piece, c.to == 0 ? nullptr : Piece(c.to));
    EXPECT_NEAR(fraction, c.toFraction, 1e-4f);
    EXPECT_NEAR(lane, c.toLane, 1e-5f);
  }
}

// Loops of lanes: a lane shorter than 1e-4 ends a move (the fuzzed loop of
// 1e-9 lanes never ended), and a move through a loop of short lanes stops
// after one lap's worth of pieces.
TEST_F(CZMTrackPieceInstanceTest, AMoveRoundALoopOfShortLanesEnds) {
  // The length is text because it is pasted into the script. A lane of 1e-9 is too short to move
  // on and leaves everything as it was. A lane of 0.001 is long enough, but 1e6 would take a
  // billion pieces, so the limit on pieces has to end the move.
  const struct {
    const char* length;
    f32 distance;
    bool moved;  // false: the move ends on the start piece where it was
  } cases[] = {
      {"0.000000001", 1.0f, false},  // track/tiny-lane-loop-move-hangs.kec
      {"0.000000001", -1.0f, false},
      {"0.001", 1e6f, true},
      {"0.001", -1e6f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.length) + " by " + std::to_string(c.distance));
    Read(std::string("class CZMTrackPiece{ id 10000 numberoflanes 1 tracklength 0.0, ") + c.length +
         ", 0.0 construct }\n"
         "class CZMTrackPieceInstance{ id 1 trackpieceid 10000 tracklaneto 0, 1, 0 }\n"
         "class CZMTrackPieceInstance{ id 2 trackpieceid 10000 tracklaneto 0, 1, 0 }\n");
    // In the script both pieces lead into piece 1, even piece 1 itself; these two calls make it a
    // real loop of two, joined both ways.
    Link(1, 0, 2, 0);
    Link(2, 0, 1, 0);
    CZMTrackPieceInstance* start = Piece(1);
    CZMTrackPieceInstance* piece = start;
    f32 fraction = 0.5f;
    f32 lane = 0.0f;
    start->MoveAlongLane(&piece, &fraction, &lane, c.distance);
    if (c.moved) {
      EXPECT_NE(piece, nullptr);
      // A move cut short by the limit ends at the edge it was heading for: 1 going forward, 0
      // going back.
      EXPECT_EQ(fraction, c.distance > 0.0f ? 1.0f : 0.0f);
    } else {
      EXPECT_EQ(piece, start);
      EXPECT_EQ(fraction, 0.5f);
    }
    // The look-ahead follows the same links, so it must come to an end on these loops too.
    EXPECT_LE(start->GetTrackDistanceAhead(0, 0.5f, 1e6f), 1e6f);
    // The next row defines type 10000 again with another length. The pieces go before the type
    // they were made from.
    delete Piece(1);
    delete Piece(2);
    delete CMAVOKelRegistrationManager::Get()->FindById(10000, CZMTrackPiece::ms_classId, 0);
  }
}

TEST_F(CZMTrackPieceInstanceTest, LaneFrames) {
  PieceSpec flipped;
  flipped.id = 110;
  flipped.lanes = 2;
  flipped.length = NiPoint3(0.0f, 10.0f, 0.0f);
  flipped.lines = "flippiece";
  ReadPiece(flipped);
  ReadTypes();
  for (auto [id, type] : {std::pair{1, 100}, {2, 110}}) {
    SCOPED_TRACE(type);
    CZMTrackPieceInstance* piece = Place(id, type);
    const f32 fraction = 0.5f;
    const f32 lane = 0.0f;
    // Returns nothing useful by itself: the frame is left in laneForward, laneSide and laneUp, and
    // the next call with another key overwrites it.
    piece->GetLaneFrame(&fraction, &lane);
    // The side points to the next lane's centre.
    const NiPoint3 towards = piece->GetLanePointWorld(piece->GetPiece()->GetLanePointBlended(0.5f, 1.0f)) -
                             piece->GetLanePointWorld(piece->GetPiece()->GetLanePointBlended(0.5f, 0.0f));
    EXPECT_GT(piece->laneSide.Dot(towards), 0.0f);
    EXPECT_NEAR(piece->laneForward.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(piece->laneUp.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(piece->laneForward.Dot(piece->laneSide), 0.0f, 1e-5f);
  }
  // The end of an unlinked lane still has a forward vector; a repeated key
  // answers from the cache, a new key recomputes.
  CZMTrackPieceInstance* piece = Piece(1);
  const f32 end = 1.0f;
  const f32 lane = 0.0f;
  piece->GetLaneFrame(&end, &lane);
  // A copy, as the calls below write to the member.
  const NiPoint3 forward = piece->laneForward;
  EXPECT_NEAR(forward.Length(), 1.0f, 1e-5f);
  NiMatrix3 turned;
  turned.MakeZRotation(1.0f);
  // The cache key is fraction and lane, not the piece's rotation. Turning the node does not clear
  // it, so the next call with the same key gives the vector from before the turn.
  piece->GetNode()->SetRotate(turned);
  piece->GetLaneFrame(&end, &lane);
  EXPECT_EQ(piece->laneForward, forward);
  const f32 other = 0.9f;
  piece->GetLaneFrame(&other, &lane);
  // After a turn of 1 radian the two unit vectors are 2 * sin(0.5), about 0.96, apart, well over
  // the limit of 0.5.
  EXPECT_GT((piece->laneForward - forward).Length(), 0.5f);
}

TEST_F(CZMTrackPieceInstanceTest, TrackDistances) {
  // The loop 1 -> 2 -> 3 -> 1 with lane lengths 10, 20 and 30.
  for (auto [id, length] : {std::pair{200, 10.0f}, {201, 20.0f}, {202, 30.0f}}) {
    PieceSpec spec;
    spec.id = id;
    spec.lanes = 2;
    spec.length = NiPoint3(0.0f, length, 0.0f);
    ReadPiece(spec);
  }
  Place(1, 200);
  Place(2, 201);
  Place(3, 202);
  Link(1, 0, 2, 0);
  Link(2, 0, 3, 0);
  Link(3, 0, 1, 0);
  // Lane 1 goes from piece 1 into piece 2 and no further, which gives the open end one of the rows
  // needs.
  Link(1, 1, 2, 1);
  // Distances towards the start line, as the track manager would set them.
  const f32 start[] = {0.0f, 50.0f, 30.0f};
  for (s32 id = 1; id <= 3; ++id) {
    Piece(id)->SetStartDistance(start[id - 1]);
    // Lane values are 5 more than the piece values, so a result tells which of the two was used:
    // GetTrackDistanceAt adds the piece's, GetTrackDistanceAhead the lane's.
    Piece(id)->SetLaneStartDistance(0, start[id - 1] + 5.0f);
    Piece(id)->SetLaneStartDistance(1, start[id - 1] + 5.0f);
  }
  // The start distance plus what is left of the piece: three quarters of 20 is 15, and at fraction
  // 1.0 nothing is left.
  EXPECT_NEAR(Piece(2)->GetTrackDistanceAt(0.25f), 50.0f + 15.0f, 1e-4f);
  EXPECT_NEAR(Piece(1)->GetTrackDistanceAt(1.0f), 0.0f, 1e-4f);
  // The result is what is left of the lane after the look-ahead plus that lane's start distance.
  // From the middle of piece 2 by 15, 10 use up the piece and 5 go into piece 3, leaving 25 of 30,
  // plus 35. When it cannot go on, the whole lane of the last piece counts, whatever the fraction:
  // 20 + 55 at the open end, though the start was at 0.5.
  const struct {
    const char* name;
    s32 piece, lane;
    f32 fraction, distance, expected;
  } cases[] = {
      {"on the same piece", 2, 0, 0.0f, 5.0f, 15.0f + 55.0f},
      {"into the next piece", 2, 0, 0.5f, 15.0f, 25.0f + 35.0f},
      {"stops before the start piece", 3, 0, 0.0f, 100.0f, 30.0f + 35.0f},
      {"stops at an open end", 2, 1, 0.5f, 50.0f, 20.0f + 55.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Piece(c.piece)->GetTrackDistanceAhead(c.lane, c.fraction, c.distance), c.expected, 1e-3f);
  }
  // A hidden lane ahead stops the look-ahead too.
  Piece(3)->SetLaneAttribute(0, 1);
  EXPECT_NEAR(Piece(2)->GetTrackDistanceAhead(0, 0.5f, 15.0f), 20.0f + 55.0f, 1e-3f);
}

TEST_F(CZMTrackPieceInstanceTest, TurnAngle) {
  ReadTypes();
  PieceSpec sectioned;
  sectioned.id = 120;
  sectioned.length = NiPoint3(0.0f, 10.0f, 0.0f);
  // The section line is what moves this type from the formula to comparing headings.
  sectioned.lines = "slotsections 0, 1, 1.0, 0, 0.5";
  ReadPiece(sectioned);
  // A lane without sections: the type's formula.
  CZMTrackPieceInstance* plain = Place(1, 100);
  EXPECT_EQ(plain->GetTurnAngle(5.0f, 0.2f, 0.0f), plain->GetPiece()->GetTurnAngleForDistance(5.0f, 0.0f));
  // With sections: the sine of the heading change, here onto a piece turned
  // by 0.3 about the up axis; 0 on the straight and past an open end.
  CZMTrackPieceInstance* first = Place(2, 120);
  CZMTrackPieceInstance* turned = Place(3, 120);
  Link(2, 0, 3, 0);
  NiMatrix3 rotation;
  rotation.MakeZRotation(0.3f);
  // Just the node is turned; both pieces have the same straight shape, so the whole heading change
  // comes from this rotation.
  turned->GetNode()->SetRotate(rotation);
  // From 0.5 by 2 ends at 0.7 of the same straight piece. By 10, below, it ends at 0.5 of the
  // turned one.
  EXPECT_NEAR(first->GetTurnAngle(2.0f, 0.5f, 0.0f), 0.0f, 1e-5f);
  const f32 angle = first->GetTurnAngle(10.0f, 0.5f, 0.0f);
  // The size is compared first, about 0.296 for 0.3 radians; the sign has its own check below.
  EXPECT_NEAR(std::fabs(angle), std::sin(0.3f), 1e-3f);
  const f32 half = 0.5f;
  const f32 lane = 0.0f;
  first->GetLaneFrame(&half, &lane);
  const NiPoint3 side = first->laneSide;
  turned->GetLaneFrame(&half, &lane);
  // Positive when the lane turns away from the side vector.
  EXPECT_LT(angle * turned->laneForward.Dot(side), 0.0f);
  // Piece 3 has no onward link, so there is no heading to compare with and the answer is 0.
  EXPECT_EQ(turned->GetTurnAngle(10.0f, 0.5f, 0.0f), 0.0f);
}

// The first geometry of a model.
NiAVObject* FirstGeometry(NiAVObject* model) {
  CMAVONodeIterator walk(model);
  for (NiAVObject* object = walk.Next(); object != nullptr; object = walk.Next()) {
    // Group nodes in the walk give null from the cast and are passed over.
    if (NiKindCast<NiGeometry>(object) != nullptr) return object;
  }
  return nullptr;
}

TEST_F(CZMTrackPieceInstanceTest, GhostedLookAndRayHits) {
  ReadTypes();
  ZMTrackWorldClassId() = CMAVOGameWorld::ms_classId;
  auto* world = static_cast<CMAVOGameWorld*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGameWorld::ms_classId, top));
  world->CreateNode();
  CZMTrackPieceInstance* upper = Place(1, 100);
  // Lies 5 below the first piece, so a ray from above meets both, the upper one first.
  CZMTrackPieceInstance* lower = Place(2, 100, "position 0, 0, -5");
  NiAVObject* geometry = FirstGeometry(upper->GetNode());
  ASSERT_NE(geometry, nullptr);
  // The test adds a material of its own to have a known object on which to watch the alpha and the
  // revision.
  auto* material = MAVO_NEW NiMaterialProperty;
  geometry->GetPropertyList().AddHead(NiRefPtr<NiProperty>(material));
  auto* alpha = static_cast<NiAlphaProperty*>(geometry->GetPropertyByType(NiProperty::ALPHA));
  ASSERT_NE(alpha, nullptr);
  // Ghosting comes first, so the second round checks a real return to opaque and not just the
  // starting state.
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    const u32 revision = material->GetRevisionID();
    upper->SetGhosted(on);
    EXPECT_EQ(alpha->GetBlending(), on);
    EXPECT_EQ(alpha->GetTesting(), on);
    EXPECT_EQ(material->GetAlpha(), on ? 0.5f : 1.0f);
    // The revision must rise both ways; a renderer that caches by revision would otherwise go on
    // drawing the old alpha.
    EXPECT_GT(material->GetRevisionID(), revision);
  }

  // A ray down through both models: only the closest hit counts.
  geometry->SetName("upper");
  FirstGeometry(lower->GetNode())->SetName("lower");
  // Picking reads world transforms and bounds, which are brought up to date here after the pieces
  // were placed.
  world->GetNode()->Update(0.0f, true);
  const NiPoint3 above =
      upper->GetLanePointWorld(upper->GetPiece()->GetLanePointBlended(0.5f, 0.5f)) + NiPoint3(0.0f, 0.0f, 10.0f);
  const NiPoint3 down(0.0f, 0.0f, -1.0f);
  // The ray does pass through "lower", but "upper" is hit first, so nothing is hidden and the
  // answer is 0.
  EXPECT_EQ(upper->HideRayHit(above, down, world->GetNode(), "lower"), 0);
  EXPECT_FALSE(FirstGeometry(lower->GetNode())->GetAppCulled());
  // The name matches the closest hit: that geometry is culled and the answer is 1.
  EXPECT_EQ(upper->HideRayHit(above, down, world->GetNode(), "upper"), 1);
  EXPECT_TRUE(geometry->GetAppCulled());
  EXPECT_EQ(upper->HideRayHit(above, NiPoint3(0.0f, 0.0f, 1.0f), world->GetNode(), "upper"), 0);
}

// The fake room lighting of the lighting tests.
std::vector<ZMSceneLight>& FakeLights() {
  // Static, because the hook lambdas capture nothing and have to reach the list some other way. It
  // lasts beyond the test, which therefore empties it at the end.
  static std::vector<ZMSceneLight> lights;
  return lights;
}
ZMRoomFog& FakeFog() {
  static ZMRoomFog fog;
  return fog;
}

bool Lit(NiNode* node, NiDynamicEffect* effect) { return node != nullptr && node->GetEffectList().Contains(effect); }

TEST_F(CZMTrackPieceInstanceTest, Lighting) {
  ReadTypes();
  ZMTrackWorldClassId() = CMAVOGameWorld::ms_classId;
  auto* world = static_cast<CMAVOGameWorld*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGameWorld::ms_classId, top));
  world->CreateNode();
  // Made before the hooks are replaced, so it has the earlier ones to hold on to.
  const zmtest::HooksGuard<ZMTrackPieceInstanceHooks> guard(ZMGetTrackPieceInstanceHooks());
  ZMGetTrackPieceInstanceHooks().forEachLight = [](void (*visit)(const ZMSceneLight&, void*), void* context) {
    for (const ZMSceneLight& light : FakeLights()) visit(light, context);
  };
  ZMGetTrackPieceInstanceHooks().firstFog = [](ZMRoomFog* fog) {
    *fog = FakeFog();
    // A fog without an effect is reported as no fog, which is what the cases before the fog part
    // see.
    return fog->effect != nullptr ? 1 : 0;
  };
  CZMTrackPieceInstance* piece = Place(1, 100);
  CZMTrackPieceInstance* neighbour = Place(2, 100);
  // Lights are placed relative to the piece's centre (lane 0 of two).
  const NiPoint3 centre = piece->GetLanePointWorld(piece->GetPiece()->GetLanePointBlended(0.5f, 0.0f));
  // Holds a reference to each light, so the lights live until the test ends however the entries
  // store them.
  std::vector<NiRefPtr<NiDynamicEffect>> keep;
  auto point = [&](f32 distance, f32 linear, f32 quadratic) {
    NiRefPtr<NiDynamicEffect> light = MAVO_NEW NiPointLight;
    keep.push_back(light);
    ZMSceneLight entry;
    entry.kind = ZMSceneLight::kPoint;
    entry.light = light;
    // Offset along x from the piece's centre, so the distance given is the distance the piece
    // measures.
    entry.translation = centre + NiPoint3(distance, 0.0f, 0.0f);
    entry.linear = linear;
    entry.quadratic = quadratic;
    return entry;
  };
  struct Case {
    const char* name;
    std::vector<ZMSceneLight> lights;
    int chosen;  // index into lights, -1 none
  };
  // With linear 2 the reach is 100 / 2 + 25 = 75, so 74 is lit and 76 is not. Without attenuation
  // it is 25. Among lights in reach the nearest is taken, and of two equally near ones the first.
  const std::vector<Case> cases = {
      {"linear reach 100 / linear + 25", {point(74.0f, 2.0f, 0.0f), point(76.0f, 2.0f, 0.0f)}, 0},
      {"out of linear reach", {point(76.0f, 2.0f, 0.0f)}, -1},
      {"quadratic reach", {point(74.0f, 0.0f, 0.04f)}, 0},
      {"no attenuation reaches 25", {point(26.0f, 0.0f, 0.0f), point(24.0f, 0.0f, 0.0f)}, 1},
      {"nearest wins", {point(20.0f, 1.0f, 0.0f), point(10.0f, 1.0f, 0.0f), point(15.0f, 1.0f, 0.0f)}, 1},
      {"equal distance keeps the first", {point(10.0f, 1.0f, 0.0f), point(-10.0f, 1.0f, 0.0f)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLights() = c.lights;
    // The same piece serves all rows, so each pass must also let go of the previous choice; the
    // second row expects none right after the first row chose one.
    piece->ApplyLighting();
    NiNode* lighting = piece->GetLightingNode();
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(piece->GetNode()->GetParent(), lighting);
    for (size_t i = 0; i < c.lights.size(); ++i) {
      EXPECT_EQ(Lit(lighting, c.lights[i].light), int(i) == c.chosen) << i;
    }
    EXPECT_EQ(piece->GetPointLight(), c.chosen >= 0 ? c.lights[size_t(c.chosen)].light : nullptr);
  }
  // Two passes leave one lighting node between "track000" and the model.
  NiNode* lighting = piece->GetLightingNode();
  EXPECT_EQ(lighting->GetParent()->GetName(), std::string("track000"));
  EXPECT_EQ(lighting->GetChildCount(), 1u);

  // Every directional light is attached, the last kept; the fog only
  // strictly inside its box.
  NiRefPtr<NiDynamicEffect> sun = MAVO_NEW NiDirectionalLight;
  NiRefPtr<NiDynamicEffect> moon = MAVO_NEW NiDirectionalLight;
  // A point light serves as the fog's effect; just its identity is checked.
  NiRefPtr<NiDynamicEffect> fog = MAVO_NEW NiPointLight;
  FakeLights() = {point(10.0f, 1.0f, 0.0f)};
  for (NiDynamicEffect* light : {static_cast<NiDynamicEffect*>(sun), static_cast<NiDynamicEffect*>(moon)}) {
    ZMSceneLight entry;
    entry.kind = ZMSceneLight::kDirectional;
    entry.light = light;
    FakeLights().push_back(entry);
  }
  // The piece's centre is the fog's centre, so an upper x of 0 puts it exactly on the box's face,
  // which counts as outside. As this row comes second, it also checks that the fog of the first is
  // taken off again.
  const struct {
    f32 upperX;
    bool fogged;
  } fogCases[] = {{1.0f, true}, {0.0f, false}};
  for (const auto& f : fogCases) {
    FakeFog().effect = fog;
    FakeFog().centre = centre;
    FakeFog().lower = NiPoint3(-1.0f, -1.0f, -1.0f);
    FakeFog().upper = NiPoint3(f.upperX, 1.0f, 1.0f);
    piece->ApplyLighting();
    EXPECT_TRUE(Lit(lighting, sun));
    EXPECT_TRUE(Lit(lighting, moon));
    EXPECT_EQ(piece->GetDirectionalLight(), moon);
    EXPECT_EQ(Lit(lighting, fog), f.fogged);
    EXPECT_EQ(piece->GetFogEffect(), f.fogged ? static_cast<NiDynamicEffect*>(fog) : nullptr);
  }
  EXPECT_EQ(piece->GetLightingNode(), lighting);

  // A piece that goes leaves its neighbour lit by the same light.
  neighbour->ApplyLighting();
  NiDynamicEffect* shared = neighbour->GetPointLight();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(piece->GetPointLight(), shared);
  // Both pieces hold the same light at this point. The one that goes may remove it from its own
  // lighting node and must leave the other's alone.
  delete piece;
  EXPECT_TRUE(Lit(neighbour->GetLightingNode(), shared));
  FakeLights().clear();
  FakeFog() = ZMRoomFog();
}

TEST_F(CZMTrackPieceInstanceTest, LaneStripsShowTheAttribute) {
  // Models are cloned with their names, as after the game's NIF resources
  // were made.
  struct NameMode {
    // Saved and put back by the destructor, so a failed ASSERT that leaves the test early does not
    // leave the global mode changed.
    u32 saved = NiObject::cloneNameMode;
    NameMode() { NiObject::cloneNameMode = 1; }
    ~NameMode() { NiObject::cloneNameMode = saved; }
  } nameMode;
  // Five-lane types whose models hold the strips "L1" .. "L4", plain and
  // flipped.
  for (auto [id, flip] : {std::pair{130, false}, {131, true}}) {
    PieceSpec spec;
    spec.id = id;
    spec.lanes = 5;
    spec.length = NiPoint3(0.0f, 10.0f, 0.0f);
    // No model from the script helper; the one built below is given to the type instead, before a
    // piece is placed and clones it.
    spec.model = "";
    if (flip) spec.lines = "flippiece";
    CZMTrackPiece* type = ReadPiece(spec);
    NiNode* model = MAVO_NEW NiNode;
    for (const char* strip : {"L1", "L2", "L3", "L4"}) model->AddChild(tracktest::Triangle(strip));
    type->SetNode(model);
  }
  // On the plain type lane n has strip n + 1, so lane 1 is "L2". On the flipped one the order is
  // reversed, strip 4 - n: lane 1 is "L3" and lane 3 is "L1". Lane 4 has no strip, but its
  // attribute is stored all the same.
  const struct {
    s32 type, lane, attribute;
    const char* strip;  // null: no strip changes
    u32 applyMode;
  } cases[] = {
      {130, 1, 3, "L2", NiTexturingProperty::APPLY_MODULATE},
      {131, 1, 4, "L3", NiTexturingProperty::APPLY_MODULATE},
      {130, 0, 2, "L1", NiTexturingProperty::APPLY_MODULATE},
      {131, 3, 6, "L1", NiTexturingProperty::APPLY_MODULATE},
      {130, 4, 5, nullptr, 0},
  };
  s32 id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " lane " + std::to_string(c.lane));
    CZMTrackPieceInstance* piece = Place(id++, c.type);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(piece->SetLaneAttribute(c.lane, c.attribute));
    EXPECT_TRUE(piece->SetLaneAttribute(c.lane, c.attribute));
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(piece->GetLaneAttribute(c.lane), c.attribute);
    u32 textured = 0;
    for (const char* strip : {"L1", "L2", "L3", "L4"}) {
      NiAVObject* object = piece->GetNode()->FindObjectByName(strip);
      ASSERT_NE(object, nullptr);
      u32 count = 0;
      // GetPropertyByType would stop at the first match and hide a duplicate, so the list is
      // walked and counted.
      for (auto* node = object->GetPropertyList().GetHead(); node != nullptr; node = node->GetNext()) {
        const NiProperty* property = node->GetItem();
        if (property != nullptr && property->GetType() == NiProperty::TEXTURING) ++count;
      }
      if (count == 0) continue;
      ++textured;
      // Set twice: the second property replaced the first.
      EXPECT_EQ(count, 1u);
      ASSERT_NE(c.strip, nullptr);
      EXPECT_STREQ(strip, c.strip);
      auto* texturing = static_cast<NiTexturingProperty*>(object->GetPropertyByType(NiProperty::TEXTURING));
      EXPECT_EQ(texturing->GetApplyMode(), c.applyMode);
      // The base map has to be there even though no texture could be found for it.
      ASSERT_NE(texturing->GetMap(NiTexturingProperty::BASE_INDEX), nullptr);
    }
    EXPECT_EQ(textured, c.strip != nullptr ? 1u : 0u);
    // Without a resource manager no texture is found, and the console says so.
    EXPECT_EQ(console.find("WEEE") != std::string::npos, c.strip != nullptr) << console;
  }
}

}  // namespace
