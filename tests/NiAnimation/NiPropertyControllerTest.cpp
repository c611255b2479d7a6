// The light and material colour, texture-coordinate and flip controllers:
// what each writes into its target, when, and what it leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NiAnimation/NiAlphaController.h"
#include "NiAnimation/NiFlipController.h"
#include "NiAnimation/NiLightColorController.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiAnimation/NiMaterialColorController.h"
#include "NiAnimation/NiUVController.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiAmbientLight.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriShapeData.h"

namespace {

using K = NiAnimationKey;

// Each test builds a controller over hand-made keys, attaches it with SetTarget, drives it with
// Update and reads the target back. Colour and flip controllers write into their property or light
// during Update, while the texture-coordinate controller only marks its change as due there and
// rewrites the vertices in ApplyDeferred. Revision IDs read around an update show how many writes
// it made, including none. Key ranges are set before the first update, so that clamping at the
// ends can be checked. The tests in the second half build records byte by byte, load them from
// memory and compare what is saved with what was read.
class NiPropertyControllerTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the fixture, so the registration is shared
  // by the whole suite and not repeated for each test.
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// Colours are animated by position keys, with x, y and z standing for red, green and blue. Keys
// are stored in the order given, without sorting, so callers list them by rising time. The key
// array passes to the data object through ReplaceKeys and is not released here; the returned
// object is for the caller to hold in a smart pointer.
NiPosData* ColorData(std::initializer_list<std::pair<float, NiPoint3>> kKeys) {
  NiAnimationKey* pkKeys = NiLinPosKey::CreateArray(u32(kKeys.size()));
  u32 i = 0;
  for (const auto& kKey : kKeys) {
    // CreateArray returns a base pointer. Indexing it directly would step by the size of the base
    // key, which lacks the position, so the cast has to come before the index.
    static_cast<NiLinPosKey*>(pkKeys)[i].m_fTime = kKey.first;
    static_cast<NiLinPosKey*>(pkKeys)[i++].m_kPos = kKey.second;
  }
  NiPosData* pkData = MAVO_NEW NiPosData;
  pkData->ReplaceKeys(pkKeys, u32(kKeys.size()), K::KEY_LINEAR);
  return pkData;
}

// Compares exactly, without a tolerance, which works because the expected colours are either
// copied values or results of clamping. The failure text lists the channels because the comparison
// itself yields only true or false.
void ExpectColor(const NiColor& kActual, const NiColor& kExpected, const char* pcWhat) {
  EXPECT_TRUE(kActual == kExpected) << pcWhat << ": (" << kActual.r << ", " << kActual.g << ", " << kActual.b << ")";
}

// The single key holds its value over the whole range, so only clamping and field selection are in
// play: 1.5 becomes 1, -0.25 becomes 0 and 0.5 stays. The old colour differs from both the key
// colour and black, so a field left alone, one written with the key and one blacked out can be
// told apart.
TEST_F(NiPropertyControllerTest, ColourControllersWriteTheClampedKeyColourIntoTheChosenFields) {
  const NiColor kOld(0.2f, 0.3f, 0.4f);
  const NiColor kKey(1.0f, 0.0f, 0.5f);  // from (1.5, -0.25, 0.5)
  const NiColor kBlack(0.0f, 0.0f, 0.0f);
  const struct {
    bool bLight;
    // A material reads the three bits 0x0070 as a field number: 0x0030 >> 4 = 3 is emissive, while
    // 0x0050 >> 4 = 5 names no field. A light reads 0x0010 as its ambient mode switch.
    u16 usFlags;  // selector bits
    NiColor kAmb, kDiff, kSpec, kEmit;
    // A light writes all three of its colours on a change, with black for those not selected,
    // hence 3. A material writes just the selected field, hence 1, or 0 when the number names no
    // field.
    u32 uiRevisions;
  } akCases[] = {
      {true, 0x0010, kKey, kBlack, kBlack, kOld, 3},  // ambient mode
      {true, 0x0000, kBlack, kKey, kKey, kOld, 3},
      {false, 0x0000, kKey, kOld, kOld, kOld, 1},
      {false, 0x0010, kOld, kKey, kOld, kOld, 1},
      {false, 0x0020, kOld, kOld, kKey, kOld, 1},
      {false, 0x0030, kOld, kOld, kOld, kKey, 1},
      {false, 0x0050, kOld, kOld, kOld, kOld, 0},  // field 5 writes nothing
      {false, 0x0070, kOld, kOld, kOld, kOld, 0},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(testing::Message() << (c.bLight ? "light" : "material") << " flags " << c.usFlags);
    NiRefPtr<NiPosData> spData = ColorData({{0.0f, NiPoint3(1.5f, -0.25f, 0.5f)}});
    if (c.bLight) {
      NiRefPtr<NiAmbientLight> spLight = MAVO_NEW NiAmbientLight;
      spLight->SetAmbientColor(kOld);
      spLight->SetDiffuseColor(kOld);
      spLight->SetSpecularColor(kOld);
      NiRefPtr<NiLightColorController> spController = MAVO_NEW NiLightColorController(spData);
      // OR keeps the bits the constructor set; assigning the selector alone would clear them along
      // with it.
      spController->SetFlags(u16(spController->GetFlags() | c.usFlags));
      spController->SetKeyRange(0.0f, 1.0f);
      spController->SetTarget(spLight);
      // Read after the setters and SetTarget, so that the difference below counts just the writes
      // made by Update.
      const u32 uiBefore = spLight->GetRevisionID();
      spController->Update(1.0f);
      ExpectColor(spLight->GetAmbientColor(), c.kAmb, "ambient");
      ExpectColor(spLight->GetDiffuseColor(), c.kDiff, "diffuse");
      ExpectColor(spLight->GetSpecularColor(), c.kSpec, "specular");
      EXPECT_EQ(spLight->GetRevisionID() - uiBefore, c.uiRevisions);
    } else {
      NiRefPtr<NiMaterialProperty> spMaterial = MAVO_NEW NiMaterialProperty;
      spMaterial->SetAmbient(kOld);
      spMaterial->SetDiffuse(kOld);
      spMaterial->SetSpecular(kOld);
      spMaterial->SetEmissive(kOld);
      NiRefPtr<NiMaterialColorController> spController = MAVO_NEW NiMaterialColorController(spData);
      spController->SetFlags(u16(spController->GetFlags() | c.usFlags));
      spController->SetKeyRange(0.0f, 1.0f);
      spController->SetTarget(spMaterial);
      const u32 uiBefore = spMaterial->GetRevisionID();
      spController->Update(1.0f);
      ExpectColor(spMaterial->GetAmbient(), c.kAmb, "ambient");
      ExpectColor(spMaterial->GetDiffuse(), c.kDiff, "diffuse");
      ExpectColor(spMaterial->GetSpecular(), c.kSpec, "specular");
      ExpectColor(spMaterial->GetEmissive(), c.kEmit, "emissive");
      EXPECT_EQ(spMaterial->GetRevisionID() - uiBefore, c.uiRevisions);
    }
  }
}

// Both controllers share one data object and step through the same times. The first half checks
// that a repeated key time costs no write, the second that the selector bits survive cloning and
// count in comparisons.
TEST_F(NiPropertyControllerTest, ColourControllersChangeOncePerNewKeyTimeAndClonesKeepTheirSelector) {
  NiRefPtr<NiPosData> spData = ColorData({{0.0f, NiPoint3(0, 0, 0)}, {1.0f, NiPoint3(1, 1, 1)}});
  NiRefPtr<NiAmbientLight> spLight = MAVO_NEW NiAmbientLight;
  NiRefPtr<NiMaterialProperty> spMaterial = MAVO_NEW NiMaterialProperty;
  NiRefPtr<NiLightColorController> spLightController = MAVO_NEW NiLightColorController(spData);
  NiRefPtr<NiMaterialColorController> spMaterialController = MAVO_NEW NiMaterialColorController(spData);
  spLightController->SetKeyRange(0.0f, 1.0f);
  spMaterialController->SetKeyRange(0.0f, 1.0f);
  spMaterialController->SetFlags(u16(spMaterialController->GetFlags() | 0x0010));  // diffuse
  spLightController->SetTarget(spLight);
  spMaterialController->SetTarget(spMaterial);
  // CLAMP holds the key time at 1 from 1 s on.
  const struct {
    float fTime;
    // False where the key time equals that of the step before: 0.25 given twice, and 3 s, which
    // clamps to 1 just as 2 s did.
    bool bChanges;
    float fValue;
  } akSteps[] = {
      {0.25f, true, 0.25f}, {0.25f, false, 0.25f}, {0.5f, true, 0.5f}, {2.0f, true, 1.0f}, {3.0f, false, 1.0f}};
  for (const auto& s : akSteps) {
    const u32 uiLight = spLight->GetRevisionID();
    const u32 uiMaterial = spMaterial->GetRevisionID();
    spLightController->Update(s.fTime);
    spMaterialController->Update(s.fTime);
    EXPECT_EQ(spLight->GetRevisionID() - uiLight, s.bChanges ? 3u : 0u) << s.fTime;
    EXPECT_EQ(spMaterial->GetRevisionID() - uiMaterial, s.bChanges ? 1u : 0u) << s.fTime;
    // Both keys are grey and run from 0 to 1 in one second, so each channel equals the clamped key
    // time. That is why one channel per target is enough.
    EXPECT_FLOAT_EQ(spLight->GetDiffuseColor().g, s.fValue) << s.fTime;
    EXPECT_FLOAT_EQ(spMaterial->GetDiffuse().b, s.fValue) << s.fTime;
  }

  spLightController->SetFlags(u16(spLightController->GetFlags() | NiLightColorController::kAmbientMask));
  // Bit 0x0010 is still set from the diffuse selection. The OR gives the wanted field 3 only
  // because 0x0030 contains that bit; moving from 3 to a lower field would need the bits cleared
  // first.
  spMaterialController->SetFlags(u16(spMaterialController->GetFlags() | 0x0030));  // emissive
  // The clones are made from the controllers alone, so they have no target, although their sources
  // still have one at this point.
  NiRefPtr<NiObject> spLightClone = spLightController->NewClone();
  NiRefPtr<NiObject> spMaterialClone = spMaterialController->NewClone();
  EXPECT_TRUE(static_cast<NiLightColorController*>(spLightClone.Get())->GetAmbientMode());
  EXPECT_EQ(static_cast<NiMaterialColorController*>(spMaterialClone.Get())->GetField(), 3);
  EXPECT_EQ(static_cast<NiMaterialColorController*>(spMaterialClone.Get())->GetPosData(), spData);
  // Equality asks for a target on both sides or on neither.
  spLightController->SetTarget(nullptr);
  spMaterialController->SetTarget(nullptr);
  EXPECT_TRUE(spLightClone->Equals(spLightController));
  EXPECT_TRUE(spMaterialClone->Equals(spMaterialController));
  // The selector takes part in equality.
  spMaterialController->SetFlags(u16(spMaterialController->GetFlags() & ~0x0070));
  // Clearing the three selector bits takes the source back to field 0 while the clone still holds
  // 3; data and key range are unchanged, so the selector alone makes them differ.
  EXPECT_FALSE(spMaterialClone->Equals(spMaterialController));
}

// A shape of three vertices with u = 0, 0.5, 1 and v = 0.25, 0.5, 0.75.
NiTriShape* UVShape() {
  // The three arrays are not released here, because they are handed to the geometry data at the
  // end.
  NiPoint3* pkVertex = MAVO_NEW_ARRAY(NiPoint3, 3);
  NiPoint2* pkUV = MAVO_NEW_ARRAY(NiPoint2, 3);
  for (u32 i = 0; i < 3; ++i) {
    pkVertex[i] = NiPoint3(float(i), 0.0f, 0.0f);
    // The middle vertex gets u = 0.5, the centre of tiling. Tiling therefore leaves it in place,
    // and whatever movement it shows comes from the offset.
    pkUV[i].x = 0.5f * float(i);
    pkUV[i].y = 0.25f + 0.25f * float(i);
  }
  u16* pusTriangles = MAVO_NEW u16[3]{0, 1, 2};
  // One set of three coordinates is supplied, so set 0 exists and set 1 does not, which the
  // pending test below depends on.
  return MAVO_NEW NiTriShape(MAVO_NEW NiTriShapeData(3, pkVertex, nullptr, nullptr, pkUV, 1, pusTriangles));
}

// The lists do not own their elements, so a value of this type is meant as a temporary argument
// that is read before the calling expression ends. Keeping one for later would leave its lists
// dangling.
struct UVTracks {
  std::initializer_list<std::pair<float, float>> kUOffset, kVOffset, kUTiling, kVTiling;
};

// An empty list leaves its track without keys, and such a track has no effect: the tests see v
// unchanged when neither v track is given.
NiUVData* UVDataOf(const UVTracks& kTracks) {
  NiUVData* pkData = MAVO_NEW NiUVData;
  // The order here must match NiUVData::Track, because the loop turns the array index straight
  // into the track number.
  const std::initializer_list<std::pair<float, float>>* apkTracks[] = {&kTracks.kUOffset, &kTracks.kVOffset,
                                                                       &kTracks.kUTiling, &kTracks.kVTiling};
  for (u32 t = 0; t < NiUVData::TRACK_COUNT; ++t) {
    if (apkTracks[t]->size() != 0) {
      pkData->ReplaceTrack(NiUVData::Track(t), NiLinearFloatKeys(*apkTracks[t]), u32(apkTracks[t]->size()),
                           K::KEY_LINEAR);
    }
  }
  return pkData;
}

// Reads texture set 0 whatever set the controller is aimed at, so it can also show that set 0 was
// left alone. The index has already advanced when a failure message is built, hence i - 1.
void ExpectUVs(NiTriShape* pkShape, std::initializer_list<float> kU, std::initializer_list<float> kV) {
  const NiPoint2* pkUV = pkShape->GetModelData()->GetTextureSet(0);
  u32 i = 0;
  for (float u : kU) EXPECT_NEAR(pkUV[i++].x, u, 1e-6f) << "u" << i - 1;
  i = 0;
  for (float v : kV) EXPECT_NEAR(pkUV[i++].y, v, 1e-6f) << "v" << i - 1;
}

// The rewrite follows u' = (u - 0.5) x tiling + 0.5 - offset. With tiling 2 and offset 0.25, u = 0
// gives -1 + 0.5 - 0.25 = -0.75 and u = 1 gives 1 + 0.5 - 0.25 = 1.25. The offset is applied after
// tiling and is not scaled by it.
TEST_F(NiPropertyControllerTest, UVRewriteScrollsAndTilesAboutTheCentreOncePerDraw) {
  NiRefPtr<NiTriShape> spShape = UVShape();
  NiRefPtr<NiUVController> spController =
      MAVO_NEW NiUVController(UVDataOf({{{0.0f, 0.25f}, {1.0f, 0.5f}}, {}, {{0.0f, 2.0f}}, {}}));
  // Takes the range from the tracks together: the u offset spans 0 to 1 s, and the tiling track
  // with its single key at 0 does not shorten that.
  spController->UpdateKeyTimeRange();
  EXPECT_EQ(spController->GetBeginKeyTime(), 0.0f);
  EXPECT_EQ(spController->GetEndKeyTime(), 1.0f);
  spController->SetTarget(spShape);
  NiGeometryData* pkData = spShape->GetModelData();

  // Updates alone never touch the coordinates.
  spController->Update(0.0f);
  spController->ApplyDeferred();
  ExpectUVs(spShape, {-0.75f, 0.25f, 1.25f}, {0.25f, 0.5f, 0.75f});
  EXPECT_FALSE(spController->GetUVsPending());
  // The data remembers the offset last evaluated, here that of the key at 0 s.
  EXPECT_EQ(spController->GetUVData()->GetLastValue(NiUVData::U_OFFSET), 0.25f);

  // The ID of geometry data is compared with fixed values below instead of a difference, so it has
  // to start from 0 before each check.
  pkData->ClearRevisionID();
  spController->Update(0.5f);
  // A second update before the draw replaces the first one's result. The offset in between, 0.375
  // at 0.5 s, never reaches the vertices.
  spController->Update(1.0f);
  ExpectUVs(spShape, {-0.75f, 0.25f, 1.25f}, {0.25f, 0.5f, 0.75f});
  EXPECT_EQ(pkData->GetRevisionID(), 0);
  // One rewrite at the latest key time: the offset 0.5 moves u by -0.25.
  spController->ApplyDeferred();
  ExpectUVs(spShape, {-1.0f, 0.0f, 1.0f}, {0.25f, 0.5f, 0.75f});
  EXPECT_EQ(pkData->GetRevisionID(), 0x0008);
  // No new key time: no second rewrite.
  pkData->ClearRevisionID();
  spController->ApplyDeferred();
  EXPECT_EQ(pkData->GetRevisionID(), 0);
}

// Tiling goes 2, 0, 1 at 0, 1 and 2 s. At 0 all three u collapse onto 0.5, yet at 2 s they are 0,
// 0.5 and 1 again, so the rewrite must start from kept original coordinates and not from the
// current ones. The v offset of 0.1 is added, giving 0.25 + 0.1 = 0.35, whereas a u offset is
// subtracted.
TEST_F(NiPropertyControllerTest, UVTilingOfZeroLosesNothingAndAMissingSetStaysPending) {
  NiRefPtr<NiTriShape> spShape = UVShape();
  NiRefPtr<NiUVController> spController =
      MAVO_NEW NiUVController(UVDataOf({{}, {{0.0f, 0.1f}}, {{0.0f, 2.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}}, {}}));
  spController->UpdateKeyTimeRange();
  spController->SetTarget(spShape);
  const struct {
    float fTime;
    std::initializer_list<float> kU;
  } akSteps[] = {{0.0f, {-0.5f, 0.5f, 1.5f}}, {1.0f, {0.5f, 0.5f, 0.5f}}, {2.0f, {0.0f, 0.5f, 1.0f}}};
  for (const auto& s : akSteps) {
    spController->Update(s.fTime);
    spController->ApplyDeferred();
    ExpectUVs(spShape, s.kU, {0.35f, 0.6f, 0.85f});
  }

  // Set 1 does not exist: the coordinates stay and the change stays due
  // until the set does.
  spController->SetTextureSet(1);
  // The time has to differ from the last step's 2.0: a repeated key time would bring no change,
  // and nothing would be left pending to check.
  spController->Update(1.5f);
  spController->ApplyDeferred();
  EXPECT_TRUE(spController->GetUVsPending());
  ExpectUVs(spShape, {0.0f, 0.5f, 1.0f}, {0.35f, 0.6f, 0.85f});
}

// Set 1 is chosen because it differs from the set 0 that the other rewrite test uses without
// choosing, so a clone that lost the number would be noticed.
TEST_F(NiPropertyControllerTest, UVCloneSharesTheDataAndRewritesTheSameSet) {
  NiRefPtr<NiTriShape> spShape = UVShape();
  NiRefPtr<NiUVController> spController = MAVO_NEW NiUVController(UVDataOf({{{0.0f, 0.25f}}, {}, {}, {}}));
  spController->UpdateKeyTimeRange();
  spController->SetTextureSet(1);
  spController->SetTarget(spShape);
  // Cloning the shape takes its controller along and gives that copy a target of its own. Both
  // controllers then have a target, as Equals requires.
  NiRefPtr<NiObject> spCloneRoot = spShape->MakeClone();
  auto* pkClone = NiKindCast<NiUVController>(static_cast<NiTriShape*>(spCloneRoot.Get())->GetControllers());
  ASSERT_NE(pkClone, nullptr);
  EXPECT_EQ(pkClone->GetTextureSet(), 1);
  EXPECT_EQ(pkClone->GetUVData(), spController->GetUVData());
  EXPECT_TRUE(pkClone->Equals(spController));
  // Only the set number changes between the two comparisons, which shows that it takes part in
  // equality.
  pkClone->SetTextureSet(0);
  EXPECT_FALSE(pkClone->Equals(spController));
}

// The cast gives callers the concrete texture type. They put the result in a smart pointer or hand
// it straight to SetTexture.
NiSourceTexture* Texture() { return NiKindCast<NiSourceTexture>(NiSourceTexture::Create()); }

// The index is the whole part of time / delta, held to the last texture: 0.6 / 0.25 = 2.4 gives 2,
// and 1.0 / 0.25 = 4 is one past the end and gives 3. At 5 s the time is past the end key time of
// 1, so the last texture stays.
TEST_F(NiPropertyControllerTest, FlipShowsOneTextureAfterAnotherInTheAffectedSlot) {
  NiRefPtr<NiTexturingProperty> spProperty = MAVO_NEW NiTexturingProperty;
  NiRefPtr<NiFlipController> spController = MAVO_NEW NiFlipController;
  NiRefPtr<NiSourceTexture> aspTextures[4] = {Texture(), Texture(), Texture(), Texture()};
  for (u32 i = 0; i < 4; ++i) spController->SetTexture(aspTextures[i], i);
  spController->SetDelta(0.25f);
  // Called once the textures and the delta are in place, since the end key time is the start plus
  // 4 x 0.25 = 1.
  spController->SetStartTime(0.0f);
  EXPECT_EQ(spController->GetDuration(), 1.0f);
  EXPECT_EQ(spController->GetEndKeyTime(), 1.0f);
  spController->SetTarget(spProperty);

  // The times go back from 0.6 to 0.25 on purpose: the index depends on the time alone and not on
  // the texture shown before.
  const struct {
    float fTime;
    u32 uiIndex;
  } akSteps[] = {{0.0f, 0}, {0.6f, 2}, {0.25f, 1}, {1.0f, 3}, {5.0f, 3}};
  NiTexturingPropertyMap* pkFirstMap = nullptr;
  for (const auto& s : akSteps) {
    spController->Update(s.fTime);
    EXPECT_EQ(spController->GetIndex(), s.uiIndex) << s.fTime;
    NiTexturingPropertyMap* pkMap = spProperty->GetMap(NiTexturingProperty::BASE_INDEX);
    // Fatal, because the map is dereferenced on the next line.
    ASSERT_NE(pkMap, nullptr);
    EXPECT_EQ(pkMap->m_spTexture.Get(), aspTextures[s.uiIndex].Get()) << s.fTime;
    // The map is made once; later updates only swap its texture.
    if (pkFirstMap == nullptr) pkFirstMap = pkMap;
    EXPECT_EQ(pkMap, pkFirstMap);
  }
  // The property began without a map in this slot, so these are the settings the controller gives
  // to a map it makes itself.
  EXPECT_EQ(pkFirstMap->m_eClamp, u32(NiTexturingPropertyMap::WRAP_S_WRAP_T));
  EXPECT_EQ(pkFirstMap->m_eFilter, u32(NiTexturingPropertyMap::FILTER_BILERP));
  EXPECT_EQ(pkFirstMap->m_uiTexCoord, 0u);
  EXPECT_EQ(pkFirstMap->m_sL, 0);
  EXPECT_EQ(pkFirstMap->m_sK, -75);

  // A delta of 0 shows the last texture at every time.
  spController->SetDelta(0.0f);
  // With the former delta, 0.1 s would fall in the first quarter second and give index 0.
  spController->Update(0.1f);
  EXPECT_EQ(spController->GetIndex(), 3u);
}

// Storing at index 5 of an empty list grows it to six entries, the first five empty, and the
// duration counts empty entries too: 6 x 0.5 = 3. Reading past the end gives null. At 2.9 s the
// index is 5.8 cut to 5, the one real texture; at 0.1 s it is 0, an empty entry, and no map is
// made.
TEST_F(NiPropertyControllerTest, FlipSlotsTheBumpMapAndLeavesSlotsThatDoNotExist) {
  NiRefPtr<NiFlipController> spController = MAVO_NEW NiFlipController;
  NiRefPtr<NiSourceTexture> spTexture = Texture();
  spController->SetDelta(0.5f);
  spController->SetTexture(spTexture, 5);
  EXPECT_EQ(spController->GetTextureCount(), 6u);
  EXPECT_EQ(spController->GetTexture(5), spTexture);
  EXPECT_EQ(spController->GetTexture(0), nullptr);
  EXPECT_EQ(spController->GetTexture(6), nullptr);
  EXPECT_EQ(spController->GetDuration(), 3.0f);
  spController->SetStartTime(0.0f);

  const struct {
    u32 uiSlot;
    float fTime;
    bool bMapMade;
  } akCases[] = {
      {NiTexturingProperty::BUMP_INDEX, 2.9f, true},   // index 5
      {NiTexturingProperty::BUMP_INDEX, 0.1f, false},  // index 0: an empty list slot
      {7, 2.9f, false},
      {0xFFFFFFFFu, 2.9f, false},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.uiSlot << " at " << c.fTime);
    NiRefPtr<NiTexturingProperty> spProperty = MAVO_NEW NiTexturingProperty;
    // A fresh clone and property for each case keep a map made in one case out of the next. The
    // clone brings the textures, delta and key range with it, so just the slot and the target are
    // set.
    NiRefPtr<NiFlipController> spClone = NiKindCast<NiFlipController>(spController->NewClone());
    spClone->SetAffectedMap(c.uiSlot);
    spClone->SetTarget(spProperty);
    spClone->Update(c.fTime);
    // An affected slot of 7 or 0xFFFFFFFF lies past the last slot, 6. The count shows that the
    // property was not enlarged to fit it.
    EXPECT_EQ(spProperty->GetMapCount(), 7u);
    for (u32 uiSlot = 0; uiSlot < 7; ++uiSlot) {
      // Both sides are truth values: the affected slot must hold a map exactly when one is
      // expected, and the other slots must stay empty.
      EXPECT_EQ(spProperty->GetMap(uiSlot) != nullptr, c.bMapMade && uiSlot == c.uiSlot) << uiSlot;
    }
  }
  NiRefPtr<NiTexturingProperty> spProperty = MAVO_NEW NiTexturingProperty;
  spController->SetAffectedMap(NiTexturingProperty::BUMP_INDEX);
  spController->SetTarget(spProperty);
  spController->Update(2.9f);
  // The bump slot holds its own map type with luma and matrix values. The checks below fix what
  // these start as when the controller makes the map.
  const NiTexturingPropertyBumpMap* pkBump = spProperty->GetBumpMap();
  ASSERT_NE(pkBump, nullptr);
  EXPECT_EQ(pkBump->m_spTexture.Get(), spTexture.Get());
  EXPECT_EQ(pkBump->m_fLumaScale, 1.0f);
  EXPECT_EQ(pkBump->m_fLumaOffset, 0.0f);
  EXPECT_EQ(pkBump->m_fBumpMat00, 0.5f);
  EXPECT_EQ(pkBump->m_fBumpMat01, 0.0f);
  EXPECT_EQ(pkBump->m_fBumpMat10, 0.0f);
  EXPECT_EQ(pkBump->m_fBumpMat11, 0.5f);

  // A clone flips the same slot and equals its source.
  NiRefPtr<NiObject> spClone = spController->NewClone();
  EXPECT_EQ(static_cast<NiFlipController*>(spClone.Get())->GetAffectedMap(), u32(NiTexturingProperty::BUMP_INDEX));
  spController->SetTarget(nullptr);
  EXPECT_TRUE(spClone->Equals(spController));
}

// Converting a float outside the integer range is undefined in C++, so each such input needs a
// defined result. Fractions are cut toward zero, so -0.5 gives 0, while -1 wraps to the largest
// unsigned value. Quotients too large stop at 0x7FFFFFFF; negative infinity and NaN give
// 0x80000000.
TEST_F(NiPropertyControllerTest, FlipIndexSaturatesQuotientsAnIntegerCannotHold) {
  const float fInf = std::numeric_limits<float>::infinity();
  const struct {
    float fQuotient;
    u32 uiIndex;
  } akCases[] = {{2.9f, 2},
                 {-0.5f, 0},
                 {-1.0f, 0xFFFFFFFFu},
                 {3.0e9f, 0x7FFFFFFFu},
                 {fInf, 0x7FFFFFFFu},
                 {-fInf, 0x80000000u},
                 {std::numeric_limits<float>::quiet_NaN(), 0x80000000u}};
  for (const auto& c : akCases) EXPECT_EQ(NiFlipController::IndexFromQuotient(c.fQuotient), c.uiIndex) << c.fQuotient;
}

}  // namespace

namespace {

// Position keys at 0 and 1 s, linear.
std::vector<u8> ColorKeysRecord() {
  // The key count and key type come first, then four floats per key: its time and three
  // components. The first key lies outside the colour range on purpose, since clamping belongs to
  // the write into the target and stored keys must come back unchanged.
  return NiAnimBytes().U32(2).U32(1).Floats({0, 1.5f, -0.25f, 0.5f, 1, 0, 1, 0}).m_kBytes;
}

// Each row describes a controller at object 0 and, where it has data, that data at object 1. Links
// are object indices, so U32(1) points to the data and kNone to nothing.
TEST_F(NiPropertyControllerTest, RecordsSaveAsTheyWereRead) {
  const u32 kNone = NiStream::kNullLink;
  // The four tracks follow one another in track order. Each starts with its key count, and an
  // empty one is that zero alone, with no key type after it: one u offset key, no v offset, two u
  // tiling keys, no v tiling.
  const std::vector<u8> kUVData =
      NiAnimBytes().U32(1).U32(1).Floats({0, 0.5f}).U32(0).U32(2).U32(1).Floats({0, 1, 1, 2}).U32(0).m_kBytes;
  const struct {
    const char* pcName;
    std::vector<std::pair<std::string, std::vector<u8>>> kObjects;
  } akCases[] = {
      {"light colour, ambient mode",
       {{"NiLightColorController", NiControllerPart(0x10).U32(1).m_kBytes}, {"NiPosData", ColorKeysRecord()}}},
      {"material colour, emissive",
       {{"NiMaterialColorController", NiControllerPart(0x30).U32(1).m_kBytes}, {"NiPosData", ColorKeysRecord()}}},
      {"light colour without data", {{"NiLightColorController", NiControllerPart().U32(kNone).m_kBytes}}},
      {"UV, set 1", {{"NiUVController", NiControllerPart().U8(1).U8(0).U32(1).m_kBytes}, {"NiUVData", kUVData}}},
      {"UV without data", {{"NiUVController", NiControllerPart().U8(0).U8(0).U32(kNone).m_kBytes}}},
      // A flip's high key time is its start + n x delta (3 s here).
      {"flip without textures", {{"NiFlipController", NiControllerPart().U32(5).Floats({3, 0.25f}).U32(0).m_kBytes}}},
      {"flip with empty slots",
       {{"NiFlipController", NiControllerPart().U32(0).Floats({2.5f, 0.25f}).U32(2).U32(kNone).U32(kNone).m_kBytes}}},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    // The object list is written out for each size because a braced list has a fixed length, while
    // the rows hold one or two objects.
    const std::vector<u8> kBytes = c.kObjects.size() == 1
                                       ? NiObjectsFile(NiStream::kMaximumVersion, {c.kObjects[0]})
                                       : NiObjectsFile(NiStream::kMaximumVersion, {c.kObjects[0], c.kObjects[1]});
    NiRefPtr<NiObject> spObject;
    {
      // The stream ends with this block, before the checks. The smart pointer outside keeps the
      // loaded object alive beyond it.
      NiStream kIn;
      ASSERT_TRUE(kIn.LoadMemory(kBytes.data(), u32(kBytes.size()))) << NiStream::GetLastErrorMessage();
      spObject = kIn.GetObjectAt(0);
    }
    EXPECT_STREQ(spObject->GetTypeRecord()->GetName(), c.kObjects[0].first.c_str());
    EXPECT_EQ(spObject->GetTypeRecord()->GetBaseRecord(), &NiTimeController::ms_kRTTI);
    // Compares whole files, so the linked data object and the link values have to match as well as
    // the controller's own record.
    EXPECT_EQ(NiSaveAlone(spObject), kBytes);
    EXPECT_TRUE(spObject->Equals(NiObject::CopyThroughStream(spObject)));
    const std::vector<std::string> kLines = NiAnimViewerLines(spObject);
    EXPECT_EQ(kLines.front(), "--- NiTimeController ---");
  }
}

// The first half checks that reading a flip leaves the links of later objects intact, the second
// that real textures and gaps between them survive saving.
TEST_F(NiPropertyControllerTest, FlipTakesItsLinksWithOrWithoutATarget) {
  // Object 0 flips with a none target and one empty slot; object 1 is an
  // alpha controller whose data, object 2, must still be found.
  const u32 kNone = NiStream::kNullLink;
  const std::vector<u8> kFile =
      NiObjectsFile(NiStream::kMaximumVersion,
                    {{"NiFlipController", NiControllerPart().U32(0).Floats({0, 0.25f}).U32(1).U32(kNone).m_kBytes},
                     {"NiAlphaController", NiControllerPart().U32(2).m_kBytes},
                     {"NiFloatData", NiAnimBytes().U32(1).U32(1).Floats({0, 0.5f}).m_kBytes}},
                    3);
  NiStream kIn;
  ASSERT_TRUE(kIn.LoadMemory(kFile.data(), u32(kFile.size()))) << NiStream::GetLastErrorMessage();
  auto* pkFlip = NiKindCast<NiFlipController>(kIn.GetObjectAt(0));
  ASSERT_NE(pkFlip, nullptr);
  EXPECT_EQ(pkFlip->GetTextureCount(), 1u);
  // The empty slot still counts as one texture, so the duration is 1 x 0.25.
  EXPECT_EQ(pkFlip->GetDuration(), 0.25f);
  auto* pkAlpha = NiKindCast<NiAlphaController>(kIn.GetObjectAt(1));
  ASSERT_NE(pkAlpha, nullptr);
  // This link is read after the flip's own. A flip that took one link too many or too few would
  // leave the alpha controller with the wrong object or none.
  EXPECT_EQ(pkAlpha->GetFloatData(), kIn.GetObjectAt(2));

  // Textures themselves travel as links to the texture objects.
  NiRefPtr<NiFlipController> spFlip = MAVO_NEW NiFlipController;
  spFlip->SetTexture(Texture(), 0);
  // Skipping index 1 leaves a gap that has to be saved as a null link; dropping it would move this
  // texture down to index 1 on loading.
  spFlip->SetTexture(Texture(), 2);
  spFlip->SetAffectedMap(NiTexturingProperty::GLOW_INDEX);
  const std::vector<u8> kSaved = NiSaveAlone(spFlip);
  NiStream kAgain;
  ASSERT_TRUE(kAgain.LoadMemory(kSaved.data(), u32(kSaved.size()))) << NiStream::GetLastErrorMessage();
  auto* pkLoaded = NiKindCast<NiFlipController>(kAgain.GetObjectAt(0));
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_NE(pkLoaded->GetTexture(0), nullptr);
  EXPECT_EQ(pkLoaded->GetTexture(1), nullptr);
  EXPECT_NE(pkLoaded->GetTexture(2), nullptr);
  EXPECT_TRUE(pkLoaded->Equals(spFlip));
  // Saving the loaded copy must give the same bytes again, which also covers fields that Equals
  // might not compare.
  EXPECT_EQ(NiSaveAlone(pkLoaded), kSaved);
}

}  // namespace
