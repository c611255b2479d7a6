/*
 * Keeps two switches in the flag word and a comparison mode in a word of its own. Copying, loading
 * and saving add only the comparison word here and leave the flag word to the NiProperty calls
 * made first.
 */
#include "NiMain/NiZBufferProperty.h"

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiZBufferProperty, NiProperty);

namespace {
// The first version whose records carry the comparison word.
constexpr u32 kVersionTestFunction = 0x04010005;
}  // namespace

NiZBufferProperty::NiZBufferProperty() {
  SetTest(true);
  SetWrite(true);
}

void NiZBufferProperty::CopyMembersTo(NiZBufferProperty* pkClone) {
  NiProperty::CopyMembersTo(pkClone);
  pkClone->m_eTest = m_eTest;
}

void NiZBufferProperty::ReadFromStream(NiStream& kStream) {
  NiProperty::ReadFromStream(kStream);
  if (kStream.GetVersion() >= kVersionTestFunction) NiBinaryLoad(kStream, m_eTest);
}

void NiZBufferProperty::WriteToStream(NiStream& kStream) {
  NiProperty::WriteToStream(kStream);
  NiBinarySave(kStream, m_eTest);
}

bool NiZBufferProperty::Equals(const NiObject* pkObject) const {
  if (!NiProperty::Equals(pkObject)) return false;
  const NiZBufferProperty* pkOther = static_cast<const NiZBufferProperty*>(pkObject);
  // Only bits 0 and 1 count in this test: flag words 0x0003 and 0x0007 match, while 0x0001 and
  // 0x0003 differ in the write switch.
  const u16 usMask = ZBUFFER_TEST_MASK | ZBUFFER_WRITE_MASK;
  return (GetFlags() & usMask) == (pkOther->GetFlags() & usMask) && m_eTest == pkOther->m_eTest;
}

void NiZBufferProperty::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiProperty::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiZBufferProperty::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_bZTest", GetTest()));
  pkStrings->Add(NiGetViewerString("m_bZWrite", GetWrite()));
  // The alpha property's name table fits because TestFunction uses the same numbering; the two
  // must change together.
  pkStrings->Add(GetEnumViewerString("m_eTest", m_eTest, NiAlphaProperty::ms_apcTestNames, TEST_MAX_MODES));
}
