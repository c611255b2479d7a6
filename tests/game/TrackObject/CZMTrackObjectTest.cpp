#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPointLight.h"
#include "engine/Game/mavogameworld.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMTrackObject.h"
#include "game/cars/zmcar.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"

namespace {

using tracktest::ErrorLog;
using tracktest::PieceSpec;
using tracktest::TrackTest;

constexpr f32 kTrackObjectHalfPi = 1.57079633f;

// A track of placed pieces under a manager, with the race world standing
// in for the game's, and track objects and cars read from script text.
class CZMTrackObjectTest : public tracktest::TrackWorldTest {
 protected:
  // Four-lane types of lane length 10: 200 straight, 201 a left 90° turn,
  // 202 a banked straight; 203 a straight of 40.
  void ReadTypes() {
    ReadTrack(FourLaneType(200, {0, 0, 0}, {0, 10, 0}, {0, 0, 0}) +
              FourLaneType(201, {0, 0, kTrackObjectHalfPi}, {0, 0, 0}, {0, 0, 10}) +
              FourLaneType(202, {0, 0.4f, 0}, {0, 10, 0}, {0, 0.5f, 0}) +
              FourLaneType(203, {0, 0, 0}, {0, 40, 0}, {0, 0, 0}));
  }
  // An object of the class read from its block under the top object.
  template <class T = CZMTrackObject>
  T* Make(const char* className, const std::string& lines) {
    Read(std::string("class ") + className + "{ " + lines + " }");
    return static_cast<T*>(top->Last());
  }
  CZMTrackObject* Object(const std::string& lines = "") { return Make("CZMTrackObject", lines); }
  // A car 2 long and 2 wide whose pin is its centre.
  CZMCar* SmallCar(const std::string& lines = "") {
    return Make<CZMCar>("CZMCar",
                        "carpoint pinpoint, 0, 0, 0 carpoint flwheelpoint, 1, 1, 0 carpoint frwheelpoint, -1, 1, 0 "
                        "carpoint blwheelpoint, 1, -1, 0 " +
                            lines);
  }
  static std::string Write(CMAVOKel* object) { return zmtest::BlockText(object); }
  static NiPoint3 LanePoint(CZMTrackPieceInstance* p, f32 fraction, f32 lane) {
    return p->GetLanePointWorld(p->GetPiece()->GetLanePointBlended(fraction, lane));
  }
};

TEST_F(CZMTrackObjectTest, PlacementOnStraightTurnedAndBankedPieces) {
  ReadTypes();
  ReadChain({200, 201, 202}, false);
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  for (s32 id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    CZMTrackPieceInstance* piece = Piece(id);
    CZMTrackObject* object = Object("node");
    // A turn left over from before is not part of the pose.
    object->GetNode()->SetRotate(NiMatrix3::kIdentity);
    object->PlaceOnTrack(piece, 1.0f, 0.5f);
    EXPECT_EQ(object->GetTrackPiece(), piece);
    const NiPoint3 here = LanePoint(piece, 0.5f, 1.0f);
    EXPECT_LT((object->GetNode()->GetTranslate() - here).Length(), 1e-4f);
    // x to increasing lane index, y along the lane, z up (a right-handed
    // frame of unit columns).
    const NiMatrix3& r = object->GetNode()->GetRotate();
    const NiPoint3 across = LanePoint(piece, 0.5f, 2.0f) - here;
    const NiPoint3 along = LanePoint(piece, 0.51f, 1.0f) - LanePoint(piece, 0.49f, 1.0f);
    EXPECT_GT(r.GetColumn(0).Dot(across) / across.Length(), 0.99f);
    EXPECT_GT(r.GetColumn(1).Dot(along) / along.Length(), 0.999f);
    EXPECT_NEAR(r.GetColumn(0).Cross(r.GetColumn(1)).Dot(r.GetColumn(2)), 1.0f, 1e-4f);
    if (id == 3) {
      EXPECT_GT(std::fabs(r.GetColumn(0).z), 0.1f);  // the bank tilts the side axis
    }
  }

  // A pin offset: the pin, turned as the model was before the placement,
  // sits on the lane; the height goes along world z even on the banked
  // piece.
  CZMCar* car = Make<CZMCar>("CZMCar", "node initialheightabovetrack 2");
  car->PlaceOnTrack(Piece(3), 2.0f, 0.25f);
  car->PlaceOnTrack(Piece(3), 2.0f, 0.25f);
  const NiPoint3 pin = car->GetNode()->GetRotate().TimesVector(NiPoint3(0.0f, 1.0f, 0.0f));
  const NiPoint3 expected = LanePoint(Piece(3), 0.25f, 2.0f) + NiPoint3(0.0f, 0.0f, 2.0f) - pin;
  EXPECT_LT((car->GetNode()->GetTranslate() - expected).Length(), 1e-4f);
  EXPECT_EQ(car->heightAboveTrack, 2.0f);
}

TEST_F(CZMTrackObjectTest, FirstFramesPlaceFromTheInitialKeysAndClampTheStep) {
  ReadTypes();
  ReadChain({200}, false);
  CZMTrackObject* object = Object("node initiallane 2 initialtrackfraction 0.75 initialtrackpiece 7");
  // No piece 7: off the track, tried again every frame.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(object->PreStage1(0), MAVO_STAGE_CONTINUE);
    EXPECT_EQ(object->GetTrackPiece(), nullptr);
  }
  ReadTrack("class CZMTrackPieceInstance{ id 7 trackpieceid 200 }");
  object->PreStage1(0);
  EXPECT_EQ(object->GetTrackPiece(), Piece(7));
  EXPECT_EQ(Piece(7)->GetFirstObject(), object);
  EXPECT_EQ(object->laneCoord, 2.0f);
  EXPECT_EQ(object->fraction, 0.75f);
  // Placed once: a move afterwards is kept.
  object->fraction = 0.1f;
  object->PreStage1(0);
  EXPECT_EQ(object->fraction, 0.1f);
  EXPECT_EQ(object->PostStage1(0), MAVO_STAGE_CONTINUE);
  EXPECT_EQ(object->GetEnableStage(), MAVO_PRESTAGE1);

  const struct { f32 scaled, step; } steps[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {5.0f, 5.0f}, {7.5f, 5.0f}};
  for (const auto& s : steps) {
    CMAVONDLInterface::Get()->scaledFrameSteps = s.scaled;
    object->PreStage1(0);
    EXPECT_EQ(object->frameStep, s.step) << s.scaled;
  }
}

TEST_F(CZMTrackObjectTest, ObjectListsOfThePieces) {
  ReadTypes();
  ReadChain({200, 200}, false);
  CZMTrackPieceInstance* piece = Piece(1);
  std::vector<CZMTrackObject*> objects;
  for (int i = 0; i < 4; ++i) {
    objects.push_back(Object());
    objects.back()->PlaceOnTrack(piece, 0.0f, 0.1f * f32(i));
    EXPECT_EQ(objects.back()->listIndex, i);
  }
  auto walk = [](CZMTrackPieceInstance* p) {
    std::vector<CZMTrackObject*> seen;
    for (CZMTrackObject* o = p->GetFirstObject(); o != nullptr; o = p->GetNextObject(o)) seen.push_back(o);
    return seen;
  };
  EXPECT_EQ(walk(piece), objects);
  // A removal moves the last entry into the removed index.
  objects[1]->SetTrackPiece(Piece(2));
  EXPECT_EQ(walk(piece), (std::vector<CZMTrackObject*>{objects[0], objects[3], objects[2]}));
  EXPECT_EQ(objects[3]->listIndex, 1);
  EXPECT_EQ(walk(Piece(2)), (std::vector<CZMTrackObject*>{objects[1]}));
  EXPECT_EQ(Piece(2)->GetNextObject(objects[1]), nullptr);
  // An object that dies leaves its piece.
  delete objects[0];
  EXPECT_EQ(walk(piece), (std::vector<CZMTrackObject*>{objects[2], objects[3]}));
  // A piece that dies takes its objects off the track first.
  delete piece;
  EXPECT_EQ(objects[2]->GetTrackPiece(), nullptr);
  EXPECT_EQ(objects[3]->GetTrackPiece(), nullptr);
  objects[2]->SetTrackPiece(Piece(2));
  EXPECT_EQ(walk(Piece(2)), (std::vector<CZMTrackObject*>{objects[1], objects[2]}));
}

TEST_F(CZMTrackObjectTest, LightingFollowsTheObjectKindByKind) {
  ReadTypes();
  // Pieces 40 apart: a point light at the centres of 1 and 3, none
  // reaching 2; one directional light; fog over piece 1 only.
  static std::vector<ZMSceneLight> lights;
  static ZMRoomFog fog;
  lights.clear();
  NiRefPtr<NiDynamicEffect> first = MAVO_NEW NiPointLight;
  NiRefPtr<NiDynamicEffect> third = MAVO_NEW NiPointLight;
  NiRefPtr<NiDynamicEffect> sun = MAVO_NEW NiDirectionalLight;
  NiRefPtr<NiDynamicEffect> mist = MAVO_NEW NiPointLight;
  const zmtest::HooksGuard<ZMTrackPieceInstanceHooks> guard(ZMGetTrackPieceInstanceHooks());
  ZMGetTrackPieceInstanceHooks().forEachLight = [](void (*visit)(const ZMSceneLight&, void*), void* context) {
    for (const ZMSceneLight& light : lights) visit(light, context);
  };
  ZMGetTrackPieceInstanceHooks().firstFog = [](ZMRoomFog* out) {
    *out = fog;
    return 1;
  };
  ReadTrack(
      "class CZMTrackPieceInstance{ id 1 trackpieceid 203 tracklaneto 0, 2, 0 }\n"
      "class CZMTrackPieceInstance{ id 2 trackpieceid 203 tracklaneto 0, 3, 0 }\n"
      "class CZMTrackPieceInstance{ id 3 trackpieceid 203 }\n");
  ASSERT_EQ(manager->Rebuild(0), 1);
  const NiPoint3 centre1 = LanePoint(Piece(1), 0.5f, 1.0f);
  const NiPoint3 centre3 = LanePoint(Piece(3), 0.5f, 1.0f);
  lights = {{ZMSceneLight::kPoint, first, centre1, 0.0f, 0.0f},
            {ZMSceneLight::kPoint, third, centre3, 0.0f, 0.0f},
            {ZMSceneLight::kDirectional, sun, NiPoint3(0, 0, 0), 0.0f, 0.0f}};
  fog = {mist, LanePoint(Piece(1), 0.5f, 0.0f), NiPoint3(-1, -1, -1), NiPoint3(1, 1, 1)};
  for (s32 id = 1; id <= 3; ++id) Piece(id)->ApplyLighting();
  ASSERT_EQ(Piece(1)->GetPointLight(), first);
  ASSERT_EQ(Piece(2)->GetPointLight(), nullptr);
  ASSERT_EQ(Piece(3)->GetPointLight(), third);
  ASSERT_EQ(Piece(1)->GetFogEffect(), mist);
  ASSERT_EQ(Piece(2)->GetFogEffect(), nullptr);

  auto effects = [](CZMTrackObject* object) {
    std::vector<NiDynamicEffect*> list;
    const auto& effectList = static_cast<NiNode*>(object->GetNode())->GetEffectList();
    for (auto* entry = effectList.GetHead(); entry != nullptr; entry = entry->GetNext()) {
      if (entry->GetItem() != nullptr) list.push_back(entry->GetItem());
    }
    std::sort(list.begin(), list.end());
    return list;
  };
  auto sorted = [](std::vector<NiDynamicEffect*> list) {
    std::sort(list.begin(), list.end());
    return list;
  };
  // A car and a plain track object (as a pick-up) both follow.
  for (CZMTrackObject* object : {static_cast<CZMTrackObject*>(Make<CZMCar>("CZMCar", "node")), Object("node")}) {
    SCOPED_TRACE(object->GetClassName());
    object->PlaceOnTrack(Piece(1), 0.0f, 0.5f);
    EXPECT_TRUE(effects(object).empty());  // a first placement takes nothing
    auto* model = static_cast<NiNode*>(object->GetNode());
    model->AttachEffect(first);
    model->AttachEffect(sun);
    model->AttachEffect(mist);
    object->SetTrackPiece(Piece(2));
    EXPECT_EQ(effects(object), sorted({sun}));
    // Piece 2 has no point light and no fog, so piece 3's are not taken.
    object->SetTrackPiece(Piece(3));
    EXPECT_EQ(effects(object), sorted({sun}));
    object->SetTrackPiece(Piece(1));
    EXPECT_EQ(effects(object), sorted({first, sun}));
    object->SetTrackPiece(nullptr);
    EXPECT_EQ(effects(object), sorted({first, sun}));
  }
  lights.clear();
  fog = ZMRoomFog();
}

// The searches and the collision test over a closed loop of four straight
// four-lane pieces of lane length 10 (1 -> 2 -> 3 -> 4 -> 1, lane to lane).
TEST_F(CZMTrackObjectTest, SearchesAndCollisions) {
  ReadTypes();
  ReadChain({200, 200, 200, 200}, true);
  // A (searching) and B on lane 1 of piece 1, C on piece 2, D on lane 3 of
  // piece 1, E de-slotted on piece 3; and a plain object on lane 1 of piece 4.
  struct Placed {
    s32 piece;
    f32 lane, fraction;
  };
  const Placed places[] = {{1, 1, 0.2f}, {1, 1, 0.6f}, {2, 1, 0.3f}, {1, 3, 0.8f}, {3, 1, 0.5f}};
  std::vector<CZMCar*> cars;
  for (const Placed& p : places) {
    cars.push_back(SmallCar());
    cars.back()->PlaceOnTrack(Piece(p.piece), p.lane, p.fraction);
  }
  CZMCar *a = cars[0], *b = cars[1], *c = cars[2], *d = cars[3], *e = cars[4];
  e->carState = CZMCar::kStateCrashed;
  CZMTrackObject* cone = Object();
  cone->PlaceOnTrack(Piece(4), 1.0f, 0.5f);
  cone->heightAboveTrack = 100.0f;

  // Lane overlap of a width-2 car: its own lane full, two lanes over none.
  EXPECT_EQ(a->GetLaneOverlap(1.0f), 1.0f);
  EXPECT_EQ(a->GetLaneOverlap(3.0f), 0.0f);
  const f32 partial = a->GetLaneOverlap(1.02f);
  EXPECT_GT(partial, 0.0f);
  EXPECT_LT(partial, 1.0f);

  const u32 car = CZMCar::ms_classId;
  const u32 any = CZMTrackObject::ms_classId;
  const struct {
    const char* what;
    bool ahead;  // FindAhead, else FindBehind
    CZMTrackObject* excluded;
    s32 piece, lane;
    u32 classId;
    f32 fraction, maximum;
    CZMTrackObject* found;
    f32 distance;
  } searches[] = {
      {"same piece", true, a, 1, 1, car, 0.2f, 100.0f, b, 4.0f},
      {"next piece", true, a, 1, 1, car, 0.7f, 100.0f, c, 6.0f},
      {"maximum reached on the start piece", true, a, 1, 1, car, 0.7f, 2.0f, nullptr, 0.0f},
      {"maximum 0 still searches the start piece", true, a, 1, 1, car, 0.1f, 0.0f, b, 5.0f},
      {"de-slotted car skipped", true, a, 3, 1, car, 0.2f, 100.0f, b, 24.0f},
      {"class filter: the plain object on piece 4", true, a, 3, 1, any, 0.2f, 100.0f, cone, 13.0f},
      {"nothing ahead but behind on the start piece", true, nullptr, 1, 3, car, 0.9f, 1000.0f, nullptr, 0.0f},
      {"behind across pieces, the nearer of two", false, nullptr, 2, 1, car, 0.2f, 100.0f, b, 6.0f},
      {"behind: de-slotted skipped, then the class", false, nullptr, 4, 1, car, 0.2f, 100.0f, c, 19.0f},
      {"behind: only ahead on the start piece", false, nullptr, 1, 3, car, 0.1f, 1000.0f, nullptr, 0.0f},
      // An object level with the start is ahead at 0, and not behind.
      {"level with the start: ahead", true, a, 1, 1, car, 0.6f, 100.0f, b, 0.0f},
      {"level with the start: not behind", false, a, 1, 1, car, 0.6f, 100.0f, c, 33.0f},
  };
  for (const auto& s : searches) {
    SCOPED_TRACE(s.what);
    f32 distance = -1.0f;
    CZMTrackObject* found = s.ahead ? CZMTrackObject::FindAhead(s.excluded, Piece(s.piece), s.lane, &distance,
                                                                s.classId, s.fraction, s.maximum)
                                    : CZMTrackObject::FindBehind(s.excluded, Piece(s.piece), s.lane, &distance,
                                                                 s.classId, s.fraction, s.maximum);
    EXPECT_EQ(found, s.found);
    EXPECT_NEAR(distance, s.distance, 1e-4f);
  }

  // A second object left out of the ahead search.
  f32 beyond = -1.0f;
  EXPECT_EQ(CZMTrackObject::FindAhead(a, Piece(1), 1, &beyond, car, 0.6f, 100.0f, b), c);
  EXPECT_NEAR(beyond, 7.0f, 1e-4f);

  // On-piece searches: lower bound included for the next, upper for the
  // previous; only objects overlapping the lane by more than half.
  const struct {
    bool next;
    f32 lane, lower, upper;
    CZMTrackObject* found;
  } onPiece[] = {
      {true, 1, 0.2f, 0.6f, a},  {true, 1, 0.21f, 0.6f, nullptr},  {true, 1, 0.21f, 0.61f, b},
      {false, 1, 0.2f, 0.6f, b}, {false, 1, 0.2f, 0.59f, nullptr}, {false, 1, 0.19f, 0.59f, a},
      {true, 3, 0.0f, 1.0f, d},  {true, 2, 0.0f, 1.0f, nullptr},
  };
  for (const auto& s : onPiece) {
    CZMTrackObject* found = s.next
                                ? CZMTrackObject::FindNextOnPiece(nullptr, Piece(1), car, s.lane, s.lower, s.upper)
                                : CZMTrackObject::FindPreviousOnPiece(nullptr, Piece(1), car, s.lane, s.lower, s.upper);
    EXPECT_EQ(found, s.found) << s.next << " " << s.lane << " [" << s.lower << ", " << s.upper << "]";
  }
  EXPECT_EQ(CZMTrackObject::FindNextOnPiece(a, Piece(1), car, 1.0f, 0.0f, 1.0f), b);

  // Collisions of two more small cars (length 2, pin y 0), 1.0 apart when
  // 0.1 apart in fraction; x is 4 high (point 9), y 3.
  CZMCar* x = SmallCar("carpoint 9, 0, 0, 4");
  CZMCar* y = SmallCar();
  const struct {
    const char* what;
    Placed px, py;
    f32 hx, hy;
    bool hit;
  } pairs[] = {
      {"same lane 1.0 apart", {1, 0, 0.5f}, {1, 0, 0.6f}, 0, 0, true},
      {"same lane, y behind", {1, 0, 0.5f}, {1, 0, 0.4f}, 0, 0, true},
      {"same lane 2.5 apart", {1, 0, 0.5f}, {1, 0, 0.75f}, 0, 0, false},
      {"lanes 0 and 2", {1, 0, 0.5f}, {1, 2, 0.5f}, 0, 0, false},
      {"y on the next piece", {1, 0, 0.95f}, {2, 0, 0.05f}, 0, 0, true},
      {"y on the next piece, too far", {1, 0, 0.95f}, {2, 0, 0.2f}, 0, 0, false},
      {"y on the previous piece", {2, 0, 0.05f}, {1, 0, 0.95f}, 0, 0, true},
      {"two pieces apart", {1, 0, 0.99f}, {3, 0, 0.01f}, 0, 0, false},
      {"x lower: its height 4 exceeds 3.5", {1, 0, 0.5f}, {1, 0, 0.5f}, 0, 3.5f, true},
      {"y lower: its height 3 does not", {1, 0, 0.5f}, {1, 0, 0.5f}, 3.5f, 0, false},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.what);
    x->PlaceOnTrack(Piece(p.px.piece), p.px.lane, p.px.fraction);
    y->PlaceOnTrack(Piece(p.py.piece), p.py.lane, p.py.fraction);
    x->heightAboveTrack = p.hx;
    y->heightAboveTrack = p.hy;
    EXPECT_EQ(CZMTrackObject::Overlaps(x, y), p.hit);
  }
}

TEST_F(CZMTrackObjectTest, WriteBackAndReadBack) {
  CZMTrackObject* raised = Object(
      "name \"cone\" id 4 enablestage 3 initiallane 1.5 initialtrackfraction 0.25 initialtrackpiece 2 "
      "initialheightabovetrack 2 node scale 2 class CMAVOKelGame{ node }");
  const std::string text = Write(raised);
  EXPECT_EQ(text,
            "\n\nclass CZMTrackObject{\n\tname \"cone\"\n\tid 4\n\tinitiallane 1.5000\n\tinitialtrackfraction 0.2500\n"
            "\tinitialtrackpiece 2\n\tinitialheightabovetrack 2.0\n\tnode \n\tscale 2.0\n}");
  Read(text);
  auto* back = static_cast<CZMTrackObject*>(top->Last());
  ASSERT_NE(back, raised);
  EXPECT_TRUE(ErrorLog.empty()) << Errors();
  EXPECT_EQ(back->GetName(), raised->GetName());
  EXPECT_EQ(back->id, 4);
  EXPECT_EQ(back->initialLane, 1.5f);
  EXPECT_EQ(back->initialTrackFraction, 0.25f);
  EXPECT_EQ(back->initialTrackPiece, 2);
  EXPECT_EQ(back->initialHeightAboveTrack, 2.0f);
  ASSERT_NE(back->GetNode(), nullptr);
  EXPECT_EQ(back->GetNode()->GetScale(), 2.0f);
  // Height 0 is not written; neither is a missing model.
  EXPECT_EQ(Write(Object()),
            "\n\nclass CZMTrackObject{\n\tinitiallane 0.0\n\tinitialtrackfraction 0.0\n\tinitialtrackpiece 1\n}");
}

// The manager's write writes the pick-ups wherever they stand and moves
// nothing: a loose object, a car and an object the manager holds stay under
// their parents, their models where they hang.
TEST_F(CZMTrackObjectTest, TheManagersWriteWritesThePickUpsAndMovesNothing) {
  ReadTypes();
  ReadChain({200}, false);
  CZMTrackObject* loose = Object("name \"loose\" node");
  CZMCar* car = Make<CZMCar>("CZMCar", "name \"car\" node");
  CZMTrackObject* held = static_cast<CZMTrackObject*>(CZMTrackObject::Create(manager));
  held->name = CMAVOString("held");
  held->CreateNode();
  struct Place {
    CZMTrackObject* object;
    CMAVOKelChildList* parent;
    NiNode* modelParent;
  };
  std::vector<Place> before;
  for (CZMTrackObject* object : {loose, static_cast<CZMTrackObject*>(car), held}) {
    before.push_back({object, object->GetParent(), object->GetNode()->GetParent()});
  }
  // The track's objects as the pick-up class stands for them here.
  const u32 savedPickUp = ZMPickUpClassId();
  ZMPickUpClassId() = CZMTrackObject::ms_classId;
  const std::string text = Write(manager);
  ZMPickUpClassId() = savedPickUp;
  EXPECT_NE(text.find("name \"loose\""), std::string::npos) << text;
  EXPECT_NE(text.find("name \"held\""), std::string::npos) << text;
  EXPECT_EQ(text.find("name \"car\""), std::string::npos) << text;  // not exactly the class
  EXPECT_LT(text.find("class CZMTrackPieceInstance"), text.find("class CZMTrackObject")) << text;
  for (const Place& place : before) {
    EXPECT_EQ(place.object->GetParent(), place.parent) << place.object->name.c_str();
    EXPECT_EQ(place.object->GetNode()->GetParent(), place.modelParent) << place.object->name.c_str();
  }
}

}  // namespace
