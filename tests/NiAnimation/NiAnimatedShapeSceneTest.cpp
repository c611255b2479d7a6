// A scene written with the stream and loaded back: a textured shape that
// morphs and scrolls its coordinates, lit by a light whose colour is keyed;
// updated at fixed times and drawn through a renderer that captures what
// it is handed.
#include <gtest/gtest.h>

#include <vector>

#include "NiAnimation/NiGeomMorpherController.h"
#include "NiAnimation/NiLightColorController.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiAnimation/NiUVController.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiAmbientLight.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriShapeData.h"
#include "tests/NiMain/NiDrawTestObjects.h"

namespace {

using K = NiAnimationKey;

// Keeps the positions and first texture set of every shape drawn.
class NiCapturingRenderer : public NiRecordingRenderer {
 public:
  void DrawTriShape(NiTriShapeData* pkData, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {
    m_kVertices.assign(pkData->GetVertices(), pkData->GetVertices() + pkData->GetVertexCount());
    const NiPoint2* pkUV = pkData->GetTextureSet(0);
    m_kUVs.assign(pkUV, pkUV + pkData->GetVertexCount());
    ++m_uiDraws;
  }
  std::vector<NiPoint3> m_kVertices;
  std::vector<NiPoint2> m_kUVs;
  u32 m_uiDraws = 0;
};

// Over 0 to 2 s: the light's diffuse and specular colour runs from black to
// (1.5, 1, 0.5) (clamped to (1, 1, 0.5)); the triangle rises by up to 1 in
// z (relative morph) and its u coordinates scroll by an offset up to 0.5.
std::vector<u8> WriteShapeScene() {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiAmbientLight* pkLight = MAVO_NEW NiAmbientLight;
  spRoot->AddChild(pkLight);
  NiPosData* pkColors = MAVO_NEW NiPosData;
  NiAnimationKey* pkColorKeys = NiLinPosKey::CreateArray(2);
  static_cast<NiLinPosKey*>(pkColorKeys)[1].m_fTime = 2.0f;
  static_cast<NiLinPosKey*>(pkColorKeys)[1].m_kPos = NiPoint3(1.5f, 1.0f, 0.5f);
  pkColors->ReplaceKeys(pkColorKeys, 2, K::KEY_LINEAR);
  NiLightColorController* pkColor = MAVO_NEW NiLightColorController(pkColors);
  pkColor->SetKeyRange(0.0f, 2.0f);
  pkColor->SetTarget(pkLight);

  NiPoint3* pkVertex = MAVO_NEW_ARRAY(NiPoint3, 3);
  NiPoint2* pkUV = MAVO_NEW_ARRAY(NiPoint2, 3);
  const NiPoint3 akCorners[] = {NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)};
  for (u32 i = 0; i < 3; ++i) {
    pkVertex[i] = akCorners[i];
    pkUV[i].x = akCorners[i].x;
    pkUV[i].y = akCorners[i].y;
  }
  NiTriShape* pkShape = MAVO_NEW NiTriShape(3, pkVertex, nullptr, nullptr, pkUV, 1, MAVO_NEW u16[3]{0, 1, 2});
  spRoot->AddChild(pkShape);
  pkShape->GetPropertyList().AddHead(MAVO_NEW NiTexturingProperty);

  NiMorphData* pkMorph = MAVO_NEW NiMorphData;
  pkMorph->SetTargets(2, 3);
  pkMorph->SetRelativeTargets(true);
  for (u32 i = 0; i < 3; ++i) {
    pkMorph->GetTarget(0)->GetVertices()[i] = akCorners[i];
    pkMorph->GetTarget(1)->GetVertices()[i] = NiPoint3(0, 0, 1);
  }
  pkMorph->GetTarget(1)->ReplaceKeys(NiLinearFloatKeys({{0.0f, 0.0f}, {2.0f, 1.0f}}), 2, K::KEY_LINEAR);
  NiGeomMorpherController* pkMorpher = MAVO_NEW NiGeomMorpherController(pkMorph);
  pkMorpher->SetTarget(pkShape);

  NiUVData* pkUVData = MAVO_NEW NiUVData;
  pkUVData->ReplaceTrack(NiUVData::U_OFFSET, NiLinearFloatKeys({{0.0f, 0.0f}, {2.0f, 0.5f}}), 2, K::KEY_LINEAR);
  NiUVController* pkScroll = MAVO_NEW NiUVController(pkUVData);
  pkScroll->UpdateKeyTimeRange();
  pkScroll->SetTarget(pkShape);
  return NiSaveAlone(spRoot);
}

TEST(NiAnimatedShapeScene, LoadedShapeMorphsScrollsAndIsLitByKey) {
  NiRegisterAnimationTestClasses();
  const std::vector<u8> kFile = WriteShapeScene();
  NiStream kStream;
  ASSERT_TRUE(kStream.LoadMemory(kFile.data(), u32(kFile.size()))) << NiStream::GetLastErrorMessage();
  NiRefPtr<NiNode> spRoot = NiKindCast<NiNode>(kStream.GetObjectAt(0));
  ASSERT_NE(spRoot, nullptr);
  EXPECT_EQ(NiSaveAlone(spRoot), kFile);
  auto* pkLight = NiKindCast<NiAmbientLight>(spRoot->GetAt(0));
  auto* pkShape = NiKindCast<NiTriShape>(spRoot->GetAt(1));
  ASSERT_TRUE(pkLight != nullptr && pkShape != nullptr);
  // The bound of a morphing shape always holds the origin.
  EXPECT_GE(pkShape->GetModelData()->GetBound().m_fRadius, 0.0f);

  NiRefPtr<NiCapturingRenderer> spRenderer = MAVO_NEW NiCapturingRenderer;
  NiRefPtr<NiCamera> spCamera = NiMakeDefaultCamera();
  spCamera->SetRenderer(spRenderer);

  const struct {
    float fTime;
    float fRise;    // z of every vertex
    float fScroll;  // taken off every u
    NiColor kColor;
  } akSteps[] = {{1.0f, 0.5f, 0.25f, NiColor(0.75f, 0.5f, 0.25f)},
                 {2.0f, 1.0f, 0.5f, NiColor(1.0f, 1.0f, 0.5f)},
                 {0.5f, 0.25f, 0.125f, NiColor(0.375f, 0.25f, 0.125f)}};
  for (const auto& s : akSteps) {
    SCOPED_TRACE(s.fTime);
    spRoot->Update(s.fTime);
    pkShape->Display(spCamera);
    ASSERT_EQ(spRenderer->m_kVertices.size(), 3u);
    ASSERT_EQ(spRenderer->m_kUVs.size(), 3u);
    const float afX[] = {0, 1, 0}, afY[] = {0, 0, 1};
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_NEAR(spRenderer->m_kVertices[i].x, afX[i], 1e-6f);
      EXPECT_NEAR(spRenderer->m_kVertices[i].y, afY[i], 1e-6f);
      EXPECT_NEAR(spRenderer->m_kVertices[i].z, s.fRise, 1e-6f);
      EXPECT_NEAR(spRenderer->m_kUVs[i].x, afX[i] - s.fScroll, 1e-6f);
      EXPECT_NEAR(spRenderer->m_kUVs[i].y, afY[i], 1e-6f);
    }
    EXPECT_TRUE(pkLight->GetAmbientColor() == NiColor(0, 0, 0));
    EXPECT_NEAR(pkLight->GetDiffuseColor().r, s.kColor.r, 1e-6f);
    EXPECT_NEAR(pkLight->GetDiffuseColor().g, s.kColor.g, 1e-6f);
    EXPECT_NEAR(pkLight->GetSpecularColor().b, s.kColor.b, 1e-6f);
  }
  EXPECT_EQ(spRenderer->m_uiDraws, 3u);
}

}  // namespace
