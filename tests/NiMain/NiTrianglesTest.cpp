// Triangle lists and lines: active counts, flat normals, the lines' effect
// state that keeps only lights, and both data records in either vertex-data
// form, with lists that need more vertices than they hold.
#include <gtest/gtest.h>

#include "NiMain/NiDynamicEffect.h"
#include "NiMain/NiLines.h"
#include "NiMain/NiTriangles.h"
#include "tests/NiMain/NiTriangleTestObjects.h"

namespace {

class NiTrianglesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterTriangleTestClasses();
    NiDynamicEffectState::ms_spLastState = nullptr;
  }
  void TearDown() override { NiDynamicEffectState::ms_spLastState = nullptr; }
};

NiTrianglesData* MakeList(const std::vector<NiPoint3>& kPoints, u16 usTriangles) {
  return MAVO_NEW NiTrianglesData(u16(kPoints.size()), NiTrackedCopy(kPoints), nullptr, nullptr, nullptr, usTriangles);
}

TEST_F(NiTrianglesTest, ListActiveCounts) {
  struct Case {
    const char* m_pcName;
    bool m_bByVertices;
    u16 m_usAsked;
    u16 m_usTriangles;
    u16 m_usVertices;
  };
  const Case akCases[] = {
      {"seven vertices", true, 7, 2, 6},       {"two vertices", true, 2, 0, 0},
      {"past the vertices", true, 100, 5, 15}, {"three triangles", false, 3, 3, 9},
      {"past the triangles", false, 9, 5, 15},
  };
  for (const Case& kCase : akCases) {
    NiRefPtr<NiTrianglesData> spData = MakeList(std::vector<NiPoint3>(15), 5);
    if (kCase.m_bByVertices) {
      spData->SetActiveVertexCount(kCase.m_usAsked);
    } else {
      spData->SetActiveTriangleCount(kCase.m_usAsked);
    }
    EXPECT_EQ(spData->GetActiveTriangleCount(), kCase.m_usTriangles) << kCase.m_pcName;
    EXPECT_EQ(spData->GetActiveVertexCount(), kCase.m_usVertices) << kCase.m_pcName;
  }
}

// Each triangle's three vertices get its unit face normal (through the
// table root: a tolerance), inactive triangles too; a degenerate triangle
// gives zero normals.
TEST_F(NiTrianglesTest, ListFlatNormals) {
  const std::vector<NiPoint3> kPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 3, 1}, {2, 0, 5},
                                         {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0}, {0, 2, 0}, {2, 0, 0}};
  NiRefPtr<NiTrianglesData> spData = MakeList(kPoints, 4);
  spData->SetActiveTriangleCount(1);
  spData->CalculateNormals();
  std::vector<NiPoint3> kReference;
  for (u32 t = 0; t < 4; ++t) {
    const NiPoint3 kFace = NiReferenceFaceNormal(kPoints[3 * t], kPoints[3 * t + 1], kPoints[3 * t + 2]);
    kReference.insert(kReference.end(), {kFace, kFace, kFace});
  }
  EXPECT_EQ(kReference[11], NiPoint3(0, 0, -1));
  NiExpectNormalsNear(spData->GetNormals(), kReference, 1e-2f);
  for (u32 i = 6; i < 9; ++i) EXPECT_EQ(spData->GetNormals()[i], NiPoint3::kZero);
  EXPECT_EQ(spData->GetRevisionID() & NiGeometryData::NORMAL_MASK, NiGeometryData::NORMAL_MASK);
}

// The record after the vertex data of either form, written back in the
// current form; a list whose triangles need more vertices than it holds
// loads without triangles and the file is read on at the right place.
TEST_F(NiTrianglesTest, ListRecord) {
  struct Case {
    const char* m_pcName;
    u32 m_uiVersion;
    u16 m_usVertices;
    u16 m_usTriangles;
    u16 m_usActive;
    u16 m_usLoadedTriangles;
    u16 m_usLoadedActive;
  };
  const Case akCases[] = {
      {"oldest", kNiOldestVersion, 6, 2, 1, 2, 1},
      {"current", kNiCurrentVersion, 6, 2, 2, 2, 2},
      {"active past the triangles", kNiCurrentVersion, 6, 2, 7, 2, 2},
      {"triangles past the vertices", kNiCurrentVersion, 5, 2, 2, 0, 0},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    auto File = [&](u32 uiVersion, u16 usActive) {
      NiGeomBytes kBytes;
      kBytes.Header(uiVersion, 2).Str("NiTrianglesData");
      NiVertexRecord(kBytes, uiVersion, std::vector<NiPoint3>(kCase.m_usVertices, NiPoint3(1, 2, 3)));
      kBytes.U16(kCase.m_usTriangles).U16(usActive);
      kBytes.Str("NiTrianglesData");
      NiVertexRecord(kBytes, uiVersion, std::vector<NiPoint3>(3));
      return kBytes.U16(1).U16(1).Top({0, 1});
    };
    NiStream kIn;
    ASSERT_TRUE(File(kCase.m_uiVersion, kCase.m_usActive).Load(kIn)) << NiStream::GetLastErrorMessage();
    NiTrianglesData* pkData = NiKindCast<NiTrianglesData>(kIn.GetObjectAt(0));
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(pkData->GetTriangleCount(), kCase.m_usLoadedTriangles);
    EXPECT_EQ(pkData->GetActiveTriangleCount(), kCase.m_usLoadedActive);
    NiTrianglesData* pkNext = NiKindCast<NiTrianglesData>(kIn.GetObjectAt(1));
    ASSERT_NE(pkNext, nullptr);
    EXPECT_EQ(pkNext->GetActiveTriangleCount(), 1);

    if (kCase.m_usLoadedTriangles == kCase.m_usTriangles) {
      NiStream kOut;
      kOut.AddTopObject(pkData);
      kOut.AddTopObject(pkNext);
      u8* pucBuffer = nullptr;
      u32 uiSize = 0;
      ASSERT_TRUE(kOut.SaveMemory(pucBuffer, uiSize));
      const std::vector<u8> kSaved(pucBuffer, pucBuffer + uiSize);
      MAVOFree(pucBuffer);
      EXPECT_EQ(kSaved, File(kNiCurrentVersion, kCase.m_usLoadedActive).m_kBytes);
    }
    pkData->CalculateNormals();
  }
}

// A stand-in light or texture effect.
class NiTestEffect : public NiDynamicEffect {
 public:
  explicit NiTestEffect(u32 uiType) : m_uiType(uiType) {}
  NiObject* NewClone() override { return nullptr; }
  u32 GetEffectType() const override { return m_uiType; }
  u32 m_uiType;
};

std::vector<NiDynamicEffect*> LightsOf(const NiDynamicEffectState* pkState) {
  std::vector<NiDynamicEffect*> kLights;
  for (const auto* pkItem = pkState->GetLightList(); pkItem != nullptr; pkItem = pkItem->m_pkNext) {
    kLights.push_back(pkItem->m_pkItem);
  }
  return kLights;
}

// Lines keep the lights of the state in force and never its texture
// effects, while a triangle geometry beside them keeps the whole state.
TEST_F(NiTrianglesTest, LinesKeepOnlyLights) {
  NiRefPtr<NiTestEffect> spLight = MAVO_NEW NiTestEffect(NiDynamicEffect::POINT_LIGHT);
  NiRefPtr<NiTestEffect> spOther = MAVO_NEW NiTestEffect(NiDynamicEffect::DIR_LIGHT);
  NiRefPtr<NiTestEffect> spMap = MAVO_NEW NiTestEffect(NiDynamicEffect::TEXTURE_EFFECT);
  NiRefPtr<NiDynamicEffectState> spLit = MAVO_NEW NiDynamicEffectState;
  spLit->AddEffect(spLight);
  spLit->AddEffect(spOther);
  NiRefPtr<NiDynamicEffectState> spMapped = MAVO_NEW NiDynamicEffectState;
  spMapped->AddEffect(spLight);
  spMapped->AddEffect(spMap);
  ASSERT_TRUE(spMapped->HasTextureEffects());

  NiRefPtr<NiLines> spLines = MAVO_NEW NiLines(MAVO_NEW NiLinesData);
  NiRefPtr<NiTriShape> spShape = MAVO_NEW NiTriShape(MAVO_NEW NiTriShapeData);

  // Only lights: the state itself, which becomes the last state; an equal
  // state met next is shared.
  spLines->ApplyEffectStateDownward(spLit);
  EXPECT_EQ(spLines->GetEffectState(), spLit.Get());
  EXPECT_EQ(NiDynamicEffectState::ms_spLastState, spLit);
  NiRefPtr<NiDynamicEffectState> spLitToo = MAVO_NEW NiDynamicEffectState;
  spLitToo->AddEffect(spOther);
  spLitToo->AddEffect(spLight);
  NiRefPtr<NiLines> spMoreLines = MAVO_NEW NiLines(MAVO_NEW NiLinesData);
  spMoreLines->ApplyEffectStateDownward(spLitToo);
  EXPECT_EQ(spMoreLines->GetEffectState(), spLit.Get());

  // With a texture effect: a new state with the lights alone, which
  // becomes the last state.
  NiDynamicEffectState::ms_spLastState = nullptr;
  spLines->ApplyEffectStateDownward(spMapped);
  NiDynamicEffectState* pkKept = spLines->GetEffectState();
  ASSERT_NE(pkKept, nullptr);
  EXPECT_NE(pkKept, spMapped.Get());
  EXPECT_FALSE(pkKept->HasTextureEffects());
  EXPECT_EQ(LightsOf(pkKept), std::vector<NiDynamicEffect*>{spLight.Get()});
  EXPECT_EQ(NiDynamicEffectState::ms_spLastState.Get(), pkKept);

  // A shape reached first makes the mapped state the last one; the lines
  // after it still leave the map out.
  NiDynamicEffectState::ms_spLastState = nullptr;
  spShape->ApplyEffectStateDownward(spMapped);
  spLines->ApplyEffectStateDownward(spMapped);
  EXPECT_EQ(spShape->GetEffectState(), spMapped.Get());
  EXPECT_FALSE(spLines->GetEffectState()->HasTextureEffects());
  EXPECT_EQ(LightsOf(spLines->GetEffectState()), std::vector<NiDynamicEffect*>{spLight.Get()});

  spLines->ApplyEffectStateDownward(nullptr);
  EXPECT_EQ(spLines->GetEffectState(), nullptr);
}

// The flags follow the vertex data as bytes; equality looks at every flag.
TEST_F(NiTrianglesTest, LinesRecordAndEquality) {
  auto File = [](u32 uiVersion, std::vector<u8> kFlags) {
    NiGeomBytes kBytes;
    kBytes.Header(uiVersion, 1).Str("NiLinesData");
    NiVertexRecord(kBytes, uiVersion, std::vector<NiPoint3>(kFlags.size(), NiPoint3(1, 0, 0)));
    for (u8 ucFlag : kFlags) kBytes.U8(ucFlag);
    return kBytes.Top({0});
  };
  const std::vector<u8> kFlags = {1, 0, 255, 1};
  std::vector<NiRefPtr<NiObject>> kLoaded;
  for (u32 uiVersion : {kNiOldestVersion, kNiCurrentVersion}) {
    NiStream kIn;
    ASSERT_TRUE(File(uiVersion, kFlags).Load(kIn)) << NiStream::GetLastErrorMessage();
    NiLinesData* pkData = NiKindCast<NiLinesData>(kIn.GetObjectAt(0));
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(std::vector<u8>(pkData->GetFlags(), pkData->GetFlags() + 4), kFlags);
    EXPECT_EQ(NiSaveBytes(pkData), File(kNiCurrentVersion, kFlags).m_kBytes);
    kLoaded.push_back(pkData);
  }
  EXPECT_TRUE(kLoaded[0]->Equals(kLoaded[1]));

  auto Make = [](std::vector<u8> kOwnFlags) {
    return NiRefPtr<NiLinesData>(MAVO_NEW NiLinesData(4, NiTrackedCopy(std::vector<NiPoint3>(4, NiPoint3(1, 0, 0))),
                                                      nullptr, nullptr, nullptr,
                                                      kOwnFlags.empty() ? nullptr : NiTrackedCopy(kOwnFlags)));
  };
  NiRefPtr<NiLinesData> spA = Make(kFlags);
  EXPECT_TRUE(spA->Equals(Make(kFlags)));
  EXPECT_FALSE(spA->Equals(Make({1, 0, 254, 1})));
  EXPECT_FALSE(spA->Equals(Make({})));
  EXPECT_FALSE(Make({})->Equals(spA));
}

}  // namespace
