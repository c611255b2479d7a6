/*
 * Constructing a reference links it to its owner, and destroying it unlinks it from target and
 * owner.
 */
#include "engine/System/mavokelreference.h"

CMAVOKelReference::CMAVOKelReference(CMAVOKel* owner) {
  if (owner != nullptr) MAVOList<CMAVOKelOwnedReferenceKind>::AddLast(owner, this);
}

CMAVOKelReference::~CMAVOKelReference() {
  MAVOList<CMAVOKelReferrerKind>::Remove(this);
  MAVOList<CMAVOKelOwnedReferenceKind>::Remove(this);
}
