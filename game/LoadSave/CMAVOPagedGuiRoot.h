// The GUI root the memory-card page scripts create for their pages. It is a
// plain GUI root (pad navigation, pointer, focus, layout, clearing) under a
// class name of its own, so that those scripts can name it.
//
// No script keywords.
#pragma once

#include "engine/Gui/MAVOGUIRoot.h"

class CMAVOPagedGuiRoot : public CMAVOGUIRoot {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOPagedGuiRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPagedGuiRoot() override;

  // Every event goes to the GUI root's own handling; answers its result.
  int OnEvent(CAMAVOEvent* event) override;
};
