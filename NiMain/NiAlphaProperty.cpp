/*
 * Keeps blend and test settings as fields of the inherited flag word, with the test reference in a
 * byte of its own. Copying, loading, saving and comparing each run the base step first and then
 * deal with that byte.
 */
#include "NiMain/NiAlphaProperty.h"

#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiAlphaProperty, NiProperty);

// Indexed by AlphaFunction, so the order must follow the enum. The four-bit fields can also hold
// 11 to 15, which have no name here.
const char* const NiAlphaProperty::ms_apcBlendNames[ALPHA_MAX_MODES] = {
    "ALPHA_ONE",       "ALPHA_ZERO",         "ALPHA_SRCCOLOR",   "ALPHA_INVSRCCOLOR",
    "ALPHA_DESTCOLOR", "ALPHA_INVDESTCOLOR", "ALPHA_SRCALPHA",   "ALPHA_INVSRCALPHA",
    "ALPHA_DESTALPHA", "ALPHA_INVDESTALPHA", "ALPHA_SRCALPHASAT"};

const char* const NiAlphaProperty::ms_apcTestNames[TEST_MAX_MODES] = {
    "TEST_ALWAYS",  "TEST_LESS",     "TEST_EQUAL",        "TEST_LESSEQUAL",
    "TEST_GREATER", "TEST_NOTEQUAL", "TEST_GREATEREQUAL", "TEST_NEVER"};

// Source 6 << 1 gives 0x0C and destination 7 << 5 gives 0xE0, together 0xEC.
NiAlphaProperty::NiAlphaProperty() {
  SetBlending(false);
  SetSourceBlend(ALPHA_SRCALPHA);
  SetDestinationBlend(ALPHA_INVSRCALPHA);
  SetTesting(false);
  SetTestFunction(TEST_ALWAYS);
}

void NiAlphaProperty::CopyMembersTo(NiAlphaProperty* pkClone) {
  NiProperty::CopyMembersTo(pkClone);
  pkClone->m_ucTestRef = m_ucTestRef;
}

void NiAlphaProperty::ReadFromStream(NiStream& kStream) {
  NiProperty::ReadFromStream(kStream);
  // Must stay in step with WriteToStream: base data first, then this one byte.
  NiBinaryLoad(kStream, m_ucTestRef);
}

void NiAlphaProperty::WriteToStream(NiStream& kStream) {
  NiProperty::WriteToStream(kStream);
  NiBinarySave(kStream, m_ucTestRef);
}

bool NiAlphaProperty::Equals(const NiObject* pkObject) const {
  if (!NiProperty::Equals(pkObject)) return false;
  // The cast relies on the base comparison having refused objects of another class.
  const NiAlphaProperty* pkOther = static_cast<const NiAlphaProperty*>(pkObject);
  // Flag words 0x00EC and 0x20EC compare equal, since the mask drops bit 13.
  return (GetFlags() & COMPARED_MASK) == (pkOther->GetFlags() & COMPARED_MASK) && m_ucTestRef == pkOther->m_ucTestRef;
}

void NiAlphaProperty::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiProperty::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiAlphaProperty::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_bAlpha", GetBlending()));
  pkStrings->Add(GetEnumViewerString("m_destBlend", GetDestinationBlend(), ms_apcBlendNames, ALPHA_MAX_MODES));
}
