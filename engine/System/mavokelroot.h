// The root of the object tree: the only child of the object-system
// singleton, named "Root". Its own handlers are switched off (enablestage 0),
// so the frame walk passes through it to its children. Scripts can neither
// create nor configure it.
#pragma once

#include "engine/System/mavokel.h"

class CMAVOKelRoot : public CMAVOKel {
 public:
  static inline u32 ms_classId = 0;

  // Create function: one root under the parent.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  // Script-initialisation: the parent class is CMAVOKel; no class-name word
  // and no keyword table.
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOKelRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOKelRoot() override = default;
};
