// Small scene files for tests: a named one-triangle shape, a named closed
// box of triangle strips, and the bytes of
// a NIF file that the engine's stream writes for a set of objects, as a disc
// folder or a loader is given them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "NiMain/NiPoint3.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTriStrips.h"
#include "NiMain/NiTriStripsData.h"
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

// A closed box of tri strips (eight vertices, the corners of lo .. hi),
// named.
inline NiTriStrips* NamedStripsBox(const char* name, const NiPoint3& lo, const NiPoint3& hi) {
  NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, 8);
  for (u32 i = 0; i < 8; ++i) {
    vertices[i] = NiPoint3((i & 1) != 0 ? hi.x : lo.x, (i & 2) != 0 ? hi.y : lo.y, (i & 4) != 0 ? hi.z : lo.z);
  }
  static const u16 kStrip[] = {0, 1, 2, 3, 6, 7, 4, 5, 0, 1};
  u16* lengths = MAVO_NEW_ARRAY(u16, 1);
  lengths[0] = 10;
  u16* indices = MAVO_NEW_ARRAY(u16, 10);
  for (u32 i = 0; i < 10; ++i) indices[i] = kStrip[i];
  auto* data = MAVO_NEW NiTriStripsData(8, vertices, nullptr, nullptr, nullptr, 8, 1, lengths, indices);
  auto* strips = MAVO_NEW NiTriStrips(data);
  strips->SetName(name);
  return strips;
}

}  // namespace zmtest
