// The name entry: the pad's keyboard for a short name (a best-lap record's
// or a memory-card entry's). A row of letter, digit, "DEL" and "END" keys on
// a slider, with the typed text shown above it, on the page "trackname"
// (the name box "message_box_loadtrackname" with the text "load_track_text",
// and the key row "name_entry" with its "slider_slab", driven by the slider
// "tracknameslider"). An owner opens it, polls done (or cancelled) and
// collects the text with TakeName.
//
// The text and the typed length are kept between entries: a new entry
// starts with the previous name, and DEL removes its characters.
#pragma once

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

class CMAVOGUI;
class CMAVOGUIPage;
class CMAVOGUIText;

class CMAVONameEntry : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The key ids: letters, digits, then DEL and END; ids up to kLastId are
  // the entry's own (those past END do nothing).
  static constexpr s32 kFirstLetterId = 8800;
  static constexpr s32 kFirstDigitId = 8826;
  static constexpr s32 kDeleteId = 8836;
  static constexpr s32 kEndId = 8837;
  static constexpr s32 kLastId = 8850;
  static constexpr s32 kKeyCount = 38;
  // The slider item of END.
  static constexpr s32 kEndItem = 37;
  static constexpr s32 kMaxLength = 4;
  // The keys' alignment: centred vertically on their top percentage.
  static constexpr u32 kKeyAlign = 0x2000;
  // The script that makes the page when the game has none.
  static constexpr const char* kPageScript = "scripts\\trackeditor\\trackname.kec";

  // Named "tracknameentry".
  CMAVONameEntry(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVONameEntry() override;

  // Clears cancelled, makes the page when there is none, shows it with a
  // fresh row of keys, selects the first key and puts the pointer on the
  // row.
  void Open();
  // Closes the page, clears done and answers the typed text; "none" when
  // the page, the name box or the text is missing.
  CMAVOString TakeName();
  // As TakeName, but without the page, the name box or the text it
  // answers false and leaves `name` (and done) as they were: an owner keeps
  // the name it had rather than taking "none".
  bool TryTakeName(CMAVOString* name);
  // Back cancels and closes; a click on a key types, deletes or finishes.
  // 1 when handled.
  int OnEvent(CAMAVOEvent* event) override;

  s32 done = 0;
  s32 length = 0;
  s32 cancelled = 0;

 private:
  // The page and the name box's text, all three present, or false.
  bool FindNameParts(CMAVOGUIPage** page, CMAVOGUIText** text) const;
  void SelectKey(s32 index);
};
