// The dialog: a window of the window kit whose content a script writes as
// rows, one under the other in the client area: buttons, toggles, radio
// buttons in groups, text entries, sliders and value sliders, list boxes,
// camera views, blank space and splitter lines. Every labelled row, blank
// and splitter grows the window to fit. Rows carry the ids the script gives
// them; the dialog numbers nothing. Slider rows send no event of their own:
// a drag that moves a slider reaches the dialog's handlers with the slider
// as the event's item.
//
// For the pads, the rows with an id that the pads can work (buttons,
// toggles, radios, sliders) are focus neighbours in their order: each one's
// up link is the one before it, its down link the one after it (a root in
// tracking mode walks them). Text entries and slider entries, which take no
// pad input, are left out. A slider's thumb is never hit, so that the
// pointer resting on a slider row is on the slider, which steps with left
// and right.
//
// The group opened by radiostart and the list opened by liststart are held
// as self-clearing links: a group or list deleted while open is not used.
// A group or list still open when the dialog's script ends is a script
// error, reported at the line of its radiostart or liststart (the place is
// kept, not the token, which the reader has released by then), and is
// closed as radioend or listend would.
//
// Script keywords (besides the window's title and resizable): button, toggle,
// radio, textentry (id, text); slider, sliderentry (id, min, max, text);
// blank; splitter (id, height); radiostart, radioend; liststart (id, height,
// selectable); listentry (id, text); listend; camera (id, height, name).
#pragma once

#include "engine/Gui/MAVOCompDialogFrame.h"
#include "engine/Token/MAVOTokenCache.h"

class CMAVOCompListBox;
class CMAVOGUIPage;
class CMAVOKelReference;

// Kinds of labelled rows.
enum : s32 {
  MAVO_ROW_LABEL = 0,
  MAVO_ROW_RADIO = 1,
  MAVO_ROW_TOGGLE = 2,
  MAVO_ROW_BUTTON = 3,
  MAVO_ROW_TEXTENTRY = 4,
  MAVO_ROW_SLIDER = 5,
  MAVO_ROW_SLIDERENTRY = 6,
};

class CMAVOCompDialog : public CMAVOCompDialogFrame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOCompDialog(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOCompDialog() override;

  // The window's handling.
  int OnEvent(CAMAVOEvent* event) override;
  // Closes, as a script error, a radio group or list the script left open.
  void OnScriptParsed() override;

  // A labelled row of the kind; the control of kinds 4-6, else the label.
  CMAVOGUI* AddRow(const char* text, s32 rowId, s32 kind);
  // The text of the text-entry row with the id ("" when empty); null when
  // no object in the dialog has the id or it is not a text entry.
  const char* GetRowValue(s32 rowId);

  // The id of the first row the pads reach (0 when none).
  s32 GetFirstFocusRow() const { return m_firstFocusRow; }

  // The open radio group and list; null when none is open (or it has gone).
  CMAVOGUIPage* GetRadioGroup() const;
  CMAVOCompListBox* GetOpenList() const;
  void CloseList();

  static int ScriptButton(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptToggle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTextEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSlider(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSliderEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptBlank(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSplitter(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRadioStart(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRadio(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRadioEnd(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptListStart(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptListEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptListEnd(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCamera(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  f32 rowPosition = 0.0f;

 private:
  // The window's height after a row.
  void GrowToRows();

  // The first and the last row the pads reach; the next one links to the
  // last.
  s32 m_firstFocusRow = 0;
  s32 m_lastFocusRow = 0;
  CMAVOKelReference* m_radioGroup = nullptr;
  CMAVOKelReference* m_list = nullptr;
  // Where the script opened the group and the list, for the error at its
  // end.
  CMAVOTokenPlace m_radioOpened;
  CMAVOTokenPlace m_listOpened;
};
