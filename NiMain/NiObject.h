// The root of the 3-D engine's classes: reference counting (from
// NiRefCountedObject), the per-class type record, the four streaming hooks
// that NiStream drives, deep cloning through a clone map, the deep copy
// through a memory round trip, equality and the debug viewer strings.
#pragma once

#include <utility>

#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTArray.h"
#include "NiMain/NiTMap.h"
#include "NiMain/NiTypeRecord.h"
#include "platform/os/types.h"

class NiStream;

// Every class puts NiDeclareRTTI in its body and NiImplementRTTI(class,
// base) in its unit: a constant type record named after the class, and the
// GetTypeRecord that answers it.
#define NiDeclareRTTI                 \
 public:                              \
  static const NiTypeRecord ms_kRTTI; \
  const NiTypeRecord* GetTypeRecord() const override { return &ms_kRTTI; }

#define NiImplementRTTI(classname, basename) \
  constinit const NiTypeRecord classname::ms_kRTTI(#classname, &basename::ms_kRTTI)

class NiObject : public NiRefCountedObject {
 public:
  static const NiTypeRecord ms_kRTTI;

  NiObject() = default;
  ~NiObject() override = default;

  // Slot order below is the class's virtual interface; every override calls
  // its base first unless its class says otherwise.
  virtual const NiTypeRecord* GetTypeRecord() const { return &ms_kRTTI; }
  // A new default object of the same class with this one's members copied
  // (concrete classes only).
  virtual NiObject* NewClone() = 0;
  // Registers the object in the stream's object table; derived classes then
  // read their fields and queue their links.
  virtual void ReadFromStream(NiStream& kStream);
  virtual void ResolveLinks(NiStream& kStream);
  // True when the object was newly registered, false when it already was.
  virtual bool RegisterForSave(NiStream& kStream);
  // Writes the class name; derived classes then write their fields.
  virtual void WriteToStream(NiStream& kStream);
  // False for null; otherwise true when both classes have the same name.
  virtual bool Equals(const NiObject* pkObject) const;
  // Header "NiObject", "this" and "m_uiRefCount".
  virtual void AppendViewerStrings(NiTArray<char*>* pkStrings);
  virtual void FixUpClone() {}
  virtual void FinishLoading() {}

  // Deep clone of the graph reached from this object, returned unheld.
  NiObject* MakeClone();
  // Save and load through memory; null when the reload fails.
  static NiRefPtr<NiObject> CopyThroughStream(NiObject* pkObject);

  // Records source -> clone while MakeClone runs (a later entry for the same
  // source replaces the earlier); nothing happens outside MakeClone.
  static void AddToCloneMap(NiObject* pkSource, NiObject* pkClone);
  // The clone made of source during this MakeClone, or null.
  static NiObject* FindClone(NiObject* pkSource);
  static const NiTMap<NiObject*, NiObject*>* GetCloneMap() { return ms_pkCloneMap; }

  // How named objects name their clones: 0 no name (the start-up value),
  // 1 the same name, 2 the name followed by cloneNameSuffix.
  static u32 cloneNameMode;
  static char cloneNameSuffix;

 private:
  static NiTMap<NiObject*, NiObject*>* ms_pkCloneMap;
};

// True when record is the object's own record or one of its bases'.
inline bool IsKindOf(const NiObject* pkObject, const NiTypeRecord& kRecord) {
  if (pkObject == nullptr) return false;
  for (const NiTypeRecord* r = pkObject->GetTypeRecord(); r != nullptr; r = r->GetBaseRecord()) {
    if (r == &kRecord) return true;
  }
  return false;
}

inline bool IsExactKindOf(const NiObject* pkObject, const NiTypeRecord& kRecord) {
  return pkObject != nullptr && pkObject->GetTypeRecord() == &kRecord;
}

// The object as a T when it is a kind of T, else null. Links read from a
// file go through this, so that a link to an object of the wrong class
// resolves to nothing.
template <class T>
T* NiKindCast(NiObject* pkObject) {
  return IsKindOf(pkObject, T::ms_kRTTI) ? static_cast<T*>(pkObject) : nullptr;
}

// True when following the next links from pkFirst reaches pkObject: linking
// pkObject's next to pkFirst would close a loop. Chains read from a file are
// checked with it, so that every chain ends.
template <class T>
bool NiChainReaches(const T* pkFirst, const T* pkObject) {
  for (const T* pkItem = pkFirst; pkItem != nullptr; pkItem = pkItem->GetNext()) {
    if (pkItem == pkObject) return true;
  }
  return false;
}

// Walking a chain held through next links in a loop, for the operations
// whose overrides run through the base class (equality, save registration,
// clone fix-up, cloning): the first member's base part walks the rest, and
// calls each later member marked "own part only", so that its base part does
// that member's own work and does not go on down the chain. A chain of any
// length then takes one stack frame per member's own work, never one per
// member. The mark is taken by the first base part that asks for it; a walk
// nested inside a member's own work (a mesh with chains of its own) puts the
// outer mark back when it ends.
class NiChainWalk {
 public:
  explicit NiChainWalk(const NiObject* pkMember) : m_pkOuter(ms_pkOwnOnly) { ms_pkOwnOnly = pkMember; }
  ~NiChainWalk() { ms_pkOwnOnly = m_pkOuter; }
  NiChainWalk(const NiChainWalk&) = delete;
  NiChainWalk& operator=(const NiChainWalk&) = delete;

  // True once for a member called for its own part only.
  static bool OwnPartOnly(const NiObject* pkMember) {
    if (pkMember == nullptr || ms_pkOwnOnly != pkMember) return false;
    ms_pkOwnOnly = nullptr;
    return true;
  }

 private:
  const NiObject* m_pkOuter;
  static inline const NiObject* ms_pkOwnOnly = nullptr;
};

// Lets go of a chain held through next links one object at a time, so that
// a long chain dies without one nested destructor per object.
template <class T>
void NiReleaseChain(NiRefPtr<T>& spHead, NiRefPtr<T> T::*pmNext) {
  NiRefPtr<T> spChain = std::move(spHead);
  while (spChain && spChain->GetRefCount() == 1) {
    NiRefPtr<T> spRest = std::move((*spChain).*pmNext);
    spChain = std::move(spRest);
  }
}
