// A small animated scene written with the stream, loaded back and updated
// through the scene graph: keyframed children (one looping, one clamped), a
// fading material and a node shown and hidden by key.
#include <gtest/gtest.h>

#include <cmath>

#include "NiAnimation/NiAlphaController.h"
#include "NiAnimation/NiBezRotKey.h"
#include "NiAnimation/NiKeyframeController.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiAnimation/NiVisController.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"

namespace {

using K = NiAnimationKey;

// Keys over 0 to 2 s: position (0, 0, 0) to (4, 2, -8), rotation from none
// to a quarter turn about z (Bezier), scale 1 to 3.
NiKeyframeController* MakeKeyframes(NiTimeController::CycleType eCycle) {
  NiKeyframeController* pkController = MAVO_NEW NiKeyframeController;
  NiAnimationKey* pkPos = NiLinPosKey::CreateArray(2);
  static_cast<NiLinPosKey*>(pkPos)[1].m_fTime = 2.0f;
  static_cast<NiLinPosKey*>(pkPos)[1].m_kPos = NiPoint3(4, 2, -8);
  pkController->SetPositionKeys(pkPos, 2, K::KEY_LINEAR, false);
  NiAnimationKey* pkRot = NiBezRotKey::CreateArray(2);
  static_cast<NiBezRotKey*>(pkRot)[0].m_kQuat = NiQuaternion::kIdentity;
  static_cast<NiBezRotKey*>(pkRot)[1].m_fTime = 2.0f;
  static_cast<NiBezRotKey*>(pkRot)[1].m_kQuat = NiQuaternion::FromAngleAxis(kNiHalfPi, NiPoint3::kUnitZ);
  NiBezRotKey::PrepareDerived(pkRot, 2);
  pkController->SetRotationKeys(pkRot, 2, K::KEY_BEZIER, false);
  NiAnimationKey* pkScale = NiLinFloatKey::CreateArray(2);
  static_cast<NiLinFloatKey*>(pkScale)[0].m_fValue = 1.0f;
  static_cast<NiLinFloatKey*>(pkScale)[1].m_fTime = 2.0f;
  static_cast<NiLinFloatKey*>(pkScale)[1].m_fValue = 3.0f;
  pkController->SetScaleKeys(pkScale, 2, K::KEY_LINEAR, true);
  pkController->SetCycleType(eCycle);
  return pkController;
}

std::vector<u8> WriteScene() {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  spRoot->SetTranslate(NiPoint3(10, 0, 0));
  spRoot->SetScale(2.0f);
  NiNode* pkLooping = MAVO_NEW NiNode;
  NiNode* pkClamped = MAVO_NEW NiNode;
  spRoot->AddChild(pkLooping);
  spRoot->AddChild(pkClamped);
  MakeKeyframes(NiTimeController::LOOP)->SetTarget(pkLooping);
  MakeKeyframes(NiTimeController::CLAMP)->SetTarget(pkClamped);

  // The clamped child fades from 1 to 0 and is hidden from 0.5 s until its
  // last visibility key.
  NiMaterialProperty* pkMaterial = MAVO_NEW NiMaterialProperty;
  pkClamped->GetPropertyList().AddHead(pkMaterial);
  NiAlphaController* pkAlpha = MAVO_NEW NiAlphaController;
  NiFloatData* pkFade = MAVO_NEW NiFloatData;
  NiAnimationKey* pkFadeKeys = NiLinFloatKey::CreateArray(2);
  static_cast<NiLinFloatKey*>(pkFadeKeys)[0].m_fValue = 1.0f;
  static_cast<NiLinFloatKey*>(pkFadeKeys)[1].m_fTime = 2.0f;
  pkFade->ReplaceKeys(pkFadeKeys, 2, K::KEY_LINEAR);
  pkAlpha->SetFloatData(pkFade);
  pkAlpha->SetKeyRange(0.0f, 2.0f);
  pkAlpha->SetTarget(pkMaterial);

  NiVisData* pkVis = MAVO_NEW NiVisData;
  NiVisData::VisKey* pkVisKeys = MAVO_NEW_ARRAY(NiVisData::VisKey, 3);
  pkVisKeys[0] = {0.0f, 1};
  pkVisKeys[1] = {0.5f, 0};
  pkVisKeys[2] = {2.0f, 0};
  pkVis->ReplaceKeys(pkVisKeys, 3);
  NiVisController* pkVisController = MAVO_NEW NiVisController(pkVis);
  pkVisController->SetKeyRange(0.0f, 2.0f);
  pkVisController->SetTarget(pkClamped);
  return NiSaveAlone(spRoot);
}

TEST(NiAnimatedScene, LoadedSceneMovesFadesAndHidesByItsKeys) {
  NiRegisterAnimationTestClasses();
  const std::vector<u8> kFile = WriteScene();
  NiStream kStream;
  ASSERT_TRUE(kStream.LoadMemory(kFile.data(), u32(kFile.size()))) << NiStream::GetLastErrorMessage();
  NiRefPtr<NiNode> spRoot = NiKindCast<NiNode>(kStream.GetObjectAt(0));
  ASSERT_NE(spRoot, nullptr);
  // Written back as it was read.
  EXPECT_EQ(NiSaveAlone(spRoot), kFile);

  NiAVObject* pkLooping = spRoot->GetAt(0);
  NiAVObject* pkClamped = spRoot->GetAt(1);
  ASSERT_TRUE(pkLooping != nullptr && pkClamped != nullptr);
  auto* pkMaterial = static_cast<NiMaterialProperty*>(pkClamped->GetPropertyByType(NiProperty::MATERIAL));
  ASSERT_NE(pkMaterial, nullptr);

  // The rotation keys evaluated on their own, for the times each child sees.
  NiAnimationKey* pkRotKeys = NiBezRotKey::CreateArray(2);
  static_cast<NiBezRotKey*>(pkRotKeys)[1].m_fTime = 2.0f;
  static_cast<NiBezRotKey*>(pkRotKeys)[0].m_kQuat = NiQuaternion::kIdentity;
  static_cast<NiBezRotKey*>(pkRotKeys)[1].m_kQuat = NiQuaternion::FromAngleAxis(kNiHalfPi, NiPoint3::kUnitZ);
  NiBezRotKey::PrepareDerived(pkRotKeys, 2);

  const struct Step {
    float fTime;
    float fLoopKey, fClampKey;  // the key time each child sees
    float fAlpha;
    bool bHidden;
  } akSteps[] = {
      {0.0f, 0.0f, 0.0f, 1.0f, false},
      {0.25f, 0.25f, 0.25f, 0.875f, false},
      {1.0f, 1.0f, 1.0f, 0.5f, true},
      {2.5f, 0.5f, 2.0f, 0.0f, false},  // visible from the last key on
  };
  for (const Step& s : akSteps) {
    SCOPED_TRACE(s.fTime);
    spRoot->Update(s.fTime);
    const struct {
      NiAVObject* pkChild;
      float fKey;
    } akChildren[] = {{pkLooping, s.fLoopKey}, {pkClamped, s.fClampKey}};
    for (const auto& c : akChildren) {
      const float u = c.fKey / 2.0f;
      const NiPoint3 kTranslate(4 * u, 2 * u, -8 * u);
      EXPECT_EQ(c.pkChild->GetTranslate(), kTranslate);
      EXPECT_EQ(c.pkChild->GetScale(), 1.0f * (1.0f - u) + 3.0f * u);
      NiQuaternion q;
      NiRotContentKey::ValueAtTime(q, pkRotKeys, K::KEY_BEZIER, 2, c.fKey);
      const float fAngle = 2.0f * std::atan2(q.z, q.w);
      EXPECT_NEAR(c.pkChild->GetRotate().GetEntry(0, 0), std::cos(fAngle), 1e-6f);
      EXPECT_NEAR(c.pkChild->GetRotate().GetEntry(1, 0), std::sin(fAngle), 1e-6f);
      EXPECT_NEAR(c.pkChild->GetRotate().GetEntry(0, 1), -std::sin(fAngle), 1e-6f);
      EXPECT_EQ(c.pkChild->GetRotate().GetEntry(2, 2), 1.0f);
      // The world transform follows: the root moves by 10 along x and
      // doubles.
      EXPECT_EQ(c.pkChild->GetWorldTranslate(), NiPoint3(10, 0, 0) + kTranslate * 2.0f);
      EXPECT_EQ(c.pkChild->GetWorldScale(), 2.0f * c.pkChild->GetScale());
    }
    EXPECT_EQ(pkMaterial->GetAlpha(), s.fAlpha);
    EXPECT_EQ(pkClamped->GetAppCulled(), s.bHidden);
    EXPECT_FALSE(pkLooping->GetAppCulled());
  }
  // Halfway through, the Bezier rotation is an eighth turn.
  NiQuaternion kHalf;
  NiRotContentKey::ValueAtTime(kHalf, pkRotKeys, K::KEY_BEZIER, 2, 1.0f);
  EXPECT_NEAR(2.0f * std::atan2(kHalf.z, kHalf.w), kNiHalfPi * 0.5f, 1e-6f);
  NiBezRotKey::DeleteArray(pkRotKeys);
}

}  // namespace
