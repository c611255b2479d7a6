#include "engine/System/mavokelregistrationmanager.h"

namespace {
u32 s_typeIdCounter = 0;
}  // namespace

// ---- Registry --------------------------------------------------------------

CMAVOKelRegistrationManager* CMAVOKelRegistrationManager::Get() {
  // Lives for the rest of the process: the objects it lists hold names and
  // blocks of the engine's heaps, which must not be touched once those are
  // gone at exit.
  static CMAVOKelRegistrationManager* const registry = MAVO_NEW CMAVOKelRegistrationManager;
  return registry;
}

CMAVOKelRegistrationManager::~CMAVOKelRegistrationManager() {
  MAVODeleteArray(m_classTable);
  m_classTable = nullptr;
  m_tableCount = 0;
}

u32 CMAVOKelRegistrationManager::Register(const char* className, MAVOKelCreateFunction create,
                                          MAVOKelScriptInitFunction scriptInit, u32 flags) {
  const u32 classId = NextClassId();
  MAVO_NEW CMAVOKelRegistration(className, classId, this, create, flags, scriptInit);
  return classId;
}

u32 CMAVOKelRegistrationManager::NewTypeId() { return ++s_typeIdCounter; }

void CMAVOKelRegistrationManager::Finalise() {
  if (m_classTable != nullptr) return;
  const u32 count = m_classCount;
  m_classTable = MAVO_NEW_ARRAY(CMAVOKelRegistration*, count + 1);
  if (m_classTable == nullptr) return;
  m_tableCount = count;
  for (CMAVOKelRegistration* r = First(); r != nullptr; r = Next(r)) m_classTable[r->GetClassId()] = r;

  // Script-initialisation names each class's parent; the class then moves to
  // the front of its parent's list, so the classes derived directly from one
  // class stand there in reverse registration order.
  for (CMAVOKelRegistration* r = First(); r != nullptr;) {
    CMAVOKelRegistration* next = Next(r);
    if (MAVOKelScriptInitFunction init = r->GetScriptInitFunction()) init(r);
    if (CMAVOKelRegistration* parent = GetRegistration(r->GetParentClassId())) parent->MoveToFront(r);
    r = next;
  }

  // Each class has its own bit and the bits of all its ancestors.
  const u32 bytes = ((count + 1) >> 3) + 1;
  for (u32 k = 1; k <= count; ++k) {
    CMAVOKelRegistration* r = m_classTable[k];
    if (r == nullptr) continue;
    u8* bits = MAVO_NEW_ARRAY(u8, bytes);
    if (bits == nullptr) continue;
    bits[k >> 3] |= static_cast<u8>(1u << (k & 7));
    for (CMAVOKelRegistrationList* up = r->GetList(); up != nullptr && up->IsRegistration();) {
      CMAVOKelRegistration* ancestor = static_cast<CMAVOKelRegistration*>(up);
      const u32 id = ancestor->GetClassId();
      bits[id >> 3] |= static_cast<u8>(1u << (id & 7));
      up = ancestor->GetList();
    }
    r->SetIsABits(bits);
  }

  DumpAll();
}

CMAVOKel* CMAVOKelRegistrationManager::FindByName(CMAVOString name, u32 classId, int withSubclasses) {
  CMAVOKelInstanceIterator it(GetRegistration(classId), withSubclasses);
  while (CMAVOKel* object = it.Next()) {
    if (object->name == name) return object;
  }
  return nullptr;
}

CMAVOKel* CMAVOKelRegistrationManager::FindById(s32 id, u32 classId, int withSubclasses) {
  CMAVOKelInstanceIterator it(GetRegistration(classId), withSubclasses);
  while (CMAVOKel* object = it.Next()) {
    if (object->id == id) return object;
  }
  return nullptr;
}

CMAVOKel* CMAVOKelRegistrationManager::FindFirst(u32 classId, int withSubclasses) {
  CMAVOKelInstanceIterator it(GetRegistration(classId), withSubclasses);
  return it.Next();
}

u32 CMAVOKelRegistrationManager::CountInstances(u32 classId, int withSubclasses) {
  CMAVOKelRegistration* start = GetRegistration(classId);
  if (start == nullptr) return 0;
  if (withSubclasses != 1) return start->InstanceCount();
  // Breadth first over the class tree below the class; each class is
  // queued once, so the queue never holds more than every class.
  CMAVOKelRegistration** queue = MAVO_NEW_ARRAY(CMAVOKelRegistration*, m_tableCount);
  if (queue == nullptr) return 0;
  u32 tail = 0;
  queue[tail++] = start;
  u32 sum = 0;
  for (u32 head = 0; head < tail; ++head) {
    CMAVOKelRegistrationListIterator derived(queue[head]);
    while (CMAVOKelRegistration* r = derived.Next()) {
      if (tail < m_tableCount) queue[tail++] = r;
    }
    sum += queue[head]->InstanceCount();
  }
  MAVODeleteArray(queue);
  return sum;
}

void CMAVOKelRegistrationManager::DumpAll() {
  CMAVOKelRegistrationListIterator it(this);
  while (CMAVOKelRegistration* r = it.Next()) r->Dump(0);
  CountInstances(CMAVOKel::ms_classId, 1);
}

// ---- Instance iterator -----------------------------------------------------

CMAVOKelInstanceIterator::CMAVOKelInstanceIterator(u32 classId, int withSubclasses)
    : CMAVOKelInstanceIterator(CMAVOKelRegistrationManager::Get()->GetRegistration(classId), withSubclasses) {}

CMAVOKelInstanceIterator::CMAVOKelInstanceIterator(CMAVOKelRegistration* start, int withSubclasses)
    : m_withSubclasses(withSubclasses), m_start(start) {}

CMAVOKel* CMAVOKelInstanceIterator::Next() {
  if (m_start == nullptr || m_done) return nullptr;
  if (m_current != nullptr) {
    m_current = m_registration->NextInstance(m_current);
    if (m_current != nullptr) return m_current;
  }
  for (;;) {
    if (m_registration == nullptr) {
      m_registration = m_start;
      m_holder = m_start->GetList();
    } else if (m_withSubclasses != 1) {
      m_done = true;
      return nullptr;
    } else if (CMAVOKelRegistration* derived = m_registration->First()) {
      m_holder = m_registration;
      m_registration = derived;
    } else {
      // The next sibling, climbing while there is none; the walk never
      // leaves the start class's own subtree.
      for (;;) {
        if (m_registration == m_start) {
          m_done = true;
          return nullptr;
        }
        if (CMAVOKelRegistration* sibling = m_registration->GetNextSibling()) {
          m_registration = sibling;
          break;
        }
        m_registration = static_cast<CMAVOKelRegistration*>(m_holder);
        m_holder = m_registration->GetList();
      }
    }
    m_current = m_registration->FirstInstance();
    if (m_current != nullptr) return m_current;
  }
}
