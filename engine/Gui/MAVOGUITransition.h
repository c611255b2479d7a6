// A transition: moves a GUI item's rectposition, rectpercent, rectalign and
// alpha from captured start values to end values along an ease-in-out
// curve over a duration in seconds. Made by its user with MAVO_NEW, captured
// and adjusted, then handed to the item (CMAVOGUI::SetTransition), which
// owns it, advances it in its layout pass and deletes it when it ends.
#pragma once

#include "engine/Gui/MAVOGUIArea.h"
#include "engine/Gui/MAVOGUIRect.h"
#include "engine/Mem/MAVONew.h"

class CMAVOGUI;

class CMAVOGUITransition {
 public:
  MAVO_ALLOC_OPERATORS

  // Every value 0, no owner, tag 0.
  CMAVOGUITransition() = default;
  virtual ~CMAVOGUITransition() = default;

  CMAVOGUITransition(const CMAVOGUITransition&) = delete;
  CMAVOGUITransition& operator=(const CMAVOGUITransition&) = delete;

  // Advances by the frame time and writes the values into the owner; 1
  // while running, 0 on the call that finishes it (which writes the end
  // values themselves). A duration of 0 changes nothing and never ends.
  virtual int Update();
  // The item's rectposition, rectalign, rectpercent and alpha as start or
  // end values.
  virtual void CaptureFrom(CMAVOGUI* item);
  virtual void CaptureTo(CMAVOGUI* item);

  CMAVOGUIRect fromRectAlign;
  CMAVOGUIRect fromRectPercent;
  CMAVOGUIArea fromRectPosition;
  f32 fromAlpha = 0.0f;
  f32 duration = 0.0f;
  f32 toAlpha = 0.0f;
  CMAVOGUIRect toRectAlign;
  CMAVOGUIRect toRectPercent;
  CMAVOGUIArea toRectPosition;
  f32 elapsed = 0.0f;
  CMAVOGUI* owner = nullptr;
  s32 tag = 0;
};
