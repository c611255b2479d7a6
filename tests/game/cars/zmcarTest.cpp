/*
 * Builds cars from short pieces of script text and checks what the reader leaves in them: handling
 * values, points, children, textures and event answers. The fixture wraps keyword lines in a
 * CZMCar block, reads it below the shared root object top and hands back top's last child; further
 * keywords can then be read into that same car. Tests that need car scripts write them to the
 * fixture's disc first, because loading looks them up there. Error checks go through the shared
 * ErrorLog, which a test clears before a line whose messages it wants to count on their own.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NiMain/NiNode.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"

namespace {

using tracktest::ErrorLog;
using tracktest::TrackTest;

// The hooks guard is nested inside the base fixture's life: it is made after TrackTest::SetUp and
// dropped before TrackTest::TearDown. Keep that order when adding to either method, so that the
// guard ends while the base set-up still stands.
class CZMCarTest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    carHooks.emplace(ZMGetCarHooks());
  }
  void TearDown() override {
    carHooks.reset();
    TrackTest::TearDown();
  }

  // The cast is unchecked and relies on the car being top's last child. The lines must therefore
  // keep their braces balanced; a block closed early, with another class after it, would make
  // Last() answer with that other object.
  CZMCar* Car(const std::string& lines = "") {
    Read("class CZMCar{ " + lines + " }");
    return static_cast<CZMCar*>(top->Last());
  }
  // Reads keyword lines against an existing object.
  static void ReadInto(CMAVOKel* object, const std::string& text) { zmtest::ReadScript(text, object); }
  // Gives one "Class:name" string per direct child, in sibling order, so a comparison checks order
  // as well as content. An unnamed child has a null c_str(), which must not be added to a
  // std::string, so it is listed with nothing after the colon, as in "CZMPluginCarPCont:".
  static std::vector<std::string> ChildNames(CMAVOKel* object) {
    std::vector<std::string> names;
    for (CMAVOKel* child = object->First(); child != nullptr; child = object->Next(child)) {
      names.push_back(std::string(child->GetClassName()) + ":" +
                      (child->GetName().c_str() != nullptr ? child->GetName().c_str() : ""));
    }
    return names;
  }

  DiscRoot disc;
  // Optional, so that the guard can be made in SetUp and ended in TearDown. A plain member would
  // be built before the base set-up and destroyed after the base tear-down.
  std::optional<zmtest::HooksGuard<ZMCarHooks>> carHooks;
};

TEST_F(CZMCarTest, HandlingParametersAndTheirConstants) {
  const struct {
    const char* constant;
    s32 id;
    f32 value;
  } table[] = {
      {"carh_topspeed", 1, 5.0f},
      {"carh_breaking", 2, 1.0f},
      {"carh_acceleration", 3, 0.03f},
      {"carh_drag", 4, 0.5f},
      {"carh_dragc", 5, 0.05f},
      {"carh_rollthreshhold", 6, 1.0f},
      {"carh_rollfalloffangle", 7, 0.5f},
      {"carh_rollamount", 8, 0.0f},
      {"carh_rolltrackforce", 9, 10.0f},
      {"carh_rollresponse", 10, 0.05f},
      {"carh_rolldampening", 11, 3.5f},
      {"carh_slidethreshhold", 12, 1.0f},
      {"carh_slideamount", 13, 0.0f},
      {"carh_slidefalloffangle", 14, 0.5f},
      {"carh_slideresponse", 15, 0.02f},
      {"carh_slidedampening", 16, 2.0f},
      {"carh_falloffdelaycount", 17, 5.0f},
      {"carh_gpullofftrack", 18, 1.0f},
      {"carh_gfall", 19, 0.005f},
      {"carh_gtrackspeed", 20, 0.2f},
      {"carh_jumpthreshhold", 21, 0.0f},
      {"carh_gjumpfall", 22, 0.1f},
      {"carh_jumppitchrate", 23, -0.01f},
      {"carh_landpitchrate", 24, 0.01f},
      {"carh_lanechangespeed", 25, 0.2f},
      {"carh_speedmodifier", 26, 1.0f},
      {"carh_shellrollamount", 27, 2.0f},
      {"carh_shellpitchamount", 28, 1.0f},
      {"carh_shelllanechangerollmodifier", 29, 0.25f},
      {"carh_shellrolldampen", 30, 2.0f},
      {"carh_shellpitchdampen", 31, 2.0f},
      {"carh_shellrollresponse", 32, 0.1f},
      {"carh_shellpitchresponse", 33, 0.1f},
      {"carh_jumpbounce_threshold", 34, 0.2f},
      {"carh_jumpbounce_elasticity", 35, 0.25f},
      {"carh_jumpbounce_limit", 36, 1.0f},
      {"carh_jumpparticle_threshold", 37, 0.2f},
      {"carh_jumppickup_angle", 38, 25.0f},
      {"carh_dropheight", 39, 12.5f},
  };
  CZMCar* car = Car();
  // topSpeed is a field apart from the handling table, but starts at the same 5.0 as entry 1.
  EXPECT_EQ(car->topSpeed, 5.0f);
  EXPECT_EQ(car->GetEnableStage(), MAVO_PRESTAGE1);
  for (const auto& row : table) {
    SCOPED_TRACE(row.constant);
    EXPECT_EQ(car->handling[row.id], row.value);
    // The constant names the entry.
    ReadInto(car, std::string("carhandlingparam ") + row.constant + ", 100 + " + std::to_string(row.id));
    // The number is written as a sum in the script, so the reader's arithmetic is used as well:
    // for id 7 the line ends in "100 + 7" and the entry must become 107. No two rows share a
    // value, and a constant standing for another id would leave this entry at its default.
    EXPECT_EQ(car->handling[row.id], f32(100 + row.id));
  }
  EXPECT_TRUE(ErrorLog.empty()) << Errors();
  // Ids outside the table are refused whole: nothing is written.
  for (const char* line : {"carhandlingparam 40, 7.0", "carhandlingparam -1, 7.0"}) {
    // Cleared for each line, so that the count below covers the messages of this one car.
    ErrorLog.clear();
    CZMCar* other = Car(line);
    EXPECT_EQ(ErrorLog.size(), 1u) << line;
    // Ids start at 1 and table rows at 0, so id 39 is compared with table[38]. A new handling id
    // needs its row here too, in id order, or this loop reads past the end of the table.
    for (s32 id = 1; id < CZMCar::kHandlingCount; ++id) EXPECT_EQ(other->handling[id], table[id - 1].value);
    EXPECT_EQ(other->topSpeed, 5.0f);
  }
}

TEST_F(CZMCarTest, CarPointsAndSizes) {
  // The defaults: height 3 (point 9), wheelbase 4, track 4, pin (0, 1, 0).
  CZMCar* plain = Car();
  EXPECT_EQ(plain->GetHeight(), 3.0f);
  EXPECT_EQ(plain->GetLength(), 4.0f);
  EXPECT_EQ(plain->GetWidth(), 4.0f);
  NiPoint3 pin;
  plain->GetPinOffset(&pin);
  EXPECT_EQ(pin, NiPoint3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(plain->points[CZMCar::kCentreBack], NiPoint3(0.0f, -3.45f, 0.5f));

  // The wheels are placed off centre so that the sizes must come from distances between points.
  // Width is the x distance of the front wheels, 3 - (-1) = 4; length is the y distance of the
  // left wheels, 1 - (-5) = 6. Height is the z of point 9, here 4. Points are given by number or
  // by named constant.
  CZMCar* car =
      Car("carpoint 9, 0, 0, 4 carpoint flwheelpoint, 3, 1, 0 carpoint frwheelpoint, -1, 1, 0 "
          "carpoint blwheelpoint, 3, -5, 0 carpoint pinpoint, 0, 2, 0 carpoint ctrbkcarpoint, 1, 2, 3");
  EXPECT_TRUE(ErrorLog.empty()) << Errors();
  EXPECT_EQ(car->GetHeight(), 4.0f);
  EXPECT_EQ(car->GetWidth(), 4.0f);
  EXPECT_EQ(car->GetLength(), 6.0f);
  car->GetPinOffset(&pin);
  EXPECT_EQ(pin, NiPoint3(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(car->points[CZMCar::kCentreBack], NiPoint3(1.0f, 2.0f, 3.0f));

  // Indices outside 0 .. 9 and lines missing a number are script errors;
  // no point changes.
  for (const char* line : {"carpoint 10, 7, 7, 7", "carpoint -1, 7, 7, 7", "carpoint 3, 7, 7"}) {
    ErrorLog.clear();
    CZMCar* other = Car(line);
    EXPECT_GE(ErrorLog.size(), 1u) << line;
    // Comparing all the points with the defaults also covers the short line: "3, 7, 7" has two
    // usable coordinates, and neither may reach point 3.
    for (s32 i = 0; i < CZMCar::kPointCount; ++i) EXPECT_EQ(other->points[i], CZMCar::kPointDefaults[i]) << line;
  }
}

TEST_F(CZMCarTest, PlaceOnTrackResetsTheMotion) {
  tracktest::PieceSpec spec;
  // The instance read below finds its piece through this id, so the piece has to be read first and
  // the two numbers must agree.
  spec.id = 100;
  spec.lanes = 3;
  spec.length = NiPoint3(0.0f, 10.0f, 0.0f);
  ReadPiece(spec);
  Read("class CZMTrackPieceInstance{ id 1 trackpieceid 100 }");
  auto* piece = static_cast<CZMTrackPieceInstance*>(top->Last());
  // The node keyword gives the car a scene node, which the position check at the end reads.
  CZMCar* car = Car("node");
  // The motion fields are filled with values other than their reset values first, so that the
  // zeros expected below can come from PlaceOnTrack alone.
  car->speed = 3.0f;
  car->throttle = 1.0f;
  car->velocity = NiPoint3(1.0f, 2.0f, 3.0f);
  car->carState = CZMCar::kStateAirborne;
  car->slideAngle = 0.3f;
  car->rollAngle = 0.2f;
  car->airborneTimer = 9.0f;
  car->PlaceOnTrack(piece, 1.75f, 0.5f);
  EXPECT_EQ(car->GetTrackPiece(), piece);
  EXPECT_EQ(car->speed, 0.0f);
  EXPECT_EQ(car->throttle, 0.0f);
  EXPECT_EQ(car->velocity, NiPoint3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(car->carState, CZMCar::kStateOnSlot);
  EXPECT_EQ(car->slideAngle, 0.0f);
  EXPECT_EQ(car->rollAngle, 0.0f);
  EXPECT_EQ(car->airborneTimer, 0.0f);
  // The wanted lane is a whole number and drops the fraction: 1.75 gives 1, where rounding would
  // give 2. The settled lane and the lane coordinate keep the full 1.75.
  EXPECT_EQ(car->wantedLane, 1);
  EXPECT_EQ(car->settledLane, 1.75f);
  EXPECT_EQ(car->lastSeenWantedLane, 1.75f);
  EXPECT_EQ(car->laneCoord, 1.75f);
  // The guide pin (0, 1, 0) sits on the lane: the model's origin one unit
  // behind it along the lane.
  const NiPoint3 lane = piece->GetLanePointWorld(piece->GetPiece()->GetLanePointBlended(0.5f, 1.75f));
  // Placed a second time with the same arguments, so the position below must also hold for a car
  // that already stands on the piece.
  car->PlaceOnTrack(piece, 1.75f, 0.5f);
  // Column 1 of the rotation is the model's y axis in world space. The pin lies one unit along it,
  // so origin plus this column is the pin's world position, and its distance to the lane point
  // must vanish up to float rounding.
  const NiPoint3 forward = car->GetNode()->GetRotate().GetColumn(1);
  EXPECT_LT((car->GetNode()->GetTranslate() + forward - lane).Length(), 1e-4f);
}

TEST_F(CZMCarTest, ReloadingTheCarScript) {
  // The file carries the car's name: the car "red" below gets its script from red.kec without any
  // path being set. The height of 5 differs from the default 3 and so shows whether the script has
  // been read.
  disc.Write("data/cars/scripts/red.kec", "class CMAVOKelGame{ name \"shell\" node } carpoint 9, 0, 0, 5");
  CZMCar* car =
      Car("name \"red\" class CZMPluginCarAI{ name \"driver\" } class CZMPluginCarPCont{ } "
          "class CMAVOKelGame{ name \"effect\" }");
  const std::vector<std::string> before = ChildNames(car);
  ASSERT_EQ(before.size(), 3u);

  // Other events, and pad events of other actions, change nothing.
  auto* mapper = static_cast<CMAVOPadMapper*>(CMAVOKelSystem::Get()->CreateObject(CMAVOPadMapper::ms_classId, top));
  // The mapper's name is the action the car looks at. The same event object is sent under two
  // names in this test, so the name alone decides between being ignored (0) and reloading (1).
  mapper->name = CMAVOString("other");
  CMAVOGeneralEvent general(1);
  CMAVOPadEvent pad;
  pad.source = MAVO_PAD_SOURCE_MAPPING;
  pad.mapper = mapper;
  EXPECT_EQ(car->OnEvent(&general), 0);
  EXPECT_EQ(car->OnEvent(&pad), 0);
  EXPECT_EQ(ChildNames(car), before);
  EXPECT_EQ(car->GetHeight(), 3.0f);

  // The "reloadcars" action reloads: driver and controller stay, the
  // effect goes, the script's children and keys come.
  mapper->name = CMAVOString("reloadcars");
  EXPECT_EQ(car->OnEvent(&pad), 1);
  EXPECT_EQ(ChildNames(car),
            (std::vector<std::string>{"CZMPluginCarAI:driver", "CZMPluginCarPCont:", "CMAVOKelGame:shell"}));
  EXPECT_EQ(car->GetHeight(), 5.0f);
  EXPECT_TRUE(ErrorLog.empty()) << Errors();

  // A car whose script is missing keeps going without a model.
  CZMCar* ghost = Car("name \"ghost\"");
  // No ghost.kec was written to the disc. What the failed load prints is captured and dropped to
  // keep the test output readable; the call still answers 1, and the car keeps its default sizes.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ghost->LoadScript(nullptr), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ghost->GetNode(), nullptr);
  EXPECT_EQ(ghost->First(), nullptr);
  EXPECT_EQ(ghost->GetLength(), 4.0f);
}

TEST_F(CZMCarTest, LoadModelIntoReadsOnlyTheModel) {
  // The two halves exclude each other through the carmodelonly constant, so the name of the child
  // that appears tells whether the constant was set while the file was read.
  disc.Write("data/cars/scripts/blue.kec",
             "ifdef carmodelonly class CMAVOKelGame{ name \"model\" } endif "
             "ifndef carmodelonly class CMAVOKelGame{ name \"extras\" } endif");
  CZMCar* car = Car();
  // The path is in capitals with backslashes, while the file was written in small letters with
  // slashes. The lookup has to treat both spellings as one file.
  car->scriptName = CMAVOString("DATA\\CARS\\SCRIPTS\\BLUE.KEC");
  auto* podium = static_cast<CMAVOKelGame*>(CMAVOKelSystem::Get()->CreateObject(CMAVOKelGame::ms_classId, top));
  car->LoadModelInto(podium);
  EXPECT_NE(podium->GetNode(), nullptr);
  EXPECT_EQ(ChildNames(podium), (std::vector<std::string>{"CMAVOKelGame:model"}));
  // The constant is back to 0 afterwards.
  auto* other = CMAVOKelScript::Create(top);
  // The same file is included again by an ordinary script. Had LoadModelInto left the constant
  // set, "model" would appear here in place of "extras".
  ReadInto(other, "include \"DATA\\CARS\\SCRIPTS\\BLUE.KEC\"");
  EXPECT_EQ(ChildNames(other), (std::vector<std::string>{"CMAVOKelGame:extras"}));
  EXPECT_TRUE(ErrorLog.empty()) << Errors();
}

TEST_F(CZMCarTest, SwapTextureTakesTheDictionarysTexture) {
  // Hands the texture back in a NiRefPtr, so it lives as long as the test holds it, even when no
  // shape uses it any more.
  auto texture = [](const char* name) {
    NiSourceTexture* t = NiSourceTexture::CreateFromPixelData(MAVO_NEW NiPixelData(4, 4, NiPixelFormatDesc::RGBA32, 1));
    t->SetName(name);
    return NiRefPtr<NiSourceTexture>(t);
  };
  NiRefPtr<NiSourceTexture> plain = texture("PLAIN");
  NiRefPtr<NiSourceTexture> red = texture("RED");
  auto* dictionary = static_cast<CMAVOResourceInstanceTextureDictionary*>(
      CMAVOKelSystem::Get()->CreateObject(CMAVOResourceInstanceTextureDictionary::ms_classId, top));
  // Stored in capitals while the script lines below say "cars.nif", so the dictionary must be
  // found regardless of letter case.
  dictionary->name = CMAVOString("CARS.NIF");
  dictionary->GetTextures().Insert("RED", NiRefPtr<NiObject>(red));

  // The car's model: "body" is a node whose first child (a node) leads to
  // a textured triangle; "wing" is a triangle of its own.
  CZMCar* car = Car("node");
  auto* model = static_cast<NiNode*>(car->GetNode());
  auto* body = MAVO_NEW NiNode;
  body->SetName("body");
  auto* inner = MAVO_NEW NiNode;
  body->AddChild(inner);
  body->AddChild(tracktest::Triangle("second"));
  NiTriShape* panel = tracktest::Triangle("panel");
  inner->AddChild(panel);
  NiTriShape* wing = tracktest::Triangle("wing");
  NiTriShape* second = static_cast<NiTriShape*>(body->GetAt(1));
  // The shapes share one texture but have a texturing property each. With a shared property, a
  // swap on one shape would show on the others and the checks could not tell them apart.
  for (NiTriShape* shape : {panel, wing, second}) {
    auto* texturing = MAVO_NEW NiTexturingProperty;
    texturing->SetBaseMapTexture(plain);
    shape->GetPropertyList().AddHead(NiRefPtr<NiProperty>(texturing));
  }
  model->AddChild(body);
  model->AddChild(wing);
  auto base = [](NiAVObject* object) {
    auto* texturing = static_cast<NiTexturingProperty*>(object->GetPropertyByType(NiProperty::TEXTURING));
    return static_cast<NiTexture*>(texturing->GetMap(NiTexturingProperty::BASE_INDEX)->m_spTexture);
  };
  // The rows run in order on the same car and build on one another: the last row expects a red
  // panel because the row before it swapped "body". The first three rows name an unknown object,
  // texture and dictionary in turn and must leave both shapes plain.
  const struct {
    const char* line;
    NiTexture* panel;
    NiTexture* wing;
  } cases[] = {
      {"swaptexture \"nothing\", \"cars.nif\", \"RED\"", plain, plain},
      {"swaptexture \"wing\", \"cars.nif\", \"BLUE\"", plain, plain},
      {"swaptexture \"wing\", \"trucks.nif\", \"RED\"", plain, plain},
      {"swaptexture \"body\", \"cars.nif\", \"RED\"", red, plain},
      {"swaptexture \"wing\", \"cars.nif\", \"RED\"", red, red},
  };
  for (const auto& c : cases) {
    ReadInto(car, c.line);
    EXPECT_EQ(base(panel), c.panel) << c.line;
    EXPECT_EQ(base(wing), c.wing) << c.line;
    // "second" is the other child of "body". It stays plain throughout, since the swap follows a
    // node's first child down to a triangle and does not spread to siblings.
    EXPECT_EQ(base(second), plain) << c.line;
  }
  EXPECT_TRUE(ErrorLog.empty()) << Errors();
}

TEST_F(CZMCarTest, EventIdsDriversAndControllers) {
  using Getter = s32 (*)();
  const Getter getters[] = {
      CZMCar::EventBarge,           CZMCar::EventPickUpCollected, CZMCar::EventCrashOut,
      CZMCar::EventMissile,         CZMCar::EventHitBarrier,      CZMCar::EventJump,
      CZMCar::EventLanding,         CZMCar::EventEngineRestart,   CZMCar::EventLaneSoundStop,
      CZMCar::EventLaneSoundStart,  CZMCar::EventSpike,           CZMCar::EventBoost,
      CZMCar::EventPickUpDiscarded, CZMCar::EventLapCompleted,    CZMCar::EventLaneLockUsed,
  };
  // Drawn from the type-id counter: distinct, never 0, fixed by the first
  // call for every car.
  std::set<s32> ids;
  // A set drops duplicates, so its final size equals the number of getters only if no two events
  // share an id. Calling a getter again must not draw a new id.
  for (Getter getter : getters) {
    const s32 id = getter();
    EXPECT_NE(id, 0);
    EXPECT_EQ(getter(), id);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), std::size(getters));

  CZMCar* human = Car("class CZMPluginCarPCont{ }");
  CZMCar* computer = Car("class CZMPluginCarAI{ }");
  CZMCar* bare = Car();
  EXPECT_TRUE(human->IsHumanDriven());
  EXPECT_TRUE(human->HasPlayerController());
  EXPECT_FALSE(computer->IsHumanDriven());
  EXPECT_FALSE(computer->HasPlayerController());
  // A car with neither plug-in counts as human driven: the answer turns on the absence of the AI
  // plug-in, and HasPlayerController is the call that tells whether a controller is really there.
  EXPECT_TRUE(bare->IsHumanDriven());
  EXPECT_FALSE(bare->HasPlayerController());
  // No sound plug-in or controller: nothing is delivered, nothing breaks.
  bare->SendCarEvent(CZMCar::EventBoost());
  bare->Rumble(0.5f, 1.0f);
  bare->SetEffectsState(2);
  bare->SetBargeRequest(1);
  // The request is kept in the car itself, so it is stored even when no plug-in is there to act on
  // it.
  EXPECT_EQ(bare->bargeRequest, 1);
  // (The effects state that reaches the shadow and spark plug-ins is tested
  // with the car effects, the rumble where the game status is.)
}

}  // namespace
