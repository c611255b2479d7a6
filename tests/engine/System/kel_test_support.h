// Shared fixtures of the object-system tests: a registry of test classes kept
// apart from the program's own, and a probe object that logs its handler
// calls and answers with chosen results.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/System/mavokel.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"

namespace keltest {

// A class tree in a registry of its own. Classes are given as (name, parent
// name); a null parent makes a top class. Ids follow the order given.
class TestRegistry {
 public:
  struct ClassSpec {
    const char* name;
    const char* parent;
  };

  explicit TestRegistry(const std::vector<ClassSpec>& classes, bool finalise = true) {
    Parents().erase(&registry);
    for (const ClassSpec& c : classes) Add(c.name, c.parent);
    if (finalise) registry.Finalise();
  }

  void Add(const char* name, const char* parent) {
    u32 parentId = 0;
    if (parent != nullptr) parentId = Id(parent);
    const u32 id = registry.Register(name, nullptr, &TestRegistry::Init, 0);
    std::vector<u32>& parents = Parents()[&registry];
    parents.resize(id + 1);
    parents[id] = parentId;
  }

  u32 Id(const std::string& name) {
    for (CMAVOKelRegistration* r = FirstAnywhere(); r != nullptr; r = NextAnywhere(r)) {
      if (name == r->GetName()) return r->GetClassId();
    }
    return 0;
  }
  CMAVOKelRegistration* Reg(const std::string& name) { return registry.GetRegistration(Id(name)); }

  CMAVOKelRegistrationManager registry;

 private:
  // Script-initialisation of a test class: the parent given at Add. While
  // it runs the registration still stands in the registry's own list.
  static void Init(CMAVOKelRegistration* r) { r->SetParentClassId(Parents()[r->GetList()][r->GetClassId()]); }
  static std::map<const CMAVOKelRegistrationList*, std::vector<u32>>& Parents() {
    static std::map<const CMAVOKelRegistrationList*, std::vector<u32>> parents;
    return parents;
  }
  // Every registration of the registry, before or after finalisation (pre-order).
  CMAVOKelRegistration* FirstAnywhere() { return registry.First(); }
  CMAVOKelRegistration* NextAnywhere(CMAVOKelRegistration* r) {
    if (r->First() != nullptr) return r->First();
    for (;;) {
      if (CMAVOKelRegistration* sibling = r->GetNextSibling()) return sibling;
      CMAVOKelRegistrationList* up = r->GetList();
      if (up == nullptr || !up->IsRegistration()) return nullptr;
      r = static_cast<CMAVOKelRegistration*>(up);
    }
  }
};

// Logs "<name>.<handler><stage>" (with "(<argument>)" when asked) and
// returns the result set for that handler. An action, when set, runs inside
// the handler before it returns.
class Probe : public CMAVOKel {
 public:
  enum Handler { kPre1, kPost1, kPre2, kPost2 };

  Probe(CMAVOKelChildList* parent, CMAVOKelRegistration* registration, const char* objectName,
        std::vector<std::string>* log)
      : CMAVOKel(parent, registration), m_log(log) {
    name = CMAVOString(objectName);
  }
  ~Probe() override {
    if (destroyed != nullptr) *destroyed = true;
  }

  int PreStage1(u32 argument) override { return Handle(kPre1, "pre1", argument); }
  int PostStage1(u32 argument) override { return Handle(kPost1, "post1", argument); }
  int PreStage2(u32 argument) override { return Handle(kPre2, "pre2", argument); }
  int PostStage2(u32 argument) override { return Handle(kPost2, "post2", argument); }

  int result[4] = {0, 0, 0, 0};
  std::function<void(Probe*)> action[4];
  bool logArguments = false;
  bool* destroyed = nullptr;

 private:
  int Handle(Handler h, const char* label, u32 argument) {
    std::string entry = std::string(name.c_str()) + "." + label;
    if (logArguments) entry += "(" + std::to_string(argument) + ")";
    m_log->push_back(entry);
    if (action[h]) {
      std::function<void(Probe*)> run = action[h];
      run(this);
    }
    return result[h];
  }
  std::vector<std::string>* m_log;
};

inline std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

}  // namespace keltest
