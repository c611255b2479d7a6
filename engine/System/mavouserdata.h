// A typed attachment of a class registration (a class's keyword table is
// one). Found by type id with CMAVOKelRegistration::FindUserData.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "engine/Mem/mavolist.h"
#include "platform/os/types.h"

class CMAVOKelRegistration;
class CMAVOUserData;

struct CMAVOUserDataKind {  // defined in mavokelregistration.h
  using Owner = CMAVOKelRegistration;
  using Element = CMAVOUserData;
  static MAVOListRecord<CMAVOUserData>& Record(CMAVOKelRegistration* owner);
  static MAVOListLink<CMAVOKelRegistration, CMAVOUserData>& Link(CMAVOUserData* element);
};

class CMAVOUserData {
 public:
  MAVO_ALLOC_OPERATORS

  // Appended at the end of the registration's attachments.
  CMAVOUserData(CMAVOKelRegistration* registration, u32 typeId);
  // Leaves the registration's attachments.
  virtual ~CMAVOUserData();
  // Debug dump of the attachment; nothing in the base.
  virtual void Dump(int depth);

  CMAVOUserData(const CMAVOUserData&) = delete;
  CMAVOUserData& operator=(const CMAVOUserData&) = delete;

  CMAVOKelRegistration* GetRegistration() const { return m_link.list; }
  u32 GetTypeId() const { return m_typeId; }

 private:
  friend struct CMAVOUserDataKind;
  MAVOListLink<CMAVOKelRegistration, CMAVOUserData> m_link;  // registration, previous, next
  u32 m_typeId;
};
