// Pages and the page switch. A menu screen is a page switch with several
// page children, one shown at a time. The switch shows a page on request,
// hides the others, puts the pointer on the page's item that had it last
// (or on a given item) and keeps a back history of the pages it came from.
// Three GUI events drive it: a click on an auto text or icon whose "switch"
// names a page, go-to-page (19) and back (22).
//
// Script keywords: the page's enabled (integer; non-zero also shows the
// page); the switch's default (page name, item name).
#pragma once

#include "engine/Gui/MAVOGUIPoly.h"

class CMAVOKelReference;

class CMAVOGUIPage : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Hidden from creation.
  CMAVOGUIPage(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGUIPage() override = default;

  // The item's own handling only.
  int OnEvent(CAMAVOEvent* event) override;

  // A change replaces the whole flag word: enabled 0, disabled 0x2.
  void SetEnabled(bool enabled);

  static int ScriptEnabled(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 enabled = 0;
  // The item of this page that was clicked or left last.
  CMAVOString rememberedItem;
};

class CMAVOGUIPageSwitch : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // The back history keeps this many newest entries; pushing beyond drops
  // the oldest.
  static constexpr u32 kHistoryLimit = 64;

  struct HistoryEntry {
    MAVO_ALLOC_OPERATORS
    CMAVOString page;
    CMAVOString item;
    HistoryEntry* older = nullptr;
  };

  CMAVOGUIPageSwitch(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Deletes the history.
  ~CMAVOGUIPageSwitch() override;

  // Codes 3 (click), 19 (go to page) and 22 (back).
  int OnEvent(CAMAVOEvent* event) override;
  // Its own lines, every child in full, then "default"; 0, so that the
  // writer does not write the children again.
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // Shows the named page (hiding the others) and focuses its remembered
  // item, else the named item; true when a page of that name was found.
  virtual bool SwitchTo(const CMAVOString* pageName, const CMAVOString* itemName);

  // Stores the default names; switches at once when the page exists.
  void SetDefault(const CMAVOString& page, const CMAVOString& item);

  CMAVOGUIPage* GetCurrentPage() const;
  CMAVOGUI* GetCurrentItem() const;
  const HistoryEntry* GetHistory() const { return m_history; }
  u32 GetHistoryLength() const { return m_historyLength; }

  static int ScriptDefault(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  CMAVOString defaultPage;
  CMAVOString defaultItem;
  // Children of this class or derived count as pages.
  u32 pageClass;

 private:
  // The current page's remembered item = the event item's name.
  void RememberItem(const CMAVOGUI* item);
  void PushHistory(const CMAVOGUI* item);
  void PopHistory();

  HistoryEntry* m_history = nullptr;
  u32 m_historyLength = 0;
  // Self-clearing: a page or item deleted meanwhile reads as none.
  CMAVOKelReference* m_currentPage = nullptr;
  CMAVOKelReference* m_currentItem = nullptr;
};
