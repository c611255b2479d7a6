/*
 * Drives the start gantry through the race phases, one PreStage1 call per frame, and checks which
 * model copies are shown and which point lights are on. The fixture builds a small room of named
 * nodes and creates the gantry object in its world. A Start frame has to come first: it finds the
 * nodes, copies the templates under the light positions and makes the lights, which later frames
 * only show, hide, switch or recolour. The blink state, clone name mode, frame step and race hooks
 * are global, so the fixture sets them before each test and puts them back or resets them
 * afterwards.
 */
#include <optional>
#include <string>
#include <vector>

#include "NiMain/NiNode.h"
#include "NiMain/NiPointLight.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "game/Lights/CMAVOPointLight.h"
#include "game/Race/ZMBridgeCountDown.h"
#include "game/Race/ZMContextGame.h"
#include "game/core/ZMWorld.h"
#include "tests/game/core/raceflow_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using raceflowtest::RaceFlowTest;

// Matched letter by letter: with one of these nodes missing the gantry is not set up.
const char* const kPositions[4] = {"strartlightdummy01", "strartlightdummy02", "strartlightdummy03",
                                   "strartlightdummy04"};
// The order is that of GetCopy's second index and of the letters in Copies: green, red, unlit,
// sign.
const char* const kTemplates[4] = {"TO-startlightgreen", "TO-startlightred", "TO-startlightoff", "TO-StartSignModel"};

NiNode* Named(const char* name) {
  NiNode* node = MAVO_NEW NiNode;
  node->SetName(name);
  return node;
}

class ZMBridgeCountDownTest : public RaceFlowTest {
 protected:
  void SetUp() override {
    RaceFlowTest::SetUp();
    // The guard is taken before the doubles go in, so that resetting it in TearDown brings the
    // earlier hooks back.
    raceHooks.emplace(ZMGetRaceHooks());
    racedoubles::SetDoubleHooks(ZMGetRaceHooks());
    savedBlink = CZMBridgeCountDown::BlinkState();
    // The state is static and outlives a gantry. Starting from 1 makes the first Racing frame show
    // the greens lit, which the phase table and the blink test count on.
    CZMBridgeCountDown::BlinkState() = 1;
    // One step is one frame at 60 a second, so half a second comes to 30 calls of Step.
    CMAVONDLInterface::Get()->scaledFrameSteps = 1.0f;
    // Clones keep their names, as after the room's NIF resources were made.
    savedNameMode = NiObject::cloneNameMode;
    NiObject::cloneNameMode = 1;
    race = Make<CZMContextGame>();
  }
  void TearDown() override {
    raceHooks.reset();
    CZMBridgeCountDown::BlinkState() = savedBlink;
    CMAVONDLInterface::Get()->scaledFrameSteps = 0.0f;
    NiObject::cloneNameMode = savedNameMode;
    RaceFlowTest::TearDown();
  }

  // A race world whose room scene holds the gantry nodes, leaving out the
  // named one: the light positions hang 2 apart under a node placed at
  // (0, 10, 5); the templates, placed away from the origin, beside it.
  void MakeScene(const char* leftOut = nullptr) {
    world = Make<CZMWorld>(race);
    world->CreateNode();
    NiNode* gantry = Named("gantry");
    gantry->SetTranslate(NiPoint3(0.0f, 10.0f, 5.0f));
    world->GetStaticRoot()->AddChild(gantry);
    for (u32 i = 0; i < 4; ++i) {
      if (leftOut == nullptr || std::string(leftOut) != kPositions[i]) {
        NiNode* position = Named(kPositions[i]);
        // With the gantry's own offset, position i lies at (2i, 10, 5) in the world; the last one,
        // for example, at (6, 10, 5).
        position->SetTranslate(NiPoint3(2.0f * f32(i), 0.0f, 0.0f));
        gantry->AddChild(position);
      }
      if (leftOut == nullptr || std::string(leftOut) != kTemplates[i]) {
        NiNode* model = Named(kTemplates[i]);
        // Off the origin, so that a copy which kept its template's place would show up in the
        // test.
        model->SetTranslate(NiPoint3(50.0f, 0.0f, 0.0f));
        world->GetStaticRoot()->AddChild(model);
      }
    }
    gantryObject =
        static_cast<CZMBridgeCountDown*>(CMAVOKelSystem::Get()->CreateObject(CZMBridgeCountDown::ms_classId, world));
  }

  void Step(u32 phase, u32 counter = 0) {
    // The phase is passed in but the count is read from the race context, so it has to be set
    // before the call.
    race->counter = counter;
    EXPECT_EQ(gantryObject->PreStage1(phase), 0);
  }

  // Per position: G, R, U, S for the shown green, red, unlit and sign copies
  // and '-' for a hidden one, positions joined by '|'.
  std::string Copies() const {
    std::string out;
    for (u32 p = 0; p < 4; ++p) {
      if (p != 0) out += '|';
      for (u32 k = 0; k < 4; ++k) {
        NiAVObject* copy = gantryObject->GetCopy(p, k);
        // '?' marks a copy that does not exist, which keeps a gantry that was never built apart
        // from one whose copies are hidden.
        out += copy == nullptr ? '?' : copy->GetAppCulled() ? '-' : "GRUS"[k];
      }
    }
    return out;
  }
  // Per light: 1 switched on, 0 off.
  std::string Lights() const {
    std::string out;
    for (u32 i = 0; i < 4; ++i) {
      NiPointLight* light = gantryObject->GetPointLight(i);
      out += light == nullptr ? '?' : light->GetSwitch() ? '1' : '0';
    }
    return out;
  }

  // Optional, so that the guard can start in SetUp and end at a chosen point in TearDown rather
  // than with the fixture object.
  std::optional<zmtest::HooksGuard<ZMRaceHooks>> raceHooks;
  u32 savedBlink = 1;
  decltype(NiObject::cloneNameMode) savedNameMode{};
  CZMContextGame* race = nullptr;
  CZMWorld* world = nullptr;
  CZMBridgeCountDown* gantryObject = nullptr;
};

TEST_F(ZMBridgeCountDownTest, StartFrameBuildsTheGantry) {
  MakeScene();
  Step(CZMContextGame::StateStart());
  ASSERT_EQ(gantryObject->setUp, 1u);
  for (u32 p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    NiNode* position = gantryObject->lightPositions[p];
    ASSERT_EQ(position->GetArrayCount(), 4u);
    for (u32 k = 0; k < 4; ++k) {
      EXPECT_STREQ(position->GetAt(k)->GetName(), kTemplates[k]);
      EXPECT_NE(position->GetAt(k), gantryObject->templates[k]);
      // Copies of templates moved to the origin.
      EXPECT_EQ(position->GetAt(k)->GetTranslate(), NiPoint3(0.0f, 0.0f, 0.0f));
    }
    // The originals are hidden, or they would be drawn beside the gantry along with their copies.
    // There are four templates as well as four positions, so p serves for both.
    EXPECT_TRUE(gantryObject->templates[p]->GetAppCulled());

    auto* lightObject = static_cast<CMAVOPointLight*>(gantryObject->lights[p]);
    ASSERT_NE(lightObject, nullptr);
    EXPECT_EQ(lightObject->GetParent(), world);
    EXPECT_EQ(lightObject->sceneLight, 1u);
    NiPointLight* light = gantryObject->GetPointLight(p);
    EXPECT_EQ(light->GetConstantAttenuation(), 0.0f);
    EXPECT_EQ(light->GetLinearAttenuation(), 0.0f);
    EXPECT_EQ(light->GetQuadraticAttenuation(), 0.005f);
    EXPECT_EQ(light->GetDimmer(), 10.0f);
    EXPECT_EQ(light->GetAmbientColor(), NiColor(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(light->GetDiffuseColor(), NiColor(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(light->GetSpecularColor(), NiColor(1.0f, 0.0f, 0.0f));
    // The light hangs under the world, not under the position node, so its own translation has to
    // be the position's world place. The next check shows that the world transform is already up
    // to date within the Start frame.
    EXPECT_EQ(light->GetTranslate(), NiPoint3(2.0f * f32(p), 10.0f, 5.0f));
    EXPECT_EQ(light->GetWorldTranslate(), NiPoint3(2.0f * f32(p), 10.0f, 5.0f));
  }
  EXPECT_EQ(Copies(), "--US|--US|--US|--US");
  EXPECT_EQ(Lights(), "0000");
  // A second Start frame builds nothing more.
  Step(CZMContextGame::StateStart());
  EXPECT_EQ(gantryObject->lightPositions[0]->GetArrayCount(), 4u);
  EXPECT_EQ(world->Count(), 2u + 4u + 1u);  // holders, lights, gantry
}

// During the countdown position 4 - counter turns red and stays red: 3 lights position 1, 2 adds
// position 2, 1 adds position 3. Position 0 stays unlit until the greens, and a count of 4 or more
// lights nothing. Go changes nothing; Racing shows the four greens but switches on only the last
// light.
TEST_F(ZMBridgeCountDownTest, LightsFollowThePhases) {
  MakeScene();
  Step(CZMContextGame::StateStart());
  const u32 countdown = CZMContextGame::StateCountdown();
  const struct {
    u32 phase;
    u32 counter;
    const char* copies;
    const char* lights;
    // Follows the colour even of lights that are off: after Racing the lights stay green through
    // the next preview, hence 1.0 in the last row with "0000".
    f32 green;  // of every light's diffuse colour
  } rows[] = {
      {CZMContextGame::StatePreview(), 5, "--US|--US|--US|--US", "0000", 0.0f},
      {countdown, 6, "--US|--US|--US|--US", "0000", 0.0f},
      {countdown, 5, "--US|--US|--US|--US", "0000", 0.0f},
      {countdown, 4, "--US|--US|--US|--US", "0000", 0.0f},
      {countdown, 3, "--US|-R-S|--US|--US", "0100", 0.0f},
      {countdown, 3, "--US|-R-S|--US|--US", "0100", 0.0f},
      {countdown, 2, "--US|-R-S|-R-S|--US", "0110", 0.0f},
      {countdown, 1, "--US|-R-S|-R-S|-R-S", "0111", 0.0f},
      {CZMContextGame::StateGo(), 0, "--US|-R-S|-R-S|-R-S", "0111", 0.0f},
      {CZMContextGame::StateRacing(), 0, "G--S|G--S|G--S|G--S", "0001", 1.0f},
      // The preview of a restarted race puts everything out again.
      {CZMContextGame::StatePreview(), 5, "--US|--US|--US|--US", "0000", 1.0f},
  };
  // The rows run in order on one gantry, so each builds on the one before. The repeated count of 3
  // checks that a second frame with the same count changes nothing.
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    Step(rows[i].phase, rows[i].counter);
    EXPECT_EQ(Copies(), rows[i].copies);
    EXPECT_EQ(Lights(), rows[i].lights);
    for (u32 l = 0; l < 4; ++l) {
      EXPECT_EQ(gantryObject->GetPointLight(l)->GetDiffuseColor(), NiColor(1.0f - rows[i].green, rows[i].green, 0.0f));
    }
  }
}

TEST_F(ZMBridgeCountDownTest, GreensBlinkHalfASecondEachWay) {
  MakeScene();
  Step(CZMContextGame::StateStart());
  Step(CZMContextGame::StatePreview(), 5);
  // Lengths of the runs of frames with the greens lit and dark, at 60 frames
  // a second.
  std::vector<int> runs;
  // Matches the blink state of 1 from SetUp.
  bool lit = true;
  int length = 0;
  // 150 frames hold five half seconds. With changes at frames 30, 60, 90 and 120 four runs are
  // closed; the fifth is still open at the end and is not recorded.
  for (int frame = 0; frame < 150; ++frame) {
    Step(CZMContextGame::StateRacing());
    const bool now = Copies() == "G--S|G--S|G--S|G--S";
    if (!now) {
      // The four positions blink together: any mixed picture is neither lit nor dark and fails
      // here.
      EXPECT_EQ(Copies(), "--US|--US|--US|--US");
    }
    EXPECT_EQ(Lights(), now ? "0001" : "0000");
    // A run is closed on the first frame of the opposite state; the increment below then counts
    // that frame into the new run.
    if (now != lit) {
      runs.push_back(length);
      lit = now;
      length = 0;
    }
    ++length;
  }
  ASSERT_GE(runs.size(), 4u);
  // The first run is left out, as its length depends on where the blink timer stood when Racing
  // began.
  EXPECT_EQ(std::vector<int>(runs.begin() + 1, runs.begin() + 4), (std::vector<int>{30, 30, 30}));
  // The blink state carries over to the next race's gantry.
  EXPECT_EQ(CZMBridgeCountDown::BlinkState(), lit ? 1u : 0u);
}

TEST_F(ZMBridgeCountDownTest, MissingNodeLeavesTheGantryOut) {
  // One light position and one template, to cover both kinds of node. The later phases are stepped
  // too, since they must cope with a gantry that has no copies or lights.
  for (const char* leftOut : {kPositions[2], kTemplates[3]}) {
    SCOPED_TRACE(leftOut);
    MakeScene(leftOut);
    Step(CZMContextGame::StateStart());
    Step(CZMContextGame::StateCountdown(), 3);
    Step(CZMContextGame::StateRacing());
    EXPECT_EQ(gantryObject->setUp, 0u);
    EXPECT_EQ(world->Count(), 2u + 1u);  // holders, gantry: no lights
    for (u32 p = 0; p < 4; ++p) {
      // The position left out has no node to look at; those that were found must not have been
      // given copies before the lookup failed.
      if (gantryObject->lightPositions[p] != nullptr) {
        EXPECT_EQ(gantryObject->lightPositions[p]->GetArrayCount(), 0u);
      }
    }
    // The next turn builds its own world and gantry on the same race.
    delete world;
  }
}

}  // namespace
