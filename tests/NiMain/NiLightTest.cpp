// Dynamic effects, effect states, lights and the texture effect: how states
// file and order effects, how the effect pass shares and copies them down
// the tree, what a destroyed effect leaves in the states that named it,
// light revisions and clone rules, the texture effect's world projection,
// and the stream records with their old forms.
#include <gtest/gtest.h>

#include <algorithm>

#include "NiMain/NiAmbientLight.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiSpotLight.h"
#include "NiMain/NiTextureEffect.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "tests/NiMain/NiLightTestObjects.h"

namespace {

// Each test builds its own objects. The fixture supplies the process-wide part: class registration
// before a test and release of the shared last state after it. The two static helpers turn a
// state's linked lists into comparable vectors and make texture effects of a chosen mode.
class NiLightTest : public ::testing::Test {
 protected:
  // Runs before each test, so the test classes are registered again each time; the tests that save
  // and load records or cast by type rely on the classes being known.
  void SetUp() override { NiRegisterLightTestClasses(); }
  // This static member outlives a single test. Clearing it keeps a state built in one test from
  // being held, or shared, in the next.
  void TearDown() override { NiDynamicEffectState::ms_spLastState = nullptr; }

  // Follows the m_pkNext chain from the given head, so one comparison checks contents, order and
  // length together. A null head gives an empty vector. The pointers are borrowed, so the effects
  // must outlive the result.
  static std::vector<NiDynamicEffect*> Items(const NiDynamicEffectState::ListItem* pkItem) {
    std::vector<NiDynamicEffect*> kItems;
    for (; pkItem != nullptr; pkItem = pkItem->m_pkNext) kItems.push_back(pkItem->m_pkItem);
    return kItems;
  }
  // Returns a bare pointer that nothing owns yet: the caller has to put it in a NiRefPtr or hand
  // it to a scene. The mode is written straight into the field with no range check, which lets a
  // test ask for a mode such as 7.
  static NiTextureEffect* TextureEffect(u32 uiMode) {
    NiTextureEffect* pkEffect = MAVO_NEW NiTextureEffect;
    pkEffect->m_eTextureMode = uiMode;
    return pkEffect;
  }
};

TEST_F(NiLightTest, StatesKeepLightsAndProjectionsInIndexOrderAndFileTextureEffectsByMode) {
  // The order of these declarations matters. An effect takes its index when it is made, so spEarly
  // ranks before spLate and spLightA before spLightB. The effects are added in the opposite order
  // below, so a list that kept insertion order would fail.
  NiRefPtr<NiPointLight> spEarly = MAVO_NEW NiPointLight;
  NiRefPtr<NiAmbientLight> spLate = MAVO_NEW NiAmbientLight;
  NiRefPtr<NiTextureEffect> spShadowA = TextureEffect(NiTextureEffect::PROJECTED_SHADOW);
  NiRefPtr<NiTextureEffect> spLightA = TextureEffect(NiTextureEffect::PROJECTED_LIGHT);
  NiRefPtr<NiTextureEffect> spLightB = TextureEffect(NiTextureEffect::PROJECTED_LIGHT);
  NiRefPtr<NiTextureEffect> spEnvA = TextureEffect(NiTextureEffect::ENVIRONMENT_MAP);
  NiRefPtr<NiTextureEffect> spEnvB = TextureEffect(NiTextureEffect::ENVIRONMENT_MAP);
  NiRefPtr<NiTextureEffect> spFog = TextureEffect(NiTextureEffect::FOG_MAP);

  NiDynamicEffectState kState;
  kState.AddEffect(spLate);
  kState.AddEffect(spEarly);
  kState.AddEffect(spLate);  // listed once
  // A null effect is accepted and changes nothing: the list checked next holds just the two
  // lights, and the state is not marked as having texture effects.
  kState.AddEffect(nullptr);
  EXPECT_EQ(Items(kState.GetLightList()), (std::vector<NiDynamicEffect*>{spEarly, spLate}));
  EXPECT_FALSE(kState.HasTextureEffects());

  // An effect that is off, or dimmed to nothing, stays in the state.
  spEarly->SetSwitch(false);
  spEarly->SetDimmer(0.0f);
  // A fresh state is used because kState took spEarly while it was still on. Here the effect is
  // already off with a dimmer of 0 when it is added.
  NiDynamicEffectState kOff;
  kOff.AddEffect(spEarly);
  EXPECT_EQ(Items(kOff.GetLightList()), (std::vector<NiDynamicEffect*>{spEarly}));

  kState.AddEffect(spLightB);
  kState.AddEffect(spShadowA);
  kState.AddEffect(spLightA);
  kState.AddEffect(spEnvA);
  kState.AddEffect(spEnvB);  // the later replaces the earlier
  kState.AddEffect(spFog);
  EXPECT_TRUE(kState.HasTextureEffects());
  // Added as B then A, listed as A then B: projected lights follow the index, like the lights.
  EXPECT_EQ(Items(kState.GetProjLightList()), (std::vector<NiDynamicEffect*>{spLightA, spLightB}));
  EXPECT_EQ(Items(kState.GetProjShadowList()), (std::vector<NiDynamicEffect*>{spShadowA}));
  // The environment map is a single slot, not a list, so two additions leave one effect, the one
  // added last.
  EXPECT_EQ(kState.GetEnvironmentMap(), spEnvB.Get());
  EXPECT_EQ(kState.GetFogMap(), spFog.Get());
  // The light list is checked again to show that filing six texture effects has not touched it.
  EXPECT_EQ(Items(kState.GetLightList()), (std::vector<NiDynamicEffect*>{spEarly, spLate}));

  // A texture mode beyond the four, or an effect of a texture type that is
  // no texture effect, is filed nowhere but still marks the state.
  NiRefPtr<NiTextureEffect> spOdd = TextureEffect(7);
  // This light reports the type TEXTURE_EFFECT without being a NiTextureEffect, so a state that
  // cast on the reported type alone would read fields the object does not have.
  NiRefPtr<NiTestLight> spNotTexture = MAVO_NEW NiTestLight(NiDynamicEffect::TEXTURE_EFFECT);
  for (NiDynamicEffect* pkEffect :
       {static_cast<NiDynamicEffect*>(spOdd), static_cast<NiDynamicEffect*>(spNotTexture)}) {
    // One state per effect, so the mark tested below can come from this effect alone.
    NiDynamicEffectState kOther;
    kOther.AddEffect(pkEffect);
    EXPECT_TRUE(kOther.HasTextureEffects());
    EXPECT_EQ(kOther.GetLightList(), nullptr);
    EXPECT_EQ(kOther.GetProjLightList(), nullptr);
    EXPECT_EQ(kOther.GetEnvironmentMap(), nullptr);
  }
}

TEST_F(NiLightTest, CopiesAreEqualAndEqualityLooksAtEveryListAndBothMaps) {
  // One effect for each place compared here: the light list, the projected light list, the
  // environment map and the fog map. Leaving out one of them changes exactly one place.
  NiRefPtr<NiPointLight> spLight = MAVO_NEW NiPointLight;
  NiRefPtr<NiTextureEffect> spProjected = TextureEffect(NiTextureEffect::PROJECTED_LIGHT);
  NiRefPtr<NiTextureEffect> spEnv = TextureEffect(NiTextureEffect::ENVIRONMENT_MAP);
  NiRefPtr<NiTextureEffect> spFog = TextureEffect(NiTextureEffect::FOG_MAP);
  NiRefPtr<NiDynamicEffectState> spState = MAVO_NEW NiDynamicEffectState;
  for (NiDynamicEffect* pkEffect : std::vector<NiDynamicEffect*>{spLight, spProjected, spEnv, spFog}) {
    spState->AddEffect(pkEffect);
  }
  NiRefPtr<NiDynamicEffectState> spCopy = spState->Copy();
  EXPECT_NE(spCopy.Get(), spState.Get());
  // The count of 1 is spCopy's own reference: nothing else, such as a shared static, holds on to
  // the copy.
  EXPECT_EQ(spCopy->GetRefCount(), 1u);
  EXPECT_TRUE(spCopy->Equals(spState));
  EXPECT_TRUE(spCopy->HasTextureEffects());
  // A null argument counts as unequal and must not be followed.
  EXPECT_FALSE(spState->Equals(nullptr));

  // Each difference alone breaks equality.
  struct Case {
    const char* name;
    NiDynamicEffect* pkRemoved;
  };
  const Case kCases[] = {{"light", spLight}, {"projected light", spProjected}, {"environment", spEnv}, {"fog", spFog}};
  // Each round rebuilds the state without one effect. For "fog", kPartial gets the light, the
  // projected light and the environment map but no fog map.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiDynamicEffectState kPartial;
    for (NiDynamicEffect* pkEffect : std::vector<NiDynamicEffect*>{spLight, spProjected, spEnv, spFog}) {
      if (pkEffect != c.pkRemoved) kPartial.AddEffect(pkEffect);
    }
    // Equality is asked from both sides because the missing entry is once in the object and once
    // in the argument. A comparison that walked just its own list would find the shorter list
    // fully matched and call the states equal.
    EXPECT_FALSE(kPartial.Equals(spState));
    EXPECT_FALSE(spState->Equals(&kPartial));
  }
}

TEST_F(NiLightTest, EffectPassSharesStatesWhereNodesAddNothingAndLowerMapsOverrideHigherOnes) {
  // The root carries effects, pkChild adds a map of its own and pkPlain adds nothing. The bare
  // pointers stay valid because each object is added to a parent, and the two roots are held by
  // NiRefPtr.
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkChild = MAVO_NEW NiNode;
  NiNode* pkPlain = MAVO_NEW NiNode;
  NiNode* pkDark = MAVO_NEW NiNode;
  NiTestGeometry* pkUnderChild = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkUnderPlainA = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkUnderPlainB = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkInDark = MAVO_NEW NiTestGeometry;
  NiRefPtr<NiNode> spOther = MAVO_NEW NiNode;  // a sibling tree without effects
  spRoot->AddChild(pkChild);
  spRoot->AddChild(pkPlain);
  spOther->AddChild(pkDark);
  pkDark->AddChild(pkInDark);
  pkChild->AddChild(pkUnderChild);
  pkPlain->AddChild(pkUnderPlainA);
  pkPlain->AddChild(pkUnderPlainB);

  NiRefPtr<NiAmbientLight> spAmbient = MAVO_NEW NiAmbientLight;
  NiRefPtr<NiTextureEffect> spRootEnv = TextureEffect(NiTextureEffect::ENVIRONMENT_MAP);
  NiRefPtr<NiTextureEffect> spChildEnv = TextureEffect(NiTextureEffect::ENVIRONMENT_MAP);
  spRoot->AttachEffect(spAmbient);
  spRoot->AttachEffect(spRootEnv);
  pkChild->AttachEffect(spChildEnv);
  // The pass runs after the attaching is finished; the states checked below are the ones it leaves
  // on the geometry.
  spRoot->PropagateEffects();
  // The tree without effects goes second, so the null state expected for pkInDark also shows that
  // nothing is carried over from the pass before it.
  spOther->PropagateEffects();

  ASSERT_NE(pkUnderChild->m_spEffectState, nullptr);
  ASSERT_NE(pkUnderPlainA->m_spEffectState, nullptr);
  // The child's map takes the single slot for geometry below the child. The next check shows that
  // the sibling branch still has the root's map, so the override did not reach upwards or
  // sideways.
  EXPECT_EQ(pkUnderChild->m_spEffectState->GetEnvironmentMap(), spChildEnv.Get());
  EXPECT_EQ(pkUnderPlainA->m_spEffectState->GetEnvironmentMap(), spRootEnv.Get());
  EXPECT_EQ(Items(pkUnderChild->m_spEffectState->GetLightList()), (std::vector<NiDynamicEffect*>{spAmbient}));
  EXPECT_EQ(Items(pkUnderPlainA->m_spEffectState->GetLightList()), (std::vector<NiDynamicEffect*>{spAmbient}));
  // A node without effects hands its state on unchanged; one with effects
  // makes a new state and leaves the one it received alone.
  EXPECT_EQ(pkUnderPlainA->m_spEffectState.Get(), pkUnderPlainB->m_spEffectState.Get());
  // Identity is compared here, not Equals: the two states hold different maps and must be separate
  // objects.
  EXPECT_NE(pkUnderChild->m_spEffectState.Get(), pkUnderPlainA->m_spEffectState.Get());
  EXPECT_EQ(pkInDark->m_spEffectState, nullptr);
}

TEST_F(NiLightTest, AnEffectDestroyedWhileGeometryKeepsItsStateIsTakenOutOfThatState) {
  std::vector<std::string> kTrace;
  // The trace global points at a local vector, so it has to be set before anything draws or purges
  // and cleared before the vector goes away.
  g_pkDrawTrace = &kTrace;
  // The renderer is held for the whole test so that it is still there when effects are destroyed
  // and the purge lines can reach the trace.
  NiRefPtr<NiRecordingRenderer> spRenderer = MAVO_NEW NiRecordingRenderer;
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiTestGeometry* pkGeometry = MAVO_NEW NiTestGeometry;
  spRoot->AddChild(pkGeometry);
  // Held by a bare pointer on purpose: once it is a child of the root, taking it out of the scene
  // drops its last reference. A NiRefPtr here would keep it alive and defeat the test.
  NiPointLight* pkLight = MAVO_NEW NiPointLight;
  NiRefPtr<NiAmbientLight> spKept = MAVO_NEW NiAmbientLight;
  NiTextureEffect* pkFog = TextureEffect(NiTextureEffect::FOG_MAP);
  NiTextureEffect* pkShadow = TextureEffect(NiTextureEffect::PROJECTED_SHADOW);
  // The light and the fog map are children (the scene holds them); the
  // shadow is held by nothing but this test.
  spRoot->AddChild(pkLight);
  spRoot->AddChild(pkFog);
  // The sole owner of the shadow. Attaching it to the root below must not add another, or clearing
  // this pointer later would not destroy it.
  NiRefPtr<NiTextureEffect> spShadow = pkShadow;
  for (NiDynamicEffect* pkEffect : std::vector<NiDynamicEffect*>{pkLight, spKept, pkFog, pkShadow}) {
    spRoot->AttachEffect(pkEffect);
  }
  spRoot->PropagateEffects();
  NiRefPtr<NiDynamicEffectState> spState = pkGeometry->m_spEffectState;
  ASSERT_NE(spState, nullptr);
  // The copy is taken while all four effects are alive, so two separate states name the same
  // objects and both have to be cleaned when these die.
  NiRefPtr<NiDynamicEffectState> spCopy = spState->Copy();
  ASSERT_EQ(Items(spState->GetLightList()).size(), 2u);

  // Removed from the scene without a new effect pass: the states that still
  // name the effects must not keep the dead objects.
  spRoot->RemoveChild(pkLight);
  spRoot->RemoveChild(pkFog);
  // This drops the last reference to the shadow, the third effect to die after the light and the
  // fog map.
  spShadow = nullptr;
  // One purge line for each destroyed effect. The ambient light survives through spKept and adds
  // none.
  EXPECT_EQ(std::count(kTrace.begin(), kTrace.end(), "r purge effect"), 3);
  for (NiDynamicEffectState* pkState : {spState.Get(), spCopy.Get()}) {
    EXPECT_EQ(Items(pkState->GetLightList()), (std::vector<NiDynamicEffect*>{spKept}));
    EXPECT_EQ(pkState->GetFogMap(), nullptr);
    EXPECT_EQ(pkState->GetProjShadowList(), nullptr);
  }
  EXPECT_TRUE(spState->Equals(spCopy));
  // The node's own effect list is cleaned as well: four effects were attached, three died, and the
  // ambient light is what remains.
  EXPECT_TRUE(spRoot->GetEffectList().Contains(spKept.Get()));
  EXPECT_EQ(spRoot->GetEffectList().Count(), 1u);
  g_pkDrawTrace = nullptr;
}

TEST_F(NiLightTest, EveryChangeARendererDrawsWithRaisesTheRevisionOnce) {
  NiRefPtr<NiSpotLight> spSpot = MAVO_NEW NiSpotLight;
  // The changes are plain function pointers, which works because the lambdas below capture
  // nothing. uiRaise is the expected difference in the revision, not its final value.
  struct Case {
    const char* name;
    void (*pfnChange)(NiSpotLight&);
    u32 uiRaise;
  };
  // The switch raises nothing. A spot light's world update raises the revision by two, against one
  // for the point light checked further down.
  const Case kCases[] = {
      {"dimmer", [](NiSpotLight& k) { k.SetDimmer(0.5f); }, 1},
      {"ambient", [](NiSpotLight& k) { k.SetAmbientColor(NiColor(0.1f, 0.2f, 0.3f)); }, 1},
      {"diffuse", [](NiSpotLight& k) { k.SetDiffuseColor(NiColor::kBlack); }, 1},
      {"specular", [](NiSpotLight& k) { k.SetSpecularColor(NiColor::kBlack); }, 1},
      {"attenuation", [](NiSpotLight& k) { k.SetQuadraticAttenuation(2.0f); }, 1},
      {"spot angle", [](NiSpotLight& k) { k.SetSpotAngle(0.5f); }, 1},
      {"switch", [](NiSpotLight& k) { k.SetSwitch(false); }, 0},
      {"spot world update", [](NiSpotLight& k) { k.Update(0.0f); }, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The same light goes through all the cases and its changes add up, so each one is measured
    // from the revision just before it.
    const u32 uiBefore = spSpot->GetRevisionID();
    c.pfnChange(*spSpot);
    EXPECT_EQ(spSpot->GetRevisionID(), uiBefore + c.uiRaise);
  }

  // The world update raises the revision of every light that has a place
  // or a direction; an ambient light has neither.
  NiRefPtr<NiAmbientLight> spAmbient = MAVO_NEW NiAmbientLight;
  NiRefPtr<NiDirectionalLight> spDirectional = MAVO_NEW NiDirectionalLight;
  NiRefPtr<NiPointLight> spPoint = MAVO_NEW NiPointLight;
  spAmbient->Update(0.0f);
  spDirectional->Update(0.0f);
  spPoint->Update(0.0f);
  // The ambient light's 1 is the starting revision, untouched by the update. The directional and
  // the point light go from 1 to 2.
  EXPECT_EQ(spAmbient->GetRevisionID(), 1u);
  EXPECT_EQ(spDirectional->GetRevisionID(), 2u);
  EXPECT_EQ(spPoint->GetRevisionID(), 2u);

  // A quarter turn about z carries the model x axis to world y.
  spDirectional->SetRotate(NiMatrix3(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f));
  spSpot->SetRotate(spDirectional->GetRotate());
  // The directions are read after Update, the step that carries the local rotation into world
  // values.
  spDirectional->Update(0.0f);
  spSpot->Update(0.0f);
  EXPECT_TRUE(spDirectional->GetWorldDirection() == NiPoint3(0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(spSpot->GetWorldDirection() == NiPoint3(0.0f, 1.0f, 0.0f));
}

TEST_F(NiLightTest, ClonesStartOnWithANewIndexAndKeepTheRevisionAndEveryValue) {
  NiRefPtr<NiSpotLight> spSpot = MAVO_NEW NiSpotLight;
  // The values set here differ from one another, so a clone that kept defaults or mixed up fields
  // would fail the Equals check below.
  spSpot->SetDimmer(0.25f);
  spSpot->SetDiffuseColor(NiColor(0.5f, 0.0f, 1.0f));
  spSpot->SetLinearAttenuation(3.0f);
  spSpot->SetSpotExponent(4.0f);
  spSpot->SetRotate(NiMatrix3(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f));
  // Updated before cloning, so the original has a world direction of (0, 1, 0). The clone is never
  // updated here and must have copied that direction.
  spSpot->Update(0.0f);
  spSpot->SetSwitch(false);
  NiRefPtr<NiSpotLight> spClone = NiKindCast<NiSpotLight>(spSpot->MakeClone());
  ASSERT_NE(spClone, nullptr);
  EXPECT_TRUE(spClone->GetSwitch());
  EXPECT_NE(spClone->GetIndex(), spSpot->GetIndex());
  // The counter stands one past the clone's index, so the clone took the newest index and did not
  // inherit the original's.
  EXPECT_EQ(spClone->GetIndex() + 1, NiDynamicEffect::ms_iNextEffectIndex);
  EXPECT_EQ(spClone->GetRevisionID(), spSpot->GetRevisionID());
  EXPECT_TRUE(spClone->GetWorldDirection() == NiPoint3(0.0f, 1.0f, 0.0f));
  // The original is switched off and the clone is on, and their indices differ, yet they are
  // equal: neither the switch nor the index takes part in the comparison.
  EXPECT_TRUE(spClone->Equals(spSpot));
  EXPECT_EQ(spClone->GetEffectType(), NiDynamicEffect::SPOT_LIGHT);
  EXPECT_TRUE(IsKindOf(spClone, NiPointLight::ms_kRTTI));

  // Equality: values, not revisions or directions; the number of nodes.
  spClone->SetSpotExponent(5.0f);
  EXPECT_FALSE(spClone->Equals(spSpot));
  // The old value is put back so that the attached node below is the one difference left: one
  // affected node against none.
  spClone->SetSpotExponent(4.0f);
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  spNode->AttachEffect(spClone);
  EXPECT_FALSE(spClone->Equals(spSpot));
}

TEST_F(NiLightTest, LightRecordsRoundTripAndOldStreamsDropTheAffectedNodeLinks) {
  NiRefPtr<NiPointLight> spPoint = MAVO_NEW NiPointLight;
  spPoint->SetDimmer(0.75f);
  spPoint->SetAmbientColor(NiColor(0.1f, 0.2f, 0.3f));
  spPoint->SetSpecularColor(NiColor(0.4f, 0.5f, 0.6f));
  spPoint->SetConstantAttenuation(1.5f);
  NiRefPtr<NiSpotLight> spSpot = MAVO_NEW NiSpotLight;
  spSpot->SetSpotAngle(0.3f);
  NiRefPtr<NiDirectionalLight> spDirectional = MAVO_NEW NiDirectionalLight;
  NiRefPtr<NiAmbientLight> spAmbient = MAVO_NEW NiAmbientLight;
  // The loop runs through base pointers, so each class must write and read its own record through
  // the virtual calls. The trace names the class that failed.
  for (NiDynamicEffect* pkLight : std::vector<NiDynamicEffect*>{spPoint, spSpot, spDirectional, spAmbient}) {
    SCOPED_TRACE(pkLight->GetTypeRecord()->GetName());
    NiRefPtr<NiObject> spLoaded = NiSaveAndLoad(pkLight);
    ASSERT_NE(spLoaded, nullptr);
    // The type is checked apart from the values, since a light loaded as another class would have
    // lost its own fields.
    EXPECT_EQ(spLoaded->GetTypeRecord(), pkLight->GetTypeRecord());
    EXPECT_TRUE(spLoaded->Equals(pkLight));
  }

  // A 4.0.0.2 point light: its affected-node count and two link ids after
  // the scene-object record, then the light's own fields.
  const u32 uiOld = 0x04000002;
  NiSceneBytes kBytes;
  kBytes.Header(uiOld, 1);
  kBytes.Str("NiPointLight").AVObject(uiOld, 0x0004, {});
  // A count of 2 and the link ids 7 and 8. The file holds a single object, so neither id names
  // anything; the loader has to step over them without trying to resolve them.
  kBytes.U32(2).U32(7).U32(8);
  // The dimmer 0.5 comes first, then three colours of three floats: ambient black, diffuse white,
  // specular black.
  kBytes.F32(0.5f).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(0).F32(0).F32(0);
  // Constant, linear and quadratic attenuation. The linear one alone is not zero, so a reader that
  // is off by one field shows up.
  kBytes.F32(0.0f).F32(2.0f).F32(0.0f);
  // The end of the file names one top object, record 0.
  kBytes.U32(1).U32(0);
  NiRefPtr<NiPointLight> spOld = NiKindCast<NiPointLight>(NiLoadBytes(kBytes.m_kBytes));
  ASSERT_NE(spOld, nullptr);
  // These values come out right only if the count and both links were consumed; otherwise the
  // floats would be read from the wrong place.
  EXPECT_EQ(spOld->GetDimmer(), 0.5f);
  EXPECT_TRUE(spOld->GetDiffuseColor() == NiColor::kWhite);
  EXPECT_EQ(spOld->GetLinearAttenuation(), 2.0f);
  EXPECT_TRUE(spOld->GetAffectedNodeList().IsEmpty());

  // A count that the file cannot hold fails the load instead of reading on.
  NiSceneBytes kHostile;
  kHostile.Header(uiOld, 1);
  kHostile.Str("NiPointLight").AVObject(uiOld, 0x0004, {});
  // The count is 0x40000000, while a single id follows. At 4 bytes an id the list would take 2 to
  // the power 32 bytes, a size that wraps to 0 in 32 bits, so the count has to be held against
  // what the file contains.
  kHostile.U32(0x40000000).U32(7);
  EXPECT_EQ(NiLoadBytes(kHostile.m_kBytes), nullptr);
}

TEST_F(NiLightTest, LightViewerLinesFollowTheClassChain) {
  NiRefPtr<NiSpotLight> spSpot = MAVO_NEW NiSpotLight;
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  spNode->AttachEffect(spSpot);
  spSpot->SetSpotAngle(0.5f);
  const std::vector<std::string> kLines = NiSceneViewerLines(spSpot);
  // Finds a whole line by exact text and gives kLines.end() when there is none.
  const auto find = [&](const std::string& kText) { return std::find(kLines.begin(), kLines.end(), kText); };
  const auto itEffect = find("--- NiDynamicEffect ---");
  const auto itLight = find("--- NiLight ---");
  const auto itPoint = find("--- NiPointLight ---");
  const auto itSpot = find("--- NiSpotLight ---");
  // The last section is required first. In the chain below each section must come strictly before
  // the next, so a missing one, being at the end, fails the comparison.
  ASSERT_NE(itSpot, kLines.end());
  EXPECT_TRUE(itEffect < itLight && itLight < itPoint && itPoint < itSpot);
  // rfind with position 0 tests for a prefix, so the text after the equals sign, which names the
  // node, is left open.
  EXPECT_EQ((itEffect + 1)->rfind("node[0] = ", 0), 0u);
  EXPECT_EQ(*(itLight + 1), "m_fDimmer = 1");
  EXPECT_EQ(*(itLight + 2), "m_kAmb = (1.000,1.000,1.000)");
  EXPECT_EQ(*(itPoint + 2), "m_fAtten1 = 1");
  // Compares everything from the spot header to the end, so an extra line after the exponent would
  // fail as well. The direction (1,0,0) is that of a light that was never updated.
  EXPECT_EQ(std::vector<std::string>(itSpot + 1, kLines.end()),
            (std::vector<std::string>{"m_kWorldDir = (1,0,0)", "m_fSpotAngle = 0.5", "m_fSpotExponent = 0"}));
}

// The texture effect.

TEST_F(NiLightTest, WorldProjectionCarriesTheModelProjectionIntoWorldSpace) {
  struct Case {
    const char* name;
    u32 uiCoordMode;
    f32 fScale;
    NiPoint3 kTranslate;
    NiMatrix3 kRotate;
    NiMatrix3 kExpectedMatrix;
    NiPoint3 kExpectedTranslation;
  };
  // A quarter turn from x to y. Its transpose is its inverse, which is what the turned case below
  // expects.
  const NiMatrix3 kQuarterZ(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  // The expected values undo the placement: the matrix is the transposed rotation divided by the
  // scale, and the translation is minus that matrix times the position. With scale 2 at (4, 0, 0)
  // this gives 0.5 and -4 / 2 = -2. With the quarter turn at (0, 3, 0) the transposed rotation
  // gives (3, 0, 0), negated to (-3, 0, 0). The sphere map expects fixed values, whatever its
  // scale of 3 and its position.
  const Case kCases[] = {
      {"scaled", NiTextureEffect::WORLD_PARALLEL, 2.0f, NiPoint3(0, 0, 0), NiMatrix3::kIdentity,
       NiMatrix3::kIdentity.Scaled(0.5f), NiPoint3(0, 0, 0)},
      {"scaled and moved", NiTextureEffect::WORLD_PERSPECTIVE, 2.0f, NiPoint3(4, 0, 0), NiMatrix3::kIdentity,
       NiMatrix3::kIdentity.Scaled(0.5f), NiPoint3(-2, 0, 0)},
      {"turned and moved", NiTextureEffect::WORLD_PARALLEL, 1.0f, NiPoint3(0, 3, 0), kQuarterZ, kQuarterZ.Transpose(),
       NiPoint3(-3, 0, 0)},
      {"sphere map", NiTextureEffect::SPHERE_MAP, 3.0f, NiPoint3(5, 5, 5), NiMatrix3::kIdentity,
       NiMatrix3(0, 0, 0.5f, 0, -0.5f, 0, 0, 0, 0), NiPoint3(0.5f, 0.5f, 0.0f)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiTextureEffect> spEffect = MAVO_NEW NiTextureEffect;
    spEffect->m_eCoordMode = c.uiCoordMode;
    // With an identity model projection, the result of the world modes is the inverse placement
    // alone.
    spEffect->m_kModelProjMat = NiMatrix3::kIdentity;
    spEffect->SetScale(c.fScale);
    spEffect->SetTranslate(c.kTranslate);
    spEffect->SetRotate(c.kRotate);
    const u32 uiRevision = spEffect->GetRevisionID();
    spEffect->Update(0.0f);
    EXPECT_EQ(spEffect->GetRevisionID(), uiRevision + 1);
    EXPECT_TRUE(spEffect->GetWorldProjectionMatrix() == c.kExpectedMatrix);
    EXPECT_TRUE(NiPointNear(spEffect->GetWorldProjectionTranslation(), c.kExpectedTranslation));
  }

  // A world point projects like its model-space position; the plane follows
  // the placement whether or not it is enabled.
  NiRefPtr<NiTextureEffect> spEffect = MAVO_NEW NiTextureEffect;
  // The matrix is not symmetric and its entries sit off the diagonal too, so a transposed or
  // wrongly ordered product would not pass.
  spEffect->m_kModelProjMat = NiMatrix3(1, 2, 0, 0, 1, 3, 4, 0, 1);
  spEffect->m_kModelProjTrans = NiPoint3(0.25f, 0.5f, 0.0f);
  spEffect->m_kModelPlane = NiPlane(NiPoint3(1, 0, 0), 2.0f);
  spEffect->SetRotate(kQuarterZ);
  spEffect->SetTranslate(NiPoint3(1, 2, 3));
  spEffect->SetScale(2.0f);
  spEffect->Update(0.0f);
  const NiPoint3 kModel(0.5f, -1.0f, 2.0f);
  // Places the model point by hand: turned to (1, 0.5, 2), scaled to (2, 1, 4), moved to (3, 3,
  // 7).
  const NiPoint3 kWorld = spEffect->GetWorldTranslate() + kQuarterZ.TimesVector(kModel) * 2.0f;
  // Both sides come to (-1.25, 5.5, 4): the model matrix takes (0.5, -1, 2) to (-1.5, 5, 4), and
  // the model translation adds (0.25, 0.5, 0). The comparison allows for rounding.
  EXPECT_TRUE(
      NiPointNear(spEffect->GetWorldProjectionMatrix().TimesVector(kWorld) + spEffect->GetWorldProjectionTranslation(),
                  spEffect->m_kModelProjMat.TimesVector(kModel) + spEffect->m_kModelProjTrans));
  // The normal is turned with the effect but not scaled, so it keeps its unit length.
  EXPECT_TRUE(spEffect->GetWorldClippingPlane().m_kNormal == NiPoint3(0, 1, 0));
  // The world constant is the scaled model constant, 2 * 2, plus the position (1, 2, 3) along the
  // new normal, 2, which makes 6.
  EXPECT_EQ(spEffect->GetWorldClippingPlane().m_fConstant, 2.0f + 2.0f * 2.0f);
}

TEST_F(NiLightTest, TextureEffectRecordsCloneShareTheTextureAndEqualityIgnoresIt) {
  NiRefPtr<NiTestTexture> spTexture = MAVO_NEW NiTestTexture;
  NiRefPtr<NiTextureEffect> spEffect = MAVO_NEW NiTextureEffect;
  spEffect->SetTexture(spTexture);
  // Nine different entries, so a record that wrote or read them in another order would not load
  // back equal.
  spEffect->m_kModelProjMat = NiMatrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
  spEffect->m_kModelProjTrans = NiPoint3(1, 2, 3);
  spEffect->m_eFilter = 2;
  spEffect->m_eClamp = 1;
  spEffect->m_eTextureMode = NiTextureEffect::FOG_MAP;
  spEffect->m_eCoordMode = NiTextureEffect::SPHERE_MAP;
  spEffect->m_bPlaneEnable = 1;
  spEffect->m_kModelPlane = NiPlane(NiPoint3(0, 0, 1), 4.0f);
  spEffect->m_sL = 3;
  spEffect->m_sK = -4;

  NiRefPtr<NiTextureEffect> spLoaded = NiKindCast<NiTextureEffect>(NiSaveAndLoad(spEffect));
  ASSERT_NE(spLoaded, nullptr);
  EXPECT_TRUE(spLoaded->Equals(spEffect));
  ASSERT_NE(spLoaded->GetTexture(), nullptr);
  // Loading builds a new texture object of the same class from the stream; cloning, further down,
  // shares the existing one.
  EXPECT_NE(spLoaded->GetTexture(), spTexture.Get());
  EXPECT_TRUE(IsKindOf(spLoaded->GetTexture(), NiTestTexture::ms_kRTTI));

  // Read just before cloning, so the difference of one below is the clone's own reference.
  const u32 uiCount = spTexture->GetRefCount();
  NiRefPtr<NiTextureEffect> spClone = NiKindCast<NiTextureEffect>(spEffect->MakeClone());
  ASSERT_NE(spClone, nullptr);
  EXPECT_EQ(spClone->GetTexture(), spTexture.Get());
  EXPECT_EQ(spTexture->GetRefCount(), uiCount + 1);
  EXPECT_TRUE(spClone->Equals(spEffect));
  spClone->SetTexture(nullptr);
  // The clone now has no texture and still equals the original, which has one.
  EXPECT_TRUE(spClone->Equals(spEffect));
  // The counter-check: changing one compared value, -4 to 0, does break equality.
  spClone->m_sK = 0;
  EXPECT_FALSE(spClone->Equals(spEffect));

  // Before 4.1.0.16 two more bytes follow K; a link to something that is
  // no texture leaves the effect without one.
  const u32 uiOld = 0x04010002;
  NiSceneBytes kBytes;
  kBytes.Header(uiOld, 2);
  kBytes.Str("NiTextureEffect").AVObject(uiOld, 0x0004, {});
  // Nine floats for the matrix, with ones at 0, 4 and 8 for the identity, then three zeros for the
  // translation.
  for (int i = 0; i < 12; ++i) kBytes.F32(i == 0 || i == 4 || i == 8 ? 1.0f : 0.0f);
  kBytes.U32(1).U32(3).U32(NiTextureEffect::ENVIRONMENT_MAP).U32(NiTextureEffect::WORLD_PARALLEL);
  kBytes.U32(1);  // the link: the node below
  // L and K are written as 16-bit values; the cast stores -75 as its unsigned pattern, which must
  // come back signed. 0xBEEF stands for the two extra bytes: if they were left unread, the node
  // record after them would be read from the wrong place.
  kBytes.U8(0).F32(1).F32(0).F32(0).F32(0).U16(5).U16(u16(-75)).U16(0xBEEF);
  kBytes.Str("NiNode").AVObject(uiOld, 0x0004, {}).U32(0).U32(0);
  kBytes.U32(1).U32(0);
  NiRefPtr<NiTextureEffect> spOld = NiKindCast<NiTextureEffect>(NiLoadBytes(kBytes.m_kBytes));
  ASSERT_NE(spOld, nullptr);
  EXPECT_EQ(spOld->m_eTextureMode, u32(NiTextureEffect::ENVIRONMENT_MAP));
  EXPECT_EQ(spOld->m_sL, 5);
  EXPECT_EQ(spOld->m_sK, -75);
  // The link leads to a node, not a texture. It is dropped while the rest of the record still
  // loads.
  EXPECT_EQ(spOld->GetTexture(), nullptr);

  const std::vector<std::string> kLines = NiOwnViewerLines(spEffect);
  // The count is asserted first because the lines below are picked by position.
  ASSERT_EQ(kLines.size(), 10u);
  EXPECT_EQ(kLines[2], "m_eTextureMode = FOG_MAP");
  // The mode fields are shown by name: the filter was set to 2 and the clamp to 1 above. The plane
  // flag, in contrast, is shown as a number.
  EXPECT_EQ(kLines[3], "m_eFilter = FILTER_TRILERP");
  EXPECT_EQ(kLines[4], "m_eClamp = CLAMP_S_WRAP_T");
  EXPECT_EQ(kLines[5], "m_eCoordMode = SPHERE_MAP");
  EXPECT_EQ(kLines[6], "m_bPlaneEnable = 1");
}

}  // namespace
