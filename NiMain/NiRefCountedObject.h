// The reference-counted base of the 3-D engine's objects. A new object has a
// count of 0; every counted holder (NiRefPtr) adds 1 while it holds the
// object, and the holder that brings the count back to 0 destroys it. An
// object whose count never rose above 0 is destroyed by nobody.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiRefCountedObject {
 public:
  MAVO_ALLOC_OPERATORS

  NiRefCountedObject() = default;
  // Copies of an object are new objects: they start unheld.
  NiRefCountedObject(const NiRefCountedObject&) : m_uiRefCount(0) {}
  NiRefCountedObject& operator=(const NiRefCountedObject&) { return *this; }
  virtual ~NiRefCountedObject() = default;

  u32 GetRefCount() const { return m_uiRefCount; }
  void IncRefCount() { ++m_uiRefCount; }
  // Takes one reference away; destroys the object when none is left.
  void DecRefCount() {
    if (--m_uiRefCount == 0) delete this;
  }

 private:
  u32 m_uiRefCount = 0;
};
