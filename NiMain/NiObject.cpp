/*
 * Supplies the base behaviour of streamed objects: registration, type-name output, viewer strings
 * and two ways of copying. MakeClone works through a static map that exists only during the call,
 * while CopyThroughStream saves an object to memory and loads it back.
 */
#include "NiMain/NiObject.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"

constinit const NiTypeRecord NiObject::ms_kRTTI("NiObject", nullptr);

u32 NiObject::cloneNameMode = 0;
char NiObject::cloneNameSuffix = '$';
NiTMap<NiObject*, NiObject*>* NiObject::ms_pkCloneMap = nullptr;

void NiObject::ReadFromStream(NiStream& kStream) { kStream.RegisterLoadedObject(this); }

void NiObject::ResolveLinks(NiStream&) {}

bool NiObject::RegisterForSave(NiStream& kStream) { return kStream.RegisterObjectForSave(this); }

void NiObject::WriteToStream(NiStream& kStream) { kStream.WriteString(GetTypeRecord()->GetName()); }

bool NiObject::Equals(const NiObject* pkObject) const {
  if (pkObject == nullptr) return false;
  // Compares type names only, so at this level two objects of one type are equal whatever they
  // contain.
  return std::strcmp(GetTypeRecord()->GetName(), pkObject->GetTypeRecord()->GetName()) == 0;
}

void NiObject::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  pkStrings->Add(NiGetViewerHeaderString("NiObject"));
  pkStrings->Add(NiGetViewerString("this", static_cast<const void*>(this)));
  pkStrings->Add(NiGetViewerString("m_uiRefCount", GetRefCount()));
}

NiObject* NiObject::MakeClone() {
  // Not re-entrant: a clone started inside another would pull the map from
  // under the outer one.
  if (ms_pkCloneMap != nullptr) return nullptr;
  ms_pkCloneMap = MAVO_NEW NiTMap<NiObject*, NiObject*>(37);
  NiObject* pkClone = NewClone();
  // Runs after NewClone and before the map is deleted, so that FindClone can still translate
  // originals into their clones.
  FixUpClone();
  delete ms_pkCloneMap;
  ms_pkCloneMap = nullptr;
  return pkClone;
}

void NiObject::AddToCloneMap(NiObject* pkSource, NiObject* pkClone) {
  // Outside MakeClone there is no map, and the call does nothing.
  if (ms_pkCloneMap != nullptr) ms_pkCloneMap->Insert(pkSource, pkClone);
}

NiObject* NiObject::FindClone(NiObject* pkSource) {
  NiObject* pkClone = nullptr;
  if (ms_pkCloneMap == nullptr || pkSource == nullptr || !ms_pkCloneMap->Lookup(pkSource, pkClone)) return nullptr;
  return pkClone;
}

NiRefPtr<NiObject> NiObject::CopyThroughStream(NiObject* pkObject) {
  NiStream kStream;
  kStream.AddTopObject(pkObject);
  u8* pucBuffer = nullptr;
  u32 uiSize = 0;
  NiRefPtr<NiObject> spCopy;
  // The object is the only one added, so its copy is read at index 0. If saving or loading fails,
  // the result stays null.
  if (kStream.SaveMemory(pucBuffer, uiSize) && kStream.LoadMemory(pucBuffer, uiSize)) spCopy = kStream.GetObjectAt(0);
  MAVOFree(pucBuffer);
  return spCopy;
}
