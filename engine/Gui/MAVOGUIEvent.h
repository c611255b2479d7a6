// The GUI event: the one message of the GUI toolkit. The GUI root turns pad
// input into pointer, click, navigation and button events, an item's layout
// pass announces the end of its transition, and pages and components send
// their own. Built on the sender's stack and delivered with
// CMAVOGUI::SendEvent (or straight to one handler); receivers compare the
// type id with CMAVOGUIEvent::GetType before they read anything else.
#pragma once

#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/System/AMAVOEvent.h"

class CMAVOGUI;
class CMAVOKel;

// Event codes. Codes 1, 2, 4, 5, 10, 17 and 18 are reserved; nothing sends
// them.
enum : s32 {
  MAVO_GUI_PRESET = 0,           // page logic, before it sets a value through the item's event target
  MAVO_GUI_CLICK = 3,            // parameter 1-3: the select input; pointer fields
  MAVO_GUI_DRAG = 6,             // pointer fields
  MAVO_GUI_POINTER_MOVED = 7,    // pointer fields
  MAVO_GUI_POINTER_ENTERED = 8,  // pointer fields
  MAVO_GUI_POINTER_LEFT = 9,     // pointer fields
  MAVO_GUI_NAVIGATED = 11,       // parameter: direction (5 from a page switch); first: before; second: reached
  MAVO_GUI_BUTTON_UP = 12,       // parameter: the pad mapper's id; first: the pad mapper
  MAVO_GUI_BUTTON_DOWN = 13,     // as 12
  MAVO_GUI_WANTS_FOCUS = 14,
  MAVO_GUI_FOCUS_GAINED = 15,
  MAVO_GUI_FOCUS_LOST = 16,
  MAVO_GUI_GO_TO_PAGE = 19,  // first: the page to show; second: the item to focus
  MAVO_GUI_PAGE_SHOWN = 20,
  MAVO_GUI_PAGE_HIDDEN = 21,
  MAVO_GUI_BACK = 22,             // pointer fields
  MAVO_GUI_TRANSITION_DONE = 23,  // parameter: the transition's tag
  MAVO_GUI_VALUE_CHANGED = 24,    // first: the scroller or slider
};

class CMAVOGUIEvent : public CAMAVOEvent {
 public:
  // The GUI event type id; the payload fields other than the pointer fields
  // and the sender are left for the sender to fill.
  CMAVOGUIEvent(CMAVOGUI* about, s32 eventCode);
  ~CMAVOGUIEvent() override = default;

  // The type id of GUI events: drawn from the registry's type-id counter on
  // the first call and the same for the rest of the run.
  static u32 GetType();

  CMAVOGUI* item;  // what the event is about; the same while it bubbles
  s32 code;
  s32 parameter;
  CMAVOKel* firstObject;
  CMAVOKel* secondObject;
  f32 pointerX = 0.0f;
  f32 pointerY = 0.0f;
  f32 deltaX = 0.0f;
  f32 deltaY = 0.0f;
  CMAVOGUI* sender = nullptr;  // the item that forwarded the event to its event target
};

// The GUI trace: one line for each GUI event the root sends and each change
// of focus, handed to the trace hook the program sets (MAVOGUIHooks::trace)
// and added as a line to every console (CMAVOGUIConsole). On while either
// listens.
bool MAVOGUITraceOn();
// "gui event <code> item \"<name>\" id <id> param <parameter>".
void MAVOGUITraceEvent(const CMAVOGUIEvent* event);
// "gui focus \"<old name>\" -> \"<new name>\"" (an empty name for none).
void MAVOGUITraceFocus(CMAVOGUI* from, CMAVOGUI* to);
// "gui page shown \"<name>\"" or "gui page hidden \"<name>\"".
void MAVOGUITracePage(CMAVOGUI* page, bool shown);
// "gui value \"<name>\" <value>": a scroller's or slider's new value.
void MAVOGUITraceValue(CMAVOKel* control, f32 value);
// A line of the GUI's users (pages, message boxes) in the same trace.
void MAVOGUITraceLine(const char* line);
