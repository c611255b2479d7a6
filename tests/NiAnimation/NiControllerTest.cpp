// The float-keyed, keyframe and visibility controllers over update times:
// what each writes into its target, when it writes, and when it leaves the
// target alone.
#include <gtest/gtest.h>

#include <cmath>

#include "NiAnimation/NiAlphaController.h"
#include "NiAnimation/NiKeyframeController.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiAnimation/NiRollController.h"
#include "NiAnimation/NiVisController.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"

namespace {

using K = NiAnimationKey;

// Registration runs once, before the first test of the suite, because the record tests below find
// the controllers by their class names.
class NiControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// Returns a raw pointer, so the caller must give it to a controller or a NiRefPtr that keeps it.
// The count passed on is that of the list, and an empty list is never passed here.
NiFloatData* FloatData(std::initializer_list<std::pair<float, float>> kKeys) {
  NiFloatData* pkData = MAVO_NEW NiFloatData;
  pkData->ReplaceKeys(NiLinearFloatKeys(kKeys), u32(kKeys.size()), K::KEY_LINEAR);
  return pkData;
}

// The key values lie outside 0 to 1, so a clamp to that range would show at both ends. Each step
// gives the update time, the alpha expected afterwards and by how much the material's revision
// must rise. Halfway, at 1 s, alpha is 1.5 + 0.5 * (-0.2 - 1.5) = 0.65. At 3 s the key time is
// held at 2 s, which was already applied, so the revision stays.
TEST_F(NiControllerTest, AlphaIsWrittenUnclampedOncePerNewKeyTime) {
  NiRefPtr<NiMaterialProperty> spMaterial = MAVO_NEW NiMaterialProperty;
  NiRefPtr<NiAlphaController> spController = MAVO_NEW NiAlphaController;
  spController->SetFloatData(FloatData({{0.0f, 1.5f}, {2.0f, -0.2f}}));
  spController->SetKeyRange(0.0f, 2.0f);
  spController->SetTarget(spMaterial);
  const struct {
    float fTime;
    float fAlpha;
    u32 uiRevisions;
  } akSteps[] = {{0.0f, 1.5f, 1}, {0.0f, 1.5f, 0}, {1.0f, 0.65f, 1}, {2.0f, -0.2f, 1}, {3.0f, -0.2f, 0}};
  for (const auto& s : akSteps) {
    // Taken anew before each update, so the difference below counts the writes of this step alone.
    const u32 uiBefore = spMaterial->GetRevisionID();
    spController->Update(s.fTime);
    EXPECT_FLOAT_EQ(spMaterial->GetAlpha(), s.fAlpha) << s.fTime;
    EXPECT_EQ(spMaterial->GetRevisionID() - uiBefore, s.uiRevisions) << s.fTime;
  }
}

// The single key yields 0.1 at any time, and each write turns the node by that much on top of its
// present rotation. The angle is therefore 0.1 times the number of distinct key times so far:
// 0.25, 0.5 and 1 s give 0.3, while the repeated 0.25 s adds nothing.
TEST_F(NiControllerTest, RollTurnsAgainAtEveryNewKeyTime) {
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiRefPtr<NiRollController> spController = MAVO_NEW NiRollController;
  spController->SetFloatData(FloatData({{0.0f, 0.1f}}));
  spController->SetKeyRange(0.0f, 1.0f);
  spController->SetTarget(spNode);
  EXPECT_TRUE(spController->AnimatesTransform());
  // CLAMP holds the key time at 1 from 1 s on: no further turns.
  const struct {
    float fTime;
    float fAngle;
  } akSteps[] = {{0.25f, 0.1f}, {0.25f, 0.1f}, {0.5f, 0.2f}, {1.0f, 0.3f}, {2.0f, 0.3f}, {3.0f, 0.3f}};
  for (const auto& s : akSteps) {
    spController->Update(s.fTime);
    // The accumulated turn is about z, so the upper left block holds cos, -sin and sin of the
    // angle, and entry (2, 2) must stay exactly 1.
    const NiMatrix3& kRotate = spNode->GetRotate();
    EXPECT_NEAR(kRotate.GetEntry(0, 0), std::cos(s.fAngle), 1e-6f) << s.fTime;
    EXPECT_NEAR(kRotate.GetEntry(0, 1), -std::sin(s.fAngle), 1e-6f) << s.fTime;
    EXPECT_NEAR(kRotate.GetEntry(1, 0), std::sin(s.fAngle), 1e-6f) << s.fTime;
    EXPECT_EQ(kRotate.GetEntry(2, 2), 1.0f);
  }
}

TEST_F(NiControllerTest, VisibilityFollowsTheKeyInForceAtNewKeyTimes) {
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiVisData* pkData = MAVO_NEW NiVisData;
  NiVisData::VisKey* pkKeys = MAVO_NEW_ARRAY(NiVisData::VisKey, 3);
  pkKeys[0] = {0.0f, 0};
  pkKeys[1] = {1.0f, 1};
  pkKeys[2] = {2.0f, 2};
  // The array is handed over, not copied: the edits made through pkKeys further down reach the
  // controller.
  pkData->ReplaceKeys(pkKeys, 3);
  NiRefPtr<NiVisController> spController = MAVO_NEW NiVisController(pkData);
  spController->SetKeyRange(0.0f, 3.0f);
  spController->SetTarget(spNode);
  // The key in force is the last one at or before the time, with no blending: 0.5 s takes key 0,
  // whose value 0 hides the node, and 1.5 s takes key 1, whose value 1 shows it.
  spController->Update(0.5f);
  EXPECT_TRUE(spNode->GetAppCulled());
  spController->Update(1.5f);
  EXPECT_FALSE(spNode->GetAppCulled());
  // An unchanged time leaves a flag set by other code.
  spNode->SetAppCulled(true);
  spController->Update(1.5f);
  EXPECT_TRUE(spNode->GetAppCulled());
  // A value of 2 hides; from the last key on the object is shown.
  pkKeys[2].m_fTime = 2.5f;
  pkKeys[1].m_uiVisible = 2;
  // Moving the last key to 2.5 s keeps 1.75 s inside the span of key 1, so it is that key's value
  // of 2 which decides here.
  spController->Update(1.75f);
  EXPECT_TRUE(spNode->GetAppCulled());
  // The last key also holds 2, yet the node is shown: past the last key the value is not what
  // counts.
  spController->Update(2.75f);
  EXPECT_FALSE(spNode->GetAppCulled());
}

// One controller of each kind, aimed at a node or a material.
struct Rig {
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiRefPtr<NiMaterialProperty> spMaterial = MAVO_NEW NiMaterialProperty;
  NiRefPtr<NiTimeController> spController;

  // Kinds 0, 1 and 2 are alpha, roll and visibility; any other number gives the keyframe
  // controller. All three data objects are built whatever the kind, and the selected controller
  // takes just one of them. Without bKeys the data objects exist but stay empty. The key values
  // differ from the targets' defaults, so that any write can be seen.
  explicit Rig(int iKind, bool bKeys) {
    NiKeyframeData* pkFrames = MAVO_NEW NiKeyframeData;
    if (bKeys) pkFrames->ReplaceScaleKeys(NiLinearFloatKeys({{0.0f, 3.0f}}), 1, K::KEY_LINEAR);
    NiVisData* pkVis = MAVO_NEW NiVisData;
    // Two keys are needed to get a hidden span, since from the last key on the object is shown.
    // The tests update at 0.5 s, which lies between them.
    if (bKeys) {
      // Hidden from 0 s, shown from 1 s.
      NiVisData::VisKey* pkKeys = MAVO_NEW_ARRAY(NiVisData::VisKey, 2);
      pkKeys[1] = {1.0f, 1};
      pkVis->ReplaceKeys(pkKeys, 2);
    }
    // A value of 0.5 serves both float controllers: it gives an alpha of 0.5, or a turn whose
    // cosine is about 0.88, and neither equals the default of 1.
    NiFloatData* pkFloat = bKeys ? FloatData({{0.0f, 0.5f}}) : MAVO_NEW NiFloatData;
    switch (iKind) {
      case 0: {
        NiAlphaController* pkAlpha = MAVO_NEW NiAlphaController;
        pkAlpha->SetFloatData(pkFloat);
        spController = pkAlpha;
        break;
      }
      case 1: {
        NiRollController* pkRoll = MAVO_NEW NiRollController;
        pkRoll->SetFloatData(pkFloat);
        spController = pkRoll;
        break;
      }
      case 2:
        spController = MAVO_NEW NiVisController(pkVis);
        break;
      default:
        spController = MAVO_NEW NiKeyframeController(pkFrames);
        break;
    }
    // Objects that nothing holds are released here.
    NiRefPtr<NiObject> spHoldFrames = pkFrames, spHoldVis = pkVis, spHoldFloat = pkFloat;
    // The range is the same for every kind, so an update at 0.5 s lies inside it whichever
    // controller was built.
    spController->SetKeyRange(0.0f, 1.0f);
  }
  // Right for the alpha controller is the material, and for the other three the node; passing
  // false swaps them. For example, a roll controller with bRightKind false compares false == false
  // and is aimed at the material.
  void Aim(bool bRightKind) {
    const bool bMaterial = (dynamic_cast<NiAlphaController*>(spController.Get()) != nullptr) == bRightKind;
    // The cast gives both branches of the conditional a common type to convert to.
    spController->SetTarget(bMaterial ? static_cast<NiObjectNET*>(spMaterial) : spNode);
  }
  // Whether the node or the material was touched.
  bool Untouched() const {
    // True while both objects still hold their starting values. Each kind has its own trace here:
    // revision and alpha for the alpha controller, scale for keyframes, the culled flag for
    // visibility, entry (0, 0) for roll. Both objects are checked whatever the target is, so a
    // write to the wrong one shows too. A new kind of controller needs its own term.
    return spMaterial->GetRevisionID() == 1 && spMaterial->GetAlpha() == 1.0f && spNode->GetScale() == 1.0f &&
           !spNode->GetAppCulled() && spNode->GetRotate().GetEntry(0, 0) == 1.0f;
  }
};

TEST_F(NiControllerTest, ControllersThatMayNotActLeaveTheirTargetAlone) {
  // Every block builds a fresh rig, so no state passes from one case to the next. The first block
  // is the control: if it saw no change, the expectations of the other four would prove nothing.
  for (int iKind = 0; iKind < 4; ++iKind) {
    SCOPED_TRACE(iKind);
    {  // acting: the rig shows a change
      Rig kRig(iKind, true);
      kRig.Aim(true);
      kRig.spController->Update(0.5f);
      EXPECT_FALSE(kRig.Untouched());
    }
    {
      Rig kRig(iKind, true);
      kRig.Aim(true);
      kRig.spController->SetActive(false);
      kRig.spController->Update(0.5f);
      EXPECT_TRUE(kRig.Untouched()) << "inactive";
    }
    {
      Rig kRig(iKind, true);
      // Aim is not called here, so the update runs with no target set.
      kRig.spController->Update(0.5f);
      EXPECT_TRUE(kRig.Untouched()) << "no target";
    }
    {
      Rig kRig(iKind, false);
      kRig.Aim(true);
      kRig.spController->Update(0.5f);
      EXPECT_TRUE(kRig.Untouched()) << "no keys";
    }
    {
      Rig kRig(iKind, true);
      kRig.Aim(false);
      // The mismatched target is still accepted by SetTarget; it is TargetIsValid that reports it,
      // and Update must then write nothing.
      EXPECT_FALSE(kRig.spController->TargetIsValid());
      kRig.spController->Update(0.5f);
      EXPECT_TRUE(kRig.Untouched()) << "wrong kind of target";
    }
  }
}

TEST_F(NiControllerTest, KeyframeUpdatesWriteTheLocalTransform) {
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiRefPtr<NiKeyframeController> spController = MAVO_NEW NiKeyframeController;
  NiAnimationKey* pkPos = NiLinPosKey::CreateArray(2);
  // The cast comes before the index because indexing a NiAnimationKey pointer would step by the
  // size of the base class and miss the second key. Key 0 keeps its defaults, time 0 and the
  // origin.
  static_cast<NiLinPosKey*>(pkPos)[1].m_fTime = 1.0f;
  static_cast<NiLinPosKey*>(pkPos)[1].m_kPos = NiPoint3(2, 4, 8);
  // The final true makes the controller fit its key range to the keys, which the next two checks
  // rely on.
  spController->SetPositionKeys(pkPos, 2, K::KEY_LINEAR, true);
  EXPECT_EQ(spController->GetBeginKeyTime(), 0.0f);
  EXPECT_EQ(spController->GetEndKeyTime(), 1.0f);
  spController->SetTarget(spNode);

  // Position keys only: rotation and scale stay.
  spNode->SetScale(0.5f);
  // Halfway between the origin and (2, 4, 8) is (1, 2, 4). The scale of 0.5 set just before would
  // be lost if an absent track were written with a default.
  spController->Update(0.5f);
  EXPECT_EQ(spNode->GetTranslate(), NiPoint3(1, 2, 4));
  EXPECT_EQ(spNode->GetScale(), 0.5f);
  EXPECT_EQ(spNode->GetRotate().GetEntry(0, 0), 1.0f);

  // One write per application time, unless forced.
  spNode->SetTranslate(NiPoint3::kZero);
  // The zeroed translation is a marker: it survives because 0.5 s has already been applied.
  spController->Update(0.5f);
  EXPECT_EQ(spNode->GetTranslate(), NiPoint3::kZero);
  spController->SetForceUpdate(true);
  spController->Update(0.5f);
  EXPECT_EQ(spNode->GetTranslate(), NiPoint3(1, 2, 4));
  // Forcing works for one update; the flag is cleared once it has been used.
  EXPECT_FALSE(spController->GetForceUpdate());
  spNode->SetTranslate(NiPoint3::kZero);
  spController->SetActive(false);
  spController->SetForceUpdate(true);
  // Both the new time and the force flag would call for a write, so the unchanged translation
  // shows that being inactive outranks them.
  spController->Update(0.75f);
  EXPECT_EQ(spNode->GetTranslate(), NiPoint3::kZero);
  spController->SetActive(true);

  // Scale keys are taken as magnitudes; a quarter turn about z.
  spController->SetScaleKeys(NiLinearFloatKeys({{0.0f, -2.0f}}), 1, K::KEY_LINEAR, true);
  NiAnimationKey* pkRot = NiLinRotKey::CreateArray(1);
  // The components are given as w, x, y, z. With w = z = cos 45 degrees the turn is 90 degrees
  // about z, and 2wz = 1 gives the -1 and 1 in the expected rows.
  static_cast<NiLinRotKey*>(pkRot)->m_kQuat = NiQuaternion(0.7071068f, 0, 0, 0.7071068f);
  spController->SetRotationKeys(pkRot, 1, K::KEY_LINEAR, true);
  spController->Update(1.0f);
  EXPECT_EQ(spNode->GetScale(), 2.0f);
  const float afRows[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(spNode->GetRotate().GetEntry(r, c), afRows[r][c], 1e-6f) << r << c;
  }
}

TEST_F(NiControllerTest, KeyRangeCloneAndExtraction) {
  NiRefPtr<NiKeyframeController> spController = MAVO_NEW NiKeyframeController;
  NiAnimationKey* pkRot = NiLinRotKey::CreateArray(2);
  static_cast<NiLinRotKey*>(pkRot)[0].m_fTime = 0.5f;
  static_cast<NiLinRotKey*>(pkRot)[1].m_fTime = 4.0f;
  // With false the key range is left as it is, so neither this call nor the next one fits it.
  spController->SetRotationKeys(pkRot, 2, K::KEY_LINEAR, false);
  spController->SetPositionKeys(NiLinPosKey::CreateArray(1), 1, K::KEY_LINEAR, false);
  NiAnimationKey* pkPos = NiLinPosKey::CreateArray(2);
  static_cast<NiLinPosKey*>(pkPos)[1].m_fTime = 2.0f;
  // The range must span all tracks, not just the one being set: positions run from 0 to 2 s and
  // rotations from 0.5 to 4 s, which together give 0 to 4 s.
  spController->SetPositionKeys(pkPos, 2, K::KEY_LINEAR, true);
  EXPECT_EQ(spController->GetBeginKeyTime(), 0.0f);
  EXPECT_EQ(spController->GetEndKeyTime(), 4.0f);

  // A clone shares the data: new keys show in both.
  NiRefPtr<NiObject> spClone = spController->NewClone();
  auto* pkClone = static_cast<NiKeyframeController*>(spClone.Get());
  // Comparing the pointers proves the sharing; equal contents alone would also fit a deep copy.
  EXPECT_EQ(pkClone->GetKeyframeData(), spController->GetKeyframeData());
  EXPECT_EQ(pkClone->GetEndKeyTime(), 4.0f);
  EXPECT_TRUE(spController->Equals(pkClone));

  // Linear scale keys at 0 to 3 s cut to {1, 2}, looping.
  NiRefPtr<NiKeyframeController> spScale = MAVO_NEW NiKeyframeController;
  spScale->SetScaleKeys(NiLinearFloatKeys({{0, 10}, {1, 11}, {2, 12}, {3, 13}}), 4, K::KEY_LINEAR, true);
  // The cut is moved to start at 0: the key at 1 s with value 11 lands at 0 s, and the one at 2 s
  // with value 12 lands at 1 s. Each source value is 10 plus its time, so a wrong pick would be
  // recognised.
  NiRefPtr<NiTimeController> spCut = spScale->ExtractTimeRange({1.0f, 2.0f, 1});
  auto* pkCut = static_cast<NiKeyframeController*>(spCut.Get());
  EXPECT_EQ(pkCut->GetCycleType(), NiTimeController::LOOP);
  EXPECT_EQ(pkCut->GetBeginKeyTime(), 0.0f);
  EXPECT_EQ(pkCut->GetEndKeyTime(), 1.0f);
  u32 uiCount = 0;
  K::KeyType eType = K::KEY_BASE;
  auto* pkKeys = static_cast<NiLinFloatKey*>(pkCut->GetKeyframeData()->GetScaleAnim(uiCount, eType));
  ASSERT_EQ(uiCount, 2u);
  EXPECT_EQ(pkKeys[0].m_fTime, 0.0f);
  EXPECT_EQ(pkKeys[0].m_fValue, 11.0f);
  EXPECT_EQ(pkKeys[1].m_fTime, 1.0f);
  EXPECT_EQ(pkKeys[1].m_fValue, 12.0f);
  // A track that the source never had stays null in the cut.
  EXPECT_EQ(pkCut->GetKeyframeData()->GetPosAnim(uiCount, eType), nullptr);
}

}  // namespace

namespace {

// The controller part of a record: no next controller, CLAMP and active,
// frequency 1, phase 0, key range 0 to 3 s, no target; then the data link.
NiAnimBytes ControllerRecord(u32 uiDataLink) {
  // The fields must stand in exactly this order, since the tests compare a saved file with these
  // bytes. The data link is an object index within the file.
  return NiAnimBytes()
      .U32(NiStream::kNullLink)
      .U8(0x0C)
      .U8(0)
      .Floats({1, 0, 0, 3})
      .U32(NiStream::kNullLink)
      .U32(uiDataLink);
}

// A file of the version holding the controller (object 0) and, unless
// null, its data (object 1).
std::vector<u8> ControllerFile(u32 uiVersion, const char* pcController, const char* pcData,
                               const std::vector<u8>& kData) {
  // The text line is the same for every uiVersion; the tests choose the file's version through the
  // number written after it.
  const std::string kHeader = "Zarmindale File Format, Version 4.2.1.0\n";
  NiAnimBytes kFile;
  kFile.m_kBytes.assign(kHeader.begin(), kHeader.end());
  kFile.U32(uiVersion).U32(pcData != nullptr ? 2 : 1);
  // The data object is written second, so its link is 1. With no data the link is null and the
  // object count drops to 1.
  kFile.Str(pcController).Bytes(ControllerRecord(pcData != nullptr ? 1 : NiStream::kNullLink).m_kBytes);
  if (pcData != nullptr) kFile.Str(pcData).Bytes(kData);
  kFile.U32(1).U32(0);
  return kFile.m_kBytes;
}

// Linear float keys at 0 to 3 s.
std::vector<u8> FloatTrack() { return NiAnimBytes().U32(4).U32(1).Floats({0, 10, 1, 11, 2, 12, 3, 13}).m_kBytes; }

TEST_F(NiControllerTest, ControllerRecordsSaveAsTheyWereRead) {
  const struct {
    const char* pcController;
    const char* pcData;
    std::vector<u8> kData;
  } akCases[] = {
      {"NiAlphaController", "NiFloatData", FloatTrack()},
      {"NiRollController", "NiFloatData", FloatTrack()},
      {"NiVisController", "NiVisData", NiAnimBytes().U32(2).F32(0).U8(0).F32(1).U8(1).m_kBytes},
      {"NiKeyframeController", "NiKeyframeData",
       NiAnimBytes().U32(0).U32(2).U32(1).Floats({0, 1, 2, 3, 3, 4, 5, 6}).Bytes(FloatTrack()).m_kBytes},
      {"NiAlphaController", nullptr, {}},
      {"NiRollController", nullptr, {}},
      {"NiVisController", nullptr, {}},
      {"NiKeyframeController", nullptr, {}},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(std::string(c.pcController) + (c.pcData != nullptr ? " with data" : " without data"));
    // The newest version is used because the saved bytes must equal the whole input, version
    // number included.
    const std::vector<u8> kFile = ControllerFile(NiStream::kMaximumVersion, c.pcController, c.pcData, c.kData);
    NiRefPtr<NiObject> spObject = NiLoadAlone(kFile);
    ASSERT_NE(spObject, nullptr) << NiStream::GetLastErrorMessage();
    EXPECT_STREQ(spObject->GetTypeRecord()->GetName(), c.pcController);
    EXPECT_EQ(NiSaveAlone(spObject), kFile);
    NiRefPtr<NiObject> spAgain = NiLoadAlone(kFile);
    // The two objects come from separate loads and share no data, so Equals has to compare
    // contents rather than pointers.
    EXPECT_TRUE(spObject->Equals(spAgain));
    NiRefPtr<NiObject> spClone = spObject->NewClone();
    EXPECT_TRUE(spObject->Equals(spClone));
    // A controller without data differs from one with.
    if (c.pcData != nullptr) {
      EXPECT_FALSE(
          spObject->Equals(NiLoadAlone(ControllerFile(NiStream::kMaximumVersion, c.pcController, nullptr, {}))));
    }
  }
}

TEST_F(NiControllerTest, OldFilesGetKeysAtTheEndsOfTheKeyRange) {
  // Key range 0 to 3 s over position keys at 1 and 2 s.
  const std::vector<u8> kData = NiAnimBytes().U32(0).U32(2).U32(1).Floats({1, 1, 1, 1, 2, 2, 2, 2}).U32(0).m_kBytes;
  // The first version is the last one whose files get the extra keys; the second lies just above
  // that limit and must load its two keys as stored.
  for (u32 uiVersion : {0x0401000Cu, 0x04010010u, NiStream::kMaximumVersion}) {
    SCOPED_TRACE(uiVersion);
    NiRefPtr<NiObject> spObject =
        NiLoadAlone(ControllerFile(uiVersion, "NiKeyframeController", "NiKeyframeData", kData));
    ASSERT_NE(spObject, nullptr) << NiStream::GetLastErrorMessage();
    u32 uiCount = 0;
    K::KeyType eType = K::KEY_BASE;
    auto* pkKeys = static_cast<NiLinPosKey*>(
        static_cast<NiKeyframeController*>(spObject.Get())->GetKeyframeData()->GetPosAnim(uiCount, eType));
    if (uiVersion > 0x0401000C) {
      EXPECT_EQ(uiCount, 2u);
      continue;
    }
    // The stored keys at 1 and 2 s are joined by one at 0 s and one at 3 s. Each added key repeats
    // the nearest stored position, so the motion itself does not change.
    ASSERT_EQ(uiCount, 4u);
    EXPECT_EQ(pkKeys[0].m_fTime, 0.0f);
    EXPECT_EQ(pkKeys[0].m_kPos, NiPoint3(1, 1, 1));
    EXPECT_EQ(pkKeys[3].m_fTime, 3.0f);
    EXPECT_EQ(pkKeys[3].m_kPos, NiPoint3(2, 2, 2));
  }
}

TEST_F(NiControllerTest, ControllersLoadByNameWithTheirBases) {
  const struct {
    const char* pcName;
    const NiTypeRecord* pkBase;
  } akCases[] = {{"NiAlphaController", &NiFloatController::ms_kRTTI},
                 {"NiRollController", &NiFloatController::ms_kRTTI},
                 {"NiKeyframeController", &NiTimeController::ms_kRTTI},
                 {"NiVisController", &NiTimeController::ms_kRTTI}};
  for (const auto& c : akCases) {
    // The loader is looked up by the same name that a file record carries, so a missing
    // registration fails here before anything is created.
    const NiStream::CreateFunction pfnCreate = NiStream::FindLoader(c.pcName);
    ASSERT_NE(pfnCreate, nullptr) << c.pcName;
    NiRefPtr<NiObject> spObject = pfnCreate();
    EXPECT_STREQ(spObject->GetTypeRecord()->GetName(), c.pcName);
    // Type records are compared by address, as each class has a single static one.
    EXPECT_EQ(spObject->GetTypeRecord()->GetBaseRecord(), c.pkBase);
    const std::vector<std::string> kLines = NiAnimViewerLines(spObject);
    // The viewer lines run from base to derived: the section of NiTimeController opens the list
    // and the heading of the class itself closes it.
    EXPECT_EQ(kLines.front(), "--- NiTimeController ---");
    EXPECT_EQ(kLines.back(), std::string("--- ") + c.pcName + " ---");
  }
  // Completes the chain for the alpha and roll controllers, whose direct base is checked in the
  // loop.
  EXPECT_EQ(NiFloatController::ms_kRTTI.GetBaseRecord(), &NiTimeController::ms_kRTTI);
}

}  // namespace
