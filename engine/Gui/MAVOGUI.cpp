/*
 * Lays out a tree of items, finds the item under a point and delivers events. Update goes down the
 * tree: it steps the transition, copies rectposition into layoutRect, aligns that to the parent's
 * layoutRect and passes alpha on. UpdateScreenRect must follow, adding the parents' places and
 * rounding, before HitTest can use screenRect. Events go the other way, from an item up through
 * its parents. Handlers may delete items, so code that calls them puts a live guard on the stack
 * and asks it afterwards whether the item still exists.
 */
#include "engine/Gui/MAVOGUI.h"

#include <cmath>
#include <iterator>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CMAVOGUI* GUICurrent(CMAVOCacheKelScriptCreator* reader) { return static_cast<CMAVOGUI*>(reader->GetCurrentObject()); }

CMAVOGUI* AsGUI(CMAVOKel* object) {
  return object != nullptr && object->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(object) : nullptr;
}

}  // namespace

// ---- Live guards -----------------------------------------------------------

CMAVOGUILiveGuard::CMAVOGUILiveGuard(CMAVOGUI* watched) : m_item(watched), m_next(s_top) { s_top = this; }

// Taking the top guard off is right because guards are locals and die in the reverse order of
// their making. A guard that outlives a later one would break the chain.
CMAVOGUILiveGuard::~CMAVOGUILiveGuard() { s_top = m_next; }

// Called by the item's destructor. The whole chain is walked, since nested calls may hold several
// guards on the same item.
void CMAVOGUILiveGuard::Clear(CMAVOGUI* dying) {
  for (CMAVOGUILiveGuard* guard = s_top; guard != nullptr; guard = guard->m_next) {
    if (guard->m_item == dying) guard->m_item = nullptr;
  }
}

// ---- Class and script words -------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOGUI)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGUIKeywords[] = {
    {"rectposition", CMAVOGUI::ScriptRectPosition},
    {"rectpercent", CMAVOGUI::ScriptRectPercent},
    {"rectalign", CMAVOGUI::ScriptRectAlign},
    {"alignarea", CMAVOGUI::ScriptAlignArea},
    {"flag", CMAVOGUI::ScriptFlag},
    {"tracking", CMAVOGUI::ScriptTracking},
    {"trackto", CMAVOGUI::ScriptTrackTo},
    {"visible", CMAVOGUI::ScriptVisible},
    {"eventtarget", CMAVOGUI::ScriptEventTarget},
};
MAVOKelScriptMethod s_guiMethods[std::size(kGUIKeywords) + 1] = {};

}  // namespace

void CMAVOGUI::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_guiMethods);
}

void CMAVOGUI::RegisterWords() {
  static const MAVOScriptConstant kConstants[] = {
      {"align_left", MAVO_ALIGN_LEFT},
      {"align_right", MAVO_ALIGN_RIGHT},
      {"align_top", MAVO_ALIGN_TOP},
      {"align_bottom", MAVO_ALIGN_BOTTOM},
      {"align_left_outer", MAVO_ALIGN_LEFT_OUTER},
      {"align_right_outer", MAVO_ALIGN_RIGHT_OUTER},
      {"align_top_outer", MAVO_ALIGN_TOP_OUTER},
      {"align_bottom_outer", MAVO_ALIGN_BOTTOM_OUTER},
      {"align_expand_left", MAVO_ALIGN_EXPAND_LEFT},
      {"align_expand_right", MAVO_ALIGN_EXPAND_RIGHT},
      {"align_expand_top", MAVO_ALIGN_EXPAND_TOP},
      {"align_expand_bottom", MAVO_ALIGN_EXPAND_BOTTOM},
      {"align_percent_width", MAVO_ALIGN_PERCENT_WIDTH},
      {"align_percent_height", MAVO_ALIGN_PERCENT_HEIGHT},
      {"align_percent_left", MAVO_ALIGN_PERCENT_LEFT},
      {"align_percent_right", MAVO_ALIGN_PERCENT_RIGHT},
      {"align_percent_top", MAVO_ALIGN_PERCENT_TOP},
      {"align_percent_bottom", MAVO_ALIGN_PERCENT_BOTTOM},
      {"align_clip_left", MAVO_ALIGN_CLIP_LEFT},
      {"align_clip_right", MAVO_ALIGN_CLIP_RIGHT},
      {"align_clip_top", MAVO_ALIGN_CLIP_TOP},
      {"align_clip_bottom", MAVO_ALIGN_CLIP_BOTTOM},
      {"autosize_width", MAVO_AUTOSIZE_WIDTH},
      {"autosize_height", MAVO_AUTOSIZE_HEIGHT},
      {"ignore_collision", MAVO_GUI_IGNORE_COLLISION},
      {"ignore_events", MAVO_GUI_IGNORE_EVENTS},
  };
  MAVORegisterScriptWords(s_guiMethods, kGUIKeywords, kConstants);
}

int CMAVOGUI::ScriptRectPosition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GUICurrent(reader)->rectposition.Read(reader);
  return 1;
}

int CMAVOGUI::ScriptRectPercent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GUICurrent(reader)->rectpercent.Read(reader);
  return 1;
}

int CMAVOGUI::ScriptRectAlign(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GUICurrent(reader)->rectalign.Read(reader);
  return 1;
}

int CMAVOGUI::ScriptAlignArea(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUICurrent(reader)->alignarea = static_cast<u32>(value);
  return 1;
}

int CMAVOGUI::ScriptFlag(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  // The value is cut to 16 bits: 0x12345 is stored as 0x2345. It replaces the whole field,
  // including the collision bit that SetVisible changes, so the order of the two keywords matters.
  if (MAVOReadArgInt(reader, value)) GUICurrent(reader)->flag = static_cast<u16>(value & 0xFFFF);
  return 1;
}

int CMAVOGUI::ScriptTracking(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 ids[4];
  for (u32 i = 0; i < 4; ++i) {
    if (i != 0 && !MAVOReadArgComma(reader)) return 1;
    if (!MAVOReadArgInt(reader, ids[i])) return 1;
  }
  // Stored after all four have been read, so an incomplete list changes nothing.
  for (u32 i = 0; i < 4; ++i) GUICurrent(reader)->tracking[i] = static_cast<u32>(ids[i]);
  return 1;
}

int CMAVOGUI::ScriptTrackTo(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString names[4];
  for (u32 i = 0; i < 4; ++i) {
    if (i != 0 && !MAVOReadArgComma(reader)) return 1;
    if (!MAVOReadArgString(reader, names[i])) return 1;
  }
  for (u32 i = 0; i < 4; ++i) GUICurrent(reader)->trackto[i] = names[i];
  return 1;
}

int CMAVOGUI::ScriptVisible(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUICurrent(reader)->SetVisible(value != 0);
  return 1;
}

int CMAVOGUI::ScriptEventTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString value;
  if (MAVOReadArgString(reader, value)) GUICurrent(reader)->eventtarget = value;
  return 1;
}

// ---- The item ----------------------------------------------------------------

CMAVOGUI::CMAVOGUI(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = MAVO_PRESTAGE2;
  propagatestage = MAVO_PRESTAGE2;
}

CMAVOGUI::~CMAVOGUI() {
  // Tells the callers still at work on this item, through their guards, that it is gone.
  CMAVOGUILiveGuard::Clear(this);
  delete transition;
}

CMAVOGUI* CMAVOGUI::GetGUIParent() const {
  CMAVOKelChildList* parent = GetParent();
  // The parent can be a bare child list that is no object, so this test must come before the cast.
  if (parent == nullptr || !parent->IsObject()) return nullptr;
  return AsGUI(static_cast<CMAVOKel*>(parent));
}

void CMAVOGUI::SetVisible(bool visible) {
  if (visible) {
    enablestage = MAVO_PRESTAGE2;
    propagatestage = MAVO_PRESTAGE2;
    // Also clears a collision bit that was set for another reason: an outline edge shown this way
    // could be hit.
    flag = static_cast<u16>(flag & ~MAVO_GUI_IGNORE_COLLISION);
  } else {
    enablestage = 0;
    propagatestage = 0;
    flag = static_cast<u16>(flag | MAVO_GUI_IGNORE_COLLISION);
  }
}

bool CMAVOGUI::IsVisible() const {
  // With both stages off the collision bit decides, so an item whose stages alone were cleared
  // still counts as visible.
  if (enablestage != 0 || propagatestage != 0) return true;
  return (flag & MAVO_GUI_IGNORE_COLLISION) == 0;
}

void CMAVOGUI::SetPosition(f32 x, f32 y) {
  rectposition.x = x;
  rectposition.y = y;
}

void CMAVOGUI::SetSize(f32 w, f32 h) {
  rectposition.w = w;
  rectposition.h = h;
}

void CMAVOGUI::SetTransition(CMAVOGUITransition* newTransition) {
  // The item owns its transition. Without this test, setting the same one again would delete it
  // and keep the dangling pointer. Null just removes the old one.
  if (newTransition == transition) return;
  delete transition;
  transition = newTransition;
  if (transition != nullptr) transition->owner = this;
}

CMAVOGUIRoot* CMAVOGUI::GetRoot() { return static_cast<CMAVOGUIRoot*>(FindAncestorByClass(CMAVOGUIRoot::ms_classId)); }

// ---- Layout ------------------------------------------------------------------

void CMAVOGUI::StoreLayoutRect() { layoutRect = rectposition; }

void CMAVOGUI::AlphaChanged() {}

int CMAVOGUI::RefusesFocus() { return 0; }

void CMAVOGUI::Update() {
  if (transition != nullptr) {
    SetVisible(true);
    if (transition->Update() == 0) {
      CMAVOGUIEvent done(this, MAVO_GUI_TRANSITION_DONE);
      // The tag is copied and the transition removed before the event goes out, so a handler can
      // set a new transition on the item.
      done.parameter = transition->tag;
      delete transition;
      transition = nullptr;
      // The handlers may delete this item (a page switch does).
      CMAVOGUILiveGuard self(this);
      SendEvent(this, this, &done);
      if (self.Get() == nullptr) return;
    }
  }
  // One stage is enough to go on; with both off, the item and its children keep their old layout.
  if (enablestage == 0 && propagatestage == 0) return;

  StoreLayoutRect();
  CMAVOGUI* parent = GetGUIParent();
  if (alignarea != 0 && parent != nullptr) Align();
  // Just the size for now; the place stays 0 until UpdateScreenRect. A list box reads this height
  // while it is laid out.
  screenRect = CMAVOGUIArea(0.0f, 0.0f, layoutRect.w, layoutRect.h);

  // Parents run before their children, so a new alpha goes down through the inheriting items in
  // one pass.
  if ((flag & MAVO_GUI_OWN_ALPHA) == 0) {
    if (parent != nullptr && parent->alpha != alpha) {
      alpha = parent->alpha;
      // 999 marks an inherited alpha. It keeps the branch below idle, and if the item is later
      // given MAVO_GUI_OWN_ALPHA, the mark differs from its alpha, which is then applied at the
      // next pass.
      appliedAlpha = 999.0f;
      AlphaChanged();
    } else if (appliedAlpha != 999.0f && appliedAlpha != alpha) {
      // A transition that ends on full alpha hands the item back to its
      // parent in the same step; when the parent's alpha equals the new one
      // the end value has not been passed on yet, so it is passed on now
      // (otherwise a fade-in stays drawn at its last step's alpha).
      appliedAlpha = alpha;
      AlphaChanged();
    }
  } else if (alpha != appliedAlpha) {
    appliedAlpha = alpha;
    AlphaChanged();
  }
  // Comes last, since the children align to this layoutRect and take over this alpha.
  UpdateChildren();
}

void CMAVOGUI::UpdateChildren() {
  CMAVOGUILiveGuard self(this);
  CMAVOKelChildIterator it(this);
  while (CMAVOKel* child = it.Next()) {
    if (CMAVOGUI* item = AsGUI(child)) item->Update();
    // A child's handlers may delete this item, and the iterator must not be used after that.
    if (self.Get() == nullptr) return;
  }
}

void CMAVOGUI::Align() {
  CMAVOGUI* parent = GetGUIParent();
  if (parent == nullptr) return;
  const CMAVOGUIArea& P = parent->layoutRect;
  const CMAVOGUIRect& a = rectalign;
  const CMAVOGUIRect& p = rectpercent;
  f32& x = layoutRect.x;
  f32& y = layoutRect.y;
  f32& w = layoutRect.w;
  f32& h = layoutRect.h;
  const u32 rules = alignarea;
  // The rules run in this fixed order and work on what earlier ones left, so the rules that place
  // an edge come before those that stretch to one. In a parent 200 wide, width 50 with right -10
  // gives x 140.
  if (rules & MAVO_ALIGN_LEFT) x = a.left;
  if (rules & MAVO_ALIGN_RIGHT) x = P.w - w + a.right;
  if (rules & MAVO_ALIGN_TOP) y = a.top;
  if (rules & MAVO_ALIGN_BOTTOM) y = P.h - h + a.bottom;
  if (rules & MAVO_ALIGN_LEFT_OUTER) x = 0.0f - w + a.left;
  if (rules & MAVO_ALIGN_RIGHT_OUTER) x = P.w + a.right;
  if (rules & MAVO_ALIGN_TOP_OUTER) y = 0.0f - h + a.top;
  if (rules & MAVO_ALIGN_BOTTOM_OUTER) y = P.h + a.bottom;
  if (rules & MAVO_ALIGN_EXPAND_LEFT) {
    // The width is changed before x, so the right edge stays: x 20, width 50 and left 5 give width
    // 65, from 5 to 70.
    w = w + (x - a.left);
    x = a.left;
  }
  // Moves the right edge alone: x 20 and width 50 in a parent 200 wide with right -10 give width
  // 170, ending at 190.
  if (rules & MAVO_ALIGN_EXPAND_RIGHT) w = w + (P.w - (x + w) + a.right);
  if (rules & MAVO_ALIGN_EXPAND_TOP) {
    h = h + (y - a.top);
    y = a.top;
  }
  if (rules & MAVO_ALIGN_EXPAND_BOTTOM) h = h + (P.h - (y + h) + a.bottom);
  // Here the percentage places the item's centre, not its left edge: 50 percent of 200 with width
  // 50 gives x 75.
  if (rules & MAVO_ALIGN_PERCENT_WIDTH) x = P.w * p.left / 100.0f - w * 0.5f;
  if (rules & MAVO_ALIGN_PERCENT_HEIGHT) y = P.h * p.top / 100.0f - h * 0.5f;
  if (rules & MAVO_ALIGN_PERCENT_LEFT) {
    const f32 n = P.w * p.left / 100.0f;
    w = w + (x - n);
    x = n;
  }
  if (rules & MAVO_ALIGN_PERCENT_RIGHT) w = w + (P.w * p.right / 100.0f - (x + w));
  if (rules & MAVO_ALIGN_PERCENT_TOP) {
    const f32 n = P.h * p.top / 100.0f;
    h = h + (y - n);
    y = n;
  }
  if (rules & MAVO_ALIGN_PERCENT_BOTTOM) h = h + (P.h * p.bottom / 100.0f - (y + h));
}

void CMAVOGUI::RoundScreenRect() {
  // The place is rounded down and the size up: x 10.6 and width 20.2 become 10 and 21. Sizes of 0
  // or below, which Align can produce, end as 1.
  screenRect.x = std::floor(screenRect.x);
  screenRect.y = std::floor(screenRect.y);
  screenRect.w = std::ceil(screenRect.w);
  screenRect.h = std::ceil(screenRect.h);
  if (screenRect.w < 1.0f) screenRect.w = 1.0f;
  if (screenRect.h < 1.0f) screenRect.h = 1.0f;
}

void CMAVOGUI::UpdateScreenRect() {
  if (enablestage == 0 && propagatestage == 0) return;
  screenRect = layoutRect;
  if (CMAVOGUI* parent = GetGUIParent()) {
    // The parent's place is already rounded: a parent at 10.6 counts as 10, so a child at 5.5
    // lands on 15, not 16.
    screenRect.x += parent->screenRect.x;
    screenRect.y += parent->screenRect.y;
  }
  RoundScreenRect();
  UpdateChildrenScreenRect();
}

void CMAVOGUI::UpdateChildrenScreenRect() {
  CMAVOKelChildIterator it(this);
  while (CMAVOKel* child = it.Next()) {
    if (CMAVOGUI* item = AsGUI(child)) item->UpdateScreenRect();
  }
}

void CMAVOGUI::HitTest(CMAVOGUI** found, f32 x, f32 y) {
  // The caller must preset the result, as it is left alone when nothing is hit. This flag shuts
  // out the whole subtree, while MAVO_GUI_NO_HIT below skips the item but not its children.
  if (found == nullptr || (flag & MAVO_GUI_IGNORE_COLLISION) != 0) return;
  if ((flag & MAVO_GUI_NO_HIT) == 0 && screenRect.x <= x && x <= screenRect.x + screenRect.w && screenRect.y <= y &&
      y <= screenRect.y + screenRect.h) {
    *found = this;
  }
  // Children are tested even when the point is outside this item, since an outer-aligned child
  // stands there. Later hits overwrite earlier ones: a child wins over its parent and a later
  // sibling over an earlier one.
  CMAVOKelChildIterator it(this);
  while (CMAVOKel* child = it.Next()) {
    if (CMAVOGUI* item = AsGUI(child)) item->HitTest(found, x, y);
  }
}

// ---- Events ------------------------------------------------------------------

int CMAVOGUI::OnEvent(CAMAVOEvent* event) {
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* guiEvent = static_cast<CMAVOGUIEvent*>(event);

  CMAVOGUILiveGuard self(this);
  // m_forwarding stops a loop: an event that the target sends back to this item is not forwarded
  // again. The outer value is restored afterwards, as another event may be forwarded while the
  // first is still under way.
  if (eventtarget.Length() != 0 && m_forwarding != event) {
    CMAVOKel* target = CMAVOKelRegistrationManager::Get()->FindByName(eventtarget, CMAVOKelScript::ms_classId, 1);
    if (target != nullptr) {
      guiEvent->sender = this;
      const CAMAVOEvent* outer = m_forwarding;
      m_forwarding = event;
      const int handled = target->OnEvent(event);
      if (self.Get() == nullptr) return handled != 0 ? 1 : 0;
      m_forwarding = outer;
      if (handled != 0) return 1;
    }
  }

  // The mark keeps siblings with the same flag from telling each other without end. Their answers
  // are ignored.
  if ((flag & MAVO_GUI_TELL_SIBLINGS) != 0 && m_tellingSiblings == 0) {
    CMAVOKelChildList* parent = GetParent();
    if (parent != nullptr) {
      // The parent is watched when it is an item: a sibling's handler may
      // delete it, and with it the list walked here.
      CMAVOGUILiveGuard parentGuard(GetGUIParent());
      // A parent that is no item gives an empty guard from the start, which must not be taken for
      // a deleted parent.
      const bool watched = parentGuard.Get() != nullptr;
      m_tellingSiblings = 1;
      CMAVOKelChildIterator it(parent);
      while (CMAVOKel* sibling = it.Next()) {
        if (sibling != this) sibling->OnEvent(event);
        if (self.Get() == nullptr) return 0;
        if (watched && parentGuard.Get() == nullptr) break;
      }
      m_tellingSiblings = 0;
    }
  }
  return 0;
}

int CMAVOGUI::SendEvent(CMAVOKel*, CMAVOGUI* item, CMAVOGUIEvent* event) {
  int result = 0;
  // A handler may delete items on the way. The next receiver is read before
  // each handler runs and watched while it runs; the delivery ends when the
  // next receiver or the item the event is about has gone.
  CMAVOGUILiveGuard about(item);
  CMAVOGUI* receiver = item;
  while (receiver != nullptr) {
    CMAVOGUILiveGuard next(receiver->GetGUIParent());
    // An item that ignores events is passed over, but its parents still get the event. The first
    // answer other than 0 ends the delivery.
    if ((receiver->flag & MAVO_GUI_IGNORE_EVENTS) == 0) {
      result = receiver->OnEvent(event);
      if (result != 0) return result;
    }
    if (about.Get() == nullptr) return result;
    receiver = next.Get();
  }
  return result;
}

// ---- Write-back ----------------------------------------------------------------

int CMAVOGUI::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOKelScript::WriteScript(writer);
  writer->WriteKey("rectposition");
  writer->WriteFloat(rectposition.x);
  writer->WriteFloat(rectposition.y);
  writer->WriteFloat(rectposition.w);
  writer->WriteFloat(rectposition.h);
  if (alignarea != 0) {
    writer->WriteKey("alignarea");
    writer->WriteInt(static_cast<s32>(alignarea));
  }
  const auto writeRect = [writer](const char* key, const CMAVOGUIRect& r) {
    writer->WriteKey(key);
    writer->WriteFloat(r.left);
    writer->WriteFloat(r.right);
    writer->WriteFloat(r.top);
    writer->WriteFloat(r.bottom);
  };
  if ((alignarea & MAVO_ALIGN_EDGE_RULES) != 0 && !rectalign.IsZero()) writeRect("rectalign", rectalign);
  if ((alignarea & MAVO_ALIGN_PERCENT_RULES) != 0 && !rectpercent.IsZero()) writeRect("rectpercent", rectpercent);
  if (flag != 0) {
    writer->WriteKey("flag");
    writer->WriteInt(flag);
  }
  // One name is enough to write all four, empty ones included, because the keyword stores nothing
  // unless it reads four.
  if (trackto[0].Length() != 0 || trackto[1].Length() != 0 || trackto[2].Length() != 0 || trackto[3].Length() != 0) {
    writer->WriteKey("trackto");
    for (const CMAVOString& target : trackto) writer->WriteStringObject(target);
  }
  if (eventtarget.Length() != 0) {
    writer->WriteKey("eventtarget");
    writer->WriteStringObject(eventtarget);
  }
  return 1;
}
