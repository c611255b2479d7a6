#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "NiMain/NiGeometry.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiSceneRegistration.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/Storage/CMAVOStorageDeviceFile.h"
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/MemoryCard.h"
#include "tests/support/ScriptText.h"

namespace {

using tracktest::ErrorLog;
using tracktest::PieceSpec;
using tracktest::TrackTest;

constexpr f32 kHalfPi = 1.57079633f;

class CZMTrackManagerTest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    // The stream classes, for the deep copies of bent models.
    NiRegisterSceneClasses();
    NiRegisterGeometryClasses();
    manager = static_cast<CZMTrackManager*>(CZMTrackManager::Create(top));
  }

  // Reads script text with the manager as parent, as a race reads a track.
  void ReadTrack(const std::string& text) {
    CMAVOCacheKelScriptCreator reader(text.c_str(), manager, CMAVOTokenCache::kSourceText, 1000, 1);
  }
  // Two-lane types: 100 a straight of 10, 101 a left and 102 a right 90°
  // curve, 103 a banked straight, 104/105/106 rises with trackflags 0/1/2.
  void ReadTypes(s32 lanes = 2) {
    std::string text;
    auto add = [&](s32 id, NiPoint3 angle, NiPoint3 length, NiPoint3 radius, s32 flags) {
      PieceSpec spec;
      spec.id = id;
      spec.lanes = lanes;
      spec.angle = angle;
      spec.length = length;
      spec.radius = radius;
      spec.flags = flags;
      text += tracktest::PieceScript(spec);
    };
    add(100, {0, 0, 0}, {0, 10, 0}, {0, 0, 0}, 0);
    add(101, {0, 0, kHalfPi}, {0, 0, 0}, {0, 0, 10}, 0);
    add(102, {0, 0, -kHalfPi}, {0, 0, 0}, {0, 0, 10}, 0);
    add(103, {0, 0.4f, 0}, {0, 12, 0}, {0, 0.5f, 0}, 0);
    for (s32 flags = 0; flags < 3; ++flags) add(104 + flags, {0, 0, 0}, {0, 16, 3}, {0, 0, 0}, flags);
    ReadTrack(text);
  }
  // A placed piece's block; links are "lane:piece:lane".
  static std::string PieceText(s32 id, s32 type, const std::vector<std::string>& links) {
    std::string text =
        "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid " + std::to_string(type);
    for (const std::string& link : links) {
      std::string l = link;
      for (char& c : l) {
        if (c == ':') c = ',';
      }
      text += " tracklaneto " + l;
    }
    return text + " }\n";
  }
  // A chain of placed pieces 1..n of the types, each lane 0 linked to the
  // next (the last to piece 1 when closed).
  void ReadChain(const std::vector<s32>& types, bool closed) {
    std::string text;
    const s32 n = static_cast<s32>(types.size());
    for (s32 i = 0; i < n; ++i) {
      std::vector<std::string> links;
      if (i + 1 < n) links.push_back("0:" + std::to_string(i + 2) + ":0");
      if (i + 1 == n && closed) links.push_back("0:1:0");
      text += PieceText(i + 1, types[std::size_t(i)], links);
    }
    ReadTrack(text);
  }
  CZMTrackPieceInstance* Piece(s32 id) {
    return static_cast<CZMTrackPieceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindById(id, CZMTrackPieceInstance::ms_classId, 0));
  }
  static NiPoint3 End(CZMTrackPieceInstance* p, s32 lane) {
    return p->GetLanePointWorld(p->GetPiece()->GetLanePointBlended(1.0f, f32(lane)));
  }
  static NiPoint3 Start(CZMTrackPieceInstance* p, s32 lane) {
    return p->GetLanePointWorld(p->GetPiece()->GetLanePointBlended(0.0f, f32(lane)));
  }
  static f32 Distance(const NiPoint3& a, const NiPoint3& b) { return (a - b).Length(); }
  std::vector<CZMTrackPieceInstance*> AllPieces() {
    std::vector<CZMTrackPieceInstance*> all;
    CMAVOKelInstanceIterator it(CZMTrackPieceInstance::ms_classId, 0);
    for (CMAVOKel* o = it.Next(); o != nullptr; o = it.Next()) all.push_back(static_cast<CZMTrackPieceInstance*>(o));
    return all;
  }
  // Every linked lane starts where the lane before it ends.
  void ExpectLinkedLanesMeet(f32 tolerance) {
    for (CZMTrackPieceInstance* p : AllPieces()) {
      for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
        CZMTrackPieceInstance* q = Piece(p->GetLink(lane)->toInstanceId);
        if (q == nullptr) continue;
        EXPECT_LT(Distance(End(p, lane), Start(q, p->GetLink(lane)->toLane)), tolerance)
            << "piece " << p->id << " lane " << lane;
      }
    }
  }
  // The from-links a rebuild would derive, without placing or linking.
  void DeriveFromLinks() {
    for (CZMTrackPieceInstance* p : AllPieces()) {
      for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
        CZMTrackPieceInstance* q = Piece(p->GetLink(lane)->toInstanceId);
        if (q == nullptr) continue;
        q->GetLink(p->GetLink(lane)->toLane)->fromInstanceId = p->id;
        q->GetLink(p->GetLink(lane)->toLane)->fromLane = lane;
      }
    }
  }
  std::string Write() { return zmtest::BlockText(manager); }

  CZMTrackManager* manager = nullptr;
};

TEST_F(CZMTrackManagerTest, RebuildPlacesAClosedLoopAndLinksTheOtherLane) {
  ReadTypes();
  // A loop of eight curves with straights between, only lane 0 linked.
  ReadChain({100, 101, 101, 100, 101, 101}, true);
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  CZMTrackPieceInstance* first = Piece(1);
  first->GetNode()->SetRotate(NiMatrix3::kZero);
  first->GetNode()->SetTranslate(NiPoint3(5.0f, 6.0f, 7.0f));
  EXPECT_EQ(manager->Rebuild(1), 1);
  EXPECT_EQ(first->GetNode()->GetRotate(), NiMatrix3::kIdentity);
  EXPECT_EQ(first->GetNode()->GetTranslate(), NiPoint3(5.0f, 6.0f, 7.0f));
  ExpectLinkedLanesMeet(1e-3f);
  for (s32 id = 1; id <= 6; ++id) {
    SCOPED_TRACE(id);
    CZMTrackPieceInstance* p = Piece(id);
    const s32 next = id % 6 + 1;
    const s32 previous = (id + 4) % 6 + 1;
    for (s32 lane = 0; lane < 2; ++lane) {
      EXPECT_EQ(p->GetLink(lane)->toInstanceId, next);
      EXPECT_EQ(p->GetLink(lane)->toLane, lane);
      EXPECT_EQ(p->GetLink(lane)->fromInstanceId, previous);
      EXPECT_EQ(p->GetLink(lane)->fromLane, lane);
    }
  }
}

TEST_F(CZMTrackManagerTest, PlacementOverBankedRisingAndCurvedPieces) {
  ReadTypes();
  ReadChain({100, 102, 103, 104, 105, 106, 101, 103}, false);
  EXPECT_EQ(manager->Rebuild(0), 1);
  ExpectLinkedLanesMeet(1e-3f);
  // A piece reached from two pieces takes the last placement: piece 9 is
  // the target of both 8 and (by script order later in the walk) 10.
  ReadTrack(PieceText(9, 100, {}) + PieceText(10, 101, {"0:9:0"}));
  Piece(8)->SetLaneLink(0, 9, 0);
  Piece(7)->SetLaneLink(1, 10, 0);
  EXPECT_EQ(manager->Rebuild(0), 1);
  EXPECT_LT(Distance(Start(Piece(9), 0), End(Piece(10), 0)), 1e-3f);
}

TEST_F(CZMTrackManagerTest, LinkingRules) {
  ReadTypes();
  ReadChain({100, 100}, false);
  ReadTrack(PieceText(3, 100, {}));
  CZMTrackPieceInstance* p = Piece(2);
  CZMTrackPieceInstance* q = Piece(3);
  ASSERT_EQ(manager->Rebuild(0), 1);
  // Piece 3 is not linked: its lane starts lie far from piece 2's ends.
  q->GetNode()->SetTranslate(End(p, 0) + NiPoint3(0.0f, 0.2f, 0.0f));
  manager->LinkMatchingLanes(p, q, NiPoint3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(p->GetLink(0)->toInstanceId, 0);
  EXPECT_EQ(q->GetLink(0)->fromInstanceId, 0);

  // Dangling ends are picked up only ahead and within 1.0 squared.
  const struct {
    f32 ahead;
    f32 side;
    s32 linked;
  } cases[] = {{0.5f, 0.0f, 3}, {0.0f, 1.2f, 0}, {0.05f, 0.0f, 3}, {0.9f, 0.0f, 3}, {1.1f, 0.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead);
    for (s32 lane = 0; lane < 2; ++lane) {
      p->GetLink(lane)->toInstanceId = 0;
      q->GetLink(lane)->fromInstanceId = 0;
    }
    q->GetNode()->SetTranslate(p->GetNode()->GetTranslate() + NiPoint3(c.side, 10.0f + c.ahead, 0.0f));
    manager->AutoLinkDanglingLanes();
    EXPECT_EQ(p->GetLink(0)->toInstanceId, c.linked);
    EXPECT_EQ(p->GetLink(1)->toInstanceId, c.linked);
  }
}

TEST_F(CZMTrackManagerTest, RebuildFailures) {
  ReadTypes();
  ReadTrack(PieceText(2, 100, {"0:3:0"}) + PieceText(3, 100, {}));
  EXPECT_EQ(manager->Rebuild(1), 0);
  EXPECT_EQ(Piece(2)->GetLink(0)->toInstanceId, 3);
  EXPECT_EQ(Piece(3)->GetLink(0)->fromInstanceId, 0);

  // Links into no piece, or into a lane the piece lacks, are dropped.
  ReadTrack(PieceText(1, 100, {"0:2:0", "1:7:0"}));
  Piece(2)->GetLink(1)->toInstanceId = 3;
  Piece(2)->GetLink(1)->toLane = 5;
  EXPECT_EQ(manager->Rebuild(0), 1);
  EXPECT_EQ(Piece(1)->GetLink(1)->toInstanceId, 2);  // relinked to the lane that meets
  EXPECT_EQ(Piece(2)->GetLink(1)->toInstanceId, 3);
  EXPECT_EQ(Piece(2)->GetLink(1)->toLane, 1);
}

TEST_F(CZMTrackManagerTest, NumberingAndLaneDistances) {
  const f32 inf = CZMTrackManager::kUnreachable;
  const struct {
    const char* name;
    std::string track;
    std::vector<f32> lengths;         // lane-0 length of the types 200 + k
    std::vector<f32> startDistances;  // of pieces 1, 2, ...
    std::vector<s32> branchIds;
    f32 trackLength;
    std::vector<f32> laneDistances;  // of lanes 0 and 1 of the pieces
  } cases[] = {
      {"loop",
       PieceText(1, 200, {"0:2:0", "1:2:1"}) + PieceText(2, 201, {"0:3:0", "1:3:1"}) +
           PieceText(3, 202, {"0:1:0", "1:1:1"}),
       {10, 20, 30},
       {0, 40, 10},
       {1, 1, 1},
       60,
       {56, 56, 36, 36, 6, 6}},
      {"lane change two away",
       PieceText(1, 200, {"0:2:0"}) + PieceText(2, 201, {"0:3:0"}) + PieceText(3, 202, {"2:1:0"}),
       {10, 20, 30},
       {0, 40, 10},
       {1, 1, 1},
       60,
       {inf, inf, inf, inf, inf, inf}},
      {"no start piece",
       PieceText(2, 201, {"0:3:0"}) + PieceText(3, 202, {"0:2:0"}),
       {10, 20, 30},
       {0, 0},
       {0, 0},
       0,
       {inf, inf, inf, inf}},
      // Piece 2 leads into 1 directly and through 3: the longer path wins.
      {"rejoining branch",
       PieceText(1, 200, {"0:2:0", "1:2:1"}) + PieceText(2, 201, {"0:1:0", "1:3:1"}) + PieceText(3, 202, {"1:1:1"}),
       {10, 20, 30},
       {0, 40, 10},
       {1, 1, 1},
       60,
       {26, 26, 6, 36, inf, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager->ClearTrack();
    for (CMAVOKel* child = manager->First(); child != nullptr;) {
      CMAVOKel* next = manager->Next(child);
      delete child;
      child = next;
    }
    for (std::size_t k = 0; k < c.lengths.size(); ++k) {
      PieceSpec spec;
      spec.id = 200 + s32(k);
      spec.lanes = 3;
      spec.length = NiPoint3(0.0f, c.lengths[k], 0.0f);
      ReadTrack(tracktest::PieceScript(spec));
    }
    ReadTrack(c.track);
    ASSERT_TRUE(ErrorLog.empty()) << Errors();
    if (Piece(1) != nullptr) Piece(1)->GetPiece()->GetSlot(1)->laneLength = 12.0f;
    // The script keeps one link per piece pair: the others are set here.
    for (CZMTrackPieceInstance* p : AllPieces()) {
      const std::string block = "id " + std::to_string(p->id) + " ";
      const std::size_t at = c.track.find(block);
      const std::size_t end = c.track.find('}', at);
      for (std::size_t l = c.track.find("tracklaneto ", at); l < end; l = c.track.find("tracklaneto ", l + 1)) {
        s32 lane = 0, to = 0, toLane = 0;
        std::sscanf(c.track.c_str() + l, "tracklaneto %d,%d,%d", &lane, &to, &toLane);
        p->GetLink(lane)->toInstanceId = to;
        p->GetLink(lane)->toLane = toLane;
      }
    }
    DeriveFromLinks();
    manager->UpdateLaneStartDistances();
    manager->Number();
    EXPECT_EQ(manager->GetTrackLength(), c.trackLength);
    for (std::size_t k = 0; k < c.startDistances.size(); ++k) {
      CZMTrackPieceInstance* p = Piece(s32(k) + (Piece(1) ? 1 : 2));
      EXPECT_EQ(p->GetStartDistance(), c.startDistances[k]) << k;
      EXPECT_EQ(p->branchId, c.branchIds[k]) << k;
      EXPECT_EQ(p->GetLaneStartDistance(0), c.laneDistances[2 * k]) << k;
      EXPECT_EQ(p->GetLaneStartDistance(1), c.laneDistances[2 * k + 1]) << k;
    }
  }
}

TEST_F(CZMTrackManagerTest, HiddenLanesAndOneLaneStartPiece) {
  PieceSpec spec;
  spec.id = 200;
  spec.lanes = 2;
  spec.length = NiPoint3(0.0f, 10.0f, 0.0f);
  ReadTrack(tracktest::PieceScript(spec));
  ReadTrack(PieceText(1, 200, {"0:2:0", "1:2:1"}) + PieceText(2, 200, {"0:1:0", "1:1:1"}));
  Piece(2)->SetLaneAttribute(1, CZMTrackPieceInstance::kAttributeHidden);
  manager->Rebuild(0);
  manager->UpdateLaneStartDistances();
  EXPECT_EQ(Piece(2)->GetLaneStartDistance(0), 5.0f);
  EXPECT_EQ(Piece(2)->GetLaneStartDistance(1), CZMTrackManager::kUnreachable);
  Piece(2)->SetLaneAttribute(0, CZMTrackPieceInstance::kAttributeHidden);
  manager->UpdateLaneStartDistances();
  EXPECT_EQ(Piece(2)->GetLaneStartDistance(0), 5.0f);
  EXPECT_EQ(Piece(2)->GetLaneStartDistance(1), 5.0f);

  // One lane on the start piece: its only lane measures the start line.
  manager->ClearTrack();
  spec.id = 201;
  spec.lanes = 1;
  spec.length = NiPoint3(0.0f, 8.0f, 0.0f);
  ReadTrack(tracktest::PieceScript(spec) + PieceText(1, 201, {"0:2:0"}) + PieceText(2, 201, {"0:1:0"}));
  manager->Rebuild(1);
  EXPECT_EQ(Piece(2)->GetLaneStartDistance(0), 4.0f);
  EXPECT_EQ(Piece(1)->GetLaneStartDistance(0), 12.0f);
  EXPECT_EQ(manager->GetTrackLength(), 16.0f);
}

// The editor's rebuild numbers the branches, and a branch's end is cut
// where it leads into another branch; a closed lap, back at the start
// piece, keeps its last link.
TEST_F(CZMTrackManagerTest, CutBranchEnd) {
  ReadTypes();
  ReadChain({100, 100, 100, 100}, true);
  ASSERT_EQ(manager->Rebuild(0), 1);
  for (s32 id = 1; id <= 4; ++id) EXPECT_EQ(Piece(id)->branchId, 1) << id;
  EXPECT_EQ(manager->CutBranchEnd(nullptr), 0);
  EXPECT_EQ(manager->CutBranchEnd(Piece(2)), 0);
  for (s32 lane = 0; lane < 2; ++lane) EXPECT_EQ(Piece(4)->GetLink(lane)->toInstanceId, 1) << lane;

  // Piece 5 leads into lane 0 of piece 2, which piece 1 feeds: it is no
  // piece of the lap (branch 0), and its end is cut there.
  ReadTrack(PieceText(5, 100, {"0:2:0"}));
  ASSERT_EQ(manager->Rebuild(0), 1);
  EXPECT_EQ(Piece(5)->branchId, 0);
  EXPECT_EQ(manager->CutBranchEnd(Piece(5)), 1);
  EXPECT_EQ(Piece(5)->GetLink(0)->toInstanceId, 0);
  EXPECT_EQ(Piece(4)->GetLink(0)->toInstanceId, 1);

  // A cycle that never reaches the start piece or another branch ends.
  ReadTrack(PieceText(6, 100, {"0:7:0"}) + PieceText(7, 100, {"0:8:0"}) + PieceText(8, 100, {"0:7:0"}));
  EXPECT_EQ(manager->CutBranchEnd(Piece(6)), 0);
  EXPECT_EQ(Piece(8)->GetLink(0)->toInstanceId, 7);
}

TEST_F(CZMTrackManagerTest, ClearTrackAndWriteScript) {
  ReadTypes();
  ReadChain({100, 101, 101, 100, 101, 101}, true);
  Piece(1)->GetNode()->SetTranslate(NiPoint3(1.0f, 2.0f, 3.0f));
  ASSERT_EQ(manager->Rebuild(0), 1);
  std::vector<NiPoint3> places;
  std::vector<s32> links;
  for (s32 id = 1; id <= 6; ++id) {
    places.push_back(Piece(id)->GetNode()->GetTranslate());
    for (s32 lane = 0; lane < 2; ++lane) {
      links.push_back(Piece(id)->GetLink(lane)->toInstanceId);
      links.push_back(Piece(id)->GetLink(lane)->fromInstanceId);
    }
  }
  const std::string text = Write();
  // Placed pieces only: no piece types, no manager keys.
  EXPECT_EQ(text.find("CZMTrackPiece{"), std::string::npos) << text;
  EXPECT_EQ(text.find("trackangle"), std::string::npos) << text;

  // A run-time copy goes with the track; the types up to 9999 stay.
  CZMTrackPiece* copy =
      static_cast<CZMTrackPiece*>(CMAVOKelRegistrationManager::Get()->FindById(100, CZMTrackPiece::ms_classId, 0))
          ->Clone();
  copy->id = 10000;
  manager->ClearTrack();
  EXPECT_TRUE(AllPieces().empty());
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->FindById(10000, CZMTrackPiece::ms_classId, 0), nullptr);
  EXPECT_NE(CMAVOKelRegistrationManager::Get()->FindById(106, CZMTrackPiece::ms_classId, 0), nullptr);

  ReadTrack(text);
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  ASSERT_EQ(manager->Rebuild(0), 1);
  std::size_t k = 0;
  for (s32 id = 1; id <= 6; ++id) {
    EXPECT_LT(Distance(Piece(id)->GetNode()->GetTranslate(), places[std::size_t(id - 1)]), 1e-4f);
    for (s32 lane = 0; lane < 2; ++lane) {
      EXPECT_EQ(Piece(id)->GetLink(lane)->toInstanceId, links[k++]);
      EXPECT_EQ(Piece(id)->GetLink(lane)->fromInstanceId, links[k++]);
    }
  }
}

TEST_F(CZMTrackManagerTest, WriteScriptWritesPlacedPiecesOnly) {
  ReadTypes();
  ReadTrack(PieceText(2, 100, {"0:1:0"}) + "class CZMTrackPieceInstance{ name \"s\" id 1 trackpieceid 100 }\n" +
            "class CZMTrackLaneLinkList{ id 5 pieceids { 100 } }\n");
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  // A type is a direct child too; so is a piece of another class.
  CMAVOKelScript::Create(manager);
  EXPECT_EQ(Write(),
            "\n\nclass CZMTrackManager{\n"
            "\n\tclass CZMTrackPieceInstance{\n\t\tid 2\n\t\ttrackpieceid 100\n\t\ttracklaneto 0, 1, 0\n\t}\n"
            "\n\tclass CZMTrackPieceInstance{\n\t\tname \"s\"\n\t\tid 1\n\t\ttrackpieceid 100\n"
            "\t\tposition 0.0, 0.0, 0.0\n\t\tmatrix 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0\n\t}\n}");
}

struct FakeSpaces {
  static inline std::vector<ZMVisibilitySpace> spaces;
  static void ForEach(void (*visit)(const ZMVisibilitySpace&, void*), void* context) {
    for (const ZMVisibilitySpace& s : spaces) visit(s, context);
  }
};

TEST_F(CZMTrackManagerTest, GroupIntoVisibilitySpaces) {
  ReadTypes();
  ReadChain({100, 100, 100}, false);
  ASSERT_EQ(manager->Rebuild(0), 1);
  NiRefPtr<NiNode> world = MAVO_NEW NiNode;
  for (s32 id = 1; id <= 3; ++id) world->AddChild(Piece(id)->GetNode());
  NiRefPtr<NiNode> inside = MAVO_NEW NiNode;
  NiRefPtr<NiNode> empty = MAVO_NEW NiNode;
  // Piece centres lie at y 5, 15, 25 (lane 0); the box holds the first
  // two only, the second box none.
  FakeSpaces::spaces = {{NiPoint3(-100, -1, -100), NiPoint3(100, 20, 100), inside},
                        {NiPoint3(500, 500, 500), NiPoint3(600, 600, 600), empty}};
  {
    const zmtest::HooksGuard<ZMTrackManagerHooks> guard(ZMGetTrackManagerHooks());
    ZMGetTrackManagerHooks().forEachSpace = FakeSpaces::ForEach;
    manager->GroupIntoVisibilitySpaces(100.0f);
  }
  ASSERT_EQ(inside->GetArrayCount(), 1u);
  NiNode* u = NiKindCast<NiNode>(inside->GetAt(0));
  ASSERT_NE(u, nullptr);
  NiNode* t = NiKindCast<NiNode>(u->GetAt(0));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetName(), "TrackNode");
  EXPECT_EQ(Piece(1)->GetNode()->GetParent(), t);
  EXPECT_EQ(Piece(2)->GetNode()->GetParent(), t);
  EXPECT_EQ(Piece(3)->GetNode()->GetParent(), world.Get());
  ASSERT_EQ(empty->GetArrayCount(), 1u);
  EXPECT_EQ(NiKindCast<NiNode>(empty->GetAt(0))->GetArrayCount(), 1u);
  for (s32 id = 1; id <= 3; ++id) Piece(id)->DetachNode();
}

TEST_F(CZMTrackManagerTest, LargeBranchingTrack) {
  ReadTypes();
  // Four hundred pieces: a main loop of straights with a spur every tenth
  // piece that rejoins two pieces on, and self- and double links.
  std::string text;
  const s32 main = 300;
  for (s32 i = 1; i <= main; ++i) {
    std::vector<std::string> links{"0:" + std::to_string(i % main + 1) + ":0"};
    text += PieceText(i, 100, links);
  }
  for (s32 k = 0; k < 100; ++k) {
    const s32 id = main + 1 + k;
    text += PieceText(id, 100, {"0:" + std::to_string(k * 3 + 3) + ":1", "1:" + std::to_string(id) + ":1"});
  }
  ReadTrack(text);
  for (s32 k = 0; k < 100; ++k) Piece(k * 3 + 1)->GetLink(1)->toInstanceId = main + 1 + k;
  manager->Rebuild(1);
  EXPECT_GE(manager->GetTrackLength(), 3000.0f);
  for (s32 id = 2; id <= main; ++id) EXPECT_EQ(Piece(id)->branchId, 1) << id;
}

}  // namespace

namespace {

class CZMTrackManagerGapTest : public CZMTrackManagerTest {
 protected:
  CZMTrackPiece* Type(s32 id) {
    return static_cast<CZMTrackPiece*>(CMAVOKelRegistrationManager::Get()->FindById(id, CZMTrackPiece::ms_classId, 0));
  }
  static std::vector<NiPoint3> Vertices(CZMTrackPiece* type) {
    std::vector<NiPoint3> all;
    CMAVONodeIterator walk(type->GetNode());
    for (NiAVObject* o = walk.Next(); o != nullptr; o = walk.Next()) {
      NiGeometry* g = NiKindCast<NiGeometry>(o);
      if (g == nullptr || g->GetModelData() == nullptr) continue;
      for (u32 i = 0; i < g->GetModelData()->GetVertexCount(); ++i) all.push_back(g->GetModelData()->GetVertices()[i]);
    }
    return all;
  }
  // Two-lane straights of the lengths (ids 300 + k), a left curve (101) and
  // the stretch types 2001 (length 8) and, optionally, 2002 (length 1).
  void ReadGapTypes(bool shortStretch) {
    ReadTypes();
    std::string text;
    for (auto [id, length] :
         {std::pair{300, 12.0f}, {301, 17.0f}, {302, 19.0f}, {303, 18.0f}, {2001, 8.0f}, {2002, 1.0f}}) {
      if (id == 2002 && !shortStretch) continue;
      PieceSpec spec;
      spec.id = id;
      spec.lanes = 2;
      spec.length = NiPoint3(0.0f, length, 0.0f);
      text += tracktest::PieceScript(spec);
    }
    ReadTrack(text);
  }
};

TEST_F(CZMTrackManagerGapTest, ClosingGaps) {
  const struct {
    const char* name;
    std::vector<s32> loop;  // the types of pieces 1, 2, ...
    bool shortStretch;
    s32 changed;     // the piece that takes the copy
    s32 copiedFrom;  // the type copied
    f32 bend;        // the copy's construct offset y
  } cases[] = {
      // The loop ends 2 short: a copy of the stretch type of 8 is inserted
      // as piece 7 and compressed to 2.
      {"inserted", {100, 101, 101, 300, 101, 101}, false, 7, 2001, -6.0f},
      // A stretch piece of 8 with 1 to go: a stretch type of 1 fits best.
      {"inserted short", {100, 101, 101, 302, 101, 101, 2001}, true, 8, 2002, 0.0f},
      {"own type stretched", {100, 101, 101, 302, 101, 101, 2001}, false, 7, 2001, 1.0f},
      {"own type compressed", {100, 101, 101, 301, 101, 101, 2001}, false, 7, 2001, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (CMAVOKel* child = manager->First(); child != nullptr;) {
      CMAVOKel* next = manager->Next(child);
      delete child;
      child = next;
    }
    ReadGapTypes(c.shortStretch);
    ReadChain(c.loop, true);
    ASSERT_TRUE(ErrorLog.empty()) << Errors();
    CZMTrackPiece* original = Type(c.copiedFrom);
    const std::vector<NiPoint3> vertices = Vertices(original);
    const NiPoint3 end = original->GetSlot(1)->endPoint;
    const s32 last = static_cast<s32>(c.loop.size());

    EXPECT_EQ(manager->Rebuild(1), 1);
    CZMTrackPieceInstance* changed = Piece(c.changed);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->GetPieceTypeId(), 10000);
    EXPECT_EQ(Type(10001), nullptr);
    CZMTrackPiece* copy = Type(10000);
    EXPECT_NEAR(copy->GetConstructOffset().y, c.bend, 1e-3f);
    EXPECT_EQ(copy->GetParent(), manager);
    EXPECT_STREQ(changed->name.c_str(), "change");
    for (s32 lane = 0; lane < 2; ++lane) {
      EXPECT_EQ(Piece(1)->GetLink(lane)->fromInstanceId, c.changed);
      EXPECT_EQ(changed->GetLink(lane)->toInstanceId, 1);
      EXPECT_EQ(changed->GetLink(lane)->fromInstanceId, c.changed == last ? last - 1 : last);
    }
    ExpectLinkedLanesMeet(std::sqrt(0.1f));
    EXPECT_EQ(Vertices(original), vertices);
    EXPECT_EQ(original->GetSlot(1)->endPoint, end);
    EXPECT_NE(Vertices(copy), vertices);
  }

  // A second full rebuild after the track changed numbers its copy on.
  Piece(4)->ReplacePieceType(303);
  EXPECT_EQ(manager->Rebuild(1), 1);
  ASSERT_NE(Type(10001), nullptr);
  EXPECT_EQ(Piece(8)->GetPieceTypeId(), 10001);
  s32 tenThousands = 0;
  CMAVOKelInstanceIterator it(CZMTrackPiece::ms_classId, 0);
  for (CMAVOKel* o = it.Next(); o != nullptr; o = it.Next()) tenThousands += o->id == 10000;
  EXPECT_EQ(tenThousands, 1);
}

// The run-time copies a full rebuild makes belong to the manager, wherever
// the type they copy lives: here the piece type is held apart from the
// track (as a disc's types may be) and the track is a user track of one
// straight linked to itself, whose gap the rebuild closes with a copy of
// the straight (found by review: usertrack/leak-type-copy-per-rebuild.kec
// left its copy, with its geometry, under the type's holder at every full
// rebuild, and every later rebuild walked them all). Cleared or deleted
// with the track, the copies go.
TEST_F(CZMTrackManagerGapTest, CopiesGoWithTheTrackWhereverTheirTypeLives) {
  PieceSpec spec;
  spec.id = 2011;
  spec.lanes = 2;
  spec.length = NiPoint3(0.0f, 32.0f, 0.0f);
  Read(tracktest::PieceScript(spec));
  ASSERT_NE(Type(2011), nullptr);
  ASSERT_NE(Type(2011)->GetParent(), manager);
  const char* const kUserTrack =
      "class CZMTrackPieceInstance{ id 1 trackpieceid 2011 tracklaneto 0, 1, 0 tracklaneto 1, 1, 1 }\n";
  auto types = [] { return CMAVOKelRegistrationManager::Get()->CountInstances(CZMTrackPiece::ms_classId, 0); };
  const u32 held = types();
  std::vector<u32> built, cleared;
  for (int race = 0; race < 2; ++race) {
    ReadTrack(kUserTrack);
    manager->Rebuild(1);
    built.push_back(types());
    CMAVOKelInstanceIterator it(CZMTrackPiece::ms_classId, 0);
    for (CMAVOKel* o = it.Next(); o != nullptr; o = it.Next()) {
      if (o->id >= CZMTrackManager::kFirstCopyId) {
        EXPECT_EQ(o->GetParent(), manager) << o->id;
      }
    }
    manager->ClearTrack();
    cleared.push_back(types());
  }
  EXPECT_GT(built[0], held) << "the rebuild closed the gap with copies";
  EXPECT_EQ(built[1], built[0]);
  EXPECT_EQ(cleared, (std::vector<u32>{held, held}));
  ReadTrack(kUserTrack);
  manager->Rebuild(1);
  delete manager;
  manager = nullptr;
  EXPECT_EQ(types(), held);
}

// An open track (its last piece not joined to piece 1) fails the full
// rebuild: its open ends are tied to the same lanes of the start piece, the
// last piece's ties lead into piece 1, and the lap runs along the chain of
// pieces from piece 1 to the last one and back (straights of 10).
TEST_F(CZMTrackManagerGapTest, AnOpenEndFailsAndIsTiedToTheStartPiece) {
  const struct {
    const char* what;
    s32 pieces;
    std::vector<f32> startDistances;  // of pieces 1, 2, ...
    f32 trackLength;
  } cases[] = {
      {"a chain of three", 3, {0, 20, 10}, 30},
      {"piece 1 alone", 1, {0}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (CMAVOKel* child = manager->First(); child != nullptr;) {
      CMAVOKel* next = manager->Next(child);
      delete child;
      child = next;
    }
    ReadGapTypes(false);
    ReadChain(std::vector<s32>(std::size_t(c.pieces), 100), false);
    EXPECT_EQ(manager->Rebuild(1), 0);
    for (s32 lane = 0; lane < 2; ++lane) {
      EXPECT_EQ(Piece(c.pieces)->GetLink(lane)->toInstanceId, 1);
      EXPECT_EQ(Piece(c.pieces)->GetLink(lane)->toLane, lane);
      EXPECT_EQ(Piece(1)->GetLink(lane)->fromInstanceId, c.pieces);
      EXPECT_EQ(Piece(1)->GetLink(lane)->fromLane, lane);
    }
    for (s32 id = 1; id <= c.pieces; ++id) {
      EXPECT_EQ(Piece(id)->GetStartDistance(), c.startDistances[std::size_t(id - 1)]) << id;
      EXPECT_EQ(Piece(id)->branchId, 1) << id;
    }
    EXPECT_EQ(manager->GetTrackLength(), c.trackLength);
    EXPECT_TRUE(manager->HasLap());
    EXPECT_EQ(Type(10000), nullptr);
  }
}

// Pieces whose lanes all run on without ever leading back to piece 1 have
// no lap (the full rebuild closes their gaps; piece 1, which nothing leads
// into, is tied to itself); a closed loop has one, and so has a lane end
// left open, since it is tied into piece 1.
TEST_F(CZMTrackManagerGapTest, AChainThatNeverLeadsBackToPieceOneHasNoLap) {
  const auto to = [](s32 piece) {
    return std::vector<std::string>{"0:" + std::to_string(piece) + ":0", "1:" + std::to_string(piece) + ":1"};
  };
  const struct {
    const char* what;
    std::string track;
    bool lap;
  } cases[] = {
      {"a closed loop", PieceText(1, 100, to(2)) + PieceText(2, 100, to(3)) + PieceText(3, 100, to(1)), true},
      {"the last piece back into the second",
       PieceText(1, 100, to(2)) + PieceText(2, 100, to(3)) + PieceText(3, 100, to(2)), false},
      {"the same with a lane left open",
       PieceText(1, 100, to(2)) + PieceText(2, 100, to(3)) + PieceText(3, 100, {"0:2:0"}), true},
      {"a piece leading into itself", PieceText(1, 100, to(2)) + PieceText(2, 100, to(2)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (CMAVOKel* child = manager->First(); child != nullptr;) {
      CMAVOKel* next = manager->Next(child);
      delete child;
      child = next;
    }
    ReadGapTypes(false);
    ReadTrack(c.track);
    manager->Rebuild(1);
    EXPECT_EQ(manager->HasLap(), c.lap);
  }
  // The last track with its gap left open and its ends tied: piece 1, which
  // nothing leads into, is tied to itself, which measures a lap of piece 1
  // alone that no car drives again.
  manager->Rebuild(0);
  manager->TieLooseEnds();
  manager->UpdateLaneStartDistances();
  manager->Number();
  EXPECT_EQ(Piece(1)->GetLink(0)->fromInstanceId, 1);
  EXPECT_EQ(manager->GetTrackLength(), 10.0f);
  EXPECT_FALSE(manager->HasLap());
}

}  // namespace

namespace {

// What a rebuilt track is made of: every piece's type, branch number,
// distances and lane links and attributes, in id order.
struct RebuiltPiece {
  s32 id;
  s32 type;
  s32 branch;
  std::vector<f32> distances;  // the start distance, then each lane's
  std::vector<s32> lanes;      // per lane: to id, to lane, from id, from lane, attribute, toggled attribute
  bool operator==(const RebuiltPiece& other) const {
    if (distances.size() != other.distances.size()) return false;
    for (std::size_t i = 0; i < distances.size(); ++i) {
      if (!(std::fabs(distances[i] - other.distances[i]) < 1e-3f) && distances[i] != other.distances[i]) return false;
    }
    return id == other.id && type == other.type && branch == other.branch && lanes == other.lanes;
  }
};

void PrintTo(const RebuiltPiece& piece, std::ostream* out) {
  *out << "piece " << piece.id << " type " << piece.type << " branch " << piece.branch << " at";
  for (f32 value : piece.distances) *out << " " << value;
  *out << " links";
  for (s32 value : piece.lanes) *out << " " << value;
}

class CZMTrackRoundTripTest : public CZMTrackManagerTest {
 protected:
  std::vector<RebuiltPiece> Rebuilt() {
    std::vector<RebuiltPiece> pieces;
    for (CZMTrackPieceInstance* p : AllPieces()) {
      RebuiltPiece piece{p->id, p->GetPieceTypeId(), p->branchId, {p->GetStartDistance()}, {}};
      for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
        piece.distances.push_back(p->GetLaneStartDistance(lane));
        const CZMTrackLaneLink* link = p->GetLink(lane);
        piece.lanes.insert(piece.lanes.end(), {link->toInstanceId, link->toLane, link->fromInstanceId, link->fromLane,
                                               link->attribute, link->toggledAttribute});
      }
      pieces.push_back(piece);
    }
    std::sort(pieces.begin(), pieces.end(), [](const RebuiltPiece& a, const RebuiltPiece& b) { return a.id < b.id; });
    return pieces;
  }
  std::string WriteTrack() {
    char* text = manager->WriteTrack();
    std::string out = text != nullptr ? text : "";
    MAVOFree(text);
    return out;
  }
};

// A track written and read back is the same track: the same pieces, links,
// attributes, numbering and lengths, and written again the same text.
TEST_F(CZMTrackRoundTripTest, AWrittenTrackReadsBackAsTheSameTrack) {
  struct TrackCase {
    const char* what;
    s32 lanes;
    std::string text;
  };
  const auto chain = [](const std::vector<s32>& types, bool closed) {
    std::string text;
    const s32 n = static_cast<s32>(types.size());
    for (s32 i = 0; i < n; ++i) {
      std::vector<std::string> links;
      if (i + 1 < n) links = {"0:" + std::to_string(i + 2) + ":0", "1:" + std::to_string(i + 2) + ":1"};
      if (i + 1 == n && closed) links = {"0:1:0", "1:1:1"};
      text += PieceText(i + 1, types[std::size_t(i)], links);
    }
    return text;
  };
  const TrackCase cases[] = {
      {"closed six-piece stadium", 2, chain({100, 101, 101, 100, 101, 101}, true)},
      {"open track with a gap", 2,
       PieceText(1, 100, {"0:2:0", "1:2:1"}) + PieceText(2, 101, {}) + PieceText(3, 100, {"0:4:0"}) +
           PieceText(4, 102, {})},
      {"four lanes into one piece, crossing", 4,
       PieceText(1, 100, {"0:2:1", "1:2:0", "2:2:3", "3:2:2"}) +
           PieceText(2, 100, {"0:3:0", "1:3:1", "2:3:2", "3:3:3"}) + PieceText(3, 101, {})},
      {"several lanes merging into one lane", 4,
       PieceText(1, 100, {"0:2:0", "1:2:0", "2:2:0"}) + PieceText(2, 100, {})},
      {"lane attributes", 2,
       "class CZMTrackPieceInstance{ id 1 trackpieceid 100 tracklaneto 0, 2, 0 tracklaneto 1, 2, 1 "
       "tracklaneattribute 0, trackLaneAttrib_Boost tracklaneattribute_toggled 1, trackLaneAttrib_Slow "
       "tracklaneattribute 1, trackLaneAttrib_Magnetic }\n" +
           PieceText(2, 103, {"0:1:0"})},
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReadTypes(c.lanes);
    ReadTrack(c.text);
    ASSERT_TRUE(ErrorLog.empty()) << Errors();
    ASSERT_EQ(manager->Rebuild(0), 1);
    const std::vector<RebuiltPiece> before = Rebuilt();
    const f32 length = manager->GetTrackLength();
    const std::string written = WriteTrack();
    EXPECT_EQ(written.find("CZMTrackManager"), std::string::npos) << written;

    manager->ClearTrack();
    ASSERT_TRUE(AllPieces().empty());
    ReadTrack(written);
    ASSERT_TRUE(ErrorLog.empty()) << Errors();
    // Every piece is the manager's own child again, not under a nested block.
    for (CZMTrackPieceInstance* p : AllPieces()) EXPECT_EQ(p->GetParent(), manager) << p->id;
    ASSERT_EQ(manager->Rebuild(0), 1);
    EXPECT_EQ(Rebuilt(), before) << written;
    EXPECT_EQ(manager->GetTrackLength(), length);
    EXPECT_EQ(WriteTrack(), written);
    manager->ClearTrack();
  }
}

// User tracks the fuzzer found changing on their way through the memory
// card: saved (after the editor's rebuild), read back as the load page reads
// them (card mode) and rebuilt, then saved again: the same bytes. A matrix
// entry within 5e-5 of 1 wrote "1.0000" and then "1.0"
// (usertrack/roundtrip-matrix-near-one.kec); a first piece whose `nif`
// loaded nothing was saved without its placement and read back with one
// (usertrack/roundtrip-nif-word-position-appears.kec).
TEST_F(CZMTrackRoundTripTest, AUserTrackSavedToTheCardSavesTheSameBytesAfterReadingBack) {
  const struct {
    const char* what;
    const char* track;
    const char* shows;  // in the first save
  } cases[] = {
      {"a matrix near one", "class CZMTrackPieceInstance trackpieceid 4002id 1matrix 103, 1", "matrix 1.0, 0.0097"},
      {"a nif that loads nothing", "class CZMTrackPieceInstance id 1trackpieceid 2002nif",
       "position 0.0, 0.0, 0.0\nmatrix 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0"},
  };
  DiscRoot disc;
  zmtest::TestCard card(disc);
  CMAVOKel* storage = CMAVOStorageDeviceManagerConsole::Create(top);
  CAMAVOStorageDevice* device = ZMCardDevice();
  ASSERT_NE(device, nullptr);
  for (const s32 type : {4002, 2002}) {
    PieceSpec spec;
    spec.id = type;
    spec.lanes = type / 1000;
    Read(tracktest::PieceScript(spec));
  }
  // The text saved under the name, read back from the card into the
  // emptied track and rebuilt.
  const auto save = [&](const char* name) {
    device->SetComment(name);
    device->Scan();
    device->FindSave(name);
    EXPECT_EQ(ZMCardWriteSave(manager, 1), u32(MAVO_STORAGE_OK)) << name;
    return zmtest::TestCard::Payload(name);
  };
  const auto load = [&](const char* name) {
    manager->ClearTrack();
    {
      CMAVOCacheKelScriptCreator reader((std::string("MEM0:\\") + name).c_str(), manager, CMAVOTokenCache::kSourceFile,
                                        1000, 1, ZMUserTrackCardRules());
    }
    manager->Rebuild(0);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CARDFormat(CARD_SLOT_A);
    device->SetComment("FUZZ");
    device->Scan();
    device->FindSave("FUZZ");
    {
      CMAVOStorageDeviceFile file(device);
      ASSERT_TRUE(file.Open(kZMSaveFile, MAVO_STORAGE_CREATE, 1) && file.Write(c.track, u32(std::strlen(c.track))) &&
                  file.Flush() && file.Close());
    }
    load("FUZZ");
    const std::string first = save("ONCE");
    std::string lines = first;
    lines.erase(std::remove(lines.begin(), lines.end(), '\t'), lines.end());
    EXPECT_NE(lines.find(c.shows), std::string::npos) << first;
    load("ONCE");
    EXPECT_EQ(save("TWICE"), first);
    manager->ClearTrack();
  }
  delete storage;
}

}  // namespace

namespace {

// A piece type read with the largest id leaves no id for the run-time
// copies a race rebuild makes: the rebuild makes none instead of counting
// past the largest id (found by fuzzing: track/type-id-int-max.kec).
// A piece type holds at most 256 lanes; more is a script error that leaves
// the type without lanes. The fuzzed track that asked for about 10,000
// (track/lanes-10001-slow-rebuild.kec) reads and rebuilds like any other.
TEST_F(CZMTrackManagerTest, ALaneCountPastTheCapIsRefused) {
  for (const s32 lanes : {256, 257, 10001}) {
    SCOPED_TRACE(lanes);
    ErrorLog.clear();
    ReadTrack("class CZMTrackPiece{ id 900 numberoflanes " + std::to_string(lanes) + " }\n");
    auto* type =
        static_cast<CZMTrackPiece*>(CMAVOKelRegistrationManager::Get()->FindById(900, CZMTrackPiece::ms_classId, 0));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetNumberOfLanes(), lanes <= CZMTrackPiece::kMaxLanes ? lanes : 0);
    EXPECT_EQ(Errors().find("A lane count of at most 256") != std::string::npos, lanes > CZMTrackPiece::kMaxLanes)
        << Errors();
    delete type;
  }
  ReadTrack(
      std::string("! Thdata\\tracks\\trackfx.nif\" }\n"
                  "class CZMTrackPiece{\n  name \"straight\"\n  id 10000\n  numberoflanes 4\n"
                  "  (umbereid 10001 tracklaneto .0s in a closed loop.\n"
                  "class CTZMrackPieceInstance{ id 1 trackpieceid 10000 trackla, 3.14159265\n"
                  "  tracklength 0.0, 0.0, 0.0\n  trackradius 0.0, 0.0, 10.0\n"
                  "  trackstartangle 0.0, 0.0, 0.0\n  construct\n}\n! Four pieces in a closed loop.\n"
                  "class CZMTrackPieceInstance{ id 1 trackpieceid 10000 tracklaneto 0, 2, 0 tracklaneto 1, 2, 1 "
                  "autoscale2tracklaneto 2, 2, 2 tracklaneto 3, 2, 3 }\n"
                  "class CZMTrackPieceInstance{ id 2 trackpieceid 10001 tracklan\xff\xff~nx\x12\x01\xa0"
                  "eto 0, 3, 0 tracklaneto 1, 3, 1 tracklaneto 2, 3, 2 tracklaneto 3, 3, 3 }\n"
                  "class CZMTrackPieceInstance{ id 3 trackpieceid 10000 tracklaneto 0, 4, 0 tracklaneto 1, 4, 1 "
                  "tracklaneto 2, 4, 2 tracklaneto 3, 4, 3 }\n"
                  "class CZMTrackPieceIlstance{ id 4 trackpieceid 10001 tracklaneto 0, 1, 0 tracklaoeto 1, 1, 1 "
                  "tracklaneto 2, 1, 2 tracklaneto 3, 1, 3 }\n"));
  manager->Rebuild(1);
  for (CMAVOKel* child = manager->First(); child != nullptr; child = manager->Next(child)) {
    if (child->IsA(CZMTrackPiece::ms_classId)) {
      EXPECT_LE(static_cast<CZMTrackPiece*>(child)->GetNumberOfLanes(), CZMTrackPiece::kMaxLanes);
    }
  }
}

// A closed loop of pieces with the most lanes a type holds: the rebuild
// links every lane to the same lane of the next piece (lane 0 was given),
// the ends meet, and every lane is measured from the start.
TEST_F(CZMTrackManagerTest, ALoopWithTheMostLanesLinksEveryLaneAcross) {
  ReadTypes(CZMTrackPiece::kMaxLanes);
  ReadChain({100, 101, 101, 100, 101, 101}, true);
  EXPECT_EQ(manager->Rebuild(1), 1);
  ExpectLinkedLanesMeet(0.1f);
  for (CZMTrackPieceInstance* p : AllPieces()) {
    ASSERT_EQ(p->GetLaneCount(), CZMTrackPiece::kMaxLanes);
    const s32 next = p->id % 6 + 1;
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      EXPECT_EQ(p->GetLink(lane)->toInstanceId, next) << p->id << "/" << lane;
      EXPECT_EQ(p->GetLink(lane)->toLane, lane) << p->id << "/" << lane;
      EXPECT_EQ(Piece(next)->GetLink(lane)->fromInstanceId, p->id) << p->id << "/" << lane;
      EXPECT_LT(p->GetLaneStartDistance(lane), CZMTrackManager::kUnreachable) << p->id << "/" << lane;
    }
  }
}

TEST_F(CZMTrackManagerTest, ATypeWithTheLargestIdLeavesNoCopyIdAndNoOverflow) {
  ReadTrack(
      "class CZMTrackPiece{ id 2147483647 }\n"
      "class CZMTrackPieceInstance{ id 1 }\n");
  manager->Rebuild(1);
  ReadTypes();
  ReadChain({100, 101, 101, 100, 101, 101}, true);
  EXPECT_EQ(manager->Rebuild(1), 1);
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->FindById(10000, CZMTrackPiece::ms_classId, 0), nullptr);
}

}  // namespace

namespace {

// The walk that derives the from-links, as the rebuild first did it lane by
// lane: every pass scans every lane of the piece for the next lane to
// follow, and every meeting of ends weighs each lane of one piece against
// each of the other; then every dangling lane end searches every lane of
// every piece and asks AutoLinkToNext again. The rebuild groups the lanes by target and finds the
// ends in cells instead; it must leave every track exactly as this walk
// does, placements to the last bit.
class LaneByLaneRebuild {
 public:
  using Piece = CZMTrackPieceInstance;

  // Rebuild(0) without the lighting.
  void Run(CZMTrackManager* manager) {
    CMAVOKelInstanceIterator it(Piece::ms_classId, 0);
    for (CMAVOKel* o = it.Next(); o != nullptr; o = it.Next()) pieces_.push_back(static_cast<Piece*>(o));
    for (Piece* p : pieces_) {
      p->rebuildTag = 0;
      for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
        CZMTrackLaneLink* link = p->GetLink(lane);
        link->fromLane = 0;
        link->fromInstanceId = 0;
        link->visited = 0;
        link->previousInstance = nullptr;
      }
    }
    Piece* start = Find(1);
    ASSERT_NE(start, nullptr);
    for (Piece* p : pieces_) {
      for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
        CZMTrackLaneLink* link = p->GetLink(lane);
        if (link->toInstanceId == 0) continue;
        Piece* q = Find(link->toInstanceId);
        if (q != nullptr && q->GetPiece() != nullptr && q->IsLane(link->toLane)) continue;
        SetTo(p, lane, 0, 0);
      }
    }
    if (NiAVObject* node = start->GetNode()) {
      NiMatrix3 rotate = node->GetRotate();
      if (rotate == NiMatrix3::kZero) rotate = NiMatrix3::kIdentity;
      rotate.Reorthonormalize();
      node->SetRotate(rotate);
    }
    Walk(start, [&](Piece* p, std::vector<Piece*>& next) { Derive(manager, start, p, next); });
    LinkDangling(manager, start);
  }

 private:
  Piece* Find(s32 id) const {
    for (Piece* p : pieces_) {
      if (id != 0 && p->id == id) return p;
    }
    return nullptr;
  }
  static NiPoint3 At(Piece* p, f32 fraction, s32 lane) {
    if (p->GetPiece() == nullptr) return NiPoint3(0.0f, 0.0f, 0.0f);
    return p->GetLanePointWorld(p->GetPiece()->GetLanePointBlended(fraction, f32(lane)));
  }
  static f32 Squared(const NiPoint3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
  static void SetTo(Piece* p, s32 lane, s32 id, s32 toLane) {
    p->GetLink(lane)->toInstanceId = id;
    p->GetLink(lane)->toLane = toLane;
    p->GetLink(lane)->nextInstance = nullptr;
  }
  static void SetFrom(Piece* p, s32 lane, s32 id, s32 fromLane) {
    p->GetLink(lane)->fromInstanceId = id;
    p->GetLink(lane)->fromLane = fromLane;
    p->GetLink(lane)->previousInstance = nullptr;
  }

  void Derive(CZMTrackManager* manager, Piece* start, Piece* p, std::vector<Piece*>& next) {
    for (;;) {
      s32 i = 0;
      while (i < p->GetLaneCount() && (p->GetLink(i)->visited != 0 || p->GetLink(i)->toInstanceId == 0)) ++i;
      if (i == p->GetLaneCount()) return;
      const s32 qid = p->GetLink(i)->toInstanceId;
      auto known = std::find_if(next.begin(), next.end(), [&](Piece* n) { return n->id == qid; });
      Piece* q = known != next.end() ? *known : Find(qid);
      if (known == next.end()) next.push_back(q);
      if (q != start) manager->PlaceNextPiece(p, i, q);
      for (s32 j = 0; j < p->GetLaneCount(); ++j) {
        CZMTrackLaneLink* link = p->GetLink(j);
        if (link->visited != 0 || link->toInstanceId != q->id) continue;
        link->visited = 1;
        CZMTrackLaneLink* back = q->GetLink(link->toLane);
        if (back != nullptr && back->fromInstanceId == 0) SetFrom(q, link->toLane, p->id, j);
      }
      s32 first = 0;
      while (p->GetLink(first)->toInstanceId != q->id) ++first;
      LinkMatching(p, q, At(q, 0.0f, p->GetLink(first)->toLane) - At(p, 1.0f, first));
    }
  }
  // Every open lane end, walking the to-links from the start piece, links
  // to the first piece in instance order with a lane start below 1.0
  // squared from it that lies within 0.1 squared or ends ahead, searched
  // over every lane of every piece and asked of AutoLinkToNext each time.
  void LinkDangling(CZMTrackManager* manager, Piece* start) {
    Walk(start, [&](Piece* p, std::vector<Piece*>& next) {
      for (s32 i = 0; i < p->GetLaneCount(); ++i) {
        if (p->GetLink(i)->toInstanceId == 0) {
          const NiPoint3 e = At(p, 1.0f, i);
          const f32 fraction = 1.0f;
          const f32 lane = f32(i);
          p->laneKeyFraction = -1.0f;
          p->GetLaneFrame(&fraction, &lane);
          const NiPoint3 f = p->laneForward;
          Piece* candidate = nullptr;
          for (Piece* q : pieces_) {
            if (q == p) continue;
            for (s32 j = 0; j < q->GetLaneCount() && candidate == nullptr; ++j) {
              const f32 dq = Squared(At(q, 0.0f, j) - e);
              const NiPoint3 ahead = At(q, 1.0f, j) - e;
              if (dq < 1.0f && (dq < 0.1f || ahead.x * f.x + ahead.y * f.y + ahead.z * f.z > 0.0f)) candidate = q;
            }
            if (candidate != nullptr) break;
          }
          if (candidate != nullptr) manager->AutoLinkToNext(p, candidate, 1.0f);
        }
        Piece* q = Find(p->GetLink(i)->toInstanceId);
        if (q != nullptr && std::none_of(next.begin(), next.end(), [&](Piece* n) { return n->id == q->id; })) {
          next.push_back(q);
        }
      }
    });
  }

  // A walk over to-links from the start piece, each piece taken once (the
  // rebuild tag); visit gets every taken piece and the next frontier.
  template <class Visit>
  void Walk(Piece* start, Visit visit) {
    for (Piece* p : pieces_) p->rebuildTag = 0;
    std::vector<Piece*> frontier{start};
    while (!frontier.empty()) {
      std::vector<Piece*> next;
      for (Piece* p : frontier) {
        if (p->rebuildTag != 0) continue;
        p->rebuildTag = 1;
        visit(p, next);
      }
      frontier.swap(next);
    }
  }

  // Each lane against each lane; the first of equals wins.
  static s32 Nearest(Piece* piece, f32 fraction, const NiPoint3& point) {
    s32 found = -1;
    f32 best = 0.01f;
    for (s32 j = 0; j < piece->GetLaneCount(); ++j) {
      const f32 d = Squared(At(piece, fraction, j) - point);
      if (d < best) {
        best = d;
        found = j;
      }
    }
    return found;
  }
  static void LinkMatching(Piece* p, Piece* q, const NiPoint3& offset) {
    for (s32 i = 0; i < p->GetLaneCount(); ++i) {
      if (p->GetLink(i)->toInstanceId != 0) continue;
      const s32 j = Nearest(q, 0.0f, At(p, 1.0f, i) + offset);
      if (j < 0) continue;
      const s32 from = q->GetLink(j)->fromInstanceId;
      if (from == 0 || from == p->id) {
        SetTo(p, i, q->id, j);
        p->GetLink(i)->visited = 1;
      }
      if (from == 0) SetFrom(q, j, p->id, i);
    }
    for (s32 i = 0; i < q->GetLaneCount(); ++i) {
      if (q->GetLink(i)->fromInstanceId != 0) continue;
      const s32 j = Nearest(p, 1.0f, At(q, 0.0f, i));
      if (j < 0) continue;
      const s32 to = p->GetLink(j)->toInstanceId;
      if (to == 0 || to == q->id) SetFrom(q, i, p->id, j);
      if (to == 0) SetTo(p, j, q->id, i);
    }
  }

  std::vector<Piece*> pieces_;
};

// Every placed piece's placement (as exact bits) and lane links, in
// instance order.
std::string PlacementsAndLinks() {
  std::string text;
  char line[160];
  CMAVOKelInstanceIterator it(CZMTrackPieceInstance::ms_classId, 0);
  for (CMAVOKel* o = it.Next(); o != nullptr; o = it.Next()) {
    auto* p = static_cast<CZMTrackPieceInstance*>(o);
    std::snprintf(line, sizeof line, "piece %d:", p->id);
    text += line;
    if (NiAVObject* node = p->GetNode()) {
      const NiPoint3 t = node->GetTranslate();
      std::snprintf(line, sizeof line, " at %a %a %a rotation", double(t.x), double(t.y), double(t.z));
      text += line;
      for (int k = 0; k < 9; ++k) {
        std::snprintf(line, sizeof line, " %a", double(node->GetRotate().GetEntry(k / 3, k % 3)));
        text += line;
      }
    }
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      const CZMTrackLaneLink* link = p->GetLink(lane);
      std::snprintf(line, sizeof line, "\n  %d: to %d:%d from %d:%d visited %d", lane, link->toInstanceId, link->toLane,
                    link->fromInstanceId, link->fromLane, link->visited);
      text += line;
    }
    text += "\n";
  }
  return text;
}

// Generated tracks over piece types of 1 to 40 lanes (straights, curves, a
// rise, an odd bend and a straight long enough to carry a track past the
// coordinates the cells serve): chains with lane changes, branches,
// self-links and dangling lanes; fans whose lanes go to many pieces; links
// to pieces or lanes that do not exist; tracks with only lane 0 linked
// whose other lanes are linked while the walk runs; a piece id used twice.
class CZMTrackLaneByLaneTest : public CZMTrackManagerTest {
 protected:
  // Rebuilds the track, then reads it again and runs the lane-by-lane walk:
  // the same placements and links.
  void ExpectSameAsLaneByLane(const std::string& text) {
    SCOPED_TRACE(text);
    ReadTrack(text);
    manager->Rebuild(0);
    const std::string rebuilt = PlacementsAndLinks();
    manager->ClearTrack();
    ReadTrack(text);
    LaneByLaneRebuild().Run(manager);
    EXPECT_EQ(rebuilt, PlacementsAndLinks());
    manager->ClearTrack();
  }
};

TEST_F(CZMTrackLaneByLaneTest, TheRebuildPlacesAndLinksExactlyAsTheLaneByLaneWalk) {
  struct TypeCase {
    s32 lanes;
    NiPoint3 angle, length, radius, startAngle;
  };
  const TypeCase types[] = {
      {1, {0, 0, 0}, {0, 16, 0}, {0, 0, 0}, {0, 0, 0}},
      {2, {0, 0, kHalfPi}, {0, 0, 0}, {0, 0, 8}, {0, 0, 0}},
      {4, {0, 0, -kHalfPi}, {0, 0, 0}, {0, 0, 24}, {0, 0.1f, 0}},
      {4, {0, 0, 0}, {0, 32, 8}, {0, 0, 0}, {0, 0, 0}},
      {7, {0, 0, 0.6f}, {1.5f, 12, 0}, {0, 0, 17}, {0, -0.2f, 0}},
      {16, {0, 0, 0}, {0, 8, 0}, {0, 0, 0}, {0, 0, 0}},
      {40, {0, 0, 0.25f}, {0, 0, 0}, {0, 0, 30}, {0, 0, 0}},
      {3, {0, 0, 0}, {0, 40000, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  std::string typeText;
  for (std::size_t k = 0; k < std::size(types); ++k) {
    PieceSpec spec;
    spec.id = 300 + s32(k);
    spec.lanes = types[k].lanes;
    spec.angle = types[k].angle;
    spec.length = types[k].length;
    spec.radius = types[k].radius;
    spec.startAngle = types[k].startAngle;
    spec.slices = 2;
    typeText += tracktest::PieceScript(spec);
  }
  ReadTrack(typeText);
  ASSERT_TRUE(ErrorLog.empty()) << Errors();

  u32 seed = 12345;
  auto below = [&](u32 n) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return s32(seed % n);
  };
  for (int track = 0; track < 48; ++track) {
    const int style = track % 4;  // chain, fan, mesh, lane 0 only
    const s32 n = 2 + below(track % 3 == 0 ? 30 : 10);
    std::vector<s32> ids(static_cast<std::size_t>(n), 0);
    std::vector<s32> typeOf(static_cast<std::size_t>(n), 0);
    for (s32 k = 0; k < n; ++k) {
      ids[std::size_t(k)] = k + 1;
      typeOf[std::size_t(k)] = below(s32(std::size(types)));
    }
    if (track % 7 == 3) ids[std::size_t(1 + below(u32(n - 1)))] = 1 + below(u32(n));  // an id used twice
    auto lanesOf = [&](s32 id) {
      for (s32 k = 0; k < n; ++k) {
        if (ids[std::size_t(k)] == id) return types[std::size_t(typeOf[std::size_t(k)])].lanes;
      }
      return 1;
    };
    auto anyLane = [&](s32 id) { return below(10) == 0 ? below(9) : below(u32(lanesOf(id))); };
    std::string text;
    for (s32 k = 0; k < n; ++k) {
      const s32 id = ids[std::size_t(k)];
      const s32 next = k + 1 < n ? ids[std::size_t(k + 1)] : 1;
      const s32 lanes = types[std::size_t(typeOf[std::size_t(k)])].lanes;
      text += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid " +
              std::to_string(300 + typeOf[std::size_t(k)]);
      auto link = [&](s32 lane, s32 to, s32 toLane) {
        text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(to) + ", " + std::to_string(toLane);
      };
      for (s32 lane = lanes - 1; lane >= 0; --lane) {
        const s32 r = below(100);
        const s32 other = 1 + below(u32(n));
        if (style == 0) {
          if (r < 70) {
            link(lane, next, lane);
          } else if (r < 82) {
            link(lane, next, anyLane(next));
          } else if (r < 88) {
            link(lane, other, anyLane(other));
          } else if (r < 93) {
            link(lane, id, anyLane(id));
          }
        } else if (style == 1) {
          if (r < 80) {
            link(lane, other, anyLane(other));
          } else if (r < 86) {
            link(lane, id, anyLane(id));
          } else if (r < 90) {
            link(lane, n + 40, 0);
          }
        } else if (style == 2) {
          if (r < 50) {
            link(lane, next, lane);
          } else if (r < 80) {
            link(lane, other, anyLane(other));
          }
        } else if (lane == 0 || r < 5) {
          link(lane, next, r < 50 ? 0 : lane);
        }
      }
      if (below(20) == 0) link(lanes + 2, next, 0);
      text += " }\n";
    }
    ExpectSameAsLaneByLane(text);
  }

  // A lane change after the start piece shifts the rest of a closed loop
  // sideways, so the last piece's lanes end on other lanes' starts of the
  // start piece than the one it links: the free starts take the open ends
  // that touch them, lanes below the one being followed are linked while
  // the walk runs, and the start piece is followed again.
  ReadTypes(4);
  struct ShiftCase {
    s32 shift;      // the lane of piece 1 into lane 0 of piece 2
    s32 lastLane;   // the lane of the last piece into piece 1
    s32 startLane;  // the lane of piece 1 it leads into
  };
  for (const ShiftCase& c : {ShiftCase{2, 3, 0}, ShiftCase{1, 3, 0}, ShiftCase{2, 1, 3}, ShiftCase{3, 3, 1}}) {
    const std::vector<s32> loop{100, 101, 101, 100, 101, 101};
    std::string text = PieceText(1, 100, {std::to_string(c.shift) + ":2:0"});
    for (s32 k = 2; k < 6; ++k) text += PieceText(k, loop[std::size_t(k - 1)], {"0:" + std::to_string(k + 1) + ":0"});
    text += PieceText(6, 101, {std::to_string(c.lastLane) + ":1:" + std::to_string(c.startLane)});
    ExpectSameAsLaneByLane(text);
  }

  // Pieces of 16 lanes (type 305) whose lane 0 leads into a short one-lane
  // piece (type 308) leading into lane `into` of another piece of 16, so
  // that piece's starts meet lane ends of the first that do not lead into
  // it: each of those dangling ends finds it, and while the first's other
  // ends lie far from its starts it links none of them (asked again, it
  // would link none again); with lane `linked` of the first leading into it
  // too, the lanes that meet are linked while the walk runs.
  ReadTrack(tracktest::PieceScript([] {
    PieceSpec spec;
    spec.id = 308;
    spec.lanes = 1;
    spec.length = {0, 0.01f, 0};
    spec.slices = 2;
    return spec;
  }()));
  for (const auto& [into, linked] : {std::pair{10, 0}, std::pair{3, 0}, std::pair{3, 3}}) {
    std::vector<std::string> first{"0:2:0"};
    if (linked != 0) first.push_back(std::to_string(linked) + ":3:" + std::to_string(linked + into));
    std::string text = PieceText(1, 305, first);
    text += PieceText(2, 308, {"0:3:" + std::to_string(into)});
    text += PieceText(3, 305, {"15:1:0"});
    ExpectSameAsLaneByLane(text);
  }
}

}  // namespace
