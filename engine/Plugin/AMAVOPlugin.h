// The base of every plugin: an object placed as a child of what it acts on
// (a car, a camera, a world object) that does its work in the stage
// handlers of the frame walk. A plugin starts switched off: neither it nor
// anything below it takes part in the walk until it switches its own stages
// on (SetEnableStage, and propagatestage for its children), or a script
// sets them with the enablestage and propagatestage keys.
#pragma once

#include "engine/System/mavokelscript.h"

class CAMAVOPlugin : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CAMAVOPlugin(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CAMAVOPlugin() override;
};
