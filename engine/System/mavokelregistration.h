// Class registrations and the class tree.
//
// Every registered class has one CMAVOKelRegistration: its class id and name,
// the create and script-initialisation functions, its flags, the id of its
// parent class, an is-a bitset over all class ids, the live instances of
// exactly this class and its typed attachments. The registrations form the
// class tree: each holds the registrations of the classes derived directly
// from it; the registry holds the top.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "engine/Mem/mavolist.h"
#include "engine/System/mavokel.h"
#include "engine/System/mavouserdata.h"
#include "platform/os/types.h"

class CMAVOKelRegistrationList;

// Create function: makes one object of the class as the parent's last child.
using MAVOKelCreateFunction = CMAVOKel* (*)(CMAVOKelChildList* parent);
// Script-initialisation function: names the parent class, registers the
// class name as a script word and attaches the class's keyword table.
using MAVOKelScriptInitFunction = void (*)(CMAVOKelRegistration* registration);

// Registration flag: one instance is made under the root at start-up.
constexpr u32 MAVO_REGISTRATION_CREATE_AT_STARTUP = 1;

struct CMAVOKelRegistrationKind {
  using Owner = CMAVOKelRegistrationList;
  using Element = CMAVOKelRegistration;
  static MAVOListRecord<CMAVOKelRegistration>& Record(CMAVOKelRegistrationList* owner);
  static MAVOListLink<CMAVOKelRegistrationList, CMAVOKelRegistration>& Link(CMAVOKelRegistration* element);
};

using CMAVOKelInstanceListIterator = MAVOListIterator<CMAVOKelInstanceKind>;
using CMAVOUserDataListIterator = MAVOListIterator<CMAVOUserDataKind>;
using CMAVOKelRegistrationListIterator = MAVOListIterator<CMAVOKelRegistrationKind>;

// The holder of a list of registrations: the registry (the top of the class
// tree, flag bit 0 clear) or a registration (flag bit 0 set).
class CMAVOKelRegistrationList {
 public:
  MAVO_ALLOC_OPERATORS

  CMAVOKelRegistrationList() = default;
  // Deletes every registration in the list.
  virtual ~CMAVOKelRegistrationList();

  CMAVOKelRegistrationList(const CMAVOKelRegistrationList&) = delete;
  CMAVOKelRegistrationList& operator=(const CMAVOKelRegistrationList&) = delete;

  CMAVOKelRegistration* First() { return m_registrations.first; }
  CMAVOKelRegistration* Last() { return m_registrations.last; }
  CMAVOKelRegistration* Next(CMAVOKelRegistration* registration);
  CMAVOKelRegistration* Prev(CMAVOKelRegistration* registration);
  u32 Count() const { return m_registrations.count; }
  void AddFirst(CMAVOKelRegistration* registration);
  void AddLast(CMAVOKelRegistration* registration);
  void Remove(CMAVOKelRegistration* registration);
  void MoveToFront(CMAVOKelRegistration* registration);

  bool IsRegistration() const { return (m_flags & 1) != 0; }

 protected:
  friend struct CMAVOKelRegistrationKind;
  MAVOListRecord<CMAVOKelRegistration> m_registrations;
  u32 m_flags = 0;
};

class CMAVOKelRegistration : public CMAVOKelRegistrationList {
 public:
  // Stores the values and appends itself at the end of the given list.
  CMAVOKelRegistration(const char* name, u32 classId, CMAVOKelRegistrationList* list, MAVOKelCreateFunction create,
                       u32 flags, MAVOKelScriptInitFunction scriptInit);
  // Deletes the live instances and the attachments, leaves the class tree,
  // then (through the base) deletes the registrations below.
  ~CMAVOKelRegistration() override;

  u32 GetClassId() const { return m_classId; }
  const char* GetName() const { return m_name; }
  u32 GetFlags() const { return m_classFlags; }
  u32 GetParentClassId() const { return m_parentClassId; }
  void SetParentClassId(u32 classId) { m_parentClassId = classId; }
  MAVOKelCreateFunction GetCreateFunction() const { return m_create; }
  MAVOKelScriptInitFunction GetScriptInitFunction() const { return m_scriptInit; }
  // The list that holds this registration: its parent class's registration,
  // or the registry.
  CMAVOKelRegistrationList* GetList() const { return m_tree.list; }
  CMAVOKelRegistration* GetNextSibling() const { return m_tree.next; }

  // Whether the class is the given class or derives from it. Valid after
  // the registry has been finalised; id 0 is never set.
  bool IsA(u32 classId) const {
    return m_isA != nullptr && classId != 0 && ((m_isA[classId >> 3] >> (classId & 7)) & 1) != 0;
  }
  const u8* GetIsABits() const { return m_isA; }
  void SetIsABits(u8* bits);

  // The live instances of exactly this class.
  CMAVOKel* FirstInstance() { return m_instances.first; }
  CMAVOKel* LastInstance() { return m_instances.last; }
  CMAVOKel* NextInstance(CMAVOKel* object);
  CMAVOKel* PrevInstance(CMAVOKel* object);
  u32 InstanceCount() const { return m_instances.count; }
  // Takes the object out of its registration's instances and puts it first
  // or last here.
  void MoveInstanceToFront(CMAVOKel* object);
  void MoveInstanceToBack(CMAVOKel* object);

  CMAVOUserData* FirstUserData() { return m_userData.first; }
  CMAVOUserData* NextUserData(CMAVOUserData* data);
  CMAVOUserData* PrevUserData(CMAVOUserData* data);
  CMAVOUserData* FindUserData(u32 typeId);

  void Dump(int depth);

  // The lead of the dump lines that list what the class holds: this
  // registration's own segment, then "|    " when the class has derived
  // classes, else five blanks.
  void AddHoldingSegments(class MAVOTreePrefix& prefix) const;
  // The dump line of the registration itself, cut to fit the buffer.
  char* FormatDumpLine(char* buffer, u32 size, int depth) const;

 private:
  friend struct CMAVOKelInstanceKind;
  friend struct CMAVOUserDataKind;
  friend struct CMAVOKelRegistrationKind;

  MAVOListRecord<CMAVOKel> m_instances;
  MAVOListRecord<CMAVOUserData> m_userData;
  MAVOListLink<CMAVOKelRegistrationList, CMAVOKelRegistration> m_tree;  // list, previous, next
  MAVOKelCreateFunction m_create;
  u32 m_classId;
  MAVOKelScriptInitFunction m_scriptInit;
  u32 m_classFlags;
  const char* m_name;  // not copied
  u32 m_parentClassId = 0;
  u8* m_isA = nullptr;  // owned, null until finalisation
};

inline MAVOListRecord<CMAVOKel>& CMAVOKelInstanceKind::Record(CMAVOKelRegistration* owner) {
  return owner->m_instances;
}
inline MAVOListLink<CMAVOKelRegistration, CMAVOKel>& CMAVOKelInstanceKind::Link(CMAVOKel* element) {
  return element->m_instance;
}
inline MAVOListRecord<CMAVOUserData>& CMAVOUserDataKind::Record(CMAVOKelRegistration* owner) {
  return owner->m_userData;
}
inline MAVOListLink<CMAVOKelRegistration, CMAVOUserData>& CMAVOUserDataKind::Link(CMAVOUserData* element) {
  return element->m_link;
}
inline MAVOListRecord<CMAVOKelRegistration>& CMAVOKelRegistrationKind::Record(CMAVOKelRegistrationList* owner) {
  return owner->m_registrations;
}
inline MAVOListLink<CMAVOKelRegistrationList, CMAVOKelRegistration>& CMAVOKelRegistrationKind::Link(
    CMAVOKelRegistration* element) {
  return element->m_tree;
}
