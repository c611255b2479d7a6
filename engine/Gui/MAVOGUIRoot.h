// The GUI root: the top of a GUI tree and the only GUI item that runs in
// the update stage. Every frame it moves its pointer with the pad (freely in
// pointer mode, from item to item along the focus neighbours in tracking
// mode), lays the tree out, turns the pad events of its virtual inputs
// (pad mappers whose ids are the constants left_k .. go_back) into GUI
// events, and before the tree is drawn sets a screen-space camera and clears
// the frame.
//
// The item under the pointer is the highlighted item: it gets clicks and
// back. A root whose stage masks are both 0 is idle and ignores its pad
// events until it is started again. Focus is a separate link, given to items that ask for it (event
// 14); it gets every other input as button down and up events.
//
// Script keywords: tracking (tracking mode), trackingspeed (repeat interval
// in seconds), background r, g, b, clear (bits 1 back buffer, 2 stencil,
// 4 z-buffer), trackto (an item to put the pointer on).
#pragma once

#include "engine/Gui/MAVOGUI.h"

class CMAVOKelReference;
class CMAVOPadMapper;

// Virtual inputs: the ids of the GUI's pad mappers.
enum : u32 {
  MAVO_GUI_LEFT_K = 0xF100,
  MAVO_GUI_RIGHT_K = 0xF101,
  MAVO_GUI_UP_K = 0xF102,
  MAVO_GUI_DOWN_K = 0xF103,
  MAVO_GUI_LEFT_B = 0xF104,
  MAVO_GUI_RIGHT_B = 0xF105,
  MAVO_GUI_MIDDLE_B = 0xF106,
  MAVO_GUI_X_AXIS = 0xF107,
  MAVO_GUI_Y_AXIS = 0xF108,
  MAVO_GUI_X_ANALOGUE = 0xF109,
  MAVO_GUI_Y_ANALOGUE = 0xF10A,
  MAVO_GUI_GO_BACK = 0xF112,
};

// The id of the cursor item that UpdateCursorSprite places on the pointer.
constexpr s32 kMAVOGUICursorId = 0x9999;

class CMAVOGUIRoot : public CMAVOGUI {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords and the virtual-input constants (once).
  static void RegisterWords();

  // rectposition is the display size; runs pre-stage 1 and 2, its children
  // render only. Makes the three links.
  CMAVOGUIRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGUIRoot() override;

  // The event target first; then pad events and focus requests. Answers 1
  // only when the event target handled the event.
  int OnEvent(CAMAVOEvent* event) override;
  int PreStage1(u32 argument) override { return PreUpdate(argument); }
  int PreStage2(u32 argument) override { return PreRender(argument); }
  void Update() override;
  void UpdateScreenRect() override;
  // Places the item with id 0x9999 on the pointer and draws it last.
  virtual void UpdateCursorSprite();

  // Pointer step, layout and screen passes, trackto; returns 2 so that the
  // frame walk does not enter the tree in the update stage.
  int PreUpdate(u32 argument);
  // Screen-space camera and the clear; returns 0.
  int PreRender(u32 argument);

  // Direction 0 left, 1 right, 2 up, 3 down.
  void MoveFocus(u32 direction);
  void MovePointer(f32 dx, f32 dy);
  void MovePointerTo(CMAVOGUI* item);
  void MovePointerToPosition(f32 x, f32 y);
  void UpdatePointer();
  // Clears the links that point at the item (all three for null) and stops
  // the focus repeat.
  void ReleaseItem(CMAVOGUI* item);

  CMAVOGUI* GetFocused() const;
  CMAVOGUI* GetPressed() const;
  CMAVOGUI* GetUnderPointer() const;

  static int ScriptTracking(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackingSpeed(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptBackground(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptClear(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackTo(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 focusRepeatActive = 0;
  u32 focusRepeatDirection = 0;
  f32 nextRepeatTime = 0.0f;
  f32 trackingspeed = 0.5f;
  u32 trackingMode = 0;
  f32 background[3] = {0.0f, 0.0f, 0.0f};
  u32 clear = 7;
  CMAVOString tracktoName;
  u32 inputEnabled = 1;
  u32 analogueLatch = 0;
  CMAVOKelReference* focusedLink = nullptr;
  CMAVOKelReference* pressedLink = nullptr;
  CMAVOKelReference* underPointerLink = nullptr;
  f32 pointerX = 0.0f;
  f32 pointerY = 0.0f;
  f32 pointerDeltaX = 0.0f;
  f32 pointerDeltaY = 0.0f;
  f32 dpadVelocityX = 0.0f;
  f32 dpadVelocityY = 0.0f;
  f32 analogueVelocityX = 0.0f;
  f32 analogueVelocityY = 0.0f;
  // Set by the first layout pass: before it the root's rectangles (and so
  // the pointer's range) are not in place yet.
  u32 laidOut = 0;

 protected:
  // Delivers an event with CMAVOGUI::SendEvent, traced.
  int Send(CMAVOGUI* item, CMAVOGUIEvent* event);
  // An event with the pointer fields, delivered to the item.
  void SendPointerEvent(CMAVOGUI* item, s32 code, s32 parameter);
  // Its pad events; answers 0.
  int OnPadEvent(CAMAVOEvent* event);
  void StartRepeat(u32 direction);

 private:
  // The neighbour that a focus move from start reaches through the ids
  // (byName false) or the names, among the items shown; null when there is
  // none.
  CMAVOGUI* FindNeighbour(CMAVOGUI* start, u32 direction, bool byName);
};

// Points the link at the item (null: at nothing).
void MAVOGUISetLink(CMAVOKelReference* link, CMAVOKel* item);
