// The key data objects: their records for every key type, equality,
// replacing tracks, viewer strings, and the records a load refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "NiAnimation/NiBezFloatKey.h"
#include "NiAnimation/NiBezPosKey.h"
#include "NiAnimation/NiColorData.h"
#include "NiAnimation/NiFloatData.h"
#include "NiAnimation/NiKeyframeData.h"
#include "NiAnimation/NiPosData.h"
#include "NiAnimation/NiTCBRotKey.h"
#include "NiAnimation/NiUVData.h"
#include "NiAnimation/NiVisData.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiStream.h"

namespace {

using K = NiAnimationKey;

// Feeds hand-built records through the stream loader and checks the objects that come out. Small
// builders give the bytes of single tracks, Join strings them together in the order a class stores
// them, and NiOneObjectFile wraps the result as a file that NiLoadAlone can read. The records
// carry no track names, so the place of a track in Join decides what it means. One test builds its
// objects directly instead and replaces their tracks. Loading finds classes by name, so the
// fixture registers them before the tests run.
class NiKeyDataTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once, before the suite's first test. Registration has to stand being
  // repeated, because other suites call the same function and may run in the same process.
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// Track records of each key type, two or three keys each; quaternions are
// unit length and in one hemisphere, so preparation leaves them as read.
NiAnimBytes Empty() { return NiAnimBytes().U32(0); }
// A track with keys is the key count, the key type (1 linear, 2 Bezier, 3 TCB) and then the keys,
// here a time and a value each: 1.5 at time 0 and -3 at time 2. An empty track is the count 0
// alone, with no type word after it.
NiAnimBytes LinFloat() { return NiAnimBytes().U32(2).U32(1).Floats({0, 1.5f, 2, -3}); }
// Four floats a key: time, value, in tangent, out tangent. The second key is time 1, value 4,
// tangents -1 and 0.25, which LoadedKeysLandInTheirFields checks field by field.
NiAnimBytes BezFloat() { return NiAnimBytes().U32(2).U32(2).Floats({0, 1, 0.5f, 2, 1, 4, -1, 0.25f}); }
// Five floats a key: time and value, then tension, continuity and bias.
NiAnimBytes TCBFloat() {
  return NiAnimBytes().U32(3).U32(3).Floats({0, 1, 0.5f, 0, 0, 1, 2, 0, -0.5f, 0.25f, 3, 0, 0, 0, 1});
}
NiAnimBytes LinPos() { return NiAnimBytes().U32(2).U32(1).Floats({0, 1, 2, 3, 1, 4, 5, 6}); }
// Ten floats a key: time, position, in tangent, out tangent. Key 0 leaves (1, 2, 3) with out
// tangent (1, 1, 1), and key 1 reaches (4, 5, 6) with in tangent (2, 2, 2).
NiAnimBytes BezPos() {
  return NiAnimBytes().U32(2).U32(2).Floats({0, 1, 2, 3, 0, 0, 0, 1, 1, 1, 2, 4, 5, 6, 2, 2, 2, 0, 0, 0});
}
NiAnimBytes TCBPos() { return NiAnimBytes().U32(2).U32(3).Floats({0, 1, 2, 3, 0.5f, 0, 0, 1, 3, 2, 1, 0, 0.25f, 1}); }
NiAnimBytes Rot(u32 uiType) {
  NiAnimBytes kBytes;
  kBytes.U32(2).U32(uiType).Floats({0, 1, 0, 0, 0});
  if (uiType == 3) kBytes.Floats({0.5f, 0, 0});
  kBytes.Floats({1, 0.8f, 0, 0.6f, 0});
  if (uiType == 3) kBytes.Floats({0, 0.25f, -1});
  return kBytes;
}
// Euler keys: order 4, X linear (two keys), Y empty, Z Bezier (one key).
NiAnimBytes Euler() {
  // The first word counts Euler keys, not the keys inside the tracks. After the type and the
  // order, each track brings a count of its own, and a type only when that count is not 0.
  return NiAnimBytes()
      .U32(1)
      .U32(4)
      .U32(4)
      .U32(2)
      .U32(1)
      .Floats({0, 0.5f, 1, -0.5f})
      .U32(0)
      .U32(1)
      .U32(2)
      .Floats({0.5f, 1, 0, 0});
}
NiAnimBytes LinColor() { return NiAnimBytes().U32(2).U32(1).Floats({0, 1, 0, 0, 1, 2, 0, 1, 0, 0.5f}); }

struct RecordCase {
  const char* pcClass;
  std::vector<u8> kRecord;
};

// Appends the parts with nothing between them. NiKeyframeData takes rotation, position, scale.
// NiUVData takes U offset first and U tiling third, which is not the order of its viewer strings.
std::vector<u8> Join(std::initializer_list<NiAnimBytes> kParts) {
  NiAnimBytes kAll;
  for (const NiAnimBytes& kPart : kParts) kAll.Bytes(kPart.m_kBytes);
  return kAll.m_kBytes;
}

TEST_F(NiKeyDataTest, EveryRecordOfEveryKeyTypeSavesAsItWasRead) {
  // NiVisData has no type word: its record is a count, then a float time and one byte per key, so
  // three keys take 4 + 3 * 5 = 19 bytes. The Euler row with four zeros has order 0 and three
  // empty tracks, and still counts as one key.
  const RecordCase akCases[] = {
      {"NiFloatData", Join({Empty()})},
      {"NiFloatData", Join({LinFloat()})},
      {"NiFloatData", Join({BezFloat()})},
      {"NiFloatData", Join({TCBFloat()})},
      {"NiPosData", Join({Empty()})},
      {"NiPosData", Join({LinPos()})},
      {"NiPosData", Join({BezPos()})},
      {"NiPosData", Join({TCBPos()})},
      {"NiColorData", Join({Empty()})},
      {"NiColorData", Join({LinColor()})},
      {"NiKeyframeData", Join({Empty(), Empty(), Empty()})},
      {"NiKeyframeData", Join({Rot(1), Empty(), TCBFloat()})},
      {"NiKeyframeData", Join({Rot(2), BezPos(), LinFloat()})},
      {"NiKeyframeData", Join({Rot(3), TCBPos(), Empty()})},
      {"NiKeyframeData", Join({Empty(), LinPos(), BezFloat()})},
      {"NiKeyframeData", Join({Euler(), Empty(), TCBFloat()})},
      {"NiKeyframeData", Join({NiAnimBytes().U32(1).U32(4).U32(0).U32(0).U32(0).U32(0), Empty(), Empty()})},
      {"NiUVData", Join({Empty(), Empty(), Empty(), Empty()})},
      {"NiUVData", Join({LinFloat(), Empty(), BezFloat(), TCBFloat()})},
      {"NiVisData", Join({Empty()})},
      {"NiVisData", NiAnimBytes().U32(3).F32(0).U8(0).F32(1).U8(1).F32(2.5f).U8(0).m_kBytes},
  };
  for (const RecordCase& c : akCases) {
    // Names the row on failure, since record sizes differ within a class. NiFloatData of 24 bytes,
    // for example, is LinFloat: 4 for the count, 4 for the type and 16 for four floats.
    SCOPED_TRACE(std::string(c.pcClass) + " of " + std::to_string(c.kRecord.size()) + " bytes");
    NiRefPtr<NiObject> spObject = NiLoadAlone(NiOneObjectFile(c.pcClass, c.kRecord));
    // ASSERT leaves the whole test, because the lines below would dereference the null pointer;
    // the remaining rows then do not run.
    ASSERT_NE(spObject, nullptr) << NiStream::GetLastErrorMessage();
    EXPECT_STREQ(spObject->GetTypeRecord()->GetName(), c.pcClass);
    const std::vector<u8> kSaved = NiSaveAlone(spObject);
    EXPECT_EQ(NiRecordOf(kSaved, c.pcClass), c.kRecord);
    // spAgain is a separate object, so Equals has to compare contents and not addresses. The load
    // also shows that the saved file is readable as a whole, beyond the one record compared above.
    NiRefPtr<NiObject> spAgain = NiLoadAlone(kSaved);
    ASSERT_NE(spAgain, nullptr);
    EXPECT_TRUE(spObject->Equals(spAgain));
    // Data objects are shared rather than copied: NewClone answers the same pointer.
    EXPECT_EQ(spObject->NewClone(), spObject.Get());
  }
}

TEST_F(NiKeyDataTest, LoadedKeysLandInTheirFields) {
  NiRefPtr<NiObject> spFloat = NiLoadAlone(NiOneObjectFile("NiFloatData", BezFloat().m_kBytes));
  ASSERT_NE(spFloat, nullptr);
  u32 uiCount = 0;
  K::KeyType eType = K::KEY_BASE;
  // GetAnim answers a base pointer and writes the count and type through its arguments. The cast
  // has to come before the indexing, because pkBez[1] steps by the size of the pointer's static
  // type.
  auto* pkBez = static_cast<NiBezFloatKey*>(static_cast<NiFloatData*>(spFloat.Get())->GetAnim(uiCount, eType));
  ASSERT_EQ(uiCount, 2u);
  EXPECT_EQ(eType, K::KEY_BEZIER);
  EXPECT_EQ(pkBez[1].m_fTime, 1.0f);
  EXPECT_EQ(pkBez[1].m_fValue, 4.0f);
  EXPECT_EQ(pkBez[1].m_fInTan, -1.0f);
  EXPECT_EQ(pkBez[1].m_fOutTan, 0.25f);

  NiRefPtr<NiObject> spFrames = NiLoadAlone(NiOneObjectFile("NiKeyframeData", Join({Rot(3), BezPos(), Empty()})));
  ASSERT_NE(spFrames, nullptr);
  const auto* pkData = static_cast<NiKeyframeData*>(spFrames.Get());
  auto* pkRot = static_cast<NiTCBRotKey*>(pkData->GetRotAnim(uiCount, eType));
  ASSERT_EQ(uiCount, 2u);
  EXPECT_EQ(eType, K::KEY_TCB);
  EXPECT_EQ(pkRot[1].m_kQuat.w, 0.8f);
  EXPECT_EQ(pkRot[1].m_kQuat.y, 0.6f);
  EXPECT_EQ(pkRot[1].m_fContinuity, 0.25f);
  EXPECT_EQ(pkRot[1].m_fBias, -1.0f);
  auto* pkPos = static_cast<NiBezPosKey*>(pkData->GetPosAnim(uiCount, eType));
  ASSERT_EQ(uiCount, 2u);
  EXPECT_EQ(pkPos[1].m_kInTan, NiPoint3(2, 2, 2));
  // Derived fields are worked out on loading.
  EXPECT_EQ(pkPos[0].m_kB, pkPos[0].m_kOutTan + pkPos[1].m_kInTan - (pkPos[1].m_kPos - pkPos[0].m_kPos) * 2.0f);
  // uiCount still holds 2 from the position track, so the 0 below shows that an empty track writes
  // the count too.
  EXPECT_EQ(pkData->GetScaleAnim(uiCount, eType), nullptr);
  EXPECT_EQ(uiCount, 0u);
}

TEST_F(NiKeyDataTest, AnyNonZeroVisibilityByteIsVisibleAndSavesAsOne) {
  // Unlike the round-trip rows, this record does not save as it was read: the first key's byte 2
  // becomes 1 on loading, and the save writes that 1.
  const std::vector<u8> kRecord = NiAnimBytes().U32(2).F32(0).U8(2).F32(1).U8(0).m_kBytes;
  NiRefPtr<NiObject> spVis = NiLoadAlone(NiOneObjectFile("NiVisData", kRecord));
  ASSERT_NE(spVis, nullptr);
  EXPECT_EQ(static_cast<NiVisData*>(spVis.Get())->GetKeys()[0].m_uiVisible, 1u);
  EXPECT_EQ(NiRecordOf(NiSaveAlone(spVis), "NiVisData"), NiAnimBytes().U32(2).F32(0).U8(1).F32(1).U8(0).m_kBytes);
}

TEST_F(NiKeyDataTest, EqualityComparesTypesAndEveryKey) {
  auto Load = [](const char* pcClass, const std::vector<u8>& kRecord) {
    NiRefPtr<NiObject> spObject = NiLoadAlone(NiOneObjectFile(pcClass, kRecord));
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // lambda has to return the object.
    EXPECT_NE(spObject, nullptr);
    return spObject;
  };
  // Linear and Bezier rotation keys have the same stream form.
  NiRefPtr<NiObject> spLinear = Load("NiKeyframeData", Join({Rot(1), Empty(), Empty()}));
  NiRefPtr<NiObject> spBezier = Load("NiKeyframeData", Join({Rot(2), Empty(), Empty()}));
  // Times and quaternions are the same in both, so only the comparison of key types can tell them
  // apart.
  EXPECT_FALSE(spLinear->Equals(spBezier));
  EXPECT_TRUE(spLinear->Equals(Load("NiKeyframeData", Join({Rot(1), Empty(), Empty()}))));

  std::vector<u8> kOther = LinFloat().m_kBytes;
  // With little-endian floats the last byte of -3 goes from 0xC0 to 0xC1, which makes -12. Count,
  // type and times stay equal, so the values must be compared right up to the last key.
  kOther.back() ^= 1;  // the last key's value
  EXPECT_FALSE(Load("NiFloatData", LinFloat().m_kBytes)->Equals(Load("NiFloatData", kOther)));
  EXPECT_FALSE(Load("NiFloatData", LinFloat().m_kBytes)->Equals(Load("NiFloatData", Empty().m_kBytes)));
  // Neither object holds a key, so the class itself has to take part in the comparison.
  EXPECT_FALSE(Load("NiFloatData", Empty().m_kBytes)->Equals(Load("NiPosData", Empty().m_kBytes)));
  // The same keys sit on the first track in one object and on the second in the other, so tracks
  // must be compared one by one.
  EXPECT_FALSE(Load("NiUVData", Join({LinFloat(), Empty(), Empty(), Empty()}))
                   ->Equals(Load("NiUVData", Join({Empty(), LinFloat(), Empty(), Empty()}))));
  EXPECT_FALSE(Load("NiVisData", NiAnimBytes().U32(1).F32(0).U8(1).m_kBytes)
                   ->Equals(Load("NiVisData", NiAnimBytes().U32(1).F32(0).U8(0).m_kBytes)));
}

TEST_F(NiKeyDataTest, ReplacingWithNoKeysEmptiesTheTrack) {
  NiRefPtr<NiFloatData> spData = MAVO_NEW NiFloatData;
  NiRefPtr<NiKeyframeData> spFrames = MAVO_NEW NiKeyframeData;
  NiRefPtr<NiUVData> spUV = MAVO_NEW NiUVData;
  // Neither start value is what an empty track reports, so the checks in the first round fail if
  // GetAnim leaves its arguments alone.
  u32 uiCount = 9;
  K::KeyType eType = K::KEY_TCB;
  for (u32 uiRound = 0; uiRound < 2; ++uiRound) {
    // A track first takes keys, then is replaced by a null array or by a
    // count of 0 (the caller keeps an array it still owns).
    NiTestKeys kScratch(K::CONTENT_FLOAT, K::KEY_LINEAR, 1);
    spData->ReplaceKeys(NiTestKeys(K::CONTENT_FLOAT, K::KEY_BEZIER, 2).Release(), 2, K::KEY_BEZIER);
    ASSERT_EQ(spData->GetNumKeys(), 2u);
    // Round 0 passes null with a count of 3, round 1 a real array with a count of 0; either is
    // enough to empty the track. The KEY_LINEAR given along is not kept, and the type reads back
    // as KEY_BASE.
    spData->ReplaceKeys(uiRound == 0 ? nullptr : kScratch.m_pkKeys, uiRound == 0 ? 3 : 0, K::KEY_LINEAR);
    EXPECT_EQ(spData->GetAnim(uiCount, eType), nullptr);
    EXPECT_EQ(uiCount, 0u);
    EXPECT_EQ(eType, K::KEY_BASE);

    spFrames->ReplaceRotationKeys(NiTestKeys(K::CONTENT_ROTATION, K::KEY_TCB, 2).Release(), 2, K::KEY_TCB);
    spFrames->ReplaceRotationKeys(nullptr, 2, K::KEY_TCB);
    EXPECT_EQ(spFrames->GetRotAnim(uiCount, eType), nullptr);
    EXPECT_EQ(eType, K::KEY_BASE);

    spUV->ReplaceTrack(NiUVData::V_TILING, NiTestKeys(K::CONTENT_FLOAT, K::KEY_TCB, 1).Release(), 1, K::KEY_TCB);
    // Shows that the track really held a key before the next call empties it.
    spUV->GetAnim(NiUVData::V_TILING, uiCount, eType);
    EXPECT_EQ(uiCount, 1u);
    spUV->ReplaceTrack(NiUVData::V_TILING, nullptr, 0, K::KEY_TCB);
    EXPECT_EQ(spUV->GetAnim(NiUVData::V_TILING, uiCount, eType), nullptr);
  }
  // A track without keys still answers a neutral last value: tiling 1 scales nothing and offset 0
  // shifts nothing. One default of 0 for both kinds would be wrong for tiling.
  EXPECT_EQ(spUV->GetLastValue(NiUVData::U_TILING), 1.0f);
  EXPECT_EQ(spUV->GetLastValue(NiUVData::V_OFFSET), 0.0f);
}

TEST_F(NiKeyDataTest, ViewerStringsCountEachTrack) {
  NiRefPtr<NiObject> spUV = NiLoadAlone(NiOneObjectFile("NiUVData", Join({LinFloat(), Empty(), TCBFloat(), Empty()})));
  NiRefPtr<NiObject> spFrames = NiLoadAlone(NiOneObjectFile("NiKeyframeData", Join({Rot(1), TCBPos(), Empty()})));
  NiRefPtr<NiObject> spPos = NiLoadAlone(NiOneObjectFile("NiPosData", LinPos().m_kBytes));
  ASSERT_TRUE(spUV != nullptr && spFrames != nullptr && spPos != nullptr);
  // Answers the last uiLines lines of the listing. uiLines must not exceed the number of lines, or
  // the start iterator would lie before the beginning.
  auto Tail = [](NiObject* pkObject, std::size_t uiLines) {
    const std::vector<std::string> kLines = NiAnimViewerLines(pkObject);
    EXPECT_EQ(kLines.front(), "--- NiObject ---");
    return std::vector<std::string>(kLines.end() - std::ptrdiff_t(uiLines), kLines.end());
  };
  // Five lines are the class header and four counts. The TCB track with 3 keys is third in the
  // record but second in the listing, where both U tracks come before the V tracks.
  EXPECT_EQ(Tail(spUV, 5),
            (std::vector<std::string>{"--- NiUVData ---", "m_uiNumUOffsetKeys = 2", "m_uiNumUTilingKeys = 3",
                                      "m_uiNumVOffsetKeys = 0", "m_uiNumVTilingKeys = 0"}));
  EXPECT_EQ(Tail(spFrames, 4), (std::vector<std::string>{"--- NiKeyframeData ---", "m_uiNumRotKeys = 2",
                                                         "m_uiNumPosKeys = 2", "m_uiNumScaleKeys = 0"}));
  EXPECT_EQ(Tail(spPos, 2), (std::vector<std::string>{"--- NiPosData ---", "m_uiNumKeys = 2"}));
}

TEST_F(NiKeyDataTest, BadRecordsFailTheLoad) {
  // A NaN compares false with every time, so a key holding one has no place in the time order that
  // the lookups walk along.
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  // Several rows are whole except for one bad word, such as Euler order 9 or an Euler track inside
  // an Euler key. The size check on huge counts must not wrap at 32 bits: 0x10000000 TCB float
  // keys of 20 bytes are 0x140000000 bytes, which would shrink to 0x40000000.
  const RecordCase akCases[] = {
      {"NiFloatData", NiAnimBytes().U32(1).U32(4).Floats({0, 1}).m_kBytes},           // float type 4
      {"NiPosData", NiAnimBytes().U32(1).U32(0).Floats({0, 1, 2, 3}).m_kBytes},       // position type 0
      {"NiColorData", NiAnimBytes().U32(1).U32(2).Floats({0, 1, 1, 1, 1}).m_kBytes},  // colour type 2
      {"NiFloatData", NiAnimBytes().U32(1).U32(7).Floats({0, 1}).m_kBytes},           // type 7
      {"NiFloatData", NiAnimBytes().U32(1).U32(0xFFFFFFFF).Floats({0, 1}).m_kBytes},  // type far out
      {"NiKeyframeData", Join({NiAnimBytes().U32(1).U32(4).U32(9).U32(0).U32(0).U32(0), Empty(), Empty()})},
      {"NiKeyframeData", Join({NiAnimBytes().U32(1).U32(4).U32(0).U32(0).U32(1).U32(4).Floats({0, 1}).U32(0), Empty(),
                               Empty()})},  // Euler track type 4
      {"NiKeyframeData", Join({NiAnimBytes().U32(1).U32(4).U32(0).U32(1).U32(0), Empty(), Empty()})},
      {"NiKeyframeData", Join({NiAnimBytes().U32(0x20000000).U32(4).U32(0), Empty(), Empty()})},
      {"NiFloatData", NiAnimBytes().U32(3).U32(1).Floats({0, 1, 1, 2}).m_kBytes},  // count past the end
      {"NiPosData", NiAnimBytes().U32(0xFFFFFFFF).U32(2).Floats({0, 1, 2, 3}).m_kBytes},
      {"NiKeyframeData", Join({Empty(), Empty(), NiAnimBytes().U32(0x10000000).U32(3)})},
      {"NiVisData", NiAnimBytes().U32(0x7FFFFFFF).F32(0).U8(1).m_kBytes},
      {"NiFloatData", NiAnimBytes().U32(2).U32(1).Floats({0, 1, fNaN, 2}).m_kBytes},  // NaN time
      {"NiKeyframeData", Join({Empty(), NiAnimBytes().U32(1).U32(3).Floats({fNaN, 1, 2, 3, 0, 0, 0}), Empty()})},
      {"NiVisData", NiAnimBytes().U32(2).F32(0).U8(1).F32(fNaN).U8(0).m_kBytes},
      {"NiUVData", Join({Empty(), Empty(), NiAnimBytes().U32(1).U32(2), Empty()})},  // keys cut off
  };
  for (const RecordCase& c : akCases) {
    // c refers into akCases, so the pointer difference is the row's index from 0; case 12, for
    // example, is the visibility count 0x7FFFFFFF.
    SCOPED_TRACE(std::string(c.pcClass) + " case " + std::to_string(&c - akCases));
    EXPECT_EQ(NiLoadAlone(NiOneObjectFile(c.pcClass, c.kRecord)), nullptr);
    // Wrong types and NaN times end in the same error as a record that runs out of bytes, so the
    // code does not tell the causes apart.
    EXPECT_EQ(NiStream::GetLastError(), u32(NiStream::kErrorEndOfFile));
  }
}

TEST_F(NiKeyDataTest, EveryDataClassLoadsByName) {
  for (const char* pcName : {"NiFloatData", "NiPosData", "NiColorData", "NiKeyframeData", "NiUVData", "NiVisData"}) {
    const NiStream::CreateFunction pfnCreate = NiStream::FindLoader(pcName);
    ASSERT_NE(pfnCreate, nullptr) << pcName;
    NiRefPtr<NiObject> spObject = pfnCreate();
    EXPECT_STREQ(spObject->GetTypeRecord()->GetName(), pcName);
    // Compared by address, so each class has to name NiObject as its direct base, with none
    // between.
    EXPECT_EQ(spObject->GetTypeRecord()->GetBaseRecord(), &NiObject::ms_kRTTI);
  }
}

}  // namespace
