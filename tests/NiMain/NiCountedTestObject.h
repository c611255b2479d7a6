// Test helper: a counted object that tells when it dies.
#pragma once

#include "NiMain/NiRefPtr.h"

struct NiCountedTestObject : NiRefCountedObject {
  explicit NiCountedTestObject(int* deaths) : deaths(deaths) {}
  ~NiCountedTestObject() override { ++*deaths; }
  int* deaths;
  NiRefPtr<NiCountedTestObject> child;
};
