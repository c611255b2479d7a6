// Small scene files for tests: a named one-triangle shape, and the bytes of
// a NIF file that the engine's stream writes for a set of objects, as a disc
// folder or a loader is given them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "NiMain/NiStream.h"
#include "engine/Mem/MAVONew.h"
#include "tests/NiMain/NiTriangleFixture.h"

namespace zmtest {

// The file holding the objects as top objects, in order; empty when the
// stream cannot write it. The caller keeps the objects alive.
inline std::vector<u8> NifBytes(std::initializer_list<NiObject*> objects) {
  NiStream stream;
  for (NiObject* object : objects) stream.AddTopObject(object);
  u8* buffer = nullptr;
  u32 size = 0;
  std::vector<u8> bytes;
  if (stream.SaveMemory(buffer, size)) bytes.assign(buffer, buffer + size);
  MAVOFree(buffer);
  return bytes;
}

inline std::vector<u8> NifBytes(NiObject* object) { return NifBytes({object}); }

// The same file as a string of bytes.
inline std::string NifText(NiObject* object) {
  const std::vector<u8> bytes = NifBytes(object);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace zmtest
