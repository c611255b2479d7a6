// One position key track, shared by the controllers that animate from it and
// by their clones.
#pragma once

#include "NiAnimation/NiKeyTrack.h"

class NiPosData : public NiKeyTrackData<NiAnimationKey::CONTENT_POSITION> {
  NiDeclareRTTI

      public : static NiObject*
               Create();
};
