/*
 * Links an attachment into its registration's list on construction and unlinks it on destruction;
 * a null registration leaves it unlinked.
 */
#include "engine/System/mavouserdata.h"

#include "engine/System/mavokelregistration.h"

CMAVOUserData::CMAVOUserData(CMAVOKelRegistration* registration, u32 typeId) : m_typeId(typeId) {
  if (registration != nullptr) MAVOList<CMAVOUserDataKind>::AddLast(registration, this);
}

CMAVOUserData::~CMAVOUserData() { MAVOList<CMAVOUserDataKind>::Remove(this); }

void CMAVOUserData::Dump(int) {}
