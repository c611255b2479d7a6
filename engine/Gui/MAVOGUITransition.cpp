/*
 * Blends a GUI item's layout rectangles and alpha between two stored sets of values as frames
 * pass. CaptureFrom and CaptureTo fill the sets from an item; Update then adds the frame time to
 * elapsed and writes the blend, or at the end the stored end set, into the owner.
 */
#include "engine/Gui/MAVOGUITransition.h"

#include <cmath>

#include "engine/Gui/MAVOGUI.h"
#include "engine/NDL/MAVONDLInterface.h"

namespace {

// At e = 1 rounding can leave the result slightly off the target, so Update assigns the end values
// directly when it finishes.
f32 Lerp(f32 from, f32 to, f32 e) { return from + (to - from) * e; }

void LerpArea(CMAVOGUIArea& out, const CMAVOGUIArea& from, const CMAVOGUIArea& to, f32 e) {
  out.x = Lerp(from.x, to.x, e);
  out.y = Lerp(from.y, to.y, e);
  out.w = Lerp(from.w, to.w, e);
  out.h = Lerp(from.h, to.h, e);
}

void LerpRect(CMAVOGUIRect& out, const CMAVOGUIRect& from, const CMAVOGUIRect& to, f32 e) {
  out.left = Lerp(from.left, to.left, e);
  out.right = Lerp(from.right, to.right, e);
  out.top = Lerp(from.top, to.top, e);
  out.bottom = Lerp(from.bottom, to.bottom, e);
}

}  // namespace

int CMAVOGUITransition::Update() {
  // Leaving here also keeps the division by duration below from dividing by zero.
  if (duration == 0.0f) return 1;
  elapsed += CMAVONDLInterface::Get()->frameTime;
  const bool finished = elapsed >= duration;
  if (owner != nullptr) {
    if (finished) {
      owner->rectposition = toRectPosition;
      owner->rectpercent = toRectPercent;
      owner->rectalign = toRectAlign;
      owner->alpha = toAlpha;
    } else {
      // Ease in and out; the constant is a little above pi, and the whole
      // curve stays in single precision.
      const f32 t = elapsed / duration;
      // At t = 0.5 e is about 0.5; at t = 0.25 the cosine is about 0.707 and e only about 0.146.
      const f32 e = 1.0f - (0.5f * std::cos(3.1415963f * t) + 0.5f);
      LerpArea(owner->rectposition, fromRectPosition, toRectPosition, e);
      LerpRect(owner->rectpercent, fromRectPercent, toRectPercent, e);
      LerpRect(owner->rectalign, fromRectAlign, toRectAlign, e);
      owner->alpha = Lerp(fromAlpha, toAlpha, e);
    }
    // The flag follows the alpha just written: cleared when it is exactly 1, set otherwise.
    if (owner->alpha == 1.0f) {
      owner->flag = static_cast<u16>(owner->flag & ~MAVO_GUI_OWN_ALPHA);
    } else {
      owner->flag = static_cast<u16>(owner->flag | MAVO_GUI_OWN_ALPHA);
    }
  }
  return finished ? 0 : 1;
}

void CMAVOGUITransition::CaptureFrom(CMAVOGUI* item) {
  fromRectPosition = item->rectposition;
  fromRectAlign = item->rectalign;
  fromRectPercent = item->rectpercent;
  fromAlpha = item->alpha;
}

void CMAVOGUITransition::CaptureTo(CMAVOGUI* item) {
  toRectPosition = item->rectposition;
  toRectAlign = item->rectalign;
  toRectPercent = item->rectpercent;
  toAlpha = item->alpha;
}
