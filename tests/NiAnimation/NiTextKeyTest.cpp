// Text keys as extra data: their record, equality and clones.
#include <gtest/gtest.h>

#include <cstring>

#include "NiAnimation/NiTextKeyExtraData.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiStream.h"

namespace {

// The setup runs once for the suite, before its first test, and both tests depend on it.
class NiTextKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// The extra-data part (no next, the size), then the keys.
NiAnimBytes TextRecord(u32 uiSize) { return NiAnimBytes().U32(NiStream::kNullLink).U32(uiSize); }

TEST_F(NiTextKeyTest, RecordsSaveAsTheyWereRead) {
  // Three shapes: no keys at all, three keys of which the middle one has a text of length 0, and a
  // size of 4 in the extra-data part. The size must survive although the keys do not account for
  // it.
  const std::vector<u8> akRecords[] = {
      TextRecord(0).U32(0).m_kBytes,
      TextRecord(0).U32(3).F32(0).Str("start").F32(1.5f).U32(0).F32(2).Str("end").m_kBytes,
      TextRecord(4).U32(1).F32(0.25f).Str("x").m_kBytes,
  };
  for (const std::vector<u8>& kRecord : akRecords) {
    NiRefPtr<NiObject> spObject = NiLoadAlone(NiOneObjectFile("NiTextKeyExtraData", kRecord));
    ASSERT_NE(spObject, nullptr) << NiStream::GetLastErrorMessage();
    // Comparing bytes rather than objects shows that a null text is written back as length 0 and
    // that the size is not recomputed.
    EXPECT_EQ(NiRecordOf(NiSaveAlone(spObject), "NiTextKeyExtraData"), kRecord);
  }
  NiRefPtr<NiObject> spEmpty = NiLoadAlone(NiOneObjectFile("NiTextKeyExtraData", akRecords[0]));
  EXPECT_EQ(static_cast<NiTextKeyExtraData*>(spEmpty.Get())->GetKeys(), nullptr);
  NiRefPtr<NiObject> spKeys = NiLoadAlone(NiOneObjectFile("NiTextKeyExtraData", akRecords[1]));
  const auto* pkData = static_cast<NiTextKeyExtraData*>(spKeys.Get());
  ASSERT_EQ(pkData->GetNumKeys(), 3u);
  EXPECT_STREQ(pkData->GetKeys()[0].GetText(), "start");
  EXPECT_EQ(pkData->GetKeys()[1].m_fTime, 1.5f);
  // A length of 0 loads as a null pointer, not as an empty string, so callers of GetText have to
  // expect null.
  EXPECT_EQ(pkData->GetKeys()[1].GetText(), nullptr);
  EXPECT_EQ(NiAnimViewerLines(spKeys).back(), "m_uiNumKeys = 3");

  // A count the file cannot hold fails the load before anything is made.
  EXPECT_EQ(NiLoadAlone(NiOneObjectFile("NiTextKeyExtraData", TextRecord(0).U32(0x10000000).m_kBytes)), nullptr);
  // The record announces two keys but holds one, so the second would have to come from bytes that
  // are not its own.
  EXPECT_EQ(NiLoadAlone(NiOneObjectFile("NiTextKeyExtraData", TextRecord(0).U32(2).F32(0).Str("ab").m_kBytes)),
            nullptr);
}

TEST_F(NiTextKeyTest, EqualityAndClones) {
  const std::vector<u8> kRecord = TextRecord(0).U32(2).F32(0).Str("a").F32(1).U32(0).m_kBytes;
  NiRefPtr<NiObject> spA = NiLoadAlone(NiOneObjectFile("NiTextKeyExtraData", kRecord));
  NiRefPtr<NiObject> spB = NiLoadAlone(NiOneObjectFile("NiTextKeyExtraData", kRecord));
  ASSERT_TRUE(spA != nullptr && spB != nullptr);
  EXPECT_TRUE(spA->Equals(spB));
  // A size makes them differ even with the same keys.
  NiRefPtr<NiObject> spSized =
      NiLoadAlone(NiOneObjectFile("NiTextKeyExtraData", TextRecord(8).U32(2).F32(0).Str("a").F32(1).U32(0).m_kBytes));
  // Size 8 against 0, with the keys identical: equality includes the extra-data part.
  EXPECT_FALSE(spA->Equals(spSized));
  // Texts: null against a text, and different texts.
  auto* pkB = static_cast<NiTextKeyExtraData*>(spB.Get());
  pkB->GetKeys()[1].SetText("b");
  EXPECT_FALSE(spA->Equals(spB));
  // Key 1 goes back to null first, so that the next comparison differs in key 0 alone, "a" against
  // "c".
  pkB->GetKeys()[1].SetText(nullptr);
  pkB->GetKeys()[0].SetText("c");
  EXPECT_FALSE(spA->Equals(spB));

  // A clone owns copies of the texts.
  NiRefPtr<NiObject> spClone = spA->NewClone();
  EXPECT_TRUE(spA->Equals(spClone));
  auto* pkA = static_cast<NiTextKeyExtraData*>(spA.Get());
  auto* pkClone = static_cast<NiTextKeyExtraData*>(spClone.Get());
  // Different addresses for equal texts show a deep copy. Changing the original then leaves the
  // clone at "a".
  EXPECT_NE(pkClone->GetKeys()[0].GetText(), pkA->GetKeys()[0].GetText());
  pkA->GetKeys()[0].SetText("changed");
  EXPECT_STREQ(pkClone->GetKeys()[0].GetText(), "a");
  // The base record is what kind casts climb, so text keys also count as NiExtraData.
  EXPECT_EQ(NiTextKeyExtraData::ms_kRTTI.GetBaseRecord(), &NiExtraData::ms_kRTTI);
}

}  // namespace
