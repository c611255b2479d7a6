// Render-state properties (alpha, z-buffer, stencil and the single
// switches): registration and defaults of every drawing property class,
// flag-word encodings, records with the z-buffer's version gate, equality
// masks and viewer lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiDitherProperty.h"
#include "NiMain/NiFogProperty.h"
#include "NiMain/NiHighlightProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiRendererOwnProperty.h"
#include "NiMain/NiShadeProperty.h"
#include "NiMain/NiStencilProperty.h"
#include "NiMain/NiVertexColorProperty.h"
#include "NiMain/NiWireframeProperty.h"
#include "NiMain/NiZBufferProperty.h"
#include "tests/NiMain/NiDrawTestObjects.h"

namespace {

// Registers the drawing classes before each test, since loaders, default instances and saved
// records all depend on them. The call is repeated for every test and must leave the existing
// registrations usable.
class NiRenderStatePropertyTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterDrawTestClasses(); }
};

// Ties four things together for each class: the type id, the class name, the default instance kept
// under that id and the loader found by that name.
TEST_F(NiRenderStatePropertyTest, EveryClassIsRegisteredAndItsDefaultInstanceFillsItsTypeId) {
  struct Case {
    u32 uiType;
    const char* pcClass;
    u16 usFlags;
  };
  // The alpha word 0x00EC holds source blend 6 in bits 1 to 4 (6 << 1 = 0x0C) and destination
  // blend 7 in bits 5 to 8 (7 << 5 = 0xE0), with blending itself off. Shading starts with bit 0
  // set, meaning smooth, and the z-buffer starts with 3, meaning test and write both on.
  const Case akCases[] = {
      {NiProperty::ALPHA, "NiAlphaProperty", 0x00EC},
      {NiProperty::DITHER, "NiDitherProperty", 0},
      {NiProperty::FOG, "NiFogProperty", 0},
      {NiProperty::MATERIAL, "NiMaterialProperty", 0},
      {NiProperty::REND_SPEC, "NiRendererSpecificProperty", 0},
      {NiProperty::SHADE, "NiShadeProperty", 1},
      {NiProperty::SPECULAR, "NiSpecularProperty", 0},
      {NiProperty::STENCIL, "NiStencilProperty", 0},
      {NiProperty::VERTEX_COLOR, "NiVertexColorProperty", 0},
      {NiProperty::WIREFRAME, "NiWireframeProperty", 0},
      {NiProperty::ZBUFFER, "NiZBufferProperty", 3},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.pcClass);
    NiProperty* pkDefault = NiProperty::GetDefaultProperty(kCase.uiType);
    ASSERT_NE(pkDefault, nullptr);
    EXPECT_STREQ(pkDefault->GetTypeRecord()->GetName(), kCase.pcClass);
    // Checks the immediate base only, so a class slipped in between would fail even if it derived
    // from NiProperty.
    EXPECT_STREQ(pkDefault->GetTypeRecord()->GetBaseRecord()->GetName(), "NiProperty");
    EXPECT_EQ(pkDefault->GetType(), kCase.uiType);
    EXPECT_EQ(pkDefault->GetFlags(), kCase.usFlags);
    NiStream::CreateFunction pfnCreate = NiStream::FindLoader(kCase.pcClass);
    ASSERT_NE(pfnCreate, nullptr);
    NiRefPtr<NiObject> spCreated = pfnCreate();
    // An object from the loader must start in the same state as the shared default.
    EXPECT_TRUE(spCreated->Equals(pkDefault));
  }
  // Registering again keeps the same default instances.
  NiProperty* pkAlpha = NiProperty::GetDefaultProperty(NiProperty::ALPHA);
  NiRegisterDrawingClasses();
  EXPECT_EQ(NiProperty::GetDefaultProperty(NiProperty::ALPHA), pkAlpha);
}

// Walks through the layout of the alpha flag word: bit 0 blending, bits 1 to 4 source, bits 5 to 8
// destination, bit 9 testing, bits 10 to 12 test function, bit 13 no-sort. The test reference is
// kept outside this word.
TEST_F(NiRenderStatePropertyTest, AlphaSettersChangeOnlyTheirOwnBits) {
  NiRefPtr<NiAlphaProperty> spAlpha = MAVO_NEW NiAlphaProperty;
  EXPECT_EQ(spAlpha->GetTestReference(), 0);
  EXPECT_EQ(spAlpha->GetSourceBlend(), NiAlphaProperty::ALPHA_SRCALPHA);
  EXPECT_EQ(spAlpha->GetDestinationBlend(), NiAlphaProperty::ALPHA_INVSRCALPHA);
  spAlpha->SetBlending(true);
  EXPECT_EQ(spAlpha->GetFlags(), 0x00ED);
  spAlpha->SetTestFunction(7);
  // 7 << 10 is 0x1C00, added to 0x00ED. Testing then adds bit 9, 0x0200, which gives 0x1EED.
  EXPECT_EQ(spAlpha->GetFlags(), 0x1CED);
  spAlpha->SetTesting(true);
  EXPECT_EQ(spAlpha->GetFlags(), 0x1EED);

  spAlpha->SetFlags(0);
  spAlpha->SetSourceBlend(2);
  spAlpha->SetSourceBlend(10);
  EXPECT_EQ(spAlpha->GetFlags(), 10 << 1);
  spAlpha->SetDestinationBlend(NiAlphaProperty::ALPHA_SRCALPHASAT);
  // Both fields now hold 10, which shows that writing the destination left the source alone: the
  // word is 0x14 + 0x140 = 0x154.
  EXPECT_EQ(spAlpha->GetSourceBlend(), 10u);
  EXPECT_EQ(spAlpha->GetDestinationBlend(), 10u);

  // A value too wide for its field stays inside it.
  spAlpha->SetFlags(0);
  spAlpha->SetSourceBlend(0xFF);
  // 0xFF is cut to four bits, 15, and 15 << 1 is 0x1E. Uncut it would run into the destination
  // field.
  EXPECT_EQ(spAlpha->GetFlags(), 0x001E);
  spAlpha->SetTestFunction(0xF);
  // The mask 0x1C1E covers the source and test function fields, so a bit anywhere else means a
  // value spilled over.
  EXPECT_EQ(spAlpha->GetFlags() & ~0x1C1E, 0);
  // 0xF << 10 is 0x3C00, whose top bit 0x2000 is the no-sort flag. This checks that the value was
  // cut to three bits first.
  EXPECT_FALSE(spAlpha->GetNoSort());
}

TEST_F(NiRenderStatePropertyTest, SingleSwitchesUseBitZero) {
  NiRefPtr<NiShadeProperty> spShade = MAVO_NEW NiShadeProperty;
  NiRefPtr<NiDitherProperty> spDither = MAVO_NEW NiDitherProperty;
  NiRefPtr<NiSpecularProperty> spSpecular = MAVO_NEW NiSpecularProperty;
  NiRefPtr<NiWireframeProperty> spWire = MAVO_NEW NiWireframeProperty;
  EXPECT_TRUE(spShade->GetSmooth());
  EXPECT_FALSE(spDither->GetDithering());
  EXPECT_FALSE(spSpecular->GetSpecular());
  EXPECT_FALSE(spWire->GetWireframe());
  // Every bit except 0 is set first, so the result 0xFFFF shows that the setter leaves the other
  // fifteen bits alone.
  spWire->SetFlags(0xFFFE);
  spWire->SetWireframe(true);
  EXPECT_EQ(spWire->GetFlags(), 0xFFFF);
  spShade->SetSmooth(false);
  EXPECT_EQ(spShade->GetFlags(), 0);
}

// Each row builds two fresh instances, changes one of them and states whether Equals should
// notice. When a class gains a field or a flag bit, a row here records whether it counts.
TEST_F(NiRenderStatePropertyTest, EqualityComparesOnlyTheMeaningfulBitsAndFields) {
  struct Case {
    const char* pcWhat;
    // The lambdas capture nothing, so they convert to plain function pointers. The cast inside
    // each maker gives them all the return type NiProperty*.
    NiProperty* (*pfnMake)();
    void (*pfnChange)(NiProperty*);
    bool bEqual;
  };
  // Ignored changes include alpha bits 13 and 14, z-buffer bit 2, dither bit 1, the material
  // revision and the whole flag word of stencil and renderer-specific properties. Fog ignores bit
  // 0 yet notices SetFog, so its on state is not held in that bit. The name row shows that the
  // shared base data is compared too.
  const Case akCases[] = {
      {"alpha bit 14", [] { return (NiProperty*)MAVO_NEW NiAlphaProperty; },
       [](NiProperty* p) { p->SetFlags(p->GetFlags() | 0x4000); }, true},
      {"alpha no-sort bit", [] { return (NiProperty*)MAVO_NEW NiAlphaProperty; },
       [](NiProperty* p) { p->SetFlags(p->GetFlags() | 0x2000); }, true},
      {"alpha test function", [] { return (NiProperty*)MAVO_NEW NiAlphaProperty; },
       [](NiProperty* p) { static_cast<NiAlphaProperty*>(p)->SetTestFunction(4); }, false},
      {"alpha reference", [] { return (NiProperty*)MAVO_NEW NiAlphaProperty; },
       [](NiProperty* p) { static_cast<NiAlphaProperty*>(p)->SetTestReference(9); }, false},
      {"z-buffer unused bit", [] { return (NiProperty*)MAVO_NEW NiZBufferProperty; },
       [](NiProperty* p) { p->SetFlags(p->GetFlags() | 0x0004); }, true},
      {"z-buffer write", [] { return (NiProperty*)MAVO_NEW NiZBufferProperty; },
       [](NiProperty* p) { static_cast<NiZBufferProperty*>(p)->SetWrite(false); }, false},
      {"z-buffer comparison", [] { return (NiProperty*)MAVO_NEW NiZBufferProperty; },
       [](NiProperty* p) { static_cast<NiZBufferProperty*>(p)->SetTestFunction(1); }, false},
      {"stencil flags", [] { return (NiProperty*)MAVO_NEW NiStencilProperty; },
       [](NiProperty* p) { p->SetFlags(0xFFFF); }, true},
      {"stencil draw mode", [] { return (NiProperty*)MAVO_NEW NiStencilProperty; },
       [](NiProperty* p) { static_cast<NiStencilProperty*>(p)->m_eDrawMode = 3; }, false},
      {"stencil mask", [] { return (NiProperty*)MAVO_NEW NiStencilProperty; },
       [](NiProperty* p) { static_cast<NiStencilProperty*>(p)->m_uiMask = 0xFF; }, false},
      {"dither bit 1", [] { return (NiProperty*)MAVO_NEW NiDitherProperty; },
       [](NiProperty* p) { p->SetFlags(0x0002); }, true},
      {"dither bit 0", [] { return (NiProperty*)MAVO_NEW NiDitherProperty; },
       [](NiProperty* p) { p->SetFlags(0x0001); }, false},
      {"wireframe bit 0", [] { return (NiProperty*)MAVO_NEW NiWireframeProperty; },
       [](NiProperty* p) { p->SetFlags(0x0001); }, false},
      {"fog bit 0", [] { return (NiProperty*)MAVO_NEW NiFogProperty; }, [](NiProperty* p) { p->SetFlags(0x0001); },
       true},
      {"fog on", [] { return (NiProperty*)MAVO_NEW NiFogProperty; },
       [](NiProperty* p) { static_cast<NiFogProperty*>(p)->SetFog(true); }, false},
      {"fog function", [] { return (NiProperty*)MAVO_NEW NiFogProperty; },
       [](NiProperty* p) { static_cast<NiFogProperty*>(p)->SetFogFunction(2); }, false},
      {"fog colour", [] { return (NiProperty*)MAVO_NEW NiFogProperty; },
       [](NiProperty* p) { static_cast<NiFogProperty*>(p)->m_color.g = 0.5f; }, false},
      {"material revision", [] { return (NiProperty*)MAVO_NEW NiMaterialProperty; },
       [](NiProperty* p) { static_cast<NiMaterialProperty*>(p)->IncrementRevision(); }, true},
      {"material emissive", [] { return (NiProperty*)MAVO_NEW NiMaterialProperty; },
       [](NiProperty* p) { static_cast<NiMaterialProperty*>(p)->SetEmissive(NiColor(0, 0, 1)); }, false},
      {"material alpha", [] { return (NiProperty*)MAVO_NEW NiMaterialProperty; },
       [](NiProperty* p) { static_cast<NiMaterialProperty*>(p)->SetAlpha(0.5f); }, false},
      {"vertex colour lighting", [] { return (NiProperty*)MAVO_NEW NiVertexColorProperty; },
       [](NiProperty* p) { static_cast<NiVertexColorProperty*>(p)->m_eLighting = 0; }, false},
      {"renderer-specific flags", [] { return (NiProperty*)MAVO_NEW NiRendererSpecificProperty; },
       [](NiProperty* p) { p->SetFlags(7); }, true},
      {"name", [] { return (NiProperty*)MAVO_NEW NiShadeProperty; }, [](NiProperty* p) { p->SetName("n"); }, false},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.pcWhat);
    NiRefPtr<NiProperty> spA = kCase.pfnMake();
    NiRefPtr<NiProperty> spB = kCase.pfnMake();
    // The untouched pair has to be equal first, otherwise a row expecting false could pass for an
    // unrelated reason.
    ASSERT_TRUE(spA->Equals(spB));
    kCase.pfnChange(spB);
    EXPECT_EQ(spA->Equals(spB), kCase.bEqual);
    // The reverse order checks that Equals is symmetric.
    EXPECT_EQ(spB->Equals(spA), kCase.bEqual);
  }
  // Different classes never compare equal, even with the same flags.
  NiRefPtr<NiDitherProperty> spDither = MAVO_NEW NiDitherProperty;
  NiRefPtr<NiSpecularProperty> spSpecular = MAVO_NEW NiSpecularProperty;
  // Both start with flag word 0, so the class is the only thing that can tell them apart.
  EXPECT_FALSE(spDither->Equals(spSpecular));
}

// First fixes the exact bytes that follow the flag word, then sends each property through a save
// and load.
TEST_F(NiRenderStatePropertyTest, RecordsCarryTheFieldsAfterTheFlagWord) {
  NiRefPtr<NiAlphaProperty> spAlpha = MAVO_NEW NiAlphaProperty;
  spAlpha->SetTestReference(0x80);
  // The reference takes a single byte, unlike the 32-bit words of the other two classes below.
  EXPECT_EQ(NiPropertyFieldBytes(spAlpha), (std::vector<u8>{0x80}));

  NiRefPtr<NiZBufferProperty> spZ = MAVO_NEW NiZBufferProperty;
  spZ->SetTestFunction(NiZBufferProperty::TEST_GREATER);
  // The comparison is a 32-bit word, low byte first.
  EXPECT_EQ(NiPropertyFieldBytes(spZ), (std::vector<u8>{4, 0, 0, 0}));

  NiRefPtr<NiStencilProperty> spStencil = MAVO_NEW NiStencilProperty;
  spStencil->m_bEnable = 1;
  spStencil->m_uiRef = 0x01020304;
  // One byte for the enable switch is followed by seven 32-bit words, 29 bytes in all: the test
  // (4), the reference, the mask, the three actions and the draw mode. The reference 0x01020304
  // appears as 4, 3, 2, 1, which makes the byte order visible. The order differs from the viewer
  // lines, where the test comes after the mask.
  EXPECT_EQ(NiPropertyFieldBytes(spStencil), (std::vector<u8>{1, 4, 0, 0, 0, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 3, 0, 0, 0,    0,    0,    0,    0}));

  NiRefPtr<NiWireframeProperty> spWire = MAVO_NEW NiWireframeProperty;
  // The wireframe state sits entirely in the flag word, so there are no field bytes.
  EXPECT_TRUE(NiPropertyFieldBytes(spWire).empty());

  // Every class reads back what it wrote, flag bits it does not use
  // included.
  NiRefPtr<NiProperty> aspProperties[] = {spAlpha,
                                          spZ,
                                          spStencil,
                                          spWire,
                                          MAVO_NEW NiDitherProperty,
                                          MAVO_NEW NiShadeProperty,
                                          MAVO_NEW NiSpecularProperty};
  for (NiProperty* pkProperty : aspProperties) {
    SCOPED_TRACE(pkProperty->GetTypeRecord()->GetName());
    // Flips bits 14 and 15, which have no setter used here. The cast is needed because the
    // exclusive-or is computed as int.
    pkProperty->SetFlags(u16(pkProperty->GetFlags() ^ 0xC000));
    NiRefPtr<NiObject> spLoaded = NiSaveAndLoad(pkProperty);
    ASSERT_TRUE(spLoaded);
    EXPECT_TRUE(spLoaded->Equals(pkProperty));
    // Equals masks out unused bits, so only this direct comparison shows that they survive the
    // file.
    EXPECT_EQ(static_cast<NiProperty*>(spLoaded.Get())->GetFlags(), pkProperty->GetFlags());
  }
}

// A file holding one z-buffer record at the given version.
std::vector<u8> ZBufferFile(u32 uiVersion, bool bWithTestWord) {
  NiSceneBytes kBytes;
  // The flag word 0x0001 turns the test on and leaves writing off, which differs from the class
  // default of 3. The reading test can therefore tell that the word came from the file.
  kBytes.Header(uiVersion, 1).Str("NiZBufferProperty").Unnamed().U16(0x0001);
  // The word sits directly after the flags. Whether it is present must match the version, or the
  // reader would take the following bytes for it.
  if (bWithTestWord) kBytes.U32(NiZBufferProperty::TEST_NEVER);
  kBytes.U32(1).U32(0);
  return kBytes.m_kBytes;
}

TEST_F(NiRenderStatePropertyTest, ZBufferComparisonWordIsReadFromVersion4105On) {
  struct Case {
    u32 uiVersion;
    bool bWithWord;
    u32 uiExpected;
  };
  const Case akCases[] = {
      {0x04010004, false, NiZBufferProperty::TEST_LESSEQUAL},
      {0x04010005, true, NiZBufferProperty::TEST_NEVER},
      {0x04020100, true, NiZBufferProperty::TEST_NEVER},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.uiVersion);
    const std::vector<u8> kFile = ZBufferFile(kCase.uiVersion, kCase.bWithWord);
    NiStream kIn;
    // Stops here if the load fails, because the object lookup below needs a filled stream.
    ASSERT_TRUE(kIn.LoadMemory(kFile.data(), u32(kFile.size())));
    // The stream is a local of this loop pass, so the pointer is used only inside it. The checked
    // cast gives null for an object of another class, which the next assertion catches.
    NiZBufferProperty* pkZ = NiKindCast<NiZBufferProperty>(kIn.GetObjectAt(0));
    ASSERT_NE(pkZ, nullptr);
    EXPECT_EQ(pkZ->GetTestFunction(), kCase.uiExpected);
    EXPECT_TRUE(pkZ->GetTest());
    EXPECT_FALSE(pkZ->GetWrite());
    // Written back, the record always carries the word.
    EXPECT_EQ(NiPropertyFieldBytes(pkZ).size(), 4u);
  }
}

TEST_F(NiRenderStatePropertyTest, ViewerLinesNameTheirFieldsAndValues) {
  NiRefPtr<NiAlphaProperty> spAlpha = MAVO_NEW NiAlphaProperty;
  spAlpha->SetBlending(true);
  spAlpha->SetTesting(true);
  // Only blending and the destination blend get a line; turning testing on adds nothing to the
  // output.
  EXPECT_EQ(NiOwnViewerLines(spAlpha),
            (std::vector<std::string>{"m_bAlpha = true", "m_destBlend = ALPHA_INVSRCALPHA"}));

  NiRefPtr<NiZBufferProperty> spZ = MAVO_NEW NiZBufferProperty;
  spZ->SetWrite(false);
  // The two switches print as true or false, while the comparison prints the name of its value.
  EXPECT_EQ(NiOwnViewerLines(spZ),
            (std::vector<std::string>{"m_bZTest = true", "m_bZWrite = false", "m_eTest = TEST_LESSEQUAL"}));
  spZ->SetTestFunction(0);
  // Value 0 means ALWAYS in the z-buffer numbering but NEVER in the stencil one below, so the two
  // classes cannot share a name table.
  EXPECT_EQ(NiOwnViewerLines(spZ).back(), "m_eTest = TEST_ALWAYS");

  // The stencil numbering puts NEVER first.
  NiRefPtr<NiStencilProperty> spStencil = MAVO_NEW NiStencilProperty;
  spStencil->m_eTest = 0;
  // The enable field prints as the number 0, not as false, and the mask is 0xFFFFFFFF in decimal.
  // The positions in this list are the ones the out-of-range test indexes later.
  EXPECT_EQ(NiOwnViewerLines(spStencil),
            (std::vector<std::string>{"m_bEnable = 0", "m_uiRef = 0", "m_uiMask = 4294967295", "m_eTest = TEST_NEVER",
                                      "m_eFailAct = ACTION_KEEP", "m_eZFailAct = ACTION_KEEP",
                                      "m_ePassAct = ACTION_INCREMENT", "m_eDrawMode = DRAW_CCW_OR_BOTH"}));

  struct Switch {
    // A raw pointer without ownership; the references declared below keep each property alive
    // while the table is in use.
    NiProperty* pkProperty;
    const char* pcLine;
  };
  NiRefPtr<NiProperty> spShade = MAVO_NEW NiShadeProperty;
  NiRefPtr<NiProperty> spDither = MAVO_NEW NiDitherProperty;
  NiRefPtr<NiProperty> spSpecular = MAVO_NEW NiSpecularProperty;
  NiRefPtr<NiProperty> spWire = MAVO_NEW NiWireframeProperty;
  const Switch akSwitches[] = {{spShade, "m_bSmooth = true"},
                               {spDither, "m_bDither = false"},
                               {spSpecular, "m_bSpec = false"},
                               {spWire, "m_bWireframe = false"}};
  for (const Switch& kSwitch : akSwitches) {
    EXPECT_EQ(NiOwnViewerLines(kSwitch.pkProperty), (std::vector<std::string>{kSwitch.pcLine}));
    // rfind with start position 0 can match only at the very beginning, so this is a starts-with
    // test. The full listing opens with the block of the root class, whereas NiOwnViewerLines
    // gives just the lines of the class itself.
    EXPECT_EQ(NiSceneViewerLines(kSwitch.pkProperty).front().rfind("--- NiObject ---", 0), 0u);
  }
}

// A damaged or unusual file can carry such values, so the viewer has to print them without
// indexing past a name table.
TEST_F(NiRenderStatePropertyTest, EnumerationValuesOutsideTheirTablesPrintAsNumbers) {
  NiRefPtr<NiAlphaProperty> spAlpha = MAVO_NEW NiAlphaProperty;
  // 15 is the largest value the four-bit field can hold, so it arrives uncut and still has no
  // name.
  spAlpha->SetDestinationBlend(15);
  EXPECT_EQ(NiOwnViewerLines(spAlpha).back(), "m_destBlend = 15");
  NiRefPtr<NiZBufferProperty> spZ = MAVO_NEW NiZBufferProperty;
  // The largest 32-bit value prints as 4294967295, not -1, so it is treated as unsigned.
  spZ->SetTestFunction(0xFFFFFFFFu);
  EXPECT_EQ(NiOwnViewerLines(spZ).back(), "m_eTest = 4294967295");
  NiRefPtr<NiStencilProperty> spStencil = MAVO_NEW NiStencilProperty;
  spStencil->m_eTest = 8;
  spStencil->m_ePassAct = 6;
  spStencil->m_eDrawMode = 4;
  const std::vector<std::string> kLines = NiOwnViewerLines(spStencil);
  EXPECT_EQ(kLines[3], "m_eTest = 8");
  EXPECT_EQ(kLines[6], "m_ePassAct = 6");
  EXPECT_EQ(kLines[7], "m_eDrawMode = 4");
}

TEST_F(NiRenderStatePropertyTest, ClonesCopyEveryFieldAndFlagBit) {
  NiRefPtr<NiStencilProperty> spStencil = MAVO_NEW NiStencilProperty;
  // Stencil equality ignores the flag word, so a lost flag would go unnoticed by Equals; the
  // separate flag check in the loop covers it.
  spStencil->SetFlags(0x8001);
  spStencil->m_eZFailAct = NiStencilProperty::ACTION_INVERT;
  spStencil->m_uiRef = 7;
  NiRefPtr<NiAlphaProperty> spAlpha = MAVO_NEW NiAlphaProperty;
  // Setting all sixteen bits includes the no-sort bit and the bits alpha equality skips.
  spAlpha->SetFlags(0xFFFF);
  spAlpha->SetTestReference(3);
  NiRefPtr<NiZBufferProperty> spZ = MAVO_NEW NiZBufferProperty;
  spZ->SetTestFunction(6);
  NiRefPtr<NiShadeProperty> spShade = MAVO_NEW NiShadeProperty;
  spShade->SetSmooth(false);
  // These are raw pointers; the references above own the sources for the whole loop.
  NiProperty* apkSources[] = {spStencil, spAlpha, spZ, spShade};
  for (NiProperty* pkSource : apkSources) {
    SCOPED_TRACE(pkSource->GetTypeRecord()->GetName());
    NiRefPtr<NiObject> spClone = pkSource->NewClone();
    // Type records are compared by address, so the clone must be of exactly the same class and not
    // merely one that compares alike.
    EXPECT_EQ(spClone->GetTypeRecord(), pkSource->GetTypeRecord());
    EXPECT_TRUE(spClone->Equals(pkSource));
    // Needed besides Equals, which leaves out the flag bits a class does not use.
    EXPECT_EQ(static_cast<NiProperty*>(spClone.Get())->GetFlags(), pkSource->GetFlags());
  }
}

}  // namespace
