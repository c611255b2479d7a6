/*
 * Builds two kinds of bar from child polygons and turns clicks, drags and pad steps into a number
 * inside a range. The constructors run Build, which creates the children; the owner then sets
 * range and mode and calls SetPosition or SetValue, which fit the number to the range and give the
 * thumb its layout percentages. Both OnEvent methods let the base polygon go first and pass
 * changes back through those same setters, so number and thumb stay in step.
 */
#include "engine/Gui/MAVOCompBar.h"

#include <cmath>
#include <cstdio>

#include "engine/Gui/MAVOCompFrame.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

const NiColorRGBA kBarBackground(0.4f, 0.0f, 0.0f, 1.0f);
// A point-mode bar under the pointer.
const NiColorRGBA kBarPointed(0.8f, 0.25f, 0.1f, 1.0f);
const NiColorRGBA kBarFrame(0.3f, 0.0f, 0.0f, 1.0f);
const NiColorRGBA kBarTrack(0.6f, 0.0f, 0.0f, 1.0f);
const NiColorRGBA kThumbLight(0.9f, 0.9f, 0.0f, 1.0f);
const NiColorRGBA kThumbMiddle(0.5f, 0.5f, 0.0f, 1.0f);
const NiColorRGBA kThumbDark(0.2f, 0.2f, 0.0f, 1.0f);
const NiColorRGBA kValueText(1.0f, 1.0f, 1.0f, 0.8f);

// The strict comparison rejects equal limits as well as reversed ones, so callers can divide by
// max - min after a true answer.
bool ValidRange(f32 min, f32 max) { return std::isfinite(min) && std::isfinite(max) && max > min; }

// Both bars' own look: a strip 10 wide along the parent's right edge, as
// tall as the parent, with an outline just outside it.
void BuildBarBody(CMAVOGUIPoly* bar) {
  bar->SetColour(kBarBackground, MAVO_GUI_ALLCORNERS);
  bar->alignarea = MAVO_ALIGN_RIGHT | MAVO_ALIGN_EXPAND_TOP | MAVO_ALIGN_EXPAND_BOTTOM;
  bar->rectposition = CMAVOGUIArea(10.0f, 10.0f, 10.0f, 10.0f);
  bar->rectalign = CMAVOGUIRect(0.0f, 1.0f, 0.0f, 0.0f);
}

CMAVOCompFrame* MakeOutline(CMAVOGUI* parent) {
  auto* frame = static_cast<CMAVOCompFrame*>(CMAVOCompFrame::Create(parent));
  frame->SetOffset(0.0f);
  frame->SetColour(kBarFrame);
  return frame;
}

// The thumb with its two looks and its grip, inset by 3 on every side.
CMAVOGUIAutoIcon* MakeThumb(CMAVOGUI* parent) {
  auto* thumb = static_cast<CMAVOGUIAutoIcon*>(CMAVOGUIAutoIcon::Create(parent));
  thumb->rectposition = CMAVOGUIArea(0.0f, 0.0f, 10.0f, 10.0f);
  thumb->rectalign = CMAVOGUIRect(0.0f, -1.0f, 1.0f, -1.0f);
  thumb->SetColour(kThumbLight, MAVO_GUI_TOPLEFT);
  thumb->SetColour(kThumbMiddle, MAVO_GUI_BOTTOMLEFT);
  thumb->SetColour(kThumbDark, MAVO_GUI_BOTTOMRIGHT);
  thumb->SetColour(kThumbMiddle, MAVO_GUI_TOPRIGHT);
  thumb->SetHoverColour(kThumbDark, MAVO_GUI_TOPLEFT);
  thumb->SetHoverColour(kThumbMiddle, MAVO_GUI_BOTTOMLEFT);
  thumb->SetHoverColour(kThumbLight, MAVO_GUI_BOTTOMRIGHT);
  thumb->SetHoverColour(kThumbMiddle, MAVO_GUI_TOPRIGHT);
  auto* grip = static_cast<CMAVOGUIAutoIcon*>(CMAVOGUIAutoIcon::Create(thumb));
  grip->SetColour(kThumbMiddle, MAVO_GUI_ALLCORNERS);
  grip->alignarea = MAVO_ALIGN_RIGHT | MAVO_ALIGN_TOP | MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_EXPAND_BOTTOM;
  grip->rectposition = CMAVOGUIArea(0.0f, 0.0f, 1.0f, 1.0f);
  grip->rectalign = CMAVOGUIRect(3.0f, -3.0f, 3.0f, -3.0f);
  return thumb;
}

}  // namespace

// ---- Bar -------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOCompBar)

void CMAVOCompBar::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, nullptr);
}

CMAVOCompBar::CMAVOCompBar(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration) {
  // A virtual call from a constructor reaches this class's own Build; an override in a derived
  // class does not run here.
  Build();
}

void CMAVOCompBar::Build() {
  BuildBarBody(this);
  orientation = MAVO_BAR_VERTICAL;
  mode = MAVO_BAR_RANGE;
  frame = MakeOutline(this);
  thumb = MakeThumb(this);
}

bool CMAVOCompBar::HasRange() const { return ValidRange(min, max); }

void CMAVOCompBar::SetPosition(f32 v) {
  f32 start = 0.0f;
  f32 end = 0.0f;
  if (!HasRange()) {
    // Nothing to divide by: the thumb stays at the start.
    position = std::isfinite(min) ? min : 0.0f;
  } else {
    const f32 range = max - min;
    if (mode == MAVO_BAR_POINT) {
      if (v < min) v = min;
      if (v > max) v = max;
    } else {
      // The page is cut to the range first, so max - page cannot fall below min. With 0 to 200,
      // page 50 and v 180, the position becomes 150 and the thumb runs from 75 % to 100 %. The cut
      // page is stored, so widening the range later does not bring the old one back.
      if (page > range) page = range;
      if (v > max - page) v = max - page;
      if (v < min) v = min;
    }
    position = v;
    start = 100.0f * (v - min) / range;
    end = 100.0f * (v + page - min) / range;
  }
  const bool vertical = orientation == MAVO_BAR_VERTICAL;
  CMAVOGUIRect& percent = thumb->rectpercent;
  // A point thumb gets one percentage along the bar and 50 across it; a range thumb gets both its
  // ends along the bar, so its length shows the page.
  if (mode == MAVO_BAR_POINT) {
    thumb->alignarea = MAVO_ALIGN_PERCENT_WIDTH | MAVO_ALIGN_PERCENT_HEIGHT;
    percent.left = vertical ? 50.0f : start;
    percent.top = vertical ? start : 50.0f;
  } else if (vertical) {
    thumb->alignarea = MAVO_ALIGN_PERCENT_WIDTH | MAVO_ALIGN_PERCENT_TOP | MAVO_ALIGN_PERCENT_BOTTOM;
    percent.left = 50.0f;
    percent.top = start;
    percent.bottom = HasRange() ? end : 0.0f;
  } else {
    thumb->alignarea = MAVO_ALIGN_PERCENT_HEIGHT | MAVO_ALIGN_PERCENT_LEFT | MAVO_ALIGN_PERCENT_RIGHT;
    percent.top = 50.0f;
    percent.left = start;
    percent.right = HasRange() ? end : 0.0f;
  }
}

int CMAVOCompBar::OnEvent(CAMAVOEvent* event) {
  if (CMAVOGUIPoly::OnEvent(event) != 0) return 1;
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const bool vertical = orientation == MAVO_BAR_VERTICAL;
  if (e->code == MAVO_GUI_CLICK && e->item == this) {
    if (!HasRange()) return 0;
    // The click is compared with the thumb's leading edge alone, so one beyond that edge steps
    // forward. From position 50 with page 10 the step gives 45 or 55, which SetPosition then
    // clamps.
    const bool before = vertical ? e->pointerY < thumb->screenRect.y : e->pointerX < thumb->screenRect.x;
    SetPosition(before ? position - page / 2.0f : position + page / 2.0f);
  } else if (e->code == MAVO_GUI_DRAG && e->item != this) {
    if (HasRange()) {
      // Scales the movement to range units: 20 along a bar 200 long with a range of 0 to 100 adds
      // 10.
      const f32 delta = vertical ? e->deltaY : e->deltaX;
      const f32 length = vertical ? screenRect.h : screenRect.w;
      SetPosition(position + delta * (max - min) / length);
    }
    // Set after SetPosition, so a handler further up that finds this bar as the item reads the new
    // position.
    e->item = this;
  } else if (mode == MAVO_BAR_POINT && !vertical && e->item == this) {
    const s32 left = MAVO_GUI_LEFT;
    const s32 right = MAVO_GUI_RIGHT;
    if (e->code == MAVO_GUI_NAVIGATED && e->secondObject == nullptr &&
        (e->parameter == left || e->parameter == right) && HasRange()) {
      // Kept for comparison because clamping can swallow the step: a bar already at max stays
      // there on a step right, and no value is traced.
      const f32 before = position;
      SetPosition(e->parameter == left ? position - page / 2.0f : position + page / 2.0f);
      if (position != before) MAVOGUITraceValue(this, position);
    } else if (e->code == MAVO_GUI_POINTER_ENTERED || e->code == MAVO_GUI_POINTER_LEFT) {
      SetColour(e->code == MAVO_GUI_POINTER_ENTERED ? kBarPointed : kBarBackground, MAVO_GUI_ALLCORNERS);
    }
  }
  return 0;
}

// ---- Bar entry -------------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOCompBarEntry)

void CMAVOCompBarEntry::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, nullptr);
}

CMAVOCompBarEntry::CMAVOCompBarEntry(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration) {
  Build();
}

void CMAVOCompBarEntry::Build() {
  BuildBarBody(this);
  orientation = MAVO_BAR_VERTICAL;
  // SetValue returns at once in this mode, so the creator has to switch to MAVO_BAR_POINT before
  // the entry can show a value.
  mode = MAVO_BAR_RANGE;

  // A strip 10 high, centred, from 2 after the left edge to 64 before the
  // right one: the value text has the rest.
  track = static_cast<CMAVOGUIPoly*>(CMAVOGUIPoly::Create(this));
  track->rectposition = CMAVOGUIArea(0.0f, 0.0f, 10.0f, 10.0f);
  track->SetColour(kBarTrack, MAVO_GUI_ALLCORNERS);
  track->alignarea = MAVO_ALIGN_PERCENT_HEIGHT | MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_RIGHT;
  track->rectpercent.top = 50.0f;
  track->rectalign.left = 2.0f;
  track->rectalign.right = -64.0f;
  track->SetVisible(true);

  frame = MakeOutline(this);
  thumb = MakeThumb(track);

  text = static_cast<CMAVOGUIText*>(CMAVOGUIText::Create(this));
  text->alignarea = MAVO_ALIGN_PERCENT_HEIGHT | MAVO_ALIGN_RIGHT;
  // The font has to be set before GetFontHeight supplies the text's height. The width of 60,
  // ending 2 before the right edge, leaves a gap of 2 to the track.
  text->SetFont(kMAVOCompFont);
  text->rectposition = CMAVOGUIArea(0.0f, 0.0f, 60.0f, static_cast<f32>(text->GetFontHeight()));
  text->rectpercent.top = 50.0f;
  text->rectalign.right = -2.0f;
  text->spaceWidth = 3;
  text->SetColour(kValueText, MAVO_GUI_ALLCORNERS);
  text->flag = MAVO_GUI_IGNORE_COLLISION;
  text->clip = 1;
  char placeholder[128];
  for (u32 i = 0; i < 127; ++i) placeholder[i] = 'a';
  placeholder[127] = '\0';
  text->SetText(placeholder);
}

bool CMAVOCompBarEntry::HasRange() const { return ValidRange(min, max); }

void CMAVOCompBarEntry::SetValue(u32 clamp, f32 v) {
  if (mode != MAVO_BAR_POINT) return;
  // Widening comes before the range test and the percentage, so both see the new limits: 150 on a
  // range of 0 to 100 raises max to 150 and puts the thumb at 100 %, while with clamp set 100 is
  // stored.
  if (clamp == 0) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  f32 percent = 0.0f;
  if (!HasRange()) {
    // Nothing to divide by: the value stays at min, the thumb at the start.
    value = std::isfinite(min) ? min : 0.0f;
  } else {
    f32 c = v;
    if (c < min) c = min;
    if (c > max) c = max;
    value = clamp != 0 ? c : v;
    percent = 100.0f * (c - min) / (max - min);
  }
  char buffer[64];
  // There is no test for large negative values, so -500 also gets four decimals. Even the longest
  // finite f32 fits the 64 bytes in either format.
  std::snprintf(buffer, sizeof buffer, value < 10.0f ? "%.4f\n" : "%.1f\n", static_cast<double>(value));
  text->SetText(buffer);
  thumb->alignarea = MAVO_ALIGN_PERCENT_WIDTH | MAVO_ALIGN_PERCENT_HEIGHT;
  thumb->rectpercent.top = 50.0f;
  thumb->rectpercent.left = percent;
  text->BuildGlyphs();
}

int CMAVOCompBarEntry::OnEvent(CAMAVOEvent* event) {
  if (CMAVOGUIPoly::OnEvent(event) != 0) return 1;
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  if (e->code != MAVO_GUI_CLICK && e->code != MAVO_GUI_DRAG) return 0;
  if (e->code == MAVO_GUI_CLICK) {
    // Handlers of the focus event may destroy this entry; the guard then gives null, and returning
    // at once keeps the code below from touching a dead object.
    CMAVOGUILiveGuard self(this);
    CMAVOGUIEvent focus(this, MAVO_GUI_WANTS_FOCUS);
    SendEvent(this, this, &focus);
    if (self.Get() == nullptr) return 0;
  }
  // A click on the entry's own surface ends here after asking for the focus; one that came from a
  // child goes on to move the value.
  if (e->item == this) return 0;
  // The divisor is the width of the whole entry, not of the track. Passing 1 for clamp keeps a
  // drag from widening the range.
  if (HasRange()) SetValue(1, value + e->deltaX * (max - min) / screenRect.w);
  e->item = this;
  return 0;
}
