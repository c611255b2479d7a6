// One float key track, shared by the controllers that animate from it and
// by their clones.
#pragma once

#include "NiAnimation/NiKeyTrack.h"

class NiFloatData : public NiKeyTrackData<NiAnimationKey::CONTENT_FLOAT> {
  NiDeclareRTTI

      public : static NiObject*
               Create();
};
