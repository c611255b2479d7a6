// The GUI item: the base of everything on a screen of the game. A script
// object with a rectangle placed relative to its parent item (re-placed
// every frame by alignment rules), a flag word, four focus neighbours for
// pad navigation, an alpha its children inherit, an optional transition and
// event delivery that offers a GUI event to a named event target, the item
// and then its GUI ancestors. A plain item draws nothing; scripts use it to
// group and lay out other items.
//
// Coordinates are screen pixels, origin top-left, y downwards; an item's
// rectangles are relative to its parent item's top-left corner.
//
// Script keywords: rectposition x, y, w, h; rectpercent and rectalign
// left, right, top, bottom; alignarea (align_* and autosize_* constants);
// flag (ignore_collision, ignore_events); tracking (four neighbour ids
// left, right, up, down); trackto (four neighbour names); visible;
// eventtarget (a script object's name).
#pragma once

#include "engine/Gui/MAVOGUIArea.h"
#include "engine/Gui/MAVOGUIRect.h"
#include "engine/System/mavokelscript.h"

class CAMAVOEvent;
class CMAVOGUIEvent;
class CMAVOGUIRoot;
class CMAVOGUITransition;

// Flag bits.
enum : u16 {
  MAVO_GUI_IGNORE_COLLISION = 0x2,  // the hit test skips the item and its subtree
  MAVO_GUI_IGNORE_EVENTS = 0x4,     // delivery passes over the item
  MAVO_GUI_NO_FOCUS = 0x8,          // never a focus target, no focus move starts here
  MAVO_GUI_NO_HIT = 0x10,           // the hit test never reports the item itself
  MAVO_GUI_OWN_ALPHA = 0x20,        // keeps its alpha instead of its parent's
  MAVO_GUI_TELL_SIBLINGS = 0x40,    // its events are also given to its siblings
  MAVO_GUI_AUTOSCALE = 0x100,
  MAVO_GUI_AUTOSCALE2 = 0x200,
};

// Alignment rules (alignarea), applied in increasing bit order.
enum : u32 {
  MAVO_ALIGN_LEFT = 0x1,
  MAVO_ALIGN_RIGHT = 0x2,
  MAVO_ALIGN_TOP = 0x4,
  MAVO_ALIGN_BOTTOM = 0x8,
  MAVO_ALIGN_LEFT_OUTER = 0x10,
  MAVO_ALIGN_RIGHT_OUTER = 0x20,
  MAVO_ALIGN_TOP_OUTER = 0x40,
  MAVO_ALIGN_BOTTOM_OUTER = 0x80,
  MAVO_ALIGN_EXPAND_LEFT = 0x100,
  MAVO_ALIGN_EXPAND_RIGHT = 0x200,
  MAVO_ALIGN_EXPAND_TOP = 0x400,
  MAVO_ALIGN_EXPAND_BOTTOM = 0x800,
  MAVO_ALIGN_PERCENT_WIDTH = 0x1000,
  MAVO_ALIGN_PERCENT_HEIGHT = 0x2000,
  MAVO_ALIGN_PERCENT_LEFT = 0x4000,
  MAVO_ALIGN_PERCENT_RIGHT = 0x8000,
  MAVO_ALIGN_PERCENT_TOP = 0x10000,
  MAVO_ALIGN_PERCENT_BOTTOM = 0x20000,
  MAVO_ALIGN_CLIP_LEFT = 0x40000,  // the clip bits are kept and written back; no rule
  MAVO_ALIGN_CLIP_RIGHT = 0x80000,
  MAVO_ALIGN_CLIP_TOP = 0x100000,
  MAVO_ALIGN_CLIP_BOTTOM = 0x200000,
  MAVO_AUTOSIZE_WIDTH = 0x400000,
  MAVO_AUTOSIZE_HEIGHT = 0x800000,
  MAVO_ALIGN_EDGE_RULES = 0xFFF,       // the rules that use rectalign
  MAVO_ALIGN_PERCENT_RULES = 0x3F000,  // the rules that use rectpercent
};

// Focus directions, the index of tracking and trackto.
enum : u32 { MAVO_GUI_LEFT = 0, MAVO_GUI_RIGHT = 1, MAVO_GUI_UP = 2, MAVO_GUI_DOWN = 3 };

class CMAVOGUI : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords and the alignment and flag constants (once).
  static void RegisterWords();

  // Visible: both stage masks 4 (drawn in the render pre-stage).
  CMAVOGUI(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Deletes the transition.
  ~CMAVOGUI() override;

  // Event target first, then the siblings when flag 0x40 is set; answers 1
  // only when the event target handled a GUI event.
  int OnEvent(CAMAVOEvent* event) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // First step of the layout pass: layout rectangle = rectposition.
  virtual void StoreLayoutRect();
  // Told after the item's alpha was passed on.
  virtual void AlphaChanged();
  // The layout pass of the item and its subtree.
  virtual void Update();
  // The screen-rectangle pass of the item and its subtree.
  virtual void UpdateScreenRect();
  // Non-zero makes focus navigation pass over the item.
  virtual int RefusesFocus();

  void SetVisible(bool visible);
  bool IsVisible() const;
  void SetPosition(f32 x, f32 y);
  void SetSize(f32 w, f32 h);
  // Replaces (deletes) the current transition, without event 23, and owns
  // the new one.
  void SetTransition(CMAVOGUITransition* newTransition);
  // The nearest ancestor that is a GUI root; null when none.
  CMAVOGUIRoot* GetRoot();
  // Applies the alignment rules against the parent's layout rectangle.
  void Align();
  // The last item in pre-order, from this one, whose screen rectangle holds
  // the point (edges included); *found is left alone when none does.
  void HitTest(CMAVOGUI** found, f32 x, f32 y);

  // Offers the event to the item, then to each GUI ancestor, passing over
  // items with flag 0x4, until a handler answers non-zero; that answer, else
  // 0. The sender is not used. A handler may delete items on the way: the
  // delivery stops once its next receiver or the item itself has gone.
  static int SendEvent(CMAVOKel* sender, CMAVOGUI* item, CMAVOGUIEvent* event);

  // The parent when it is a GUI item, else null.
  CMAVOGUI* GetGUIParent() const;

  static int ScriptRectPosition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRectPercent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRectAlign(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAlignArea(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFlag(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTracking(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackTo(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptVisible(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptEventTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 alignarea = 0;
  u16 flag = 0;
  CMAVOString eventtarget;
  f32 appliedAlpha = 1.0f;
  CMAVOGUIArea layoutRect{0.0f, 0.0f, 1.0f, 1.0f};
  CMAVOGUIArea screenRect{0.0f, 0.0f, 1.0f, 1.0f};
  CMAVOGUIArea rectposition{0.0f, 0.0f, 1.0f, 1.0f};
  CMAVOGUIRect rectpercent;
  CMAVOGUIRect rectalign;
  u32 tracking[4] = {0, 0, 0, 0};
  CMAVOString trackto[4];
  f32 alpha = 1.0f;
  CMAVOGUITransition* transition = nullptr;

 protected:
  // The children's layout and screen passes, in list order; a child that a
  // handler deletes meanwhile is passed over, and the walk ends if this
  // item goes.
  void UpdateChildren();
  void UpdateChildrenScreenRect();
  // Screen rectangle in whole pixels: x and y floored, w and h ceiled, no
  // size below 1.
  void RoundScreenRect();

 private:
  // Re-entry guards of OnEvent: an item does not forward an event to its
  // target again while that same event is being forwarded (other events,
  // such as a page hidden while its handler asks for another page, still
  // reach the target), nor copy an event to its siblings again while it is
  // copying one.
  const CAMAVOEvent* m_forwarding = nullptr;
  u8 m_tellingSiblings = 0;
};

// Notes whether a GUI item is deleted while it stands: the item's
// destructor clears every guard on it. Used around calls into event
// handlers, which may delete items. Guards live on the stack and nest.
class CMAVOGUILiveGuard {
 public:
  explicit CMAVOGUILiveGuard(CMAVOGUI* watched);
  ~CMAVOGUILiveGuard();
  CMAVOGUILiveGuard(const CMAVOGUILiveGuard&) = delete;
  CMAVOGUILiveGuard& operator=(const CMAVOGUILiveGuard&) = delete;

  // The watched item, null once it was deleted.
  CMAVOGUI* Get() const { return m_item; }
  // The item's destructor: clears the guards on it.
  static void Clear(CMAVOGUI* dying);

 private:
  CMAVOGUI* m_item;
  CMAVOGUILiveGuard* m_next;
  static inline CMAVOGUILiveGuard* s_top = nullptr;
};
