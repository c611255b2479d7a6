// Particle geometry and its data: the live set (active count, removal by
// moving the last particle), the records and their version gates, the mesh
// particles' placement and container, the camera-facing normals, the bound
// anchor and the lights-only effect state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NiGeometryTestObjects.h"
#include "NiMain/NiAutoNormalParticles.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiParticleMeshes.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiTextureEffect.h"

namespace {

// Copies a braced list into an array from MAVO_NEW_ARRAY. The tests pass the result to
// constructors and setters of the data classes and do not free it themselves.
template <class T>
T* NewArray(std::initializer_list<T> kValues) {
  T* pkArray = MAVO_NEW_ARRAY(T, u32(kValues.size()));
  u32 i = 0;
  for (const T& kValue : kValues) pkArray[i++] = kValue;
  return pkArray;
}

// x is the particle's index, so a position seen in another slot tells which particle was moved
// there.
NiPoint3* FourPositions() {
  return NewArray({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(2, 0, 0), NiPoint3(3, 0, 0)});
}

// Records particle draws with what the renderer was handed.
class NiParticleLogRenderer : public NiLoggingRenderer {
 public:
  void DrawParticles(NiParticlesData* pkData, const NiTransformRecord&, const NiBound&) override {
    ms_kLog.push_back("draw particles");
    m_pkDrawn = pkData;
  }
  NiParticlesData* m_pkDrawn = nullptr;
};

class NiParticlesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loading finds classes by the name in the record, so they have to be registered before a test
    // reads a stream.
    NiStream::RegisterObjectLoaders();
    NiRegisterSceneClasses();
    NiRegisterGeometryClasses();
  }
  void SetUp() override {
    NiLoggingRenderer::ms_kLog.clear();
    // The last effect state is static and outlives a test. Clearing it here keeps an earlier state
    // from being shared with this test's particles, and clearing it in TearDown drops the
    // reference.
    NiDynamicEffectState::ms_spLastState = nullptr;
  }
  void TearDown() override { NiDynamicEffectState::ms_spLastState = nullptr; }

  // Gives back the first object read from the saved bytes, or null when loading fails or yields
  // nothing. The returned reference is taken before the local stream is destroyed.
  static NiRefPtr<NiObject> Reload(NiObject* pkObject) {
    std::vector<u8> kBytes = NiSaveBytes(pkObject);
    NiStream kIn;
    if (!kIn.LoadMemory(kBytes.data(), u32(kBytes.size())) || kIn.GetObjectCount() == 0) return nullptr;
    return kIn.GetObjectAt(0);
  }
};

TEST_F(NiParticlesTest, DataDefaultsAndActiveCountClamp) {
  NiRefPtr<NiParticlesData> spData = MAVO_NEW NiParticlesData(4, FourPositions(), nullptr, nullptr);
  EXPECT_EQ(spData->GetActiveCount(), 4);
  EXPECT_EQ(spData->GetRadius(), 1.0f);
  ASSERT_NE(spData->GetSizes(), nullptr);
  EXPECT_EQ(std::vector<f32>(spData->GetSizes(), spData->GetSizes() + 4), (std::vector<f32>{1, 1, 1, 1}));
  // The four vertices are the upper limit: 10 is cut to 4, while 0 is accepted as it is.
  spData->SetActiveCount(10);
  EXPECT_EQ(spData->GetActiveCount(), 4);
  spData->SetActiveCount(0);
  EXPECT_EQ(spData->GetActiveCount(), 0);

  NiRefPtr<NiParticlesData> spEmpty = MAVO_NEW NiParticlesData;
  EXPECT_EQ(spEmpty->GetActiveCount(), 0);
  EXPECT_EQ(spEmpty->GetSizes(), nullptr);
  // With no size array, the size of a particle is the default 1.0.
  EXPECT_EQ(spEmpty->GetSize(0), 1.0f);
}

// Removal moves the last live particle, every array of it, into the slot.
TEST_F(NiParticlesTest, RemoveParticleMovesLastParticleOrNothing) {
  // Slot 3 differs from slot 1 in every array set up here, so a single array left out of the move
  // shows up below.
  NiRefPtr<NiParticleMeshesData> spData = MAVO_NEW NiParticleMeshesData(
      4, FourPositions(), NewArray({NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), NiPoint3(0, 0, 1), NiPoint3(0, 0, -1)}),
      NewArray({NiColorRGBA(0, 0, 0, 1), NiColorRGBA(1, 0, 0, 1), NiColorRGBA(0, 1, 0, 1), NiColorRGBA(0, 0, 1, 1)}));
  spData->SetSizes(NewArray<f32>({1, 2, 3, 4}));
  spData->SetRotations(NewArray(
      {NiQuaternion(1, 0, 0, 0), NiQuaternion(0, 1, 0, 0), NiQuaternion(0, 0, 1, 0), NiQuaternion(0, 0, 0, 1)}));
  NiRefPtr<NiNode> aspMeshes[4];
  for (u16 i = 0; i < 4; ++i) {
    aspMeshes[i] = MAVO_NEW NiNode;
    spData->SetMeshAt(i, aspMeshes[i]);
  }

  // Four particles are live: the count drops to 3 and the last one, index 3, goes into slot 1. Its
  // mesh moves along in the container, leaving slot 3 empty, and the mesh that stood in slot 1
  // loses its parent.
  spData->RemoveParticle(1);
  EXPECT_EQ(spData->GetActiveCount(), 3);
  EXPECT_EQ(spData->GetVertices()[1], NiPoint3(3, 0, 0));
  EXPECT_EQ(spData->GetNormals()[1], NiPoint3(0, 0, -1));
  EXPECT_EQ(spData->GetColors()[1], NiColorRGBA(0, 0, 1, 1));
  EXPECT_EQ(spData->GetSizes()[1], 4.0f);
  EXPECT_EQ(spData->GetRotations()[1].z, 1.0f);
  EXPECT_EQ(spData->GetContainer()->GetAt(1), aspMeshes[3]);
  EXPECT_EQ(spData->GetContainer()->GetAt(3), nullptr);
  EXPECT_EQ(aspMeshes[1]->GetParent(), nullptr);

  // The last live particle: nothing moves.
  spData->RemoveParticle(2);
  // Three were live, so index 2 was the last one. Removing it lowers the count and leaves its mesh
  // slot empty, and the particle moved to slot 1 earlier stays there.
  EXPECT_EQ(spData->GetActiveCount(), 2);
  EXPECT_EQ(spData->GetVertices()[1], NiPoint3(3, 0, 0));
  EXPECT_EQ(spData->GetContainer()->GetAt(2), nullptr);
  EXPECT_EQ(spData->GetContainer()->GetAt(1), aspMeshes[3]);
}

// The record at each version: the extra u16 and the u32 has-sizes flag
// before 4.1.0.7, the u32 has-rotations flag before 4.1.0.0.
TEST_F(NiParticlesTest, RecordVersionGates) {
  struct Case {
    const char* m_pcClass;
    u32 m_uiVersion;
  };
  for (const Case& kCase : {Case{"NiParticlesData", 0x04010006}, Case{"NiParticlesData", 0x04010007},
                            Case{"NiRotatingParticlesData", 0x04000002}, Case{"NiRotatingParticlesData", 0x04020100}}) {
    SCOPED_TRACE(std::string(kCase.m_pcClass) + " " + std::to_string(kCase.m_uiVersion));
    const bool bOldPresence = kCase.m_uiVersion < 0x04010000;
    const bool bOldSizes = kCase.m_uiVersion < 0x04010007;
    const bool bRotating = std::strcmp(kCase.m_pcClass, "NiRotatingParticlesData") == 0;
    // Writes one presence flag, four bytes wide in the old form and one in the new. The old form
    // uses 7 for set, so a reader that took just 1 as true would fail.
    auto Flag = [&](NiGeomBytes& kBytes, bool bOld, bool bSet) -> NiGeomBytes& {
      return bOld ? kBytes.U32(bSet ? 7 : 0) : kBytes.U8(bSet ? 1 : 0);
    };
    NiGeomBytes kBytes;
    kBytes.Header(kCase.m_uiVersion, 1).Str(kCase.m_pcClass).U16(2);
    // The positions follow their set flag, while the clear flags after them have no array behind
    // them. The floats 0.5, 0, 0, 0.5 are the bound's centre and radius, which just cover the
    // points at x = 0 and x = 1.
    Flag(kBytes, bOldPresence, true).Floats({0, 0, 0, 1, 0, 0});
    Flag(kBytes, bOldPresence, false).Floats({0.5f, 0, 0, 0.5f});
    Flag(kBytes, bOldPresence, false).U16(0);
    if (bOldPresence) kBytes.U32(0);
    // No check reads this value back, but a reader that did not step over its two bytes would take
    // the radius and what follows from shifted positions.
    if (bOldSizes) kBytes.U16(0xBEEF);
    kBytes.F32(0.25f).U16(2);
    Flag(kBytes, bOldSizes, true).Floats({3, 5});
    // Quaternions are stored with w first, so 0, 1, 0, 0 comes back as x = 1.
    if (bRotating) Flag(kBytes, bOldPresence, true).Floats({0, 1, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f});
    kBytes.Top({0});

    NiStream kIn;
    ASSERT_TRUE(kBytes.Load(kIn));
    NiParticlesData* pkData = NiKindCast<NiParticlesData>(kIn.GetObjectAt(0));
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(pkData->GetRadius(), 0.25f);
    EXPECT_EQ(pkData->GetActiveCount(), 2);
    EXPECT_EQ(pkData->GetSizes()[1], 5.0f);
    if (bRotating) {
      NiQuaternion* pkRotations = static_cast<NiRotatingParticlesData*>(pkData)->GetRotations();
      EXPECT_EQ(pkRotations[0].x, 1.0f);
      EXPECT_EQ(pkRotations[1].w, 0.5f);
    }
  }
}

TEST_F(NiParticlesTest, WriteAndReadKeepLiveSetSizesAndRotations) {
  NiRefPtr<NiRotatingParticlesData> spData = MAVO_NEW NiRotatingParticlesData(4, FourPositions(), nullptr, nullptr);
  spData->SetRadius(2.5f);
  spData->SetActiveCount(3);
  spData->GetSizes()[2] = 7.0f;
  for (u32 i = 0; i < 4; ++i) spData->GetRotations()[i] = NiQuaternion(0.5f, 0.5f, 0.5f, f32(i));
  NiRefPtr<NiObject> spRead = Reload(spData);
  ASSERT_NE(spRead, nullptr);
  EXPECT_TRUE(spRead->Equals(spData));

  // Without sizes and rotations: written as absent, read back as 1.0 and
  // the identity.
  spData->SetSizes(nullptr);
  spData->SetRotations(nullptr);
  // The cast pointer goes into spBare before the temporary reference from Reload ends, which keeps
  // the loaded object alive.
  NiRefPtr<NiRotatingParticlesData> spBare = NiKindCast<NiRotatingParticlesData>(Reload(spData));
  ASSERT_NE(spBare, nullptr);
  EXPECT_EQ(spBare->GetActiveCount(), 3);
  EXPECT_EQ(spBare->GetRadius(), 2.5f);
  // Four sizes for three live particles: the array is filled for the vertex count, not the active
  // count.
  EXPECT_EQ(std::vector<f32>(spBare->GetSizes(), spBare->GetSizes() + 4), (std::vector<f32>{1, 1, 1, 1}));
  EXPECT_EQ(spBare->GetRotations()[3].w, 1.0f);
  EXPECT_EQ(spBare->GetRotations()[3].z, 0.0f);
}

// Loaded data is outside input: a live count past the vertices is clamped,
// auto-normal data without normals gets them, and a mesh container link of
// another class keeps the empty container.
TEST_F(NiParticlesTest, HostileRecordsAreMadeSafe) {
  const u32 kCurrent = 0x04020100;
  NiGeomBytes kBytes;
  kBytes.Header(kCurrent, 3);
  // Two vertices and no normals; the next line gives a live count of 500, which has to come back
  // as 2.
  kBytes.Str("NiAutoNormalParticlesData").U16(2).U8(1).Floats({0, 0, 0, 1, 0, 0}).U8(0).Floats({0, 0, 0, 1});
  kBytes.U8(0).U16(0).F32(1).U16(500).U8(0);
  kBytes.Str("NiParticleMeshesData").U16(1).U8(1).Floats({0, 0, 0}).U8(0).Floats({0, 0, 0, 1});
  // The trailing 0 links the container to object 0, the auto-normal data above, which is no node.
  // The third record differs just in having 0xFFFFFFFF there, no link at all, and both must end
  // with an empty container.
  kBytes.U8(0).U16(0).F32(1).U16(1).U8(0).U8(0).U32(0);
  kBytes.Str("NiParticleMeshesData").U16(1).U8(1).Floats({0, 0, 0}).U8(0).Floats({0, 0, 0, 1});
  kBytes.U8(0).U16(0).F32(1).U16(1).U8(0).U8(0).U32(0xFFFFFFFF);
  kBytes.Top({0, 1, 2});
  NiStream kIn;
  ASSERT_TRUE(kBytes.Load(kIn));
  NiAutoNormalParticlesData* pkAuto = NiKindCast<NiAutoNormalParticlesData>(kIn.GetObjectAt(0));
  ASSERT_NE(pkAuto, nullptr);
  EXPECT_EQ(pkAuto->GetActiveCount(), 2);
  EXPECT_NE(pkAuto->GetNormals(), nullptr);
  for (u32 i : {1u, 2u}) {
    NiParticleMeshesData* pkMeshes = NiKindCast<NiParticleMeshesData>(kIn.GetObjectAt(i));
    ASSERT_NE(pkMeshes, nullptr);
    ASSERT_NE(pkMeshes->GetContainer(), nullptr);
    EXPECT_EQ(pkMeshes->GetContainer()->GetChildCount(), 0u);
  }

  // Claims three vertices and three live particles with sizes, then ends after one of the three
  // size floats, so loading has to fail.
  NiGeomBytes kCut;
  kCut.Header(kCurrent, 1).Str("NiParticlesData").U16(3).U8(1).Floats({0, 0, 0, 1, 0, 0, 2, 0, 0}).U8(0);
  kCut.Floats({0, 0, 0, 1}).U8(0).U16(0).F32(1).U16(3).U8(1).Floats({1});
  NiStream kCutIn;
  EXPECT_FALSE(kCut.Load(kCutIn));
}

TEST_F(NiParticlesTest, MeshParticlesPlaceMeshesAndDropThoseNoLongerLive) {
  NiRefPtr<NiParticleMeshes> spParticles = MAVO_NEW NiParticleMeshes(
      5, NewArray({NiPoint3(1, 2, 3), NiPoint3(0, 0, 0), NiPoint3(0, 0, 0), NiPoint3(0, 0, 0), NiPoint3(0, 0, 0)}),
      nullptr, nullptr);
  NiParticleMeshesData* pkData = spParticles->GetMeshesData();
  pkData->SetRadius(0.5f);
  // Size -2 times radius 0.5 is -1; the mesh is given the magnitude, 1.0.
  pkData->GetSizes()[0] = -2.0f;
  // A quarter turn about z: (w, x, y, z) = (cos 45, 0, 0, sin 45).
  const f32 fHalf = 0.70710678f;
  for (u32 i = 0; i < 5; ++i) pkData->GetRotations()[i] = NiQuaternion(fHalf, 0, 0, fHalf);
  NiRefPtr<NiNode> aspMeshes[5];
  for (u16 i = 0; i < 5; ++i) {
    aspMeshes[i] = MAVO_NEW NiNode;
    pkData->SetMeshAt(i, aspMeshes[i]);
  }
  // Assigning meshes raises the flag and the Update below clears it.
  EXPECT_TRUE(pkData->GetMeshesChanged());
  spParticles->SetTranslate(NiPoint3(10, 0, 0));
  spParticles->SetScale(-2.0f);
  spParticles->Update(0.5f);

  EXPECT_FALSE(pkData->GetMeshesChanged());
  EXPECT_EQ(spParticles->GetLastTime(), 0.5f);
  // The mesh gets the particle's position as its local place. The object's translation (10, 0, 0)
  // and scale go to the container instead, so they are not applied twice; the container's scale is
  // again a magnitude, 2 for -2.
  EXPECT_EQ(aspMeshes[0]->GetTranslate(), NiPoint3(1, 2, 3));
  EXPECT_EQ(aspMeshes[0]->GetScale(), 1.0f);
  const NiPoint3 kTurned = aspMeshes[0]->GetRotate().TimesVector(NiPoint3(1, 0, 0));
  EXPECT_NEAR(kTurned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(kTurned.y, 1.0f, 1e-6f);
  NiNode* pkContainer = pkData->GetContainer();
  EXPECT_EQ(pkContainer->GetTranslate(), NiPoint3(10, 0, 0));
  EXPECT_EQ(pkContainer->GetScale(), 2.0f);
  EXPECT_EQ(spParticles->GetWorldBound(), pkContainer->GetWorldBound());

  // Lowering the count from 5 to 2 detaches the meshes of slots 2 to 4 at once, with no further
  // Update.
  pkData->SetActiveCount(2);
  EXPECT_EQ(pkContainer->GetChildCount(), 2u);
  for (u32 i = 2; i < 5; ++i) EXPECT_EQ(aspMeshes[i]->GetParent(), nullptr) << i;
  EXPECT_EQ(aspMeshes[1]->GetParent(), pkContainer);
}

TEST_F(NiParticlesTest, AutoNormalParticlesFaceTheCameraWhenDrawn) {
  NiRefPtr<NiAutoNormalParticles> spParticles = MAVO_NEW NiAutoNormalParticles(4, FourPositions(), nullptr);
  NiParticlesData* pkData = spParticles->GetParticlesData();
  pkData->SetActiveCount(3);
  // Slot 3 lies beyond the live count of 3. This value must survive the draw, as normals are
  // written for live particles alone.
  pkData->GetNormals()[3] = NiPoint3(9, 9, 9);
  NiRefPtr<NiCamera> spCamera = MAVO_NEW NiCamera;
  // The camera looks along its first rotation column: (0, 0, -1).
  spCamera->SetRotate(NiMatrix3(0, 0, 1, 0, 1, 0, -1, 0, 0));
  spCamera->Update(0.0f);
  ASSERT_EQ(spCamera->GetWorldDirection(), NiPoint3(0, 0, -1));
  NiRefPtr<NiParticleLogRenderer> spRenderer = MAVO_NEW NiParticleLogRenderer;
  spCamera->SetRenderer(spRenderer);
  spParticles->Display(spCamera);
  // The normals are the view direction reversed, back toward the camera: (0, 0, -1) becomes (0, 0,
  // 1).
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(pkData->GetNormals()[i], NiPoint3(0, 0, 1)) << i;
  EXPECT_EQ(pkData->GetNormals()[3], NiPoint3(9, 9, 9));
  EXPECT_EQ(spRenderer->m_pkDrawn, pkData);
  EXPECT_EQ(NiLoggingRenderer::ms_kLog, (std::vector<std::string>{"states", "planes", "draw particles"}));
  spCamera->SetRenderer(nullptr);
}

TEST_F(NiParticlesTest, BoundAnchorShiftsWorldBoundCentre) {
  NiRefPtr<NiParticles> spParticles = MAVO_NEW NiParticles(4, FourPositions(), nullptr, nullptr);
  spParticles->SetTranslate(NiPoint3(5, 0, 0));
  spParticles->Update(0.0f);
  const NiBound kPlain = spParticles->GetWorldBound();
  NiRefPtr<NiNode> spAnchor = MAVO_NEW NiNode;
  spAnchor->SetTranslate(NiPoint3(15, 0, 0));
  spAnchor->Update(0.0f);
  spParticles->SetBoundAnchor(spAnchor);
  spParticles->Update(0.0f);
  // The shift is the anchor's translation less the particles' own: 15 - 5 = 10 along x. The radius
  // stays as it was.
  EXPECT_EQ(spParticles->GetWorldBound().m_kCenter, kPlain.m_kCenter + NiPoint3(10, 0, 0));
  EXPECT_EQ(spParticles->GetWorldBound().m_fRadius, kPlain.m_fRadius);
}

// Particles keep only the lights of a state. The copy made for one
// particle object is not shared by the next one given the same state: the
// given state has a texture effect, the kept copy none, so they never
// compare equal.
TEST_F(NiParticlesTest, EffectStateKeepsLightsOnly) {
  NiRefPtr<NiPointLight> spLight0 = MAVO_NEW NiPointLight;
  NiRefPtr<NiPointLight> spLight1 = MAVO_NEW NiPointLight;
  NiRefPtr<NiTextureEffect> spProjector = MAVO_NEW NiTextureEffect;
  NiRefPtr<NiDynamicEffectState> spState = MAVO_NEW NiDynamicEffectState;
  spState->AddEffect(spLight0);
  spState->AddEffect(spLight1);
  spState->AddEffect(spProjector);

  NiRefPtr<NiParticles> spFirst = MAVO_NEW NiParticles(4, FourPositions(), nullptr, nullptr);
  NiRefPtr<NiParticles> spSecond = MAVO_NEW NiParticles(4, FourPositions(), nullptr, nullptr);
  spFirst->ApplyEffectStateDownward(spState);
  NiDynamicEffectState* pkKept = spFirst->GetEffectState();
  ASSERT_NE(pkKept, nullptr);
  EXPECT_NE(pkKept, spState);
  EXPECT_FALSE(pkKept->HasTextureEffects());
  u32 uiLights = 0;
  for (const NiDynamicEffectState::ListItem* pkItem = pkKept->GetLightList(); pkItem; pkItem = pkItem->m_pkNext) {
    ++uiLights;
  }
  EXPECT_EQ(uiLights, 2u);
  // The kept copy, not the state passed in, becomes the last state.
  EXPECT_EQ(NiDynamicEffectState::ms_spLastState, pkKept);

  spSecond->ApplyEffectStateDownward(spState);
  EXPECT_NE(spSecond->GetEffectState(), pkKept);
  EXPECT_FALSE(spSecond->GetEffectState()->HasTextureEffects());

  // A lights-only state is kept as it is; an equal one then shares it.
  NiRefPtr<NiDynamicEffectState> spLights = MAVO_NEW NiDynamicEffectState;
  spLights->AddEffect(spLight0);
  NiRefPtr<NiDynamicEffectState> spSame = MAVO_NEW NiDynamicEffectState;
  spSame->AddEffect(spLight0);
  // With no texture effect there is nothing to strip, so spLights itself is kept and becomes the
  // last state. spSame holds the same single light and compares equal to it, so the second object
  // gets spLights, not spSame.
  spFirst->ApplyEffectStateDownward(spLights);
  EXPECT_EQ(spFirst->GetEffectState(), spLights);
  spSecond->ApplyEffectStateDownward(spSame);
  EXPECT_EQ(spSecond->GetEffectState(), spLights);
  // A null state replaces the one held from the call before.
  spSecond->ApplyEffectStateDownward(nullptr);
  EXPECT_EQ(spSecond->GetEffectState(), nullptr);
}

}  // namespace
