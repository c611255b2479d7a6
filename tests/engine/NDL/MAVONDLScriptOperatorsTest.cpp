// Script readers and writers of the math types: component order, the
// matrix by columns, round trips, and malformed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Mem/MAVONew.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/Token/MAVOTokenCache.h"
#include "platform/os/os.h"
#include "tests/engine/System/kec_test_support.h"

namespace {

using kectest::ErrorLog;

// Runs the math types through the script stream operators in both directions. Read parses one
// value from source text held in memory, and Write returns the text a writer produces for one
// value, so the tests can check each direction alone or chain them into round trips. The cases fix
// the component order and number format, then feed text with a wrong separator or missing
// components.
class ScriptOperators : public ::testing::Test {
 protected:
  void SetUp() override { OSInit(); }

  // Reads one value from the text.
  template <class T>
  static T Read(const std::string& text) {
    CMAVOCacheKelScriptCreator kReader(text.c_str(), nullptr, CMAVOTokenCache::kSourceText, 1000, 0);
    T kValue;
    kReader >> kValue;
    return kValue;
  }

  // The text one value is written as.
  template <class T>
  static std::string Write(const T& kValue) {
    CMAVOKelScriptWriter kWriter(nullptr, nullptr, 0, CMAVOKelScriptWriter::kOutputMemory);
    kWriter << kValue;
    char* pcText = kWriter.GetText();
    // GetText may answer null, which a std::string must not be built from, so that case becomes an
    // empty string.
    std::string text = pcText != nullptr ? pcText : "";
    // The text buffer belongs to the caller, so it is released here once its contents have been
    // copied.
    MAVOFree(pcText);
    return text;
  }
};

TEST_F(ScriptOperators, PointReadsAndWritesItsComponentsInOrder) {
  const NiPoint3 kPoint = Read<NiPoint3>("1, 2.5, -3");
  EXPECT_EQ(kPoint.x, 1.0f);
  EXPECT_EQ(kPoint.y, 2.5f);
  EXPECT_EQ(kPoint.z, -3.0f);
  // Whole numbers are written with one decimal and others with four, so 2.5 becomes 2.5000.
  EXPECT_EQ(Write(kPoint), "1.0, 2.5000, -3.0");
  // Each component is a constant expression; a read answers its reader.
  CMAVOCacheKelScriptCreator kReader("2 * 3, 1 + 0.5", nullptr, CMAVOTokenCache::kSourceText, 1000, 0);
  NiPoint2 kPoint2;
  // Comparing addresses proves that the operator returns the same reader, which is what lets reads
  // be chained.
  EXPECT_EQ(&(kReader >> kPoint2), &kReader);
  EXPECT_EQ(kPoint2.x, 6.0f);
  EXPECT_EQ(kPoint2.y, 1.5f);
}

TEST_F(ScriptOperators, MatrixGoesByColumns) {
  const NiMatrix3 kMatrix = Read<NiMatrix3>("1, 2, 3, 4, 5, 6, 7, 8, 9");
  // The table is laid out by rows while the text fills columns: 1, 2, 3 go down column 0, so entry
  // (1, 0) is 2.
  const float kRows[3][3] = {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(kMatrix.GetEntry(r, c), kRows[r][c]) << r << "," << c;
  }
  EXPECT_EQ(Write(kMatrix), "1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0");
}

TEST_F(ScriptOperators, EveryTypeRoundTrips) {
  NiPoint2 kPoint2;
  kPoint2.x = -0.25f;
  kPoint2.y = 12.0f;
  EXPECT_EQ(Write(Read<NiPoint2>(Write(kPoint2))), Write(kPoint2));
  EXPECT_EQ(Read<NiPoint2>(Write(kPoint2)).x, -0.25f);

  NiPoint3 kPoint3(0.5f, -1.0f, 1000.125f);
  // Comparing text with text asks only that the written decimals survive the trip, not each bit of
  // the float.
  EXPECT_EQ(Write(Read<NiPoint3>(Write(kPoint3))), Write(kPoint3));

  const NiMatrix3 kMatrix(0.5f, 1.0f, -2.0f, 3.25f, 4.0f, 5.0f, 6.0f, -7.5f, 8.0f);
  const NiMatrix3 kBack = Read<NiMatrix3>(Write(kMatrix));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(kBack.GetEntry(r, c), kMatrix.GetEntry(r, c));
  }

  NiColorRGBA kColour;
  kColour.r = 0.1f;
  kColour.g = 0.2f;
  kColour.b = 1.0f;
  kColour.a = 0.75f;
  EXPECT_EQ(Write(kColour), "0.1000, 0.2000, 1.0, 0.7500");
  EXPECT_EQ(Write(Read<NiColorRGBA>(Write(kColour))), Write(kColour));

  const NiCameraFrustum kFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 5000.0f);
  // These components are exact both in binary and in four decimals, so the values themselves can
  // be compared for equality.
  EXPECT_EQ(Read<NiCameraFrustum>(Write(kFrustum)), kFrustum);
  const NiRect kRect(0.0f, 0.5f, 1.0f, 0.25f);
  EXPECT_EQ(Read<NiRect>(Write(kRect)), kRect);

  // Colours without alpha are read only: r, g, b.
  const NiColor kColor = Read<NiColor>("0.25, 0.5, 1");
  EXPECT_EQ(kColor.r, 0.25f);
  EXPECT_EQ(kColor.g, 0.5f);
  EXPECT_EQ(kColor.b, 1.0f);
}

TEST_F(ScriptOperators, MalformedTextGivesTheReadersErrorNotACrash) {
  {
    // The log has to exist before the read for the reader's messages to end up in it.
    ErrorLog kErrors;
    const NiPoint3 kPoint = Read<NiPoint3>("1 ; 2, 3");
    ASSERT_FALSE(kErrors.lines.empty());
    EXPECT_NE(kErrors.lines[0].find("No comma seperator"), std::string::npos) << kErrors.lines[0];
    // The component read before the bad separator keeps its value.
    EXPECT_EQ(kPoint.x, 1.0f);
  }
  // Text that ends early: the reader's comma error (silent at the end of
  // the text) and 0 for what is missing.
  struct Case {
    const char* pcText;
    f32 fZ;
  };
  for (const Case& kCase : {Case{"1, 2", 0.0f}, Case{"1, 2,", 0.0f}, Case{"", 0.0f}}) {
    const NiPoint3 kPoint = Read<NiPoint3>(kCase.pcText);
    EXPECT_EQ(kPoint.z, kCase.fZ) << kCase.pcText;
  }
  // Three values fill only the first column, so entry (2, 2), the ninth value, is missing and
  // reads as 0.
  const NiMatrix3 kMatrix = Read<NiMatrix3>("1, 2, 3");
  EXPECT_EQ(kMatrix.GetEntry(0, 0), 1.0f);
  EXPECT_EQ(kMatrix.GetEntry(2, 2), 0.0f);
}

}  // namespace
