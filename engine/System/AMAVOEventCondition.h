// An event condition fires the event dispatchers placed as its direct
// children. Derived conditions decide when to fire.
#pragma once

#include "engine/System/mavokelscript.h"

class CAMAVOEventCondition : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CAMAVOEventCondition(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CAMAVOEventCondition() override = default;

  // Dispatches each direct child that is a dispatcher, first to last; the
  // next child is taken after each dispatch.
  void Fire();
};
