/*
 * Keeps the state and colour sets shared by the script-built buttons and decides which set is
 * shown. Event handling here only reports what should change, leaving the owning button to apply
 * it. Writing turns the same state back into script keywords.
 */
#include "engine/Gui/MAVOGUILooks.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/NDL/MAVONDLScriptOperators.h"

// The pointer refers to this struct's own arrays or to the caller's normal set, so it must not
// outlive them.
const NiColorRGBA* CMAVOGUILooks::Shown(const NiColorRGBA* normal) const {
  if (disabled != 0) return disabledColours;
  if (hover != 0) return hoverColours;
  if (selected != 0) return selectedColours;
  return normal;
}

void CMAVOGUILooks::SetCorners(NiColorRGBA* set, const NiColorRGBA& colour, u32 corner) {
  if (corner < 4) {
    set[corner] = colour;
    return;
  }
  for (u32 i = 0; i < 4; ++i) set[i] = colour;
}

void CMAVOGUILooks::Write(CMAVOKelScriptWriter* writer) const {
  if (toggle != 0) {
    writer->WriteKey("toggle");
    writer->WriteInt(1);
  }
  const struct {
    u32 has;
    const char* key;
    const NiColorRGBA* colours;
  } sets[] = {
      {hasHover, "hover", hoverColours},
      {hasSelected, "selected", selectedColours},
      {hasDisabled, "disabled", disabledColours},
  };
  for (const auto& set : sets) {
    if (set.has != 0) MAVOGUIWriteCornerColours(writer, set.colours, set.key);
  }
  // Written after the colour sets, because a look without colours cannot be switched on.
  if (disabled != 0) {
    writer->WriteKey("disable");
    writer->WriteInt(1);
  }
  // The page name alone decides; the item name is written with it even when empty.
  if (switchPage.Length() != 0) {
    writer->WriteKey("switch");
    writer->WriteStringObject(switchPage);
    writer->WriteStringObject(switchItem);
  }
}

// Being const, this leaves the hover and selected flags alone, and the caller must update them
// from the two answers. Both are cleared first, so they are valid on every return. A second enter
// while hover is already 1 reports no change.
int CMAVOGUILooks::OnEvent(CAMAVOEvent* event, bool* hoverChanged, bool* flip) const {
  *hoverChanged = false;
  *flip = false;
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  const auto* guiEvent = static_cast<CMAVOGUIEvent*>(event);
  switch (guiEvent->code) {
    case MAVO_GUI_POINTER_ENTERED:
      *hoverChanged = hasHover != 0 && hover == 0;
      return 0;
    case MAVO_GUI_POINTER_LEFT:
      *hoverChanged = hasHover != 0 && hover != 0;
      return 0;
    case MAVO_GUI_CLICK:
      if (disabled != 0) return 1;
      *flip = toggle != 0;
      return 0;
    default:
      return 0;
  }
}
