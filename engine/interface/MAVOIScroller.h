// The scroller: a value control from 0 to 100 (volume, gamma, game speed).
// Not drawn itself: a script object bound to the GUI item whose event
// target names it. Left and right on that item step the value by 5, drags
// move it by the item's width, and the item's child "scroller" (the slab)
// shows it through its percentage position. Every navigation event is
// followed by GUI event 24.
//
// Script keywords: settings (integer, number, number, number; read as the
// slider's and ignored).
#pragma once

#include "engine/System/mavokelscript.h"

class CMAVOGUI;
class CMAVOKelReference;

class CMAVOIScroller : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Idle (both stage masks 0) until the pointer enters the item.
  CMAVOIScroller(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOIScroller() override;

  // Binds, then navigation, drags and pointer enter and leave; always 0.
  int OnEvent(CAMAVOEvent* event) override;
  // The slab update; 0.
  int PreStage1(u32 argument) override;

  // While hovered: the slab follows the value and the pointer the slab.
  void UpdateSlab();
  // Clamps and stores the value and moves the slab at once; no event, no
  // pointer move.
  void SetValue(f32 v);

  // The bound item and its slab; null when unbound or deleted.
  CMAVOGUI* GetItem() const;
  CMAVOGUI* GetSlab() const;

  static int ScriptSettings(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 orientation = 0;  // 0: horizontal
  f32 step = 5.0f;
  f32 value = 50.0f;
  u32 hovered = 0;

 private:
  // The slab's percentage along the axis.
  f32& SlabPercent(CMAVOGUI* slab) const;
  // Moves the slab to the value when it is elsewhere; true when it moved.
  bool MoveSlab();
  void Store(f32 v);

  CMAVOKelReference* m_item = nullptr;
  CMAVOKelReference* m_slab = nullptr;
};
