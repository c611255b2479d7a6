// The depth test and depth writes: bit 0 of the flag word turns the test
// on, bit 1 the writes; the comparison is a field of its own. By default
// both are on with TEST_LESSEQUAL.
#pragma once

#include "NiMain/NiPropertyClass.h"

class NiZBufferProperty : public NiPropertyClass<NiZBufferProperty, NiProperty::ZBUFFER> {
  NiDeclareRTTI

      public : static constexpr u16 ZBUFFER_TEST_MASK = 0x0001;
  static constexpr u16 ZBUFFER_WRITE_MASK = 0x0002;

  // The comparisons, numbered as the alpha test's.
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

  NiZBufferProperty();
  ~NiZBufferProperty() override = default;

  // Files before 4.1.0.5 have no comparison word: the default stays.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  bool GetTest() const { return GetFlagField(ZBUFFER_TEST_MASK, 0) != 0; }
  void SetTest(bool bTest) { SetFlagField(ZBUFFER_TEST_MASK, 0, bTest ? 1 : 0); }
  bool GetWrite() const { return GetFlagField(ZBUFFER_WRITE_MASK, 1) != 0; }
  void SetWrite(bool bWrite) { SetFlagField(ZBUFFER_WRITE_MASK, 1, bWrite ? 1 : 0); }
  u32 GetTestFunction() const { return m_eTest; }
  void SetTestFunction(u32 uiFunction) { m_eTest = uiFunction; }

  // The member copy of NewClone: the base members, then this class's.
  void CopyMembersTo(NiZBufferProperty* pkClone);

 private:
  u32 m_eTest = TEST_LESSEQUAL;
};
