// The barge light on a race of the fixture data: its light made and placed
// by the script, the trigger's hold, fade and switch-off frame by frame, the
// hidden car, the faulty scripts and the destructor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiPointLight.h"
#include "game/CarEffects/CZMCarPluginLightEffect.h"
#include "tests/game/CarEffects/car_effects_support.h"

namespace {

// The point keyword takes eleven numbers. The middle triple becomes the diffuse colour, the tenth
// number (2.0) the dimmer and the last (0.01) the quadratic attenuation.
constexpr const char* kLightBody = "ambient 1 directional 0 point 0,0,0, 1,0.5,0.25, 0,0,0, 2.0, 0.01 position 8, 0, 3";

// Tests call StartLightRace first, because it sets the car that ReadEffect reads under. They then
// step the effect by calling its PreStage1 directly, one call per frame.
class LightEffectTest : public careffects::Fixture {
 protected:
  // The race's car carries the light; the fixture's world gets its id 1
  // only once the race is built, so the light the tests use is read again
  // under the car then, as the disc's cars read it with the room's world.
  CZMCarPluginLightEffect* StartLightRace() {
    car = StartRace("lightcar",
                    careffects::CarScript("class CZMCarPluginLightEffect { " + std::string(kLightBody) + " }"));
    if (car == nullptr) return nullptr;
    Settle(car);
    CZMCarPluginLightEffect* built = ExactChild<CZMCarPluginLightEffect>(car);
    // A null return stands for any failed step, so each caller asserts on the result before using
    // it.
    if (built == nullptr || built->light == nullptr) return nullptr;
    // The effect built with the race goes first, so that the one read again is the only light
    // effect under the car.
    delete built;
    return ReadEffect(kLightBody);
  }
  // A light effect read from the script under the car.
  CZMCarPluginLightEffect* ReadEffect(const std::string& body) {
    zmtest::ReadScript("class CZMCarPluginLightEffect { " + body + " }", car);
    // The unchecked cast relies on the newly read plug-in being the car's last child. This holds
    // for faulty bodies too: the effect is still created, only without a light.
    return static_cast<CZMCarPluginLightEffect*>(car->Last());
  }
  // Looks from the node's side; the light's own affected node list is the other half of the link,
  // and the tests check both.
  static bool InEffectList(NiNode* node, NiDynamicEffect* light) { return node->GetEffectList().Contains(light); }
  CZMCar* car = nullptr;
};

TEST_F(LightEffectTest, PointAndPositionMakeTheLightUnderTheCarLightingTheWorld) {
  CZMCarPluginLightEffect* effect = StartLightRace();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetEnableStage(), MAVO_PRESTAGE1);
  EXPECT_EQ(effect->propagatestage, 0u);
  EXPECT_EQ(effect->countdown, 0.0f);
  // The script body gives no restart value, so 20 is the default that the frame counts in the
  // later tests build on.
  EXPECT_EQ(effect->restartValue, 20.0f);
  NiPointLight* light = effect->light;
  ASSERT_NE(light, nullptr);
  EXPECT_STREQ(light->GetName(), "PluginLightEffect");
  EXPECT_EQ(effect->colour, NiColor(1.0f, 0.5f, 0.25f));
  EXPECT_EQ(light->GetDiffuseColor(), NiColor(1.0f, 0.5f, 0.25f));
  EXPECT_EQ(light->GetAmbientColor(), NiColor(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(light->GetSpecularColor(), NiColor(0.0f, 0.0f, 0.0f));
  // Dark until triggered.
  EXPECT_FALSE(light->GetSwitch());
  EXPECT_EQ(light->GetDimmer(), 2.0f);
  EXPECT_EQ(light->GetQuadraticAttenuation(), 0.01f);
  EXPECT_EQ(light->GetLinearAttenuation(), 0.0f);
  EXPECT_EQ(light->GetConstantAttenuation(), 0.0f);

  EXPECT_EQ(light->GetTranslate(), NiPoint3(8.0f, 0.0f, 3.0f));
  EXPECT_EQ(light->GetParent(), car->GetNode());
  ASSERT_EQ(light->GetAffectedNodeList().Count(), 1u);
  EXPECT_EQ(light->GetAffectedNodeList().GetHead()->GetItem(), World()->GetNode());
  EXPECT_TRUE(InEffectList(NiKindCast<NiNode>(World()->GetNode()), light));
  EXPECT_NE(light->GetFlags() & 0x20, 0);
  EXPECT_NE(light->GetFlags() & 0x80, 0);
  EXPECT_EQ(light->GetFlags() & 0x40, 0);

  // A second position moves it and keeps one affected node.
  EXPECT_TRUE(effect->PlaceLight(NiPoint3(-1.0f, 2.0f, 0.5f)));
  EXPECT_EQ(light->GetTranslate(), NiPoint3(-1.0f, 2.0f, 0.5f));
  // A count of one shows that placing the light again did not attach the world node a second time.
  EXPECT_EQ(light->GetAffectedNodeList().Count(), 1u);
  EXPECT_EQ(light->GetParent(), car->GetNode());
}

// The diffuse colour's share of the full colour and the switch after each
// frame from a trigger with the restart value 20.
struct LightFrame {
  int frame;
  f32 share;
  bool on;
};

TEST_F(LightEffectTest, ATriggerHoldsTenFramesFadesOverTheNextTenAndGoesOff) {
  CZMCarPluginLightEffect* effect = StartLightRace();
  ASSERT_NE(effect, nullptr);
  NiPointLight* light = effect->light;
  const NiColor full(1.0f, 0.5f, 0.25f);
  // Idle: off.
  EXPECT_EQ(effect->PreStage1(CZMContextGame::StateRacing()), 0);
  EXPECT_FALSE(light->GetSwitch());
  effect->Trigger();
  EXPECT_TRUE(light->GetSwitch());
  EXPECT_EQ(effect->countdown, 20.0f);
  std::vector<LightFrame> expected;
  // The countdown drops by one before the colour is worked out: frame 1 leaves 19 and frame 10
  // leaves 10, and the colour stays full down to 10.
  for (int k = 1; k <= 10; ++k) expected.push_back({k, 1.0f, true});
  // Below 10 the share is the countdown over ten: frame 11 leaves 9 and gives 0.9, frame 20 leaves
  // 0 and gives 0. The light is then black but still switched on.
  for (int k = 11; k <= 20; ++k) expected.push_back({k, f32(20 - k) / 10.0f, true});
  // The frame after zero switches the light off and puts the full colour back, ready for the next
  // trigger; frame 22 changes nothing more.
  expected.push_back({21, 1.0f, false});
  expected.push_back({22, 1.0f, false});
  // Read after the trigger, so only changes made by the frames themselves are compared.
  u32 revision = light->GetRevisionID();
  for (const LightFrame& row : expected) {
    SCOPED_TRACE(row.frame);
    // Every phase counts, the pause too.
    EXPECT_EQ(effect->PreStage1(row.frame % 2 != 0 ? CZMContextGame::StatePaused() : CZMContextGame::StateResults()),
              0);
    EXPECT_EQ(light->GetSwitch(), row.on);
    EXPECT_FLOAT_EQ(light->GetDiffuseColor().r, full.r * row.share);
    EXPECT_FLOAT_EQ(light->GetDiffuseColor().g, full.g * row.share);
    EXPECT_FLOAT_EQ(light->GetDiffuseColor().b, full.b * row.share);
    // Each change of colour moves the revision, and only a change.
    const bool changed = row.frame >= 11 && row.frame <= 21;
    EXPECT_EQ(light->GetRevisionID() != revision, changed);
    revision = light->GetRevisionID();
  }
}

TEST_F(LightEffectTest, ATriggerDuringTheFadeHoldsTheFadedColourThenFadesAgain) {
  CZMCarPluginLightEffect* effect = StartLightRace();
  ASSERT_NE(effect, nullptr);
  NiPointLight* light = effect->light;
  effect->Trigger();
  while (effect->countdown > 5.0f) effect->PreStage1(CZMContextGame::StateRacing());
  // Fifteen frames bring the countdown from 20 to 5, so the red of 1.0 stands at 5/10.
  EXPECT_FLOAT_EQ(light->GetDiffuseColor().r, 0.5f);
  // The trigger restarts the countdown at 20 but leaves the colour alone, and the hold frames do
  // not write it, so the half-faded 0.5 stays for ten frames.
  effect->Trigger();
  for (int k = 1; k <= 10; ++k) {
    effect->PreStage1(CZMContextGame::StateRacing());
    EXPECT_FLOAT_EQ(light->GetDiffuseColor().r, 0.5f) << k;
    EXPECT_TRUE(light->GetSwitch()) << k;
  }
  effect->PreStage1(CZMContextGame::StateRacing());
  // The fade is worked out from the full colour and not from the current one: the eleventh frame
  // jumps up to 0.9 instead of going down from 0.5.
  EXPECT_FLOAT_EQ(light->GetDiffuseColor().r, 0.9f);
  EXPECT_TRUE(light->GetSwitch());
}

TEST_F(LightEffectTest, ContinuousStaysOnUntilATriggerFadesItOut) {
  CZMCarPluginLightEffect* effect = StartLightRace();
  ASSERT_NE(effect, nullptr);
  // A second effect on the same car; the first is never stepped here, so only the steady one
  // changes.
  CZMCarPluginLightEffect* steady = ReadEffect("continuous point 0,0,0, 0.2,0.4,0.6, 0,0,0, 1, 0 position 0, 0, 3");
  ASSERT_NE(steady->light, nullptr);
  EXPECT_EQ(steady->countdown, CZMCarPluginLightEffect::kContinuous);
  // Thirty frames outlast the 21 that a triggered light needs to go off, so an ordinary countdown
  // would fail here.
  for (int k = 0; k < 30; ++k) {
    steady->PreStage1(CZMContextGame::StateRacing());
    ASSERT_TRUE(steady->light->GetSwitch()) << k;
    ASSERT_EQ(steady->light->GetDiffuseColor(), NiColor(0.2f, 0.4f, 0.6f)) << k;
  }
  steady->Trigger();
  int frames = 0;
  // The limit of 100 ends the loop if the light never goes off, so the test fails instead of
  // hanging.
  while (steady->light->GetSwitch() && frames < 100) {
    steady->PreStage1(CZMContextGame::StateRacing());
    ++frames;
  }
  // The trigger replaces the continuous value with the usual countdown: ten frames held, ten
  // fading and one to switch off.
  EXPECT_EQ(frames, 21);
  EXPECT_EQ(steady->countdown, 0.0f);
}

TEST_F(LightEffectTest, AHiddenCarPutsItsLightOutAndHoldsTheCountdown) {
  CZMCarPluginLightEffect* effect = StartLightRace();
  ASSERT_NE(effect, nullptr);
  effect->Trigger();
  for (int k = 0; k < 14; ++k) effect->PreStage1(CZMContextGame::StateRacing());
  // Fourteen frames from 20 leave 6, in the middle of the fade, where a countdown that kept
  // running or a colour left faded would show.
  EXPECT_EQ(effect->countdown, 6.0f);
  car->GetNode()->SetAppCulled(true);
  for (int k = 0; k < 5; ++k) {
    effect->PreStage1(CZMContextGame::StateRacing());
    EXPECT_FALSE(effect->light->GetSwitch());
    // The faded colour, 0.6 of the full one at this point, is replaced by the full colour while
    // the car is hidden.
    EXPECT_EQ(effect->light->GetDiffuseColor(), effect->colour);
    EXPECT_EQ(effect->countdown, 6.0f);
  }
  car->GetNode()->SetAppCulled(false);
  effect->PreStage1(CZMContextGame::StateRacing());
  // The countdown goes on from the held 6, and the colour is worked out from it again: 5 gives
  // half of the full red.
  EXPECT_EQ(effect->countdown, 5.0f);
  EXPECT_FLOAT_EQ(effect->light->GetDiffuseColor().r, 0.5f);
}

TEST_F(LightEffectTest, WithoutALightOrACarThePlugInRemovesItself) {
  // The effect itself is not needed, but the call sets the car that ReadEffect uses below.
  ASSERT_NE(StartLightRace(), nullptr);
  struct Row {
    const char* body;
    const char* why;
  };
  const Row rows[] = {
      {"", "no point"},
      {"position 1, 2, 3", "position before point"},
      {"point 0,0,0, 1,1,1, 0,0,0, 2.0", "ten numbers"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CZMCarPluginLightEffect* effect = ReadEffect(row.body);
    EXPECT_EQ(effect->light, nullptr);
    // A result of 1 marks the effect for removal. It still exists after the call, so the test
    // deletes it itself.
    EXPECT_EQ(effect->PreStage1(CZMContextGame::StateRacing()), 1);
    delete effect;
  }
  // Outside a car: removed, and its position line placed nothing.
  zmtest::ReadScript("class CZMCarPluginLightEffect { point 0,0,0, 1,1,1, 0,0,0, 1, 0 position 1, 2, 3 }", World());
  auto* stray = static_cast<CZMCarPluginLightEffect*>(World()->Last());
  // The point line alone makes the light; only its placing needs a car, so here the light exists
  // without a parent or an affected node.
  ASSERT_NE(stray->light, nullptr);
  EXPECT_EQ(stray->light->GetParent(), nullptr);
  EXPECT_EQ(stray->light->GetAffectedNodeList().Count(), 0u);
  EXPECT_EQ(stray->PreStage1(CZMContextGame::StateRacing()), 1);
  delete stray;
}

TEST_F(LightEffectTest, DeletedItTakesItsLightOutOfTheWorldAndFromUnderTheCar) {
  CZMCarPluginLightEffect* effect = StartLightRace();
  ASSERT_NE(effect, nullptr);
  effect->Trigger();
  effect->PreStage1(CZMContextGame::StateRacing());
  // This reference keeps the light alive past the effect's deletion, so its switch, parent and
  // node list can still be read below.
  NiRefPtr<NiPointLight> light = effect->light;
  auto* worldNode = NiKindCast<NiNode>(World()->GetNode());
  ASSERT_TRUE(InEffectList(worldNode, light));
  delete effect;
  EXPECT_FALSE(InEffectList(worldNode, light));
  EXPECT_FALSE(light->GetSwitch());
  EXPECT_EQ(light->GetParent(), nullptr);
  EXPECT_EQ(light->GetAffectedNodeList().Count(), 0u);
  // The car goes on without it.
  EXPECT_EQ(car->PreStage1(CZMContextGame::StateRacing()), 0);
}

}  // namespace
