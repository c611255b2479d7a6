// How colours blend with the frame buffer and which pixels survive the alpha
// test. The state lives in the flag word and one reference byte:
//   bit 0      blending on
//   bits 1-4   source blend function
//   bits 5-8   destination blend function
//   bit 9      alpha testing on
//   bits 10-12 alpha test function (numbered as the depth test's)
//   bit 13     no-sort: the alpha accumulator draws blended geometry with
//              this bit at once instead of sorting it
// By default nothing blends and nothing is tested: source SRCALPHA,
// destination INVSRCALPHA, test ALWAYS, reference 0 (flag word 0x00EC).
#pragma once

#include "NiMain/NiPropertyClass.h"

class NiAlphaProperty : public NiPropertyClass<NiAlphaProperty, NiProperty::ALPHA> {
  NiDeclareRTTI

      public :

      enum AlphaFunction : u32 {
        ALPHA_ONE,
        ALPHA_ZERO,
        ALPHA_SRCCOLOR,
        ALPHA_INVSRCCOLOR,
        ALPHA_DESTCOLOR,
        ALPHA_INVDESTCOLOR,
        ALPHA_SRCALPHA,
        ALPHA_INVSRCALPHA,
        ALPHA_DESTALPHA,
        ALPHA_INVDESTALPHA,
        ALPHA_SRCALPHASAT,
        ALPHA_MAX_MODES
      };
  enum TestFunction : u32 {
    TEST_ALWAYS,
    TEST_LESS,
    TEST_EQUAL,
    TEST_LESSEQUAL,
    TEST_GREATER,
    TEST_NOTEQUAL,
    TEST_GREATEREQUAL,
    TEST_NEVER,
    TEST_MAX_MODES
  };

  static constexpr u16 ALPHA_BLEND_MASK = 0x0001;
  static constexpr u16 SRC_BLEND_MASK = 0x001E;
  static constexpr u32 SRC_BLEND_POS = 1;
  static constexpr u16 DEST_BLEND_MASK = 0x01E0;
  static constexpr u32 DEST_BLEND_POS = 5;
  static constexpr u16 TEST_ENABLE_MASK = 0x0200;
  static constexpr u32 TEST_ENABLE_POS = 9;
  static constexpr u16 TEST_FUNC_MASK = 0x1C00;
  static constexpr u32 TEST_FUNC_POS = 10;
  static constexpr u16 NO_SORTER_MASK = 0x2000;
  static constexpr u32 NO_SORTER_POS = 13;
  // The bits that equality compares (the no-sort bit and the unused bits
  // are not).
  static constexpr u16 COMPARED_MASK = 0x1FFF;

  NiAlphaProperty();
  ~NiAlphaProperty() override = default;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // Each setter changes only its own bits; a value too wide for its field
  // is cut to the field.
  bool GetBlending() const { return GetFlagField(ALPHA_BLEND_MASK, 0) != 0; }
  void SetBlending(bool bBlend) { SetFlagField(ALPHA_BLEND_MASK, 0, bBlend ? 1 : 0); }
  u32 GetSourceBlend() const { return GetFlagField(SRC_BLEND_MASK, SRC_BLEND_POS); }
  void SetSourceBlend(u32 uiFunction) { SetFlagField(SRC_BLEND_MASK, SRC_BLEND_POS, uiFunction); }
  u32 GetDestinationBlend() const { return GetFlagField(DEST_BLEND_MASK, DEST_BLEND_POS); }
  void SetDestinationBlend(u32 uiFunction) { SetFlagField(DEST_BLEND_MASK, DEST_BLEND_POS, uiFunction); }
  bool GetTesting() const { return GetFlagField(TEST_ENABLE_MASK, TEST_ENABLE_POS) != 0; }
  void SetTesting(bool bTest) { SetFlagField(TEST_ENABLE_MASK, TEST_ENABLE_POS, bTest ? 1 : 0); }
  u32 GetTestFunction() const { return GetFlagField(TEST_FUNC_MASK, TEST_FUNC_POS); }
  void SetTestFunction(u32 uiFunction) { SetFlagField(TEST_FUNC_MASK, TEST_FUNC_POS, uiFunction); }
  u8 GetTestReference() const { return m_ucTestRef; }
  void SetTestReference(u8 ucReference) { m_ucTestRef = ucReference; }
  bool GetNoSort() const { return GetFlagField(NO_SORTER_MASK, NO_SORTER_POS) != 0; }

  // The names of the blend functions and of the test functions (the depth
  // test's numbering).
  static const char* const ms_apcBlendNames[ALPHA_MAX_MODES];
  static const char* const ms_apcTestNames[TEST_MAX_MODES];

  // The member copy of NewClone: the base members, then this class's.
  void CopyMembersTo(NiAlphaProperty* pkClone);

 private:
  u8 m_ucTestRef = 0;
};
