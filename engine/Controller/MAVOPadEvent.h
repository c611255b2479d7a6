// The pad event: what a pad event dispatcher tells its target about a
// mapper (pressed, released, analogue value changed) or a device input
// (button edge or held, stick moved). Built on the sender's stack and
// passed to the target's OnEvent; receivers compare the type id with
// CMAVOPadEvent::GetTypeId before reading the payload, and must not keep
// the event.
#pragma once

#include "engine/System/AMAVOEvent.h"

class CMAVOKel;
class CMAVOPadMapper;

// Sources.
enum : u32 {
  MAVO_PAD_SOURCE_MAPPING = 1,
  MAVO_PAD_SOURCE_DEVICE = 2,
};
// Edges.
enum : u32 {
  MAVO_PAD_EDGE_NONE = 0,  // analogue events
  MAVO_PAD_EDGE_PRESSED = 1,
  MAVO_PAD_EDGE_RELEASED = 2,
  MAVO_PAD_EDGE_HELD = 3,  // device bindings only
};
// Input classes.
enum : u32 {
  MAVO_PAD_INPUT_KEY = 1,
  MAVO_PAD_INPUT_BUTTON = 2,
  MAVO_PAD_INPUT_ANALOGUE = 3,
};

class CMAVOPadEvent : public CAMAVOEvent {
 public:
  // Every payload field 0; the type id of pad events.
  CMAVOPadEvent();
  ~CMAVOPadEvent() override = default;

  // The pad event type id, drawn on first call.
  static u32 GetTypeId();

  void GetAxes(s32* x, s32* y) const;
  // Axis x, axis y, first value, second axis x, second axis y.
  void GetAxesEx(s32* a, s32* b, s32* c, s32* d, s32* e) const;
  void SetAxes(s32 x, s32 y);
  void SetAxesEx(s32 a, s32 b, s32 c, s32 d, s32 e);

  CMAVOKel* sender = nullptr;  // the dispatcher
  u32 source = 0;
  u32 edge = 0;
  CMAVOPadMapper* mapper = nullptr;  // mapping bindings; not owned
  u32 inputClass = 0;
  u32 inputIndex = 0;  // device button events: the input id
  u32 deviceKind = 0;
  s32 axisX = 0;
  s32 axisY = 0;
  u32 axisSet = 0;      // 2 for pad analogue events
  u32 recordIndex = 0;  // device analogue events: the analogue record
  s32 secondAxisX = 0;  // pointer devices only
  s32 secondAxisY = 0;
  s32 firstValue = 0;
};
