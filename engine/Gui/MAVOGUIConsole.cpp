/*
 * Shows lines of text as child text items, the newest last in the child list. AddLine copies the
 * console's current font, colour, clip and wrap settings into a new line, so a later change of
 * font or colour leaves existing lines alone. LayoutLines, run by PreStage2 before the console
 * draws, stacks the lines upwards from the bottom edge, scrolls a new line in and deletes those
 * that have left the top.
 */
#include "engine/Gui/MAVOGUIConsole.h"

#include <iterator>

#include "engine/Gui/MAVOGUIText.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CMAVOGUIConsole* GUIConsoleCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGUIConsole*>(reader->GetCurrentObject());
}

// Any non-zero integer counts as 1; after a failed read the callers leave their setting as it was.
bool ReadFlag(CMAVOCacheKelScriptCreator* reader, u32& flag) {
  s32 value = 0;
  if (!MAVOReadArgInt(reader, value)) return false;
  flag = value != 0 ? 1 : 0;
  return true;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGUIConsole)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGUIConsoleKeywords[] = {
    {"textcolour", CMAVOGUIConsole::ScriptTextColour},
    {"shadow", CMAVOGUIConsole::ScriptShadow},
    {"wrap", CMAVOGUIConsole::ScriptWrap},
    {"clip", CMAVOGUIConsole::ScriptClip},
    {"font", CMAVOGUIConsole::ScriptFont},
    {"scroll", CMAVOGUIConsole::ScriptScroll},
};
MAVOKelScriptMethod s_guiConsoleMethods[std::size(kGUIConsoleKeywords) + 1] = {};

}  // namespace

void CMAVOGUIConsole::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, s_guiConsoleMethods);
}

void CMAVOGUIConsole::RegisterWords() { MAVORegisterScriptWords(s_guiConsoleMethods, kGUIConsoleKeywords); }

int CMAVOGUIConsole::ScriptTextColour(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 rgba[4];
  if (MAVOReadArgFloats(reader, rgba, 4))
    GUIConsoleCurrent(reader)->SetTextColour(NiColorRGBA(rgba[0], rgba[1], rgba[2], rgba[3]));
  return 1;
}

int CMAVOGUIConsole::ScriptShadow(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 values[6];
  // All six values must read, or neither the offset nor the colour changes.
  if (!MAVOReadArgFloats(reader, values, 6)) return 1;
  CMAVOGUIConsole* console = GUIConsoleCurrent(reader);
  console->shadowOffset[0] = values[0];
  console->shadowOffset[1] = values[1];
  console->shadowColour = NiColorRGBA(values[2], values[3], values[4], values[5]);
  return 1;
}

int CMAVOGUIConsole::ScriptWrap(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  u32 value = 0;
  if (ReadFlag(reader, value)) GUIConsoleCurrent(reader)->wrap = value;
  return 1;
}

int CMAVOGUIConsole::ScriptClip(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  u32 value = 0;
  if (ReadFlag(reader, value)) GUIConsoleCurrent(reader)->clip = value;
  return 1;
}

int CMAVOGUIConsole::ScriptFont(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString value;
  if (MAVOReadArgString(reader, value)) GUIConsoleCurrent(reader)->SetFont(value.c_str());
  return 1;
}

int CMAVOGUIConsole::ScriptScroll(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  u32 value = 0;
  if (ReadFlag(reader, value)) GUIConsoleCurrent(reader)->scroll = value;
  return 1;
}

bool CMAVOGUIConsole::AnyConsole() {
  // An id of 0 is taken as the class not being registered, so there is nothing to iterate over.
  if (ms_classId == 0) return false;
  CMAVOKelInstanceIterator it(ms_classId, 1);
  return it.Next() != nullptr;
}

void CMAVOGUIConsole::AddLineToAll(const char* line) {
  if (ms_classId == 0 || line == nullptr) return;
  CMAVOKelInstanceIterator it(ms_classId, 1);
  while (CMAVOKel* object = it.Next()) static_cast<CMAVOGUIConsole*>(object)->AddLine(line);
}

CMAVOGUIConsole::CMAVOGUIConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration) {}

void CMAVOGUIConsole::SetFont(const char* name) { fontName = CMAVOString(name != nullptr ? name : ""); }

void CMAVOGUIConsole::SetTextColour(const NiColorRGBA& colour) { textColour = colour; }

// Never 0, because a line's wrap width of 0 means no wrapping: a console narrower than one pixel
// still gives 1.
u32 CMAVOGUIConsole::WrapWidth() const {
  const s32 width = MAVOGUIPixels(screenRect.w);
  return width > 1 ? static_cast<u32>(width) : 1;
}

CMAVOGUIText* CMAVOGUIConsole::AddLine(const char* text) {
  auto* line = static_cast<CMAVOGUIText*>(CMAVOGUIText::Create(this));
  if (line == nullptr) return nullptr;
  line->alignarea = MAVO_ALIGN_EXPAND_RIGHT;
  line->rectalign = CMAVOGUIRect();
  // The hit test skips the lines, so they do not hide the console from it.
  line->flag = MAVO_GUI_IGNORE_COLLISION;
  line->wrapWidth = wrap != 0 ? WrapWidth() : 0;
  line->SetColour(textColour, MAVO_GUI_ALLCORNERS);
  line->clip = clip;
  line->SetFont(fontName.c_str());
  if (scroll != 0) {
    // Starts the line one text height too low, to be drawn up by LayoutLines. It replaces what is
    // left of an earlier scroll, so quick additions do not add up.
    const u32 height = line->GetTextHeight();
    scrollOffset = height != 0 ? height : line->GetFontHeight();
  } else {
    scrollOffset = 0;
  }
  line->SetText(text);
  return line;
}

// Walks from the newest child to the oldest. In a console 200 high with lines of 20 and no scroll
// they land at 180, 160 and so on; the eleventh, at -20, ends exactly at the top edge and stays,
// while the twelfth is deleted.
void CMAVOGUIConsole::LayoutLines() {
  // Lines are placed relative to the console, from its bottom edge up.
  const s32 top = MAVOGUIPixels(screenRect.y);
  s64 bottom = s64(MAVOGUIPixels(screenRect.y + screenRect.h)) - top;  // wide: saturated ends cannot overflow
  const u32 wrapWidth = WrapWidth();
  CMAVOKel* child = Last();
  while (child != nullptr) {
    // Taken first, since the line may be deleted below.
    CMAVOKel* previous = Prev(child);
    if (child->IsA(CMAVOGUIText::ms_classId)) {
      auto* line = static_cast<CMAVOGUIText*>(child);
      if (line->wrapWidth != 0 && line->wrapWidth != wrapWidth) {
        // The console's width changed: wrapping lines break at the new one.
        line->wrapWidth = wrapWidth;
        line->InvalidateLayout();
        line->SetTextDirty();
      }
      const s32 height = static_cast<s32>(line->GetTextHeight());
      bottom -= height;
      line->rectposition.y = static_cast<f32>(bottom) + static_cast<f32>(scrollOffset);
      if (scrollOffset != 0) {
        ++ms_scrollCounter;
        // The counter moves once per line laid out, not per frame, so more lines scroll faster:
        // eight lines take off two pixels a pass.
        if (ms_scrollCounter % 4 == 0) --scrollOffset;
      }
      if (line->rectposition.y + static_cast<f32>(height) < 0.0f) {
        delete line;
      } else {
        // The position was only just set, so both rectangle passes run now for the line to be
        // drawn there this frame.
        line->Update();
        line->UpdateScreenRect();
      }
    }
    child = previous;
  }
}

int CMAVOGUIConsole::PreStage2(u32 argument) {
  LayoutLines();
  return CMAVOGUIPoly::PreStage2(argument);
}
