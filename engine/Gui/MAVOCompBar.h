// The bars of the window kit, each a polygon that builds its own children
// with fixed colours and geometry:
// - CMAVOCompBar: a bar with a draggable thumb, vertical or horizontal. In
//   range mode the thumb covers a page of the range (a list box's scroll
//   bar); in point mode it is centred on a single position (a dialog's
//   slider rows).
// - CMAVOCompBarEntry: a horizontal value slider with a track, a thumb and
//   a text showing the value (a dialog's slider-entry rows).
// The code that makes a bar sets its range, page, orientation and mode and
// then calls SetPosition or SetValue. A bar moved by a drag makes itself the
// drag event's item, so the handlers above it learn which bar changed.
//
// A range that is empty, reversed or not finite places the thumb at 0 %,
// keeps the position or value at min, and clicks and drags change nothing.
//
// With the pads, in a root's tracking mode, a horizontal point-mode bar
// under the pointer steps as a click beside its thumb would (half a page)
// when left or right finds no neighbour to go to, and it shows that the
// pointer is on it with a lighter colour.
//
// No keywords of their own.
#pragma once

#include "engine/Gui/MAVOGUIPoly.h"

class CMAVOCompFrame;
class CMAVOGUIAutoIcon;
class CMAVOGUIText;

// Modes and orientations of both bars.
enum : s32 { MAVO_BAR_VERTICAL = 1, MAVO_BAR_POINT = 3, MAVO_BAR_RANGE = 4 };

class CMAVOCompBar : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOCompBar(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOCompBar() override = default;

  // A click on the bar steps half a page towards the click; a drag of the
  // thumb or its grip moves the position by the drag's length in range
  // units and makes the bar the event's item. A horizontal point-mode bar
  // also steps half a page on a focus move left or right from it that
  // reached nothing (code 11 without a second object), and takes its
  // lighter colour while the pointer is on it. Answers 0 for what it
  // handles, so the event goes on up.
  int OnEvent(CAMAVOEvent* event) override;
  // Run once by the constructor: a vertical range bar 10 wide along its
  // parent's right edge, with an outline, a thumb and the thumb's grip.
  virtual void Build();

  // Clamps and stores the position and places the thumb.
  void SetPosition(f32 v);
  // max is above min and both are finite.
  bool HasRange() const;

  s32 orientation = MAVO_BAR_VERTICAL;  // 1 vertical, any other value horizontal
  s32 mode = MAVO_BAR_RANGE;            // 3 point mode, any other value range mode
  f32 min = 0.0f;
  f32 max = 100.0f;
  f32 position = 0.0f;
  CMAVOGUIAutoIcon* thumb = nullptr;
  f32 page = 10.0f;
  CMAVOCompFrame* frame = nullptr;
};

class CMAVOCompBarEntry : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOCompBarEntry(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOCompBarEntry() override = default;

  // A click asks for the focus (event 14) and then acts as a drag; a drag
  // of a part of the entry moves the value by the drag's x length in range
  // units, clamped, and makes the entry the event's item. Answers 0.
  int OnEvent(CAMAVOEvent* event) override;
  // Run once by the constructor: the track, the outline, the thumb on the
  // track and the value text.
  virtual void Build();

  // Point mode only (any other mode ignores it): the value, its text
  // ("%.4f\n" below 10, else "%.1f\n") and the thumb. Without the clamp
  // flag the range widens to take v; with it the value is clamped into the
  // range, and the text shows the value stored.
  void SetValue(u32 clamp, f32 v);
  bool HasRange() const;

  CMAVOGUIAutoIcon* thumb = nullptr;
  CMAVOCompFrame* frame = nullptr;
  s32 orientation = MAVO_BAR_VERTICAL;  // stored only: the entry always works horizontally
  s32 mode = MAVO_BAR_RANGE;
  f32 max = 100.0f;
  f32 min = 0.0f;
  f32 value = 0.0f;
  CMAVOGUIText* text = nullptr;
  CMAVOGUIPoly* track = nullptr;
};
