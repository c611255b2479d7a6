// One colour key track, shared by the controllers that animate from it and
// by their clones.
#pragma once

#include "NiAnimation/NiKeyTrack.h"

class NiColorData : public NiKeyTrackData<NiAnimationKey::CONTENT_COLOR> {
  NiDeclareRTTI

      public : static NiObject*
               Create();
};
