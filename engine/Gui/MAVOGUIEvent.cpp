#include "engine/Gui/MAVOGUIEvent.h"

#include <cstdio>

#include "engine/Gui/MAVOGUI.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

MAVOGUITraceFunction s_trace = nullptr;

const char* NameOf(CMAVOKel* object) {
  const char* text = object != nullptr ? object->name.c_str() : nullptr;
  return text != nullptr ? text : "";
}

}  // namespace

// The parameter and the two objects are payload of the codes that use them;
// they start cleared rather than undefined.
CMAVOGUIEvent::CMAVOGUIEvent(CMAVOGUI* about, s32 eventCode)
    : item(about), code(eventCode), parameter(0), firstObject(nullptr), secondObject(nullptr) {
  typeId = GetType();
}

u32 CMAVOGUIEvent::GetType() {
  static const u32 type = CMAVOKelRegistrationManager::NewTypeId();
  return type;
}

void MAVOGUISetTraceFunction(MAVOGUITraceFunction function) { s_trace = function; }

bool MAVOGUITraceOn() { return s_trace != nullptr; }

void MAVOGUITraceEvent(const CMAVOGUIEvent* event) {
  if (s_trace == nullptr || event == nullptr) return;
  char line[256];
  std::snprintf(line, sizeof line, "gui event %d item \"%s\" id %d param %d", static_cast<int>(event->code),
                NameOf(event->item), event->item != nullptr ? static_cast<int>(event->item->id) : 0,
                static_cast<int>(event->parameter));
  s_trace(line);
}

void MAVOGUITraceFocus(CMAVOGUI* from, CMAVOGUI* to) {
  if (s_trace == nullptr) return;
  char line[256];
  std::snprintf(line, sizeof line, "gui focus \"%s\" -> \"%s\"", NameOf(from), NameOf(to));
  s_trace(line);
}

void MAVOGUITracePage(CMAVOGUI* page, bool shown) {
  if (s_trace == nullptr) return;
  char line[256];
  std::snprintf(line, sizeof line, "gui page %s \"%s\"", shown ? "shown" : "hidden", NameOf(page));
  s_trace(line);
}

void MAVOGUITraceValue(CMAVOKel* control, f32 value) {
  if (s_trace == nullptr) return;
  char line[256];
  std::snprintf(line, sizeof line, "gui value \"%s\" %g", NameOf(control), static_cast<double>(value));
  s_trace(line);
}

void MAVOGUITraceLine(const char* line) {
  if (s_trace == nullptr || line == nullptr) return;
  s_trace(line);
}
