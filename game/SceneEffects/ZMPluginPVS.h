// Hides the objects of the visibility space that holds its camera while
// that camera renders. Placed over a game camera (its first direct child of
// that class): in its pre-stage 2 it takes the first space, by ids 1, 2,
// 3 ... up to the first missing id, whose box holds the camera node's local
// translation (faces included) and sets the app-culled flag of the space's
// objects; its post-stage 2, after the camera has rendered, clears the flag
// again on the objects whose flag it set (an object hidden beforehand by
// something else stays hidden). Other views are not affected.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiTArray.h"
#include "engine/Game/mavokelgame.h"

class CMAVOKelReference;
class ZMPVSSpace;

class ZMPluginPVS : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Makes its node (an empty node under the enclosing world object's node);
  // pre-stage 2 and post-stage 2 on.
  ZMPluginPVS(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMPluginPVS() override = default;

  int PreStage2(u32 argument) override;
  int PostStage2(u32 argument) override;

  // The space applied in the last rendered frame; null when none (or when
  // it has gone).
  ZMPVSSpace* GetCurrentSpace() const;

 private:
  CMAVOKelReference* m_currentSpace = nullptr;
  // The objects whose flag this frame's pre-stage 2 set.
  NiTArray<NiRefPtr<NiAVObject>> m_culled{0, 1};
};
