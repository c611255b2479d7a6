// Material, fog, vertex-colour and renderer-specific properties: material
// revisions and the purge on destruction, fog's switch bit and function,
// the records, viewer lines, and the renderer data's ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "NiMain/NiFogProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiRendererOwnProperty.h"
#include "NiMain/NiVertexColorProperty.h"
#include "tests/NiMain/NiDrawTestObjects.h"

namespace {

// The fixture points the global draw trace at its own vector. GoogleTest builds a new fixture for
// each test, so the trace starts empty each time.
class NiMaterialPropertyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterDrawTestClasses();
    g_pkDrawTrace = &m_kTrace;
  }
  // The global must not keep pointing at a vector that dies with the fixture. Smart pointers local
  // to a test body are released before this runs, so their destructors still find the trace.
  void TearDown() override { g_pkDrawTrace = nullptr; }
  std::vector<std::string> m_kTrace;
};

// Builds the expected record bytes, four per float with the lowest byte first: 1.0f is 0x3F800000
// and becomes 00 00 80 3F.
std::vector<u8> FloatBytes(std::initializer_list<float> kValues) {
  std::vector<u8> kBytes;
  for (float f : kValues) {
    u32 v;
    // Copying the bits avoids reading a float through an integer pointer, which the aliasing rules
    // forbid.
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) kBytes.push_back(u8(v >> (8 * i)));
  }
  return kBytes;
}

TEST_F(NiMaterialPropertyTest, RevisionCountsOnlyExplicitIncrementsAndRestartsInClonesAndLoads) {
  NiRefPtr<NiMaterialProperty> spMaterial = MAVO_NEW NiMaterialProperty;
  EXPECT_EQ(spMaterial->GetRevisionID(), 1u);
  EXPECT_EQ(spMaterial->GetAmbient(), NiColor(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(spMaterial->GetDiffuse(), NiColor(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(spMaterial->GetSpecular(), NiColor(0, 0, 0));
  EXPECT_EQ(spMaterial->GetShine(), 4.0f);
  EXPECT_EQ(spMaterial->GetAlpha(), 1.0f);
  // A setter alone leaves the revision at 1; whoever changes a material has to call
  // IncrementRevision for the change to be counted.
  spMaterial->SetAlpha(0.5f);
  EXPECT_EQ(spMaterial->GetRevisionID(), 1u);
  spMaterial->IncrementRevision();
  EXPECT_EQ(spMaterial->GetRevisionID(), 2u);
  spMaterial->SetDiffuse(NiColor(1, 0, 0));
  spMaterial->IncrementRevision();
  spMaterial->IncrementRevision();
  spMaterial->IncrementRevision();
  // The count was 2 and three increments follow, so it is 5; the SetDiffuse call adds nothing.
  EXPECT_EQ(spMaterial->GetRevisionID(), 5u);

  NiRefPtr<NiObject> spClone = spMaterial->NewClone();
  NiMaterialProperty* pkClone = NiKindCast<NiMaterialProperty>(spClone);
  ASSERT_NE(pkClone, nullptr);
  // The clone takes over the colours and alpha but not the count of 5, so its revision cannot be
  // compared with the original's.
  EXPECT_EQ(pkClone->GetRevisionID(), 1u);
  EXPECT_EQ(pkClone->GetDiffuse(), NiColor(1, 0, 0));
  EXPECT_EQ(pkClone->GetAlpha(), 0.5f);

  NiRefPtr<NiObject> spLoaded = NiSaveAndLoad(spMaterial);
  NiMaterialProperty* pkLoaded = NiKindCast<NiMaterialProperty>(spLoaded);
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_EQ(pkLoaded->GetRevisionID(), 1u);
  // Equality holds although the revisions are 1 and 5, so Equals must go on ignoring the revision.
  EXPECT_TRUE(pkLoaded->Equals(spMaterial));
}

TEST_F(NiMaterialPropertyTest, MaterialRecordIsFourColoursShineAndAlpha) {
  NiRefPtr<NiMaterialProperty> spMaterial = MAVO_NEW NiMaterialProperty;
  spMaterial->SetAmbient(NiColor(0.1f, 0.2f, 0.3f));
  spMaterial->SetEmissive(NiColor(1, 2, 3));
  spMaterial->SetShine(8.0f);
  spMaterial->SetAlpha(0.25f);
  // The order is ambient, diffuse, specular, emissive, shine, alpha: fourteen floats, 56 bytes.
  // Diffuse and specular were not set here and show their defaults of 0.5 and 0.
  EXPECT_EQ(NiPropertyFieldBytes(spMaterial),
            FloatBytes({0.1f, 0.2f, 0.3f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 1, 2, 3, 8.0f, 0.25f}));
}

TEST_F(NiMaterialPropertyTest, DestroyingAMaterialReachesEveryRendererWhileItIsStillAMaterial) {
  {
    // No renderer: nothing to tell.
    NiRefPtr<NiMaterialProperty> spAlone = MAVO_NEW NiMaterialProperty;
  }
  EXPECT_TRUE(m_kTrace.empty());
  NiRefPtr<NiRecordingRenderer> spA = MAVO_NEW NiRecordingRenderer("a");
  NiRefPtr<NiRecordingRenderer> spB = MAVO_NEW NiRecordingRenderer("b");
  // The raw pointer is kept only to compare addresses after the material is gone; it must not be
  // dereferenced then.
  NiMaterialProperty* pkMaterial = MAVO_NEW NiMaterialProperty;
  NiRefPtr<NiMaterialProperty> spMaterial = pkMaterial;
  // This drops the last reference, so the destructor and its purge calls run here, before the
  // checks below.
  spMaterial = nullptr;
  // Both renderers are told, in the order they were created, and each exactly once.
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"a purge material", "b purge material"}));
  EXPECT_EQ(spA->m_pkPurgedMaterial, pkMaterial);
  EXPECT_TRUE(spA->m_bPurgedWhileAlive);
  EXPECT_TRUE(spB->m_bPurgedWhileAlive);
}

TEST_F(NiMaterialPropertyTest, FogSwitchIsBitOneAndTheFunctionBitsThreeAndFour) {
  struct Case {
    u16 usFlags;
    bool bFog;
    u32 uiFunction;
    const char* pcFunctionLine;
  };
  const Case akCases[] = {
      {0x0001, false, 0, "m_uiFunc = FOG_Z_LINEAR"},     {0x0002, true, 0, "m_uiFunc = FOG_Z_LINEAR"},
      {0x000A, true, 1, "m_uiFunc = FOG_RANGE_SQ"},      {0x0012, true, 2, "m_uiFunc = FOG_VERTEX_ALPHA"},
      {0x0010, false, 2, "m_uiFunc = FOG_VERTEX_ALPHA"}, {0x0016, true, 2, "m_uiFunc = FOG_VERTEX_ALPHA"},
      {0x0008, false, 1, "m_uiFunc = FOG_RANGE_SQ"},     {0x0018, false, 3, "m_uiFunc = 3"},
  };
  // The switch is mask 0x0002 and the function is (flags >> 3) & 3. For 0x0016, binary 10110, the
  // switch is on, the function is 2 and the set bit 2 has no influence. Function 3 has no name, so
  // the viewer prints the bare number.
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.usFlags);
    NiRefPtr<NiFogProperty> spFog = MAVO_NEW NiFogProperty;
    spFog->SetFlags(kCase.usFlags);
    EXPECT_EQ(spFog->GetFog(), kCase.bFog);
    EXPECT_EQ(spFog->GetFogFunction(), kCase.uiFunction);
    const std::vector<std::string> kLines = NiOwnViewerLines(spFog);
    ASSERT_EQ(kLines.size(), 4u);
    EXPECT_EQ(kLines[0], kCase.bFog ? "m_bFog = true" : "m_bFog = false");
    EXPECT_EQ(kLines[1], "m_fDepth = 1");
    EXPECT_EQ(kLines[2], kCase.pcFunctionLine);
    EXPECT_EQ(kLines[3], "m_color = (0.000,0.000,0.000)");
  }
  NiRefPtr<NiFogProperty> spFog = MAVO_NEW NiFogProperty;
  spFog->SetFogFunction(NiFogProperty::FOG_VERTEX_ALPHA);
  spFog->SetFog(true);
  // Function 2 shifted up by three gives 0x10, and the switch adds 0x02. Setting one leaves the
  // other alone, whichever comes first.
  EXPECT_EQ(spFog->GetFlags(), 0x0012);
  spFog->SetFogFunction(7);
  // Only the low two bits of 7 are kept: 3 << 3 is 0x18, and with the switch still on the flags
  // are 0x1A. Without the mask, bit 5 would be set as well.
  EXPECT_EQ(spFog->GetFlags(), 0x001A);
}

TEST_F(NiMaterialPropertyTest, FogAndVertexColourRecords) {
  NiRefPtr<NiFogProperty> spFog = MAVO_NEW NiFogProperty;
  // Depth comes first, then the three colour channels; the defaults are depth 1 and black.
  EXPECT_EQ(NiPropertyFieldBytes(spFog), FloatBytes({1.0f, 0, 0, 0}));
  spFog->m_fDepth = 0.5f;
  spFog->m_color = NiColor(0.25f, 0.5f, 1.0f);
  spFog->SetFog(true);
  NiRefPtr<NiObject> spLoaded = NiSaveAndLoad(spFog);
  ASSERT_TRUE(spLoaded);
  EXPECT_TRUE(spLoaded->Equals(spFog));

  NiRefPtr<NiVertexColorProperty> spVertex = MAVO_NEW NiVertexColorProperty;
  EXPECT_EQ(spVertex->m_eSource, NiVertexColorProperty::SOURCE_IGNORE);
  EXPECT_EQ(spVertex->m_eLighting, NiVertexColorProperty::LIGHTING_E_A_D);
  spVertex->m_eSource = NiVertexColorProperty::SOURCE_AMB_DIFF;
  // Two 32-bit values, lowest byte first: the source, here 2, then the lighting mode, whose
  // default is 1.
  EXPECT_EQ(NiPropertyFieldBytes(spVertex), (std::vector<u8>{2, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(NiOwnViewerLines(spVertex),
            (std::vector<std::string>{"m_eSource = SOURCE_AMB_DIFF", "m_eLighting = LIGHTING_E_A_D"}));
  // Both values lie one past the last named one, so the viewer must fall back to plain numbers.
  spVertex->m_eSource = 3;
  spVertex->m_eLighting = 2;
  EXPECT_EQ(NiOwnViewerLines(spVertex), (std::vector<std::string>{"m_eSource = 3", "m_eLighting = 2"}));
}

TEST_F(NiMaterialPropertyTest, MaterialViewerLines) {
  NiRefPtr<NiMaterialProperty> spMaterial = MAVO_NEW NiMaterialProperty;
  spMaterial->SetShine(2.5f);
  EXPECT_EQ(NiOwnViewerLines(spMaterial),
            (std::vector<std::string>{"m_amb = (0.500,0.500,0.500)", "m_diff = (0.500,0.500,0.500)",
                                      "m_spec = (0.000,0.000,0.000)", "m_emit = (0.000,0.000,0.000)", "m_fShine = 2.5",
                                      "m_fAlpha = 1"}));
}

// Renderer data that counts its live copies and remembers its property.
class CountedData : public NiRendererSpecificData {
 public:
  explicit CountedData(NiRendererSpecificProperty* pkOwner) : m_pkOwner(pkOwner) { ++ms_iLive; }
  ~CountedData() override { --ms_iLive; }
  // The copy is bound to the property passed in, not to the owner of the data being cloned; the
  // test below relies on this to see which property the clone was made for.
  NiRendererSpecificData* CloneFor(NiRendererSpecificProperty* pkProperty) override {
    return MAVO_NEW CountedData(pkProperty);
  }
  NiRendererSpecificProperty* m_pkOwner;
  // Counts live instances across the whole program, so a leak or a missing release shows as a
  // count other than 0 at the end of the test.
  static int ms_iLive;
};
int CountedData::ms_iLive = 0;

TEST_F(NiMaterialPropertyTest, RendererSpecificDataIsOwnedClonedForTheCloneAndNeverStreamed) {
  NiRefPtr<NiRendererSpecificProperty> spEmpty = MAVO_NEW NiRendererSpecificProperty;
  NiRefPtr<NiObject> spEmptyClone = spEmpty->NewClone();
  // With no data attached there is nothing to call CloneFor on, and the clone has none either.
  EXPECT_EQ(static_cast<NiRendererSpecificProperty*>(spEmptyClone.Get())->GetRendererData(), nullptr);
  EXPECT_TRUE(NiPropertyFieldBytes(spEmpty).empty());
  EXPECT_TRUE(NiOwnViewerLines(spEmpty).empty());
  {
    NiRefPtr<NiRendererSpecificProperty> spProperty = MAVO_NEW NiRendererSpecificProperty;
    // The property takes ownership of the data; the test never deletes it.
    spProperty->SetRendererData(MAVO_NEW CountedData(spProperty));
    EXPECT_EQ(CountedData::ms_iLive, 1);
    NiRefPtr<NiObject> spClone = spProperty->NewClone();
    NiRendererSpecificProperty* pkClone = static_cast<NiRendererSpecificProperty*>(spClone.Get());
    ASSERT_NE(pkClone->GetRendererData(), nullptr);
    // Sharing one data object between both properties would have each of them release it.
    EXPECT_NE(pkClone->GetRendererData(), spProperty->GetRendererData());
    EXPECT_EQ(static_cast<CountedData*>(pkClone->GetRendererData())->m_pkOwner, pkClone);
    EXPECT_EQ(CountedData::ms_iLive, 2);
    // Equality holds against a property without data, so the renderer data takes no part in the
    // comparison.
    EXPECT_TRUE(pkClone->Equals(spEmpty));
    EXPECT_TRUE(NiPropertyFieldBytes(spProperty).empty());
  }
  // Both properties left scope above, and each had to delete its own data for the count to go from
  // 2 to 0.
  EXPECT_EQ(CountedData::ms_iLive, 0);
}

}  // namespace
