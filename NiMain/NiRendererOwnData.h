// Data that one renderer keeps with a renderer-specific property. The
// property owns it and deletes it with itself; a clone of the property gets
// the data's own copy for the clone.
#pragma once

#include "engine/Mem/MAVONew.h"

class NiRendererSpecificProperty;

class NiRendererSpecificData {
 public:
  MAVO_ALLOC_OPERATORS

  virtual ~NiRendererSpecificData() = default;
  // New data belonging to the given property.
  virtual NiRendererSpecificData* CloneFor(NiRendererSpecificProperty* pkProperty) = 0;
};
