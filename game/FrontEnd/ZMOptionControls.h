// What the settings and cheats pages share: a table of controls, each tying
// a switch, a slider or a scroller of the page to a value the game status
// keeps. Shown, a page sets every control from its value; hidden, it
// compares the controls marked so with their values (in table order, up to
// the first difference, which marks the status unsaved) and stores every
// value back. Values are compared in control units: a kept float is shown
// as the nearest whole step, so showing and leaving a page changes nothing.
//
// A control whose item (or slider or scroller object) does not exist is
// neither set, compared nor stored: its value stays as kept, and it is
// named once on the debug console.
#pragma once

#include "platform/os/types.h"

class CAMAVOEvent;
class CZMGameStatus;
class CZMPageHandler;

enum ZMOptionControlKind : u32 {
  ZM_OPTION_SWITCH = 0,    // an auto icon of the page; its look is the value
  ZM_OPTION_SLIDER = 1,    // a CMAVOISlider behind the item; its selection
  ZM_OPTION_SCROLLER = 2,  // a CMAVOIScroller behind the item; 0 to 100
};

struct ZMOptionControl {
  const char* item = nullptr;
  ZMOptionControlKind kind = ZM_OPTION_SWITCH;
  const char* control = nullptr;  // the slider's or scroller's name
  bool compared = false;          // a difference marks the status unsaved
  // The kept value in control units, and the store of a control value.
  s32 (*read)(const CZMGameStatus& status) = nullptr;
  void (*store)(CZMGameStatus& status, s32 value) = nullptr;
  const char* label = nullptr;  // its name in the trace; null: not traced
  bool traceFloat = false;      // traced as the kept float (value / scale)
  f32 traceScale = 100.0f;
};

// A kept float in control units: value x scale rounded to the nearest whole
// number, within 0 to 100 (a scroller's range).
s32 ZMControlUnits(f32 value, f32 scale);

// 1 when the control exists in the page (the switch, or the item and its
// slider or scroller); a missing one is named once.
bool ZMOptionControlExists(CZMPageHandler* page, const ZMOptionControl& row);
// The control's value in control units.
s32 ZMOptionControlValue(CZMPageHandler* page, const ZMOptionControl& row);

// Page shown: every existing control from its value.
void ZMShowOptionControls(CZMPageHandler* page, const ZMOptionControl* rows, u32 count);
// Page hidden: compares, marks the status unsaved on a difference, stores
// every existing control. Without a status nothing happens.
void ZMStoreOptionControls(CZMPageHandler* page, const ZMOptionControl* rows, u32 count);
// With --trace-gui: one line of the page's stored values and the unsaved
// flag, with `extra` (already formatted) before the flag.
void ZMTraceOptionControls(CZMPageHandler* page, const ZMOptionControl* rows, u32 count, const char* extra);

// A settings page's events after CZMPageHandler::OnEvent: page shown sets
// the controls (0); page hidden stores them and traces the line (1); back
// and value changed are taken (1); anything else, and a non-GUI event, 0.
int ZMOptionPageEvent(CZMPageHandler* page, CAMAVOEvent* event, const ZMOptionControl* rows, u32 count);

// The music and sound-effect volumes of the first sound manager; nothing
// without one.
void ZMApplyMusicVolume(f32 volume);
void ZMApplyEffectsVolume(f32 volume);

// A slab's slide: its `rectalign` left and right from `from` to `to` and
// its alpha from fromAlpha to toAlpha for 0.5 s with the tag; a slab sliding
// in (fromAlpha 0) is hidden until its transition runs. A missing slab is
// named once.
void ZMSlideSlab(CZMPageHandler* page, const char* slab, f32 from, f32 to, f32 fromAlpha, f32 toAlpha, s32 tag);
