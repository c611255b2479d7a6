// Shared pieces of the tests that run scene scripts through the program: a
// model file of one green square for the scenes' disc.
#pragma once

#include <initializer_list>
#include <string>

#include "NiMain/NiNode.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiVertexColorProperty.h"
#include "engine/Mem/MAVONew.h"
#include "tests/support/SceneFiles.h"

namespace gametest {

template <class T>
T* SceneArray(std::initializer_list<T> values) {
  T* array = MAVO_NEW_ARRAY(T, u32(values.size()));
  u32 i = 0;
  for (const T& value : values) array[i++] = value;
  return array;
}

// A node holding a green square of side 20 in the x-z plane, centred on the
// node and drawn from both sides; its vertex colours are its emissive
// colour, so no light is needed. The model file's bytes; empty when it
// could not be written.
inline std::string SquareNIF() {
  NiRefPtr<NiNode> root = MAVO_NEW NiNode;
  root->SetName("square");
  const NiColorRGBA green(0.0f, 1.0f, 0.0f, 1.0f);
  auto* shape = MAVO_NEW NiTriShape(4, SceneArray<NiPoint3>({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}),
                                    SceneArray<NiPoint3>({{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}}),
                                    SceneArray<NiColorRGBA>({green, green, green, green}), nullptr, 4,
                                    SceneArray<u16>({0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}));
  auto* vertexColor = MAVO_NEW NiVertexColorProperty;
  vertexColor->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
  vertexColor->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  shape->GetPropertyList().AddHead(vertexColor);
  root->AddChild(shape);
  return zmtest::NifText(root);
}

}  // namespace gametest
