// The stencil test. The flag word carries nothing; the fields are set by
// loading or by direct assignment. Its comparisons are numbered with NEVER
// first and ALWAYS last, the other way round from the depth test's. By
// default the test is off, compares GREATER against 0 with a full mask,
// keeps on failure and increments when both tests pass.
#pragma once

#include "NiMain/NiPropertyClass.h"

class NiStencilProperty : public NiPropertyClass<NiStencilProperty, NiProperty::STENCIL> {
  NiDeclareRTTI

      public :

      enum TestFunction : u32 {
        TEST_NEVER,
        TEST_LESS,
        TEST_EQUAL,
        TEST_LESSEQUAL,
        TEST_GREATER,
        TEST_NOTEQUAL,
        TEST_GREATEREQUAL,
        TEST_ALWAYS,
        TEST_MAX
      };
  enum Action : u32 {
    ACTION_KEEP,
    ACTION_ZERO,
    ACTION_REPLACE,
    ACTION_INCREMENT,
    ACTION_DECREMENT,
    ACTION_INVERT,
    ACTION_MAX
  };
  enum DrawMode : u32 { DRAW_CCW_OR_BOTH, DRAW_CCW, DRAW_CW, DRAW_BOTH, DRAW_MAX };

  NiStencilProperty() = default;
  ~NiStencilProperty() override = default;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  u8 m_bEnable = 0;
  u32 m_eTest = TEST_GREATER;
  u32 m_uiRef = 0;
  u32 m_uiMask = 0xFFFFFFFFu;
  u32 m_eFailAct = ACTION_KEEP;
  u32 m_eZFailAct = ACTION_KEEP;
  u32 m_ePassAct = ACTION_INCREMENT;
  u32 m_eDrawMode = DRAW_CCW_OR_BOTH;

  // The member copy of NewClone: the base members, then this class's.
  void CopyMembersTo(NiStencilProperty* pkClone);
};
