// Test helper: the bytes of a model file holding the given top objects,
// written with the engine's stream.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "NiMain/NiStream.h"
#include "engine/Mem/MAVONew.h"

// The stream's top objects saved to memory.
inline std::vector<u8> NiStreamSavedBytes(NiStream& stream) {
  u8* buffer = nullptr;
  u32 size = 0;
  EXPECT_TRUE(stream.SaveMemory(buffer, size));
  std::vector<u8> bytes(buffer, buffer + size);
  MAVOFree(buffer);
  return bytes;
}

inline std::vector<u8> NiStreamBytesOf(const std::vector<NiObject*>& tops) {
  NiStream stream;
  for (NiObject* top : tops) stream.AddTopObject(top);
  return NiStreamSavedBytes(stream);
}
