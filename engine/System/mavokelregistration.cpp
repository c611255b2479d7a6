/*
 * Implements the class tree, in which a registration is both a node in its parent's list and the
 * holder of the registrations derived from it. Most list methods forward to one of three list
 * kinds: registrations, live instances or user data. Destruction runs down the tree, since a
 * registration deletes its instances and user data, and its base then deletes the derived
 * registrations. Dumping follows the same tree, one level deeper per derived class.
 */
#include "engine/System/mavokelregistration.h"

#include "engine/System/mavotreeprefix.h"

using RegistrationList = MAVOList<CMAVOKelRegistrationKind>;
using InstanceList = MAVOList<CMAVOKelInstanceKind>;
using UserDataList = MAVOList<CMAVOUserDataKind>;

// ---- Registration list -----------------------------------------------------

CMAVOKelRegistrationList::~CMAVOKelRegistrationList() {
  // Each registration leaves this list as it dies.
  while (CMAVOKelRegistration* registration = m_registrations.first) delete registration;
}

CMAVOKelRegistration* CMAVOKelRegistrationList::Next(CMAVOKelRegistration* registration) {
  return RegistrationList::Next(this, registration);
}
CMAVOKelRegistration* CMAVOKelRegistrationList::Prev(CMAVOKelRegistration* registration) {
  return RegistrationList::Prev(this, registration);
}
void CMAVOKelRegistrationList::AddFirst(CMAVOKelRegistration* registration) {
  RegistrationList::AddFirst(this, registration);
}
void CMAVOKelRegistrationList::AddLast(CMAVOKelRegistration* registration) {
  RegistrationList::AddLast(this, registration);
}
void CMAVOKelRegistrationList::Remove(CMAVOKelRegistration* registration) { RegistrationList::Remove(registration); }
// Relinks the registration from its present list to this one, so a caller walking the old list
// must fetch the next entry first, as the registry's Finalise does.
void CMAVOKelRegistrationList::MoveToFront(CMAVOKelRegistration* registration) {
  RegistrationList::MoveToFront(this, registration);
}

// ---- Registration ----------------------------------------------------------

CMAVOKelRegistration::CMAVOKelRegistration(const char* name, u32 classId, CMAVOKelRegistrationList* list,
                                           MAVOKelCreateFunction create, u32 flags,
                                           MAVOKelScriptInitFunction scriptInit)
    : m_create(create), m_classId(classId), m_scriptInit(scriptInit), m_classFlags(flags), m_name(name) {
  // Bit 0 tells a registration from the registry. Climbs up the tree test it before casting a list
  // to a registration, so it must be set on every registration.
  m_flags |= 1;
  if (list != nullptr) RegistrationList::AddLast(list, this);
}

// Both loops read the list head again on each pass instead of saving a next pointer, because
// deleting an object also deletes its children, which may be instances of this same class. They
// end only because each deleted element unlinks itself.
CMAVOKelRegistration::~CMAVOKelRegistration() {
  while (CMAVOKel* object = m_instances.first) delete object;
  while (CMAVOUserData* data = m_userData.first) delete data;
  RegistrationList::Remove(this);
  MAVODeleteArray(m_isA);
  m_isA = nullptr;
}

// Takes ownership of the array and frees the previous one, so the current array must not be passed
// in again. IsA reads class id 10 from byte 10 >> 3 = 1, bit 10 & 7 = 2, so the array must reach
// the highest class id.
void CMAVOKelRegistration::SetIsABits(u8* bits) {
  MAVODeleteArray(m_isA);
  m_isA = bits;
}

CMAVOKel* CMAVOKelRegistration::NextInstance(CMAVOKel* object) { return InstanceList::Next(this, object); }
CMAVOKel* CMAVOKelRegistration::PrevInstance(CMAVOKel* object) { return InstanceList::Prev(this, object); }
// An object's registration is the list its instance link points to, so moving it here from another
// registration also changes what GetRegistration returns.
void CMAVOKelRegistration::MoveInstanceToFront(CMAVOKel* object) { InstanceList::MoveToFront(this, object); }
void CMAVOKelRegistration::MoveInstanceToBack(CMAVOKel* object) { InstanceList::MoveToBack(this, object); }

CMAVOUserData* CMAVOKelRegistration::NextUserData(CMAVOUserData* data) { return UserDataList::Next(this, data); }
CMAVOUserData* CMAVOKelRegistration::PrevUserData(CMAVOUserData* data) { return UserDataList::Prev(this, data); }

// Returns the first match in list order, so a later entry with the same type id stays hidden; null
// when none matches.
CMAVOUserData* CMAVOKelRegistration::FindUserData(u32 typeId) {
  CMAVOUserDataListIterator it(this);
  while (CMAVOUserData* data = it.Next()) {
    if (data->GetTypeId() == typeId) return data;
  }
  return nullptr;
}

// ---- Dump ------------------------------------------------------------------

void CMAVOKelRegistration::AddHoldingSegments(MAVOTreePrefix& prefix) const {
  prefix.AddSegment(m_tree.next != nullptr);
  prefix.AddSegment(m_registrations.first != nullptr);
}

char* CMAVOKelRegistration::FormatDumpLine(char* buffer, u32 size, int depth) const {
  MAVOTreePrefix prefix(buffer, size);
  // The climb ends at the registry, whose clear flag bit makes the first function return null.
  prefix.AddSegments(
      this, depth,
      [](const CMAVOKelRegistration* r) -> const CMAVOKelRegistration* {
        CMAVOKelRegistrationList* list = r->GetList();
        return list != nullptr && list->IsRegistration() ? static_cast<const CMAVOKelRegistration*>(list) : nullptr;
      },
      [](const CMAVOKelRegistration* r) { return r->GetNextSibling() != nullptr; });
  prefix.AddConnector(m_tree.next != nullptr);
  prefix.Append("%s:%d\n", m_name != nullptr ? m_name : "", static_cast<int>(m_classId));
  return buffer;
}

void CMAVOKelRegistration::Dump(int depth) {
  // Debug aid: every line is formatted and discarded.
  char* line = static_cast<char*>(MAVOAlloc(kMAVODumpLineSize, __LINE__, __FILE__));
  // Without a buffer the whole branch is skipped, derived classes included.
  if (line == nullptr) return;
  FormatDumpLine(line, kMAVODumpLineSize, depth);
  for (CMAVOUserData* data = m_userData.first; data != nullptr; data = NextUserData(data)) data->Dump(depth);
  CMAVOKelInstanceListIterator instances(this);
  while (CMAVOKel* object = instances.Next()) {
    MAVOTreePrefix prefix(line, kMAVODumpLineSize);
    AddHoldingSegments(prefix);
    const char* objectName = object->name.c_str();
    prefix.Append("Instance: '%s'\n", objectName != nullptr ? objectName : "");
  }
  // The buffer is freed before the recursion, so nested dumps never hold more than one line buffer
  // at a time.
  MAVOFree(line);
  CMAVOKelRegistrationListIterator derived(this);
  while (CMAVOKelRegistration* registration = derived.Next()) registration->Dump(depth + 1);
}
