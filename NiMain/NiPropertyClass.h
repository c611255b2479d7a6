// The class-level pattern every concrete property class follows, written
// once: its fixed type id, the create function it registers with the loader
// registry, its start-up registration (loader and default instance), and a
// clone made as a new default instance with the class's member copy
// (Derived::CopyMembersTo) applied.
#pragma once

#include "NiMain/NiProperty.h"

template <class Derived, u32 TYPE>
class NiPropertyClass : public NiProperty {
 public:
  static constexpr u32 kType = TYPE;

  static NiObject* Create() { return MAVO_NEW Derived; }
  static void Register() { RegisterPropertyClass<Derived>(); }
  NiObject* NewClone() override {
    Derived* pkClone = MAVO_NEW Derived;
    if (pkClone != nullptr) static_cast<Derived*>(this)->CopyMembersTo(pkClone);
    return pkClone;
  }
  u32 GetType() const override { return TYPE; }
};
