// The texturing property: its slots and the multi-texture flag, the base
// map that code gives models, the record in its current and old forms
// (u32 flags and padding, no bump slot), decal counting, clones that share
// textures, hostile records and the viewer lines.
#include <gtest/gtest.h>

#include "NiMain/NiTexturingProperty.h"
#include "tests/NiMain/NiLightTestObjects.h"

namespace {

class NiTexturingPropertyTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterLightTestClasses(); }

  // One map record: texture link, clamp, filter, set, L, K (and the two
  // dropped bytes of old files).
  static void MapRecord(NiSceneBytes& kBytes, u32 uiVersion, u32 uiLink, u32 uiClamp, u32 uiFilter, u32 uiSet) {
    kBytes.U32(uiLink).U32(uiClamp).U32(uiFilter).U32(uiSet).U16(2).U16(u16(-75));
    if (uiVersion < 0x04010010) kBytes.U16(0xABCD);
  }
  static void Flag(NiSceneBytes& kBytes, u32 uiVersion, bool bHas) {
    if (uiVersion < 0x04010000) {
      kBytes.U32(bHas ? 1 : 0);
    } else {
      kBytes.U8(bHas ? 1 : 0);
    }
  }
  // A file of one texturing property followed by one test texture; the
  // entries are given by whether each holds a map (all naming the texture).
  static std::vector<u8> File(u32 uiVersion, const std::vector<bool>& kEntries, u32 uiBumpEntry = 99) {
    NiSceneBytes kBytes;
    kBytes.Header(uiVersion, 2);
    kBytes.Str("NiTexturingProperty").Unnamed().U16(0).U32(NiTexturingProperty::APPLY_DECAL);
    kBytes.U32(u32(kEntries.size()));
    for (u32 i = 0; i < kEntries.size(); ++i) {
      Flag(kBytes, uiVersion, kEntries[i]);
      if (!kEntries[i]) continue;
      MapRecord(kBytes, uiVersion, 1, NiTexturingPropertyMap::CLAMP_S_WRAP_T, i, 0);
      if (i == uiBumpEntry) kBytes.F32(2).F32(3).F32(4).F32(5).F32(6).F32(7);
    }
    kBytes.Str("NiTestTexture").Unnamed();
    kBytes.U32(1).U32(0);
    return kBytes.m_kBytes;
  }
  static NiRefPtr<NiTexturingProperty> Load(const std::vector<u8>& kBytes) {
    return NiKindCast<NiTexturingProperty>(NiLoadBytes(kBytes));
  }
  // The slots as "-" (empty) or the map's filter (the entry number).
  static std::vector<std::string> Slots(const NiTexturingProperty& kProperty) {
    std::vector<std::string> kSlots;
    for (u32 i = 0; i < kProperty.GetMapCount(); ++i) {
      const NiTexturingPropertyMap* pkMap = kProperty.GetMap(i);
      kSlots.push_back(pkMap == nullptr ? "-" : std::to_string(pkMap->m_eFilter));
    }
    return kSlots;
  }
};

TEST_F(NiTexturingPropertyTest, NewPropertyHasSevenEmptySlotsAndWritesThem) {
  NiRefPtr<NiTexturingProperty> spProperty = MAVO_NEW NiTexturingProperty;
  EXPECT_EQ(spProperty->GetMapCount(), 7u);
  EXPECT_EQ(spProperty->GetApplyMode(), u32(NiTexturingProperty::APPLY_MODULATE));
  EXPECT_EQ(spProperty->GetType(), u32(NiProperty::TEXTURING));
  EXPECT_TRUE(IsExactKindOf(NiProperty::GetDefaultProperty(NiProperty::TEXTURING), NiTexturingProperty::ms_kRTTI));
  const std::vector<u8> kExpected = {2, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(NiPropertyFieldBytes(spProperty), kExpected);

  NiRefPtr<NiTexturingProperty> spOther = MAVO_NEW NiTexturingProperty;
  EXPECT_TRUE(spProperty->Equals(spOther));
  // Six empty entries read back as six slots: not equal to seven.
  NiRefPtr<NiTexturingProperty> spSix = Load(File(NiStream::kMaximumVersion, std::vector<bool>(6, false)));
  ASSERT_NE(spSix, nullptr);
  EXPECT_EQ(spSix->GetMapCount(), 6u);
  spSix->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  EXPECT_FALSE(spProperty->Equals(spSix));
}

TEST_F(NiTexturingPropertyTest, SetMapKeepsTheMultiTextureFlagAndNeverGrowsTheTable) {
  NiRefPtr<NiTexturingProperty> spProperty = MAVO_NEW NiTexturingProperty;
  NiTexturingPropertyMap* pkDetail = MAVO_NEW NiTexturingPropertyMap;
  NiTexturingPropertyMap* pkBase = MAVO_NEW NiTexturingPropertyMap;
  struct Step {
    const char* name;
    u32 uiSlot;
    NiTexturingPropertyMap* pkMap;
    bool bMulti;
  };
  const Step kSteps[] = {
      {"base map alone", NiTexturingProperty::BASE_INDEX, pkBase, false},
      {"detail map", NiTexturingProperty::DETAIL_INDEX, pkDetail, true},
      {"detail emptied", NiTexturingProperty::DETAIL_INDEX, nullptr, false},
      {"slot beyond the capacity", 9, pkDetail, true},
      {"empty slot beyond", 9, nullptr, false},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    spProperty->SetMap(s.uiSlot, s.pkMap);
    EXPECT_EQ(spProperty->IsMultiTexture(), s.bMulti);
    EXPECT_EQ(spProperty->GetMapCount(), 7u);
  }
  EXPECT_EQ(spProperty->GetMap(0), pkBase);
  EXPECT_EQ(spProperty->GetMap(9), nullptr);
  // Emptying a slot is the caller's deletion.
  delete pkDetail;
}

TEST_F(NiTexturingPropertyTest, BaseMapTextureMakesADefaultMapOnceAndSwapsItsTexture) {
  NiRefPtr<NiTestTexture> spFirst = MAVO_NEW NiTestTexture;
  NiRefPtr<NiTestTexture> spSecond = MAVO_NEW NiTestTexture;
  NiRefPtr<NiTexturingProperty> spProperty = MAVO_NEW NiTexturingProperty;
  spProperty->SetBaseMapTexture(spFirst);
  NiTexturingPropertyMap* pkMap = spProperty->GetMap(NiTexturingProperty::BASE_INDEX);
  ASSERT_NE(pkMap, nullptr);
  EXPECT_EQ(pkMap->m_eClamp, u32(NiTexturingPropertyMap::WRAP_S_WRAP_T));
  EXPECT_EQ(pkMap->m_eFilter, u32(NiTexturingPropertyMap::FILTER_NEAREST));
  EXPECT_EQ(pkMap->m_uiTexCoord, 0u);
  EXPECT_EQ(pkMap->m_sL, 0);
  EXPECT_EQ(pkMap->m_sK, -75);
  EXPECT_EQ(pkMap->m_spTexture, spFirst.Get());
  EXPECT_EQ(spFirst->GetRefCount(), 2u);
  EXPECT_FALSE(spProperty->IsMultiTexture());

  spProperty->SetBaseMapTexture(spSecond);
  EXPECT_EQ(spProperty->GetMap(NiTexturingProperty::BASE_INDEX), pkMap);
  EXPECT_EQ(pkMap->m_spTexture, spSecond.Get());
  EXPECT_EQ(spFirst->GetRefCount(), 1u);
  spProperty = nullptr;
  EXPECT_EQ(spSecond->GetRefCount(), 1u);
}

TEST_F(NiTexturingPropertyTest, OldRecordsLoadLikeTheCurrentForm) {
  // Entries: base, dark, (5: bump in new files), decals.
  struct Case {
    const char* name;
    u32 uiVersion;
    std::vector<bool> kEntries;
    u32 uiBumpEntry;
    std::vector<std::string> kSlots;
    u32 uiDecals;
  };
  const Case kCases[] = {
      {"current",
       NiStream::kMaximumVersion,
       {true, true, false, false, false, true, true},
       5,
       {"0", "1", "-", "-", "-", "5", "6"},
       1},
      {"u32 flags and padding",
       0x04000002,
       {true, true, false, false, false, true, true},
       5,
       {"0", "1", "-", "-", "-", "5", "6"},
       1},
      {"no bump slot",
       0x0303000C,
       {true, false, false, false, false, true},
       99,
       {"0", "-", "-", "-", "-", "-", "5"},
       1},
      {"no bump slot, few entries", 0x0303000C, {true, true}, 99, {"0", "1"}, 0},
      {"two decals",
       NiStream::kMaximumVersion,
       {true, false, false, false, false, false, true, true},
       99,
       {"0", "-", "-", "-", "-", "-", "6", "7"},
       2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiTexturingProperty> spProperty = Load(File(c.uiVersion, c.kEntries, c.uiBumpEntry));
    ASSERT_NE(spProperty, nullptr);
    EXPECT_EQ(spProperty->GetApplyMode(), u32(NiTexturingProperty::APPLY_DECAL));
    EXPECT_EQ(Slots(*spProperty), c.kSlots);
    EXPECT_EQ(spProperty->GetDecalCount(), c.uiDecals);
    EXPECT_TRUE(spProperty->IsMultiTexture());
    // One texture object shared by every map of the file.
    NiTexture* pkTexture = spProperty->GetMap(0)->m_spTexture;
    ASSERT_NE(pkTexture, nullptr);
    for (u32 i = 0; i < spProperty->GetMapCount(); ++i) {
      if (spProperty->GetMap(i) != nullptr) {
        EXPECT_EQ(spProperty->GetMap(i)->m_spTexture, pkTexture);
      }
    }
    EXPECT_EQ(spProperty->GetMap(0)->m_eClamp, u32(NiTexturingPropertyMap::CLAMP_S_WRAP_T));
    EXPECT_EQ(spProperty->GetMap(0)->m_sL, 2);
  }

  // The bump map of a current file keeps its six values; written again it
  // reads back equal.
  NiRefPtr<NiTexturingProperty> spBump =
      Load(File(NiStream::kMaximumVersion, {false, false, false, false, false, true}, 5));
  ASSERT_NE(spBump, nullptr);
  const NiTexturingPropertyBumpMap* pkBump = spBump->GetBumpMap();
  ASSERT_NE(pkBump, nullptr);
  EXPECT_EQ(pkBump->m_fLumaScale, 2.0f);
  EXPECT_EQ(pkBump->m_fBumpMat11, 7.0f);
  NiRefPtr<NiTexturingProperty> spAgain = NiKindCast<NiTexturingProperty>(NiSaveAndLoad(spBump));
  ASSERT_NE(spAgain, nullptr);
  EXPECT_TRUE(spAgain->Equals(spBump));
  ASSERT_NE(spAgain->GetBumpMap(), nullptr);
  spAgain->GetBumpMap()->m_fLumaOffset = 1.0f;
  EXPECT_FALSE(spAgain->Equals(spBump));
}

TEST_F(NiTexturingPropertyTest, ClonesCopyEveryMapAndShareTheTextures) {
  NiRefPtr<NiTexturingProperty> spProperty =
      Load(File(NiStream::kMaximumVersion, {true, false, false, false, false, true, true, true}, 5));
  ASSERT_NE(spProperty, nullptr);
  ASSERT_EQ(spProperty->GetDecalCount(), 2u);
  NiTexture* pkTexture = spProperty->GetMap(0)->m_spTexture;
  const u32 uiCount = pkTexture->GetRefCount();
  NiRefPtr<NiTexturingProperty> spClone = NiKindCast<NiTexturingProperty>(spProperty->MakeClone());
  ASSERT_NE(spClone, nullptr);
  EXPECT_EQ(spClone->GetDecalCount(), 2u);
  EXPECT_TRUE(spClone->IsMultiTexture());
  EXPECT_EQ(spClone->GetApplyMode(), spProperty->GetApplyMode());
  EXPECT_EQ(pkTexture->GetRefCount(), uiCount + 4);
  for (u32 i : {0u, 5u, 6u, 7u}) {
    SCOPED_TRACE(i);
    ASSERT_NE(spClone->GetMap(i), nullptr);
    EXPECT_NE(spClone->GetMap(i), spProperty->GetMap(i));
    EXPECT_EQ(spClone->GetMap(i)->m_spTexture, pkTexture);
    EXPECT_EQ(spClone->GetMap(i)->m_eFilter, i);
  }
  ASSERT_NE(spClone->GetBumpMap(), nullptr);
  EXPECT_EQ(spClone->GetBumpMap()->m_fLumaScale, 2.0f);
  EXPECT_TRUE(spClone->Equals(spProperty));
  spClone = nullptr;
  EXPECT_EQ(pkTexture->GetRefCount(), uiCount);

  // A plain map stored in the bump slot by mistake is handled as a bump map
  // with the bump defaults, so the property still writes a readable record.
  NiRefPtr<NiTexturingProperty> spOdd = MAVO_NEW NiTexturingProperty;
  spOdd->SetMap(NiTexturingProperty::BUMP_INDEX, MAVO_NEW NiTexturingPropertyMap);
  NiRefPtr<NiTexturingProperty> spRead = NiKindCast<NiTexturingProperty>(NiSaveAndLoad(spOdd));
  ASSERT_NE(spRead, nullptr);
  ASSERT_NE(spRead->GetBumpMap(), nullptr);
  EXPECT_EQ(spRead->GetBumpMap()->m_fBumpMat00, 0.5f);
  EXPECT_TRUE(spRead->Equals(spOdd));
}

TEST_F(NiTexturingPropertyTest, HostileRecordsFailOrLoseOnlyTheBadLink) {
  // An entry count far beyond the file fails the load before a table is
  // made for it.
  NiSceneBytes kHuge;
  kHuge.Header(NiStream::kMaximumVersion, 1);
  kHuge.Str("NiTexturingProperty").Unnamed().U16(0).U32(2).U32(0xFFFFFFF0u).U8(0);
  kHuge.U32(1).U32(0);
  EXPECT_EQ(Load(kHuge.m_kBytes), nullptr);
  EXPECT_EQ(NiStream::GetLastError(), u32(NiStream::kErrorEndOfFile));

  // A map record cut short.
  NiSceneBytes kCut;
  kCut.Header(NiStream::kMaximumVersion, 1);
  kCut.Str("NiTexturingProperty").Unnamed().U16(0).U32(2).U32(1).U8(1).U32(NiStream::kNullLink).U32(3);
  EXPECT_EQ(Load(kCut.m_kBytes), nullptr);

  // A texture link naming an object that is no texture leaves the map
  // without a texture.
  NiSceneBytes kBytes;
  kBytes.Header(NiStream::kMaximumVersion, 2);
  kBytes.Str("NiTexturingProperty").Unnamed().U16(0).U32(2).U32(1).U8(1);
  MapRecord(kBytes, NiStream::kMaximumVersion, 1, 3, 0, 0);
  kBytes.Str("NiNode").AVObject(NiStream::kMaximumVersion, 0x0004, {}).U32(0).U32(0);
  kBytes.U32(1).U32(0);
  NiRefPtr<NiTexturingProperty> spProperty = Load(kBytes.m_kBytes);
  ASSERT_NE(spProperty, nullptr);
  ASSERT_NE(spProperty->GetMap(0), nullptr);
  EXPECT_EQ(spProperty->GetMap(0)->m_spTexture, nullptr);
  EXPECT_EQ(spProperty->GetMapCount(), 1u);
}

TEST_F(NiTexturingPropertyTest, ViewerLinesNameEachFilledSlot) {
  NiRefPtr<NiTexturingProperty> spProperty = MAVO_NEW NiTexturingProperty;
  spProperty->SetBaseMapTexture(nullptr);
  std::vector<std::string> kLines = NiOwnViewerLines(spProperty);
  ASSERT_EQ(kLines.size(), 7u);
  EXPECT_EQ(kLines[0], "MultiTexture Decal Map = 0");
  EXPECT_EQ(kLines[2], "m_eClamp  = WRAP_S_WRAP_T");
  EXPECT_EQ(kLines[3], "m_eFilter  = FILTER_NEAREST");
  EXPECT_EQ(kLines[4], "m_uiTexCoord  = 0");
  EXPECT_EQ(kLines[6], "m_sK = -75");

  NiTexturingPropertyBumpMap* pkBump = MAVO_NEW NiTexturingPropertyBumpMap;
  pkBump->m_eFilter = 40;  // no such filter: shown as its number
  spProperty->SetMap(NiTexturingProperty::BUMP_INDEX, pkBump);
  kLines = NiOwnViewerLines(spProperty);
  ASSERT_EQ(kLines.size(), 7u + 13u);
  EXPECT_EQ(kLines[7], "MultiTexture Bump Map = 5");
  EXPECT_EQ(kLines[8], "m_fLumaScale = 1");
  EXPECT_EQ(kLines[13], "m_fBumpMat11 = 0.5");
  EXPECT_EQ(kLines[16], "m_eFilter  = 40");
}

}  // namespace
