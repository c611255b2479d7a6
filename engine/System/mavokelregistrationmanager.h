// The class registry: class ids, the class tree, is-a bitsets, the live
// instances of every class and the finders over them, and the counter from
// which run-time type ids are drawn.
//
// Classes register before start-up, one explicit registration function per
// subsystem in a fixed order; ids are 1, 2, 3 ... in registration order.
// CMAVOKelRegistrationManager::Finalise, once at start-up, builds the table
// from class id to registration, runs every class's script-initialisation,
// arranges the class tree and gives every class its is-a bitset. No class may
// register after that.
#pragma once

#include "engine/System/mavokelregistration.h"
#include "platform/os/types.h"

class CMAVOKelRegistrationManager : public CMAVOKelRegistrationList {
 public:
  // The one registry of the program, made on first use.
  static CMAVOKelRegistrationManager* Get();

  // An empty registry (the program uses the one from Get).
  CMAVOKelRegistrationManager() = default;
  // Frees the class table, then deletes every registration.
  ~CMAVOKelRegistrationManager() override;

  // Appends a registration record for the class and returns its id, which
  // the caller keeps in its class's static class-id variable.
  u32 Register(const char* className, MAVOKelCreateFunction create, MAVOKelScriptInitFunction scriptInit, u32 flags);
  u32 NextClassId() { return ++m_classCount; }
  // The next run-time type id (event types, attachment types, state
  // values); counted apart from class ids, the first is 1.
  static u32 NewTypeId();

  void Finalise();
  bool IsFinalised() const { return m_classTable != nullptr; }

  u32 GetClassCount() const { return m_classCount; }
  // The registration of a class id; null before finalisation or for an id
  // outside 1..class count.
  CMAVOKelRegistration* GetRegistration(u32 classId) const {
    return m_classTable != nullptr && classId <= m_tableCount ? m_classTable[classId] : nullptr;
  }

  // Finders over the live instances of a class (and, with with-subclasses
  // 1, of the classes derived from it), in instance-iterator order.
  CMAVOKel* FindByName(CMAVOString name, u32 classId, int withSubclasses);
  CMAVOKel* FindById(s32 id, u32 classId, int withSubclasses);
  CMAVOKel* FindFirst(u32 classId, int withSubclasses);
  u32 CountInstances(u32 classId, int withSubclasses);

  void DumpAll();

 private:
  CMAVOKelRegistration** m_classTable = nullptr;
  u32 m_classCount = 0;
  u32 m_tableCount = 0;  // the class count when the table was built
};

// Registers class T under the name scripts use, with T::Create and
// T::InitScript, and keeps the id it is given in T::ms_classId. One line per
// class in its subsystem's registration function; the order of the lines
// gives the ids.
template <class T>
void MAVORegisterClass(CMAVOKelRegistrationManager* registry, const char* name, u32 flags = 0) {
  T::ms_classId = registry->Register(name, T::Create, T::InitScript, flags);
}

// Registers a base class that nothing makes objects of: no create function.
template <class T>
void MAVORegisterBaseClass(CMAVOKelRegistrationManager* registry, const char* name) {
  T::ms_classId = registry->Register(name, nullptr, T::InitScript, 0);
}

// Defines T::Create for a class whose objects are made from their parent and
// the class's registration alone: a new T as the parent's last child. A
// Create that does more is written out.
#define MAVO_DEFINE_CREATE(T)                                                                      \
  CMAVOKel* T::Create(CMAVOKelChildList* parent) {                                                 \
    return MAVO_NEW T(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(T::ms_classId)); \
  }

// Visits the live instances of a class: its own instances in list order
// (creation order unless moved), then, with with-subclasses 1, the classes
// below it depth first, each class before the classes derived from it. The
// instance last returned must not be deleted before the next step; deleting
// other objects is allowed.
class CMAVOKelInstanceIterator {
 public:
  // Over the class of the given id in the program's registry.
  CMAVOKelInstanceIterator(u32 classId, int withSubclasses);
  // Over the class of the given registration.
  CMAVOKelInstanceIterator(CMAVOKelRegistration* start, int withSubclasses);
  virtual ~CMAVOKelInstanceIterator() = default;

  CMAVOKel* Next();
  // The next step starts again at the start class.
  void Reset() {
    m_current = nullptr;
    m_registration = nullptr;
    m_done = false;
  }

 private:
  int m_withSubclasses;
  CMAVOKel* m_current = nullptr;
  CMAVOKelRegistration* m_registration = nullptr;
  CMAVOKelRegistrationList* m_holder = nullptr;  // the list that holds m_registration
  CMAVOKelRegistration* m_start;
  bool m_done = false;  // the walk has ended: every further step gives null
};
