/*
 * Handles the state that property objects share, and owns the static table of default instances
 * indexed by type id. Each filled entry holds one reference, taken by SetDefaultProperty and given
 * back on replacement or by ReleaseDefaultProperties. GetDefaultProperty returns a plain pointer,
 * so a caller that keeps it beyond the entry's life needs its own reference.
 */
#include "NiMain/NiProperty.h"

#include <cstring>

#include "NiMain/NiTimeController.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiProperty, NiObjectNET);

NiProperty* NiProperty::ms_apkDefaultProperties[MAX_TYPES] = {};

void NiProperty::ReadFromStream(NiStream& kStream) {
  NiObjectNET::ReadFromStream(kStream);
  // The flag word sits right after the base record. Reader and writer must keep the same order, or
  // every later field of the stream is misread.
  NiBinaryLoad(kStream, m_usFlags);
}

void NiProperty::WriteToStream(NiStream& kStream) {
  NiObjectNET::WriteToStream(kStream);
  NiBinarySave(kStream, m_usFlags);
}

bool NiProperty::Equals(const NiObject* pkObject) const { return NiObjectNET::Equals(pkObject); }

void NiProperty::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObjectNET::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiProperty"));
}

void NiProperty::UpdateControllers(f32 fTime) {
  for (NiTimeController* pkController = GetControllers(); pkController != nullptr;
       pkController = pkController->GetNext()) {
    // The next link is read after this call, so a controller must still exist when its Update
    // returns.
    pkController->Update(fTime);
  }
}

void NiProperty::CopyMembersTo(NiProperty* pkClone) {
  NiObjectNET::CopyMembersTo(pkClone);
  pkClone->m_usFlags = m_usFlags;
}

NiProperty* NiProperty::GetDefaultProperty(u32 uiType) {
  return uiType < MAX_TYPES ? ms_apkDefaultProperties[uiType] : nullptr;
}

void NiProperty::SetDefaultProperty(NiProperty* pkProperty) {
  if (pkProperty == nullptr) return;
  const u32 uiType = pkProperty->GetType();
  if (uiType >= MAX_TYPES) return;
  NiProperty* pkOld = ms_apkDefaultProperties[uiType];
  if (pkOld == pkProperty) return;
  // Count and store the new default before letting go of the old one: DecRefCount may delete the
  // old object, and the table must not point at it by then.
  pkProperty->IncRefCount();
  ms_apkDefaultProperties[uiType] = pkProperty;
  if (pkOld != nullptr) pkOld->DecRefCount();
}

void NiProperty::ReleaseDefaultProperties() {
  for (NiProperty*& pkDefault : ms_apkDefaultProperties) {
    if (NiProperty* pkOld = pkDefault) {
      pkDefault = nullptr;
      pkOld->DecRefCount();
    }
  }
}

char* NiProperty::GetEnumViewerString(const char* pcLabel, u32 uiValue, const char* const* ppcNames, u32 uiNameCount) {
  // Sized for the label and the longest name of the table (or a number).
  u32 uiLongest = 10;
  for (u32 i = 0; i < uiNameCount; ++i) {
    const u32 uiLength = u32(std::strlen(ppcNames[i]));
    if (uiLength > uiLongest) uiLongest = uiLength;
  }
  // The 4 covers " = " and a terminator; the floor of 10 is the digit count of 4294967295. A label
  // of 4 characters and a longest name of 12 give 4 + 4 + 12 = 20.
  const u32 uiSize = u32(std::strlen(pcLabel)) + 4 + uiLongest;
  if (uiValue < uiNameCount) return NiFormatViewerString(uiSize, "%s = %s", pcLabel, ppcNames[uiValue]);
  return NiFormatViewerString(uiSize, "%s = %u", pcLabel, uiValue);
}
