// The looks of the script-built buttons (auto text and auto icon): hover,
// selected and disabled colour sets over the item's normal colours, shown
// by the priority disabled, hover, selected, normal, and the menu settings
// toggle, radio and switch. A look whose colours were never given cannot be
// switched on. The keyword handlers serve both button classes.
#pragma once

#include "NiMain/NiColorRGBA.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"

class CAMAVOEvent;

struct CMAVOGUILooks {
  // The colour set shown, given the normal colours.
  const NiColorRGBA* Shown(const NiColorRGBA* normal) const;
  // Corner 0-3 sets that corner of the set, any other value all four.
  static void SetCorners(NiColorRGBA* set, const NiColorRGBA& colour, u32 corner);
  // toggle, the looks in the order hover, selected, disabled (corner form),
  // disable, then switch.
  void Write(CMAVOKelScriptWriter* writer) const;
  // The look part of a button's event handling, after the event target had
  // the event: enter and leave switch the hover look (answering whether it
  // changed in *changed), a click is consumed while disabled (1) and flips
  // a toggle. Answers the handler's result.
  int OnEvent(CAMAVOEvent* event, bool* hoverChanged, bool* flip) const;

  u32 hasHover = 0;
  u32 hasDisabled = 0;
  u32 hasSelected = 0;
  u32 hover = 0;
  u32 disabled = 0;
  u32 selected = 0;
  u32 radio = 0;
  u32 toggle = 0;
  CMAVOString switchPage;
  CMAVOString switchItem;
  NiColorRGBA selectedColours[4];
  NiColorRGBA disabledColours[4];
  NiColorRGBA hoverColours[4];
};

// Keyword handlers of a button class T (with looks, SetHoverColour,
// SetDisabledColour, SetSelectedColour, SetDisabled and SetSwitch).
template <class T>
struct MAVOGUILookWords {
  static T* Current(CMAVOCacheKelScriptCreator* reader) { return static_cast<T*>(reader->GetCurrentObject()); }
  static int Hover(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
    s32 corner = 0;
    NiColorRGBA colour;
    if (MAVOGUIReadCornerColour(reader, corner, colour)) Current(reader)->SetHoverColour(colour, u32(corner));
    return 1;
  }
  static int Disabled(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
    s32 corner = 0;
    NiColorRGBA colour;
    if (MAVOGUIReadCornerColour(reader, corner, colour)) Current(reader)->SetDisabledColour(colour, u32(corner));
    return 1;
  }
  static int Selected(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
    s32 corner = 0;
    NiColorRGBA colour;
    if (MAVOGUIReadCornerColour(reader, corner, colour)) Current(reader)->SetSelectedColour(colour, u32(corner));
    return 1;
  }
  static int Radio(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
    s32 value = 0;
    if (MAVOReadArgInt(reader, value)) Current(reader)->looks.radio = value != 0 ? 1 : 0;
    return 1;
  }
  static int Toggle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
    s32 value = 0;
    if (MAVOReadArgInt(reader, value)) Current(reader)->looks.toggle = value != 0 ? 1 : 0;
    return 1;
  }
  static int Disable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
    s32 value = 0;
    if (MAVOReadArgInt(reader, value)) Current(reader)->SetDisabled(value != 0);
    return 1;
  }
  static int Switch(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
    CMAVOString page;
    CMAVOString item;
    if (!MAVOReadArgString(reader, page) || !MAVOReadArgComma(reader) || !MAVOReadArgString(reader, item)) return 1;
    Current(reader)->SetSwitch(page, item);
    return 1;
  }
};
