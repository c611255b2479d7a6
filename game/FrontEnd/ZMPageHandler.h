// The page handler: the logic half of a front-end menu page and the base of
// every page's logic. A page (a CMAVOGUIPage under a page switch) names its
// handler in its eventtarget, so every GUI event that reaches the page is
// forwarded here. The handler runs the protocol all pages share:
// - page shown (20): the per-frame stage runs and the slide-in starts;
//   page hidden (21): the per-frame stage stops;
// - a confirmed choice or back: the handler records where to go, takes the
//   pad from the GUI root and slides out; only when the slide-out's tagged
//   transition ends (-1 next page, -2 back) does it ask the page switch to
//   change pages;
// - the next page's slide-in ending (-3) gives the pad back and puts the
//   pointer on the focused item;
// - click and focus-move sounds.
// Concrete pages override OnEvent (calling this one first), SlideIn,
// SlideOut and, for per-frame work, PreStage1.
//
// No script keywords.
#pragma once

#include "engine/System/mavokelscript.h"

class CMAVOGUI;
class CMAVOGUIRoot;
class CMAVOGUITransition;
class CMAVOKelReference;

// Transition tags the handler acts on when a transition reports its end.
enum : s32 {
  ZM_SLIDE_NEXT_PAGE = -1,  // slide-out finished: go to the next page
  ZM_SLIDE_BACK = -2,       // slide-out finished: go back
  ZM_SLIDE_IN_DONE = -3,    // slide-in finished: the pad comes back
};

class CZMPageHandler : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Stage mask 0 until the page is shown.
  CZMPageHandler(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageHandler() override = default;

  // The shared protocol; 0, so that the event goes on bubbling to the
  // page's GUI ancestors, except for back (22), which stops here.
  int OnEvent(CAMAVOEvent* event) override;
  // Starts the slide-in transitions of the page's items (nothing here).
  virtual void SlideIn() {}
  // Starts the slide-out transitions and gives the tag to one of them
  // (nothing here).
  virtual void SlideOut(s32 tag) { (void)tag; }

  // A new transition on the GUI item of that name (any item of the front
  // end), starting and ending at its current layout and replacing an
  // earlier one; the caller sets its ends, duration and tag. Null when no
  // item has the name.
  CMAVOGUITransition* SlideObject(const char* itemName);
  // The GUI item of that name in the page; null before the page is known.
  CMAVOGUI* FindChild(const char* itemName);
  // A scroller's value (0 to 100), 0.0 when none has the name.
  f32 GetScrollerValue(CMAVOKel* scope, const char* scrollerName);
  // A slider's selected index, 0 when none has the name.
  s32 GetSliderSelection(CMAVOKel* scope, const char* sliderName);
  // The look (selected 1, else 0) of the auto icon of that name in scope.
  s32 GetButtonState(CMAVOKel* scope, const char* itemName);
  // Sets the look of the auto icon of that name in scope and of its parent
  // (an auto icon too).
  void SetButtonState(CMAVOKel* scope, const char* itemName, s32 look);
  // Binds the control behind the item (GUI event 0 to it), then sets the
  // scroller's value or the slider's selection (truncated towards zero).
  void SetScrollerValue(CMAVOKel* scope, const char* itemName, const char* scrollerName, u32 value);
  void SetSliderSelection(CMAVOKel* scope, const char* itemName, const char* sliderName, f32 index);
  // Shows or hides the GUI item of that name.
  void ShowObject(const char* itemName, s32 show);
  // Asks the root to put the pointer on the item of that name at its next
  // update, when the root holds one.
  void SetFocusName(CMAVOGUIRoot* root, const char* itemName);

  // The next-page requests; each ends with the pad hand-over.
  void SetNextPage(CMAVOGUI* item);
  void SetNextPageFromControl(const char* returnItemName, CMAVOGUI* control);
  void SetNextPageByName(const char* returnItemName, const char* pageName, const char* focusItemName);

  // The links (null when not set, or when their object was deleted).
  CMAVOGUI* GetPage() const;
  CMAVOGUIRoot* GetGUIRoot() const;
  CMAVOGUI* GetReturnItem() const;
  CMAVOGUI* GetNextPage() const;
  CMAVOGUI* GetNextFocusItem() const;

  // When 0 the back event is ignored (the title page clears it).
  u32 backEnabled = 1;
  // 1 from page shown to page hidden.
  u32 shown = 0;

 protected:
  // Switches the root's pad input off, drops its item links and parks the
  // pointer at (0, 0); pad input stays off until the next page's slide-in
  // ends. Nothing before the root is known.
  void HandOverPad();

 private:
  // Sends the go-to-page (19) or back (22) request to the page switch and
  // unlocks the page when it changed nothing.
  void RequestPageChange(s32 code);
  // The end of the next page's slide-in: pad on, pointer on the focus.
  void SlideInDone();
  // The page's parent when it is a page switch; names the fault once.
  CMAVOGUI* PageSwitch();
  void NoteOnce(u32 bit, const char* what, const char* name);

  // Self-clearing links: a page or item deleted meanwhile reads as none.
  CMAVOKelReference* m_returnItem = nullptr;
  CMAVOKelReference* m_nextFocusItem = nullptr;
  CMAVOKelReference* m_page = nullptr;
  CMAVOKelReference* m_nextPage = nullptr;
  CMAVOKelReference* m_guiRoot = nullptr;
  // The names the last request asked for, for the report of a request that
  // matched nothing.
  CMAVOString m_askedReturn;
  CMAVOString m_askedPage;
  // Page-shown events seen, to tell whether a request switched pages.
  u32 m_shownCount = 0;
  // Faults already named on the debug console, each with the name it was
  // named with (a fault is named once per name).
  u32 m_noted = 0;
  CMAVOString m_notedName[4];
};
