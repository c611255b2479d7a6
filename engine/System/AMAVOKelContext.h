// The base of the game's contexts (start-up, loading, front end, the race,
// the track editor): a script object with nothing of its own.
#pragma once

#include "engine/System/mavokelscript.h"

class CAMAVOKelContext : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CAMAVOKelContext(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CAMAVOKelContext() override = default;
};
