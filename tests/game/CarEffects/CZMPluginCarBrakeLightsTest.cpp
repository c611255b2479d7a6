// The brake lights and headlights on a race of the fixture data, with car
// models that carry the parts the plug-in looks for (or lack one of them):
// the lookup in the countdown, the throttle rule, the headlights in the
// air, the pause, and each missing part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/CarEffects/CZMPluginCarBrakeLights.h"
#include "tests/game/CarEffects/car_effects_support.h"

namespace {

using racefixture::FixtureNode;
using racefixture::FixtureTriangle;

// A shell model: "matt" holding the named parts (none: no "matt").
std::vector<u8> ShellModelBytes(const std::vector<const char*>& parts) {
  // An empty list leaves out "matt" as well as its parts, so one helper builds the complete model,
  // the models short of one part and the model with no "matt". The bodywork triangle hangs from
  // the root in each case, outside "matt".
  NiNode* root = FixtureNode("shellmodel", nullptr);
  root->AddChild(FixtureTriangle("bodywork"));
  if (!parts.empty()) {
    NiNode* matt = FixtureNode("matt", root);
    for (const char* part : parts) matt->AddChild(FixtureTriangle(part));
  }
  return racefixture::SceneFileBytes(root);
}

// The car's "shell" with the model and its "lodshell02" world object.
std::string ShellLines(const char* model) {
  // The model name lands inside the quoted nif path: "fullshell" gives data\cars\fullshell.nif,
  // one of the files that SetUp writes. "lodshell02" is opened before the closing brace of
  // "shell", which makes it a child of the shell, and the word "node" gives it the node that one
  // row of the missing parts test leaves out.
  return std::string("class CMAVOKelGame { name \"shell\" nif \"data\\cars\\") + model +
         ".nif\" class CMAVOKelGame { name \"lodshell02\" node } }\n";
}

// Puts five shell models on the fixture's disc, then starts a race whose car has the complete one
// and an empty plug-in script. The tests call PreStage1 themselves with a chosen phase, so each
// result belongs to one known step.
class BrakeLightsTest : public careffects::Fixture {
 protected:
  void SetUp() override {
    careffects::Fixture::SetUp();
    const char* on = "brakelighton";
    const char* off = "brakelightoff";
    const char* head = "headlights";
    // The complete model comes first; each of the other four lacks exactly one thing, so that a
    // removal in the missing parts test can be put down to that one part.
    careffects::WriteDiscFile(disc.dir(), "data/cars/fullshell.nif", ShellModelBytes({on, off, head}));
    careffects::WriteDiscFile(disc.dir(), "data/cars/nomatt.nif", ShellModelBytes({}));
    careffects::WriteDiscFile(disc.dir(), "data/cars/noon.nif", ShellModelBytes({off, head}));
    careffects::WriteDiscFile(disc.dir(), "data/cars/nooff.nif", ShellModelBytes({on, head}));
    careffects::WriteDiscFile(disc.dir(), "data/cars/nohead.nif", ShellModelBytes({on, off}));
  }
  // Returns null when the race or the plug-in is missing, so callers must assert before they use
  // the result. The car is kept in the fixture because the tests drive the plug-in through its
  // throttle and height.
  CZMPluginCarBrakeLights* StartBrakeRace() {
    car = StartRace("brakecar", careffects::CarScript(ShellLines("fullshell") + "class CZMPluginCarBrakeLights { }"));
    if (car == nullptr) return nullptr;
    Settle(car);
    return ExactChild<CZMPluginCarBrakeLights>(car);
  }
  CZMCar* car = nullptr;
};

TEST_F(BrakeLightsTest, TheBrakeLightsShowWhileTheThrottleFallsOrRestsAtZero) {
  CZMPluginCarBrakeLights* lights = StartBrakeRace();
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->GetEnableStage(), MAVO_PRESTAGE1);
  EXPECT_EQ(lights->propagatestage, 0u);
  // Nothing is looked up before the countdown.
  for (u32 phase : {CZMContextGame::StateStart(), CZMContextGame::StatePreview(), CZMContextGame::StatePaused()}) {
    // The answer 0 keeps the plug-in in place. The flag is checked after each phase, so that a
    // lookup made too early shows up at the phase that caused it.
    EXPECT_EQ(lights->PreStage1(phase), 0);
    EXPECT_FALSE(lights->found);
  }
  EXPECT_EQ(lights->PreStage1(CZMContextGame::StateCountdown()), 0);
  ASSERT_TRUE(lights->found);
  ASSERT_NE(lights->brakeLightOn, nullptr);
  ASSERT_NE(lights->brakeLightOff, nullptr);
  ASSERT_NE(lights->headlights, nullptr);
  EXPECT_STREQ(lights->brakeLightOn->GetName(), "brakelighton");
  EXPECT_STREQ(lights->brakeLightOff->GetName(), "brakelightoff");
  // At the grid, throttle 0: lit.
  EXPECT_FALSE(lights->brakeLightOn->GetAppCulled());
  EXPECT_TRUE(lights->brakeLightOff->GetAppCulled());

  struct Row {
    f32 throttle;
    bool braking;
  };
  // The rows must stay in this order, as each throttle is judged against the one before. The first
  // 0.5 rises from 0 and the second is level, so neither lights the brakes; 0.4 is a fall and
  // does, though the car is still driving; 0.6 rises and puts them out; the last 0 lights them
  // again.
  const Row rows[] = {{0.0f, true}, {0.5f, false}, {0.5f, false}, {0.4f, true}, {0.6f, false}, {0.0f, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.throttle);
    car->throttle = row.throttle;
    EXPECT_EQ(lights->PreStage1(CZMContextGame::StateRacing()), 0);
    EXPECT_EQ(!lights->brakeLightOn->GetAppCulled(), row.braking);
    EXPECT_EQ(!lights->brakeLightOff->GetAppCulled(), !row.braking);
    // The remembered throttle has to move on in each racing frame, or the next row would be
    // compared with an older value.
    EXPECT_EQ(lights->lastThrottle, row.throttle);
  }
  // Paused, or in the results, nothing changes.
  car->throttle = 0.8f;
  // A throttle of 0.8 would put the lights out in a racing frame. Here they stay lit and the
  // remembered value stays at the 0 of the last row, so a pause does not count as a change of
  // throttle.
  for (u32 phase : {CZMContextGame::StatePaused(), CZMContextGame::StateResults()}) {
    EXPECT_EQ(lights->PreStage1(phase), 0);
    EXPECT_FALSE(lights->brakeLightOn->GetAppCulled());
    EXPECT_EQ(lights->lastThrottle, 0.0f);
  }
}

TEST_F(BrakeLightsTest, TheHeadlightsGoOutMoreThanFourTenthsAboveTheTrack) {
  CZMPluginCarBrakeLights* lights = StartBrakeRace();
  ASSERT_NE(lights, nullptr);
  // The limit itself still counts as low: 0.4 shows the headlights and 0.41 hides them. The last
  // row comes down again to 0.2, which proves that they return. No countdown step is made first,
  // so the first racing step has to do the lookup too.
  const std::pair<f32, bool> rows[] = {{0.0f, true}, {0.4f, true}, {0.41f, false}, {3.0f, false}, {0.2f, true}};
  for (const auto& [height, shown] : rows) {
    car->heightAboveTrack = height;
    lights->PreStage1(CZMContextGame::StateRacing());
    EXPECT_EQ(!lights->headlights->GetAppCulled(), shown) << height;
  }
  // Paused in the air: left shown.
  car->heightAboveTrack = 2.0f;
  // The last row left the headlights shown at 0.2. A height of 2 would hide them in a racing
  // frame, so finding them still shown means the pause skipped the step.
  lights->PreStage1(CZMContextGame::StatePaused());
  EXPECT_FALSE(lights->headlights->GetAppCulled());
}

TEST_F(BrakeLightsTest, AMissingPartRemovesOnlyThePlugInAndMissingHeadlightsOnlyTheirStep) {
  ASSERT_NE(StartBrakeRace(), nullptr);
  struct Row {
    const char* why;
    std::string shell;  // the car's "shell" (and below) for this row
    int answer;
  };
  // An answer of 1 asks for the plug-in to be removed, 0 keeps it. Only the headlights may be
  // missing without a removal.
  const Row rows[] = {
      {"no shell", "", 1},
      {"no lodshell02", "class CMAVOKelGame { name \"shell\" nif \"data\\cars\\fullshell.nif\" }", 1},
      {"lodshell02 not a world object",
       "class CMAVOKelGame { name \"shell\" nif \"data\\cars\\fullshell.nif\" class CMAVOKelScript { name "
       "\"lodshell02\" } }",
       1},
      {"lodshell02 without a node",
       "class CMAVOKelGame { name \"shell\" nif \"data\\cars\\fullshell.nif\" class CMAVOKelGame { name "
       "\"lodshell02\" } }",
       1},
      {"no matt", ShellLines("nomatt"), 1},
      {"no brakelighton", ShellLines("noon"), 1},
      {"no brakelightoff", ShellLines("nooff"), 1},
      {"no headlights", ShellLines("nohead"), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Only this row's shell and plug-in under the car.
    while (CMAVOKel* shell = car->FindChildByName(CMAVOString("shell"))) delete shell;
    while (CMAVOKel* old = car->FindChildByClassId(CZMPluginCarBrakeLights::ms_classId)) delete old;
    // For the row without a shell there is nothing to read, and the car stays as the loops above
    // left it. The shell has to be there before the step below, since that is when the plug-in
    // looks for its parts.
    if (!row.shell.empty()) zmtest::ReadScript(row.shell, car);
    auto* lights = static_cast<CZMPluginCarBrakeLights*>(CZMPluginCarBrakeLights::Create(car));
    EXPECT_EQ(lights->PreStage1(CZMContextGame::StateCountdown()), row.answer);
    if (row.answer == 0) {
      EXPECT_EQ(lights->headlights, nullptr);
      // The plug-in that stayed must still work the brake lights: 0.5 is neither zero nor a fall,
      // so "brakelighton" has to be hidden.
      car->throttle = 0.5f;
      lights->PreStage1(CZMContextGame::StateRacing());
      EXPECT_TRUE(lights->brakeLightOn->GetAppCulled());
    }
  }
  // Outside a car: removed.
  auto* stray = static_cast<CZMPluginCarBrakeLights*>(CZMPluginCarBrakeLights::Create(World()));
  EXPECT_EQ(stray->PreStage1(CZMContextGame::StateRacing()), 1);
  // Calling PreStage1 directly only returns the wish to be removed; the object is still there, so
  // the test deletes it.
  delete stray;
}

}  // namespace
