/*
 * Chooses which of four colour sets a text draws with and keeps the drawn colours in step with its
 * state. Script handlers, pointer events and owners go through the setters, which record the
 * change and call ApplyLook to rebuild the drawn colours. A look must receive its colours before
 * it can be switched on, so the order of script lines matters.
 */
#include "engine/Gui/MAVOGUIHoverText.h"

#include <iterator>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CMAVOGUIHoverText* GUIHoverTextCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGUIHoverText*>(reader->GetCurrentObject());
}

// The colour is assigned only after all four numbers have been read, so callers can skip the
// setter on failure and keep the old look.
bool ReadColour(CMAVOCacheKelScriptCreator* reader, NiColorRGBA& colour) {
  f32 rgba[4];
  if (!MAVOReadArgFloats(reader, rgba, 4)) return false;
  colour = NiColorRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
  return true;
}

// Corner 0-3 sets that corner of the set, any other value all four.
void GUIHoverTextSetCorners(NiColorRGBA* set, const NiColorRGBA& colour, u32 corner) {
  // The corner is unsigned, so a negative value passed in becomes large and sets all four corners.
  if (corner < 4) {
    set[corner] = colour;
    return;
  }
  for (u32 i = 0; i < 4; ++i) set[i] = colour;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGUIHoverText)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGUIHoverTextKeywords[] = {
    {"hover", CMAVOGUIHoverText::ScriptHover},       {"disabled", CMAVOGUIHoverText::ScriptDisabled},
    {"selected", CMAVOGUIHoverText::ScriptSelected}, {"toggle", CMAVOGUIHoverText::ScriptToggle},
    {"disable", CMAVOGUIHoverText::ScriptDisable},
};
MAVOKelScriptMethod s_guiHoverTextMethods[std::size(kGUIHoverTextKeywords) + 1] = {};

}  // namespace

void CMAVOGUIHoverText::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIText::ms_classId, s_guiHoverTextMethods);
}

void CMAVOGUIHoverText::RegisterWords() { MAVORegisterScriptWords(s_guiHoverTextMethods, kGUIHoverTextKeywords); }

int CMAVOGUIHoverText::ScriptHover(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiColorRGBA colour;
  // Corner 4 is outside 0 to 3 and therefore colours the whole set.
  if (ReadColour(reader, colour)) GUIHoverTextCurrent(reader)->SetHoverColour(colour, 4);
  return 1;
}

// Supplies the colours of the disabled look; the similarly named "disable" keyword switches that
// look on or off.
int CMAVOGUIHoverText::ScriptDisabled(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiColorRGBA colour;
  if (ReadColour(reader, colour)) GUIHoverTextCurrent(reader)->SetDisabledColour(colour, 4);
  return 1;
}

int CMAVOGUIHoverText::ScriptSelected(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiColorRGBA colour;
  if (ReadColour(reader, colour)) GUIHoverTextCurrent(reader)->SetSelectedColour(colour, 4);
  return 1;
}

int CMAVOGUIHoverText::ScriptToggle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUIHoverTextCurrent(reader)->toggle = value != 0 ? 1 : 0;
  return 1;
}

int CMAVOGUIHoverText::ScriptDisable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  // This has no effect unless a "disabled" line came earlier, because SetDisabled ignores the
  // request while no disabled colours exist.
  if (MAVOReadArgInt(reader, value)) GUIHoverTextCurrent(reader)->SetDisabled(value != 0);
  return 1;
}

CMAVOGUIHoverText::CMAVOGUIHoverText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIText(parent, registration) {}

void CMAVOGUIHoverText::ApplyColours() { ApplyLook(); }

// Must run after each change to a flag, a colour set or the alpha, since the drawn colours are
// copies and do not follow their source.
void CMAVOGUIHoverText::ApplyLook() {
  const NiColorRGBA* source = m_akCorners;
  if (disabled != 0) {
    source = disabledColours;
  } else if (hover != 0) {
    source = hoverColours;
  } else if (selected != 0) {
    source = selectedColours;
  }
  for (u32 i = 0; i < 4; ++i) {
    m_akDrawn[i] = source[i];
    // The item's alpha is multiplied into the copy only, so repeated calls do not fade it further.
    // A set alpha of 0.8 with an item alpha of 0.5 draws at 0.4 each time.
    m_akDrawn[i].a = source[i].a * alpha;
  }
  m_bColoursDirty = 1;
}

void CMAVOGUIHoverText::SetDisabledColour(const NiColorRGBA& colour, u32 corner) {
  GUIHoverTextSetCorners(disabledColours, colour, corner);
  // From here on SetDisabled can take effect. Even a single corner is enough to make the look
  // available.
  hasDisabled = 1;
  ApplyLook();
}

void CMAVOGUIHoverText::SetHoverColour(const NiColorRGBA& colour, u32 corner) {
  GUIHoverTextSetCorners(hoverColours, colour, corner);
  hasHover = 1;
  ApplyLook();
}

void CMAVOGUIHoverText::SetSelectedColour(const NiColorRGBA& colour, u32 corner) {
  GUIHoverTextSetCorners(selectedColours, colour, corner);
  hasSelected = 1;
  ApplyLook();
}

void CMAVOGUIHoverText::SetHover(bool on) {
  // Without hover colours the flag stays 0, so ApplyLook can never pick a set that was not given.
  // An unchanged state also skips the rebuild.
  if (hasHover == 0 || (hover != 0) == on) return;
  hover = on ? 1 : 0;
  ApplyLook();
}

void CMAVOGUIHoverText::SetLook(bool on) {
  // The selected flag may change while a disabled or hover look covers it; the selection then
  // shows once those looks end.
  if (hasSelected == 0 || (selected != 0) == on) return;
  selected = on ? 1 : 0;
  ApplyLook();
}

void CMAVOGUIHoverText::SetDisabled(bool on) {
  if (hasDisabled == 0 || (disabled != 0) == on) return;
  disabled = on ? 1 : 0;
  ApplyLook();
}

int CMAVOGUIHoverText::RefusesFocus() { return disabled != 0 ? 1 : 0; }

int CMAVOGUIHoverText::OnEvent(CAMAVOEvent* event) {
  // The base text handles the event first. When it answers non-zero the event is finished, and
  // neither the hover look nor the toggle reacts.
  if (CMAVOGUIText::OnEvent(event) != 0) return 1;
  // The type id has to match before the cast, because other event classes do not carry a code or
  // parameter.
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  const auto* guiEvent = static_cast<CMAVOGUIEvent*>(event);
  switch (guiEvent->code) {
    case MAVO_GUI_POINTER_ENTERED:
      SetHover(true);
      // Hover changes answer 0, so the event is not consumed by them.
      return 0;
    case MAVO_GUI_POINTER_LEFT:
      SetHover(false);
      return 0;
    case MAVO_GUI_CLICK:
      // Answering 1 consumes the click, so a disabled item neither flips nor lets it go further.
      if (disabled != 0) return 1;
      // The low bit selects the inputs: 1 and 3 have it set and flip the toggle, while 2 does not.
      if (toggle != 0 && (guiEvent->parameter & 1) != 0) SetLook(selected == 0);
      return 0;
    default:
      return 0;
  }
}

int CMAVOGUIHoverText::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOGUIText::WriteScript(writer);
  if (toggle != 0) {
    writer->WriteKey("toggle");
    writer->WriteInt(1);
  }
  // The looks in the colour-only form the keywords read, with corner 0's
  // colour: a text draws that colour alone.
  const struct {
    u32 has;
    const char* key;
    const NiColorRGBA* colours;
  } looks[] = {
      {hasHover, "hover", hoverColours},
      {hasSelected, "selected", selectedColours},
      {hasDisabled, "disabled", disabledColours},
  };
  for (const auto& look : looks) {
    // A look that was never given is left out; writing it would make it available when the script
    // is read back.
    if (look.has == 0) continue;
    writer->WriteKey(look.key);
    *writer << look.colours[0];
  }
  // Must follow the colour sets. On reading, "disable" is ignored until "disabled" has supplied
  // colours.
  if (disabled != 0) {
    writer->WriteKey("disable");
    writer->WriteInt(1);
  }
  return 1;
}
