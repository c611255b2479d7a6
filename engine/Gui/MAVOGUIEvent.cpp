/*
 * Stamps GUI events with their shared type id and turns GUI activity into trace lines. Each trace
 * function first checks that a hook or a console is listening, so nothing is formatted when nobody
 * is. It then builds the line in a stack buffer and passes it to Emit, which serves the hook first
 * and the consoles second.
 */
#include "engine/Gui/MAVOGUIEvent.h"

#include <cstdio>

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIConsole.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The trace goes to the program's hook and to every console.
bool Tracing() { return MAVOGetGUIHooks().trace != nullptr || CMAVOGUIConsole::AnyConsole(); }

void Emit(const char* line) {
  if (MAVOGetGUIHooks().trace != nullptr) MAVOGetGUIHooks().trace(line);
  CMAVOGUIConsole::AddLineToAll(line);
}

// The result is never null, since a null pointer for %s in snprintf is undefined. A missing object
// and a null name both give an empty string.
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
  // A function-local static draws the id on first use, so the first caller gets a valid id
  // whatever the order of static initialisation.
  static const u32 type = CMAVOKelRegistrationManager::NewTypeId();
  return type;
}

bool MAVOGUITraceOn() { return Tracing(); }

void MAVOGUITraceEvent(const CMAVOGUIEvent* event) {
  if (event == nullptr || !Tracing()) return;
  char line[256];
  // snprintf stops at 255 characters plus the terminator, so an overlong name shortens the line
  // instead of overrunning the buffer.
  std::snprintf(line, sizeof line, "gui event %d item \"%s\" id %d param %d", static_cast<int>(event->code),
                NameOf(event->item), event->item != nullptr ? static_cast<int>(event->item->id) : 0,
                static_cast<int>(event->parameter));
  Emit(line);
}

void MAVOGUITraceFocus(CMAVOGUI* from, CMAVOGUI* to) {
  if (!Tracing()) return;
  char line[256];
  std::snprintf(line, sizeof line, "gui focus \"%s\" -> \"%s\"", NameOf(from), NameOf(to));
  Emit(line);
}

void MAVOGUITracePage(CMAVOGUI* page, bool shown) {
  if (!Tracing()) return;
  char line[256];
  std::snprintf(line, sizeof line, "gui page %s \"%s\"", shown ? "shown" : "hidden", NameOf(page));
  Emit(line);
}

void MAVOGUITraceValue(CMAVOKel* control, f32 value) {
  if (!Tracing()) return;
  char line[256];
  std::snprintf(line, sizeof line, "gui value \"%s\" %g", NameOf(control), static_cast<double>(value));
  Emit(line);
}

void MAVOGUITraceLine(const char* line) {
  if (line == nullptr || !Tracing()) return;
  Emit(line);
}
