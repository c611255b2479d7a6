// Test helper: a one-triangle shape, for tests that need named geometry in
// a scene but never draw it.
#pragma once

#include "NiMain/NiTriShape.h"
#include "engine/Mem/MAVONew.h"

// A one-triangle shape of that name (vertices at the origin, +x and +y).
inline NiTriShape* NiNamedTriangle(const char* name) {
  NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, 3);
  vertices[0] = NiPoint3(0.0f, 0.0f, 0.0f);
  vertices[1] = NiPoint3(1.0f, 0.0f, 0.0f);
  vertices[2] = NiPoint3(0.0f, 1.0f, 0.0f);
  u16* indices = MAVO_NEW_ARRAY(u16, 3);
  indices[0] = 0;
  indices[1] = 1;
  indices[2] = 2;
  auto* shape = MAVO_NEW NiTriShape(3, vertices, nullptr, nullptr, nullptr, 1, indices);
  shape->SetName(name);
  return shape;
}
