/*
 * Carries the eight stencil fields through cloning, loading, saving, comparing and the viewer
 * listing. Each method lets NiProperty do its part first and then handles the fields in this
 * class. The record has no field names or tags, so reading and writing agree only by order, and a
 * new field has to be placed at the same point in both. Cloning, comparing and the listing name
 * the fields one by one as well.
 */
#include "NiMain/NiStencilProperty.h"

#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiStencilProperty, NiProperty);

namespace {
// Indexed by the enum's value, so the names must stand in the order of TestFunction: the default
// TEST_GREATER is 4 and picks the fifth entry. TEST_MAX fixes the array's size, so a missing name
// would compile and leave a null entry at the end. The two tables below work the same way.
const char* const kTestNames[NiStencilProperty::TEST_MAX] = {"TEST_NEVER",        "TEST_LESS",    "TEST_EQUAL",
                                                             "TEST_LESSEQUAL",    "TEST_GREATER", "TEST_NOTEQUAL",
                                                             "TEST_GREATEREQUAL", "TEST_ALWAYS"};
const char* const kActionNames[NiStencilProperty::ACTION_MAX] = {
    "ACTION_KEEP", "ACTION_ZERO", "ACTION_REPLACE", "ACTION_INCREMENT", "ACTION_DECREMENT", "ACTION_INVERT"};
const char* const kDrawModeNames[NiStencilProperty::DRAW_MAX] = {"DRAW_CCW_OR_BOTH", "DRAW_CCW", "DRAW_CW",
                                                                 "DRAW_BOTH"};
}  // namespace

void NiStencilProperty::CopyMembersTo(NiStencilProperty* pkClone) {
  NiProperty::CopyMembersTo(pkClone);
  pkClone->m_bEnable = m_bEnable;
  pkClone->m_eTest = m_eTest;
  pkClone->m_uiRef = m_uiRef;
  pkClone->m_uiMask = m_uiMask;
  pkClone->m_eFailAct = m_eFailAct;
  pkClone->m_eZFailAct = m_eZFailAct;
  pkClone->m_ePassAct = m_ePassAct;
  pkClone->m_eDrawMode = m_eDrawMode;
}

void NiStencilProperty::ReadFromStream(NiStream& kStream) {
  NiProperty::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_bEnable);
  NiBinaryLoad(kStream, m_eTest);
  NiBinaryLoad(kStream, m_uiRef);
  NiBinaryLoad(kStream, m_uiMask);
  NiBinaryLoad(kStream, m_eFailAct);
  NiBinaryLoad(kStream, m_eZFailAct);
  NiBinaryLoad(kStream, m_ePassAct);
  NiBinaryLoad(kStream, m_eDrawMode);
}

void NiStencilProperty::WriteToStream(NiStream& kStream) {
  NiProperty::WriteToStream(kStream);
  NiBinarySave(kStream, m_bEnable);
  NiBinarySave(kStream, m_eTest);
  NiBinarySave(kStream, m_uiRef);
  NiBinarySave(kStream, m_uiMask);
  NiBinarySave(kStream, m_eFailAct);
  NiBinarySave(kStream, m_eZFailAct);
  NiBinarySave(kStream, m_ePassAct);
  NiBinarySave(kStream, m_eDrawMode);
}

bool NiStencilProperty::Equals(const NiObject* pkObject) const {
  if (!NiProperty::Equals(pkObject)) return false;
  // The cast is valid only for an object of this class, so the base comparison has to come first
  // and turn away others.
  const NiStencilProperty* pkOther = static_cast<const NiStencilProperty*>(pkObject);
  return m_bEnable == pkOther->m_bEnable && m_eTest == pkOther->m_eTest && m_uiRef == pkOther->m_uiRef &&
         m_uiMask == pkOther->m_uiMask && m_eFailAct == pkOther->m_eFailAct && m_eZFailAct == pkOther->m_eZFailAct &&
         m_ePassAct == pkOther->m_ePassAct && m_eDrawMode == pkOther->m_eDrawMode;
}

void NiStencilProperty::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiProperty::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiStencilProperty::ms_kRTTI.GetName()));
  // Widened from u8, so the switch is listed through the same u32 form as the reference and the
  // mask.
  pkStrings->Add(NiGetViewerString("m_bEnable", u32(m_bEnable)));
  pkStrings->Add(NiGetViewerString("m_uiRef", m_uiRef));
  pkStrings->Add(NiGetViewerString("m_uiMask", m_uiMask));
  pkStrings->Add(GetEnumViewerString("m_eTest", m_eTest, kTestNames, TEST_MAX));
  pkStrings->Add(GetEnumViewerString("m_eFailAct", m_eFailAct, kActionNames, ACTION_MAX));
  pkStrings->Add(GetEnumViewerString("m_eZFailAct", m_eZFailAct, kActionNames, ACTION_MAX));
  pkStrings->Add(GetEnumViewerString("m_ePassAct", m_ePassAct, kActionNames, ACTION_MAX));
  pkStrings->Add(GetEnumViewerString("m_eDrawMode", m_eDrawMode, kDrawModeNames, DRAW_MAX));
}
