// A self-clearing link from one object (its owner) to another (its target).
// When the target dies the reference stays with its owner and points at
// nothing; when the owner dies the reference is deleted and leaves its
// target's list. Owners test the target before each use.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "engine/System/mavokel.h"

class CMAVOKelReference {
 public:
  MAVO_ALLOC_OPERATORS

  // No target yet; appended at the end of the owner's owned references.
  explicit CMAVOKelReference(CMAVOKel* owner);
  // Leaves the target's referrer list and the owner's list.
  virtual ~CMAVOKelReference();

  CMAVOKelReference(const CMAVOKelReference&) = delete;
  CMAVOKelReference& operator=(const CMAVOKelReference&) = delete;

  CMAVOKel* GetTarget() const { return m_target.list; }
  CMAVOKel* GetOwner() const { return m_owner.list; }

 private:
  friend struct CMAVOKelReferrerKind;
  friend struct CMAVOKelOwnedReferenceKind;
  MAVOListLink<CMAVOKel, CMAVOKelReference> m_target;  // target, previous, next referrer
  MAVOListLink<CMAVOKel, CMAVOKelReference> m_owner;   // owner, previous, next owned
};

inline MAVOListRecord<CMAVOKelReference>& CMAVOKelReferrerKind::Record(CMAVOKel* owner) { return owner->m_referrers; }
inline MAVOListLink<CMAVOKel, CMAVOKelReference>& CMAVOKelReferrerKind::Link(CMAVOKelReference* element) {
  return element->m_target;
}
inline MAVOListRecord<CMAVOKelReference>& CMAVOKelOwnedReferenceKind::Record(CMAVOKel* owner) {
  return owner->m_ownedReferences;
}
inline MAVOListLink<CMAVOKel, CMAVOKelReference>& CMAVOKelOwnedReferenceKind::Link(CMAVOKelReference* element) {
  return element->m_owner;
}
