/*
 * Runs a list of GUI items as a carousel: a slab glides inside a window until the selected item is
 * in the middle. OnEvent binds the window, slab and arrows, and Navigate changes the selection,
 * mostly without moving anything itself. PreStage1 then calls Layout on each pass, which moves the
 * slab a part of the way, places and fades the items, and tells whether all is at rest.
 * SetSelection skips the glide by placing the slab directly. Both orientations share the code
 * through Position, LayoutPosition and Length, which pick the axis.
 */
#include "engine/interface/MAVOISlider.h"

#include <iterator>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOIControl.h"

namespace {

CMAVOISlider* ISliderCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOISlider*>(reader->GetCurrentObject());
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOISlider)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kISliderKeywords[] = {{"settings", CMAVOISlider::ScriptSettings},
                                                  {"wrap", CMAVOISlider::ScriptWrap},
                                                  {"fixed", CMAVOISlider::ScriptFixed},
                                                  {"slab_align", CMAVOISlider::ScriptSlabAlign}};
MAVOKelScriptMethod s_iSliderMethods[std::size(kISliderKeywords) + 1] = {};

}  // namespace

void CMAVOISlider::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_iSliderMethods);
}

void CMAVOISlider::RegisterWords() { MAVORegisterScriptWords(s_iSliderMethods, kISliderKeywords); }

CMAVOISlider::CMAVOISlider(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
  m_window = CreateReference(nullptr);
  m_arrowUp = CreateReference(nullptr);
  m_arrowDown = CreateReference(nullptr);
  m_slab = CreateReference(nullptr);
}

CMAVOISlider::~CMAVOISlider() {
  delete m_window;
  delete m_arrowUp;
  delete m_arrowDown;
  delete m_slab;
}

CMAVOGUI* CMAVOISlider::GetWindow() const { return MAVOILinkTarget(m_window); }
CMAVOGUI* CMAVOISlider::GetSlab() const { return MAVOILinkTarget(m_slab); }
CMAVOGUI* CMAVOISlider::GetArrowUp() const { return MAVOILinkTarget(m_arrowUp); }
CMAVOGUI* CMAVOISlider::GetArrowDown() const { return MAVOILinkTarget(m_arrowDown); }

f32& CMAVOISlider::Position(CMAVOGUI* item) const {
  return vertical != 0 ? item->rectposition.y : item->rectposition.x;
}
f32 CMAVOISlider::LayoutPosition(const CMAVOGUI* item) const {
  return vertical != 0 ? item->layoutRect.y : item->layoutRect.x;
}
f32 CMAVOISlider::Length(const CMAVOGUI* item) const { return vertical != 0 ? item->layoutRect.h : item->layoutRect.w; }

s32 CMAVOISlider::GetCount() const {
  CMAVOGUI* slab = GetSlab();
  return slab != nullptr ? static_cast<s32>(slab->Count()) : 0;
}

// Walks the child list from its start, so the cost grows with n. The cast relies on the slab
// having only GUI items as children.
CMAVOGUI* CMAVOISlider::GetItem(s32 n) const {
  CMAVOGUI* slab = GetSlab();
  if (slab == nullptr || n < 0 || n >= GetCount()) return nullptr;
  CMAVOKel* child = slab->First();
  for (s32 i = 0; i < n; ++i) child = slab->Next(child);
  return static_cast<CMAVOGUI*>(child);
}

// Stores without clamping: Navigate relies on this to pass through -1 and the item count just
// before it wraps.
void CMAVOISlider::SelectItem(s32 index) { selected = index; }

void CMAVOISlider::ShowArrows(bool up, bool down) {
  if (CMAVOGUI* arrow = GetArrowUp()) arrow->SetVisible(up);
  if (CMAVOGUI* arrow = GetArrowDown()) arrow->SetVisible(down);
}

int CMAVOISlider::Layout() {
  CMAVOGUI* window = GetWindow();
  CMAVOGUI* slab = GetSlab();
  const s32 n = GetCount();
  if (window == nullptr || slab == nullptr || n == 0) return 0;
  const f32 w = Length(window);
  const f32 l0 = Length(GetItem(0));
  const s32 k = selected;
  // The slab position that puts the middle of item k in the middle of the window. With w 400, l0
  // and spacing 64 and k 2 it is 200 - (128 + 32) = 40; the item then starts at 168 and its middle
  // is at 200.
  const f32 t = w * 0.5f - (static_cast<f32>(k) * spacing + l0 * 0.5f);
  bool fits = false;
  bool rest = false;
  if (fixed == 0) {
    // The list glides only when it does not fit. In a window of 400 with length and spacing 64, 7
    // items give 384 >= 336 and glide, while 5 give 256 and are placed at once.
    if (static_cast<f32>(n - 1) * spacing >= w - l0) {
      // An eighth of the way per pass: 64 away moves by 8, then 56 away by 7. The step falls under
      // 0.01 when the slab is within 0.08 of its target, which ends the glide although the target
      // is not met exactly.
      const f32 d = (Position(slab) - t) * 0.125f;
      Position(slab) -= d;
      // Both orientations rest once the step is this small.
      rest = d > -0.01f && d < 0.01f;
    } else {
      fits = true;
      rest = true;
      const f32 centred = w * 0.5f - static_cast<f32>(n - 1) * spacing * 0.5f - l0 * 0.5f;
      if (vertical != 0 && slabAlign == 4) {
        Position(slab) = 0.0f;
      } else if (vertical != 0 && slabAlign == 8) {
        // Each item counts as one full spacing here, so 5 items of spacing 64 in a window of 400
        // start at 80.
        Position(slab) = w - static_cast<f32>(n) * spacing;
      } else {
        Position(slab) = centred;
      }
    }
  }
  const f32 fadeLength = fade * w;
  // Both edges are item positions, moved by half an item so that the fade goes by the item's
  // middle. With w 400, fade 0.25 and l0 64 the fade length is 100 and the edges are 68 and 268.
  const f32 startEdge = fadeLength - l0 * 0.5f;
  const f32 endEdge = w - fadeLength - l0 * 0.5f;
  CMAVOGUIRoot* root = window->GetRoot();
  s32 i = 0;
  for (CMAVOKel* child = slab->First(); child != nullptr; child = slab->Next(child), ++i) {
    auto* item = static_cast<CMAVOGUI*>(child);
    // A fixed slider keeps its items where they are, with their own visibility and alpha, and
    // reports rest at once.
    if (fixed != 0) {
      rest = true;
      continue;
    }
    s32 p = i;
    // With 7 items and item 6 selected, items 0 to 2 take slots 7 to 9 and so follow it; with item
    // 0 selected, items 3 to 6 take slots -4 to -1. A list that fits needs no such move, as all
    // its items are in view.
    if (wrap != 0 && !fits) {
      // The n items keep n neighbouring slots around the selection.
      if (i >= k + n / 2) {
        p = i - n;
      } else if (i < k - n / 2) {
        p = i + n;
      }
    }
    Position(item) = static_cast<f32>(p) * spacing;
    item->SetVisible(true);
    // Taken from the slab's layoutRect, not from the rectposition written above. SetSelection and
    // Wrap therefore run the window's Update between moving the slab and calling Layout.
    const f32 q = static_cast<f32>(p) * spacing + LayoutPosition(slab);
    // Without a fade length there are no fade zones.
    const bool inStart = fadeLength > 0.0f && q < startEdge;
    const bool inEnd = fadeLength > 0.0f && q > endEdge;
    if (fits || (!inStart && !inEnd)) {
      item->flag = static_cast<u16>(item->flag & ~MAVO_GUI_OWN_ALPHA);
    } else {
      // Alpha falls from 1 at the edge to 0 one fade length further out. With the start edge at 68
      // and a fade length of 100, q 18 gives 0.5 and q -32 gives 0; beyond that the item is hidden
      // as well.
      f32 a = inStart ? (q - startEdge) / fadeLength + 1.0f : 1.0f - (q - endEdge) / fadeLength;
      if (a < 0.0f) {
        a = 0.0f;
        item->SetVisible(false);
      }
      item->alpha = a;
      item->flag = static_cast<u16>(item->flag | MAVO_GUI_OWN_ALPHA);
    }
    // While hovered, the pointer rides on the selected item, but only once the item's middle is
    // inside the window, so it is not pulled out of the window during a glide.
    if (i == k && hovered != 0 && root != nullptr) {
      const f32 cx = item->screenRect.x + item->screenRect.w * 0.5f;
      const f32 cy = item->screenRect.y + item->screenRect.h * 0.5f;
      const CMAVOGUIArea& r = window->screenRect;
      if (cx >= r.x && cx < r.x + r.w && cy >= r.y && cy < r.y + r.h) root->MovePointerTo(item);
    }
  }
  if (wrap != 0) {
    ShowArrows(true, true);
  } else {
    ShowArrows(k != 0, k != n - 1);
  }
  return rest ? 1 : 0;
}

void CMAVOISlider::SetSelection(s32 index) {
  const s32 n = GetCount();
  // The order matters for an empty list: the upper limit gives -1 and the lower one then makes it
  // 0.
  if (index >= n) index = n - 1;
  if (index < 0) index = 0;
  if (index != selected) MAVOGUITraceValue(this, static_cast<f32>(index));
  SelectItem(index);
  CMAVOGUI* window = GetWindow();
  CMAVOGUI* slab = GetSlab();
  if (window != nullptr && slab != nullptr && n > 0) {
    const f32 w = Length(window);
    const f32 l0 = Length(GetItem(0));
    if (static_cast<f32>(n - 1) * spacing >= w - l0) {
      // The same target as in Layout, reached in one step and passed through MAVOGUIPixels, so the
      // Layout below has next to nothing left to glide.
      Position(slab) = static_cast<f32>(MAVOGUIPixels(w * 0.5f - (static_cast<f32>(index) * spacing + l0 * 0.5f)));
    } else {
      Position(slab) = w * 0.5f - static_cast<f32>(n - 1) * spacing * 0.5f - l0 * 0.5f;
    }
  }
  if (window != nullptr) {
    window->Update();
    window->UpdateScreenRect();
  }
  Layout();
  // Layout has just set the arrows by the selection; without the pointer on the slider they are
  // hidden again.
  if (hovered == 0) ShowArrows(false, false);
}

void CMAVOISlider::Wrap(f32 shift, s32 index) {
  // Shifting the slab by a whole cycle hides the jump of the index. With 7 items of spacing 64,
  // going back from item 0 shifts it by -448 and selects item 6, whose slot changes from -1 to 6:
  // it stays in place and one spacing is left to glide.
  if (CMAVOGUI* slab = GetSlab()) Position(slab) += shift;
  SelectItem(index);
  if (CMAVOGUI* window = GetWindow()) {
    window->Update();
    window->UpdateScreenRect();
  }
  Layout();
}

void CMAVOISlider::Navigate(s32 direction) {
  const s32 back = vertical != 0 ? MAVO_GUI_UP : MAVO_GUI_LEFT;
  const s32 forward = vertical != 0 ? MAVO_GUI_DOWN : MAVO_GUI_RIGHT;
  const s32 n = GetCount();
  const f32 cycle = static_cast<f32>(n) * spacing;
  if (direction == back) {
    if (wrap == 0) {
      // Without wrap, a move past either end changes nothing and makes no sound.
      if (selected <= 0) return;
      SelectItem(selected - 1);
      MAVOGUIPlaySound(MAVO_GUI_SOUND_HOVER);
      return;
    }
    MAVOGUIPlaySound(MAVO_GUI_SOUND_HOVER);
    if (n == 0) return;
    if (selected != -1) SelectItem(selected - 1);
    if (selected == -1) Wrap(-cycle, n - 1);
  } else if (direction == forward) {
    if (wrap == 0) {
      if (selected >= n - 1) return;
      SelectItem(selected + 1);
      MAVOGUIPlaySound(MAVO_GUI_SOUND_HOVER);
      return;
    }
    MAVOGUIPlaySound(MAVO_GUI_SOUND_HOVER);
    if (n == 0) return;
    if (selected < n) SelectItem(selected + 1);
    if (selected == n) Wrap(cycle, 0);
  }
}

int CMAVOISlider::OnEvent(CAMAVOEvent* event) {
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  // A slider whose window has gone binds again.
  if (GetWindow() == nullptr && e->sender != nullptr) {
    MAVOGUISetLink(m_window, e->sender);
    MAVOILinkNamed(m_arrowUp, e->sender, "arrow_u");
    MAVOILinkNamed(m_arrowDown, e->sender, "arrow_d");
    MAVOILinkNamed(m_slab, e->sender, "slider_slab");
  }
  switch (e->code) {
    case MAVO_GUI_NAVIGATED: {
      CMAVOGUILiveGuard window(GetWindow());
      const s32 before = selected;
      Navigate(e->parameter);
      if (selected != before) MAVOGUITraceValue(this, static_cast<f32>(selected));
      // Sent after every navigation event, also when the selection stayed the same.
      MAVOISendValueChanged(this, e, window.Get());
      break;
    }
    case MAVO_GUI_POINTER_ENTERED:
      left = 0;
      enablestage = MAVO_PRESTAGE1;
      hovered = 1;
      break;
    case MAVO_GUI_POINTER_LEFT:
      // The stage mask stays on here, so a glide under way can finish; PreStage1 clears it.
      hovered = 0;
      ShowArrows(false, false);
      left = 1;
      break;
    default:
      break;
  }
  return 0;
}

int CMAVOISlider::PreStage1(u32) {
  // Layout stands first because it must run on every pass, not only after the pointer has left.
  if (Layout() != 0 && left != 0) enablestage = 0;
  return 0;
}

int CMAVOISlider::ScriptSettings(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 isVertical = 0;
  f32 numbers[3] = {};
  // All four arguments must be read before any is stored, so a broken line leaves the slider as it
  // was. The last number is read but not used.
  if (!MAVOReadArgInt(reader, isVertical) || !MAVOReadArgComma(reader) || !MAVOReadArgFloats(reader, numbers, 3)) {
    return 1;
  }
  CMAVOISlider* slider = ISliderCurrent(reader);
  slider->vertical = isVertical != 0 ? 1 : 0;
  slider->spacing = numbers[0];
  slider->fade = numbers[1];
  return 1;
}

int CMAVOISlider::ScriptWrap(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) ISliderCurrent(reader)->wrap = value != 0 ? 1 : 0;
  return 1;
}

int CMAVOISlider::ScriptFixed(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) ISliderCurrent(reader)->fixed = value != 0 ? 1 : 0;
  return 1;
}

int CMAVOISlider::ScriptSlabAlign(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  // Kept as given: Layout acts on 4 and 8 for a vertical list that fits and centres it for any
  // other value.
  if (MAVOReadArgInt(reader, value)) ISliderCurrent(reader)->slabAlign = value;
  return 1;
}
