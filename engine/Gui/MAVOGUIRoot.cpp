/*
 * Runs the top of a GUI tree: it lays the tree out and turns pad input into pointer, click and
 * focus events. OnPadEvent mostly stores velocities or a repeating direction, and PreUpdate
 * applies them each frame through UpdatePointer. Pointer movement ends in MovePointer, which
 * hit-tests and sends the entered, left, moved or drag events. Navigation starts from the item
 * under the pointer and works by moving the pointer; the focused item is a separate link, changed
 * when an item asks for focus. Handlers may delete items, so items needed after a send are held
 * through guards or links.
 */
#include "engine/Gui/MAVOGUIRoot.h"

#include <cmath>
#include <iterator>

#include "NiMain/NiCameraFrustum.h"
#include "NiMain/NiColor.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRect.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// How many refusing items one focus walk passes over at most.
constexpr u32 kMaxFocusSteps = 64;

CMAVOGUIRoot* GUIRootCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGUIRoot*>(reader->GetCurrentObject());
}

// The target is cast without a check, so these links may name GUI items only.
CMAVOGUI* GUIRootLinkTarget(const CMAVOKelReference* link) {
  CMAVOKel* target = link != nullptr ? link->GetTarget() : nullptr;
  return static_cast<CMAVOGUI*>(target);
}

f32 FrameStartTime() { return CMAVONDLInterface::Get()->GetFrameStartTime(); }

// The first object of the subtree (depth-first, the start included) that
// matches and is shown: a hidden GUI item and everything under it are passed
// over. Hidden pages may reuse the ids and names of the items on screen (a
// screen's own yes and no beside the message box's), and a focus move must
// never take the pointer to an item that is not drawn.
template <class Match>
CMAVOKel* FirstShown(CMAVOKel* object, const Match& match) {
  // Visibility belongs to GUI items; any other object is matched and searched through regardless.
  if (object->IsA(CMAVOGUI::ms_classId) && !static_cast<CMAVOGUI*>(object)->IsVisible()) return nullptr;
  if (match(object)) return object;
  for (CMAVOKel* child = object->First(); child != nullptr; child = object->Next(child)) {
    if (CMAVOKel* found = FirstShown(child, match)) return found;
  }
  return nullptr;
}

}  // namespace

// Links are changed through the target's referrer list. A null item detaches the link from its
// present target; a null link, or one already empty, is left alone.
void MAVOGUISetLink(CMAVOKelReference* link, CMAVOKel* item) {
  if (link == nullptr) return;
  if (item != nullptr) {
    item->AddReferrer(link);
  } else if (CMAVOKel* target = link->GetTarget()) {
    target->RemoveReferrer(link);
  }
}

// ---- Class and script words -------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOGUIRoot)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGUIRootKeywords[] = {
    {"tracking", CMAVOGUIRoot::ScriptTracking},     {"trackingspeed", CMAVOGUIRoot::ScriptTrackingSpeed},
    {"background", CMAVOGUIRoot::ScriptBackground}, {"clear", CMAVOGUIRoot::ScriptClear},
    {"trackto", CMAVOGUIRoot::ScriptTrackTo},
};
MAVOKelScriptMethod s_guiRootMethods[std::size(kGUIRootKeywords) + 1] = {};

}  // namespace

void CMAVOGUIRoot::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUI::ms_classId, s_guiRootMethods);
}

void CMAVOGUIRoot::RegisterWords() {
  // These names let scripts spell the ids that OnPadEvent compares with a mapper's id.
  static const MAVOScriptConstant kConstants[] = {
      {"left_k", MAVO_GUI_LEFT_K},         {"right_k", MAVO_GUI_RIGHT_K},       {"up_k", MAVO_GUI_UP_K},
      {"down_k", MAVO_GUI_DOWN_K},         {"left_b", MAVO_GUI_LEFT_B},         {"right_b", MAVO_GUI_RIGHT_B},
      {"middle_b", MAVO_GUI_MIDDLE_B},     {"x_axis", MAVO_GUI_X_AXIS},         {"y_axis", MAVO_GUI_Y_AXIS},
      {"x_analogue", MAVO_GUI_X_ANALOGUE}, {"y_analogue", MAVO_GUI_Y_ANALOGUE}, {"go_back", MAVO_GUI_GO_BACK},
  };
  MAVORegisterScriptWords(s_guiRootMethods, kGUIRootKeywords, kConstants);
}

// Takes no argument. It switches the directions from moving the pointer freely to stepping between
// items.
int CMAVOGUIRoot::ScriptTracking(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  GUIRootCurrent(reader)->trackingMode = 1;
  return 1;
}

// The value is the wait between two repeated steps, so a larger number makes tracking slower.
int CMAVOGUIRoot::ScriptTrackingSpeed(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 value = 0.0f;
  if (MAVOReadArgFloat(reader, value)) GUIRootCurrent(reader)->trackingspeed = value;
  return 1;
}

int CMAVOGUIRoot::ScriptBackground(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // All three values are read before any is stored, so a short list leaves the old colour whole.
  f32 colour[3];
  if (!MAVOReadArgFloats(reader, colour, 3)) return 1;
  for (u32 i = 0; i < 3; ++i) GUIRootCurrent(reader)->background[i] = colour[i];
  return 1;
}

int CMAVOGUIRoot::ScriptClear(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUIRootCurrent(reader)->clear = static_cast<u32>(value);
  return 1;
}

// Stores just the name. PreUpdate looks it up after layout, when the item has a screen position to
// move to.
int CMAVOGUIRoot::ScriptTrackTo(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString value;
  if (MAVOReadArgString(reader, value)) GUIRootCurrent(reader)->tracktoName = value;
  return 1;
}

// ---- The root ------------------------------------------------------------------

CMAVOGUIRoot::CMAVOGUIRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUI(parent, registration) {
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  rectposition = CMAVOGUIArea(0.0f, 0.0f, static_cast<f32>(display->width), static_cast<f32>(display->height));
  // OnPadEvent takes both masks at zero as an idle root, so a new root starts out accepting input.
  enablestage = MAVO_PRESTAGE1 | MAVO_PRESTAGE2;
  propagatestage = MAVO_PRESTAGE2;
  // The three links start empty and are owned by the root, whose destructor deletes them.
  focusedLink = CreateReference(nullptr);
  pressedLink = CreateReference(nullptr);
  underPointerLink = CreateReference(nullptr);
}

CMAVOGUIRoot::~CMAVOGUIRoot() {
  delete focusedLink;
  delete pressedLink;
  delete underPointerLink;
}

CMAVOGUI* CMAVOGUIRoot::GetFocused() const { return GUIRootLinkTarget(focusedLink); }
CMAVOGUI* CMAVOGUIRoot::GetPressed() const { return GUIRootLinkTarget(pressedLink); }
CMAVOGUI* CMAVOGUIRoot::GetUnderPointer() const { return GUIRootLinkTarget(underPointerLink); }

// ---- Frame -------------------------------------------------------------------

int CMAVOGUIRoot::PreUpdate(u32) {
  // The pointer moves before the layout, so hit tests here use the rectangles of the previous
  // pass.
  if (inputEnabled != 0) UpdatePointer();
  Update();
  UpdateScreenRect();
  if (tracktoName.Length() != 0) {
    CMAVOKel* found = FindByName(tracktoName);
    // Cleared before the pointer moves: the request is tried once, found or not, and a new name
    // set by an event handler during the move is not wiped.
    tracktoName = CMAVOString();
    if (found != nullptr && found->IsA(CMAVOGUI::ms_classId)) MovePointerTo(static_cast<CMAVOGUI*>(found));
  }
  // Update and UpdateScreenRect have already passed the layout down to the children.
  return MAVO_STAGE_SKIP_CHILDREN;
}

int CMAVOGUIRoot::PreRender(u32) {
  NiRenderer* renderer = CMAVONDLInterface::Get()->renderer;
  if (renderer == nullptr) return MAVO_STAGE_CONTINUE;
  // A fixed camera at the origin looking along +y, with z up and x to the right, and a viewport
  // covering the whole target.
  renderer->SetCameraData(NiPoint3(0.0f, 0.0f, 0.0f), NiPoint3(0.0f, 1.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f),
                          NiPoint3(1.0f, 0.0f, 0.0f), NiCameraFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 10.0f),
                          NiRect(0.0f, 1.0f, 1.0f, 0.0f));
  // With a clear mask of zero, whatever was drawn earlier stays in the buffers behind this GUI.
  if (clear != 0) {
    renderer->SetBackgroundColor(NiColor(background[0], background[1], background[2]));
    renderer->ClearBuffers(nullptr, clear);
  }
  return MAVO_STAGE_CONTINUE;
}

void CMAVOGUIRoot::Update() {
  laidOut = 1;
  StoreLayoutRect();
  // Children are laid out against an origin of (0, 0). UpdateScreenRect afterwards puts the root's
  // real origin back and passes it down, so it must follow Update.
  screenRect = CMAVOGUIArea(0.0f, 0.0f, layoutRect.w, layoutRect.h);
  UpdateChildren();
}

void CMAVOGUIRoot::UpdateScreenRect() {
  screenRect = layoutRect;
  // Rounded before the children derive their own rectangles from it.
  RoundScreenRect();
  UpdateChildrenScreenRect();
}

void CMAVOGUIRoot::UpdateCursorSprite() {
  CMAVOKel* found = FindById(kMAVOGUICursorId);
  if (found == nullptr || found == this || !found->IsA(CMAVOGUI::ms_classId)) return;
  auto* cursor = static_cast<CMAVOGUI*>(found);
  cursor->SetPosition(pointerX, pointerY);
  // Flagged so that the sprite, which sits exactly at the pointer, does not become the hit item
  // itself.
  cursor->flag = static_cast<u16>(cursor->flag | MAVO_GUI_IGNORE_COLLISION);
  if (Last() != cursor) MoveToBack(cursor);
}

// ---- Pointer -------------------------------------------------------------------

int CMAVOGUIRoot::Send(CMAVOGUI* item, CMAVOGUIEvent* event) {
  MAVOGUITraceEvent(event);
  return SendEvent(this, item, event);
}

// Pointer coordinates are relative to the root. The event lives on the stack, so a handler must
// not keep its address.
void CMAVOGUIRoot::SendPointerEvent(CMAVOGUI* item, s32 code, s32 parameter) {
  CMAVOGUIEvent event(item, code);
  event.parameter = parameter;
  event.pointerX = pointerX;
  event.pointerY = pointerY;
  event.deltaX = pointerDeltaX;
  event.deltaY = pointerDeltaY;
  Send(item, &event);
}

void CMAVOGUIRoot::UpdatePointer() {
  // An active focus repeat takes over the pointer: until it ends, neither velocity is applied and
  // no hit test is made between steps.
  if (focusRepeatActive != 0) {
    const f32 now = FrameStartTime();
    if (now >= nextRepeatTime) {
      // Counted from now, not from the missed due time, so a long frame gives one step and not a
      // burst. With an interval of 0.25 and a step due at 10.25, a frame at 10.30 steps and sets
      // the next to 10.55.
      nextRepeatTime = now + trackingspeed;
      MoveFocus(focusRepeatDirection);
    }
    return;
  }
  // The direction buttons win over the stick; the two velocities are never added.
  if (dpadVelocityX != 0.0f || dpadVelocityY != 0.0f) {
    MovePointer(dpadVelocityX, dpadVelocityY);
  } else if (analogueVelocityX != 0.0f || analogueVelocityY != 0.0f) {
    MovePointer(analogueVelocityX, analogueVelocityY);
  } else {
    // A zero move still hit-tests, so an item that appears or slides under a resting pointer gets
    // its events.
    MovePointer(0.0f, 0.0f);
  }
}

void CMAVOGUIRoot::MovePointer(f32 dx, f32 dy) {
  // Only whole pixels count, and the fraction is dropped, not carried over: 2.4 moves by 2 each
  // time.
  dx = std::trunc(dx);
  dy = std::trunc(dy);
  if (dx == 0.0f && dy == 0.0f) {
    pointerDeltaX = 0.0f;
    pointerDeltaY = 0.0f;
  } else {
    f32 x = pointerX + dx;
    f32 y = pointerY + dy;
    // Keeps the pointer on the root's pixels. The delta is the distance really moved: from 790
    // with dx = 20 and a width of 800, x stops at 799 and the delta is 9.
    x = std::fmax(0.0f, std::fmin(x, layoutRect.w - 1.0f));
    y = std::fmax(0.0f, std::fmin(y, layoutRect.h - 1.0f));
    pointerDeltaX = x - pointerX;
    pointerDeltaY = y - pointerY;
    pointerX = x;
    pointerY = y;
  }

  CMAVOGUI* hit = nullptr;
  // The pointer is relative to the root while item rectangles are on the screen, so the root's
  // origin is added.
  HitTest(&hit, pointerX + screenRect.x, pointerY + screenRect.y);

  // A pressed item captures the pointer. It receives drags, and the link to the item under the
  // pointer stays as it was.
  if (CMAVOGUI* pressed = GetPressed()) {
    SendPointerEvent(pressed, MAVO_GUI_DRAG, 0);
    return;
  }
  CMAVOGUI* under = GetUnderPointer();
  if (hit != under) {
    // The hit item is watched: the leave handler may delete it.
    CMAVOGUILiveGuard entered(hit);
    if (under != nullptr) SendPointerEvent(under, MAVO_GUI_POINTER_LEFT, 0);
    hit = entered.Get();
    // Set between the two events: the leave handler still finds the old item through
    // GetUnderPointer, the enter handler finds the new one.
    MAVOGUISetLink(underPointerLink, hit);
    if (hit == nullptr) return;
    SendPointerEvent(hit, MAVO_GUI_POINTER_ENTERED, 0);
  } else if (under != nullptr) {
    SendPointerEvent(under, MAVO_GUI_POINTER_MOVED, 0);
  }
}

// Turns the item's centre on the screen into a relative move. With the root at x = 100, pointerX =
// 50 and an item 40 wide at x = 300, the move is 170; pointerX becomes 220, which is 320 on the
// screen.
void CMAVOGUIRoot::MovePointerTo(CMAVOGUI* item) {
  if (item == nullptr) return;
  MovePointer(item->screenRect.x + item->screenRect.w * 0.5f - pointerX - screenRect.x,
              item->screenRect.y + item->screenRect.h * 0.5f - pointerY - screenRect.y);
}

void CMAVOGUIRoot::MovePointerToPosition(f32 x, f32 y) {
  MovePointer(x - pointerX - screenRect.x, y - pointerY - screenRect.y);
}

// A null item empties all three links; otherwise only those naming the item are emptied. No leave
// or focus-lost event is sent, and a running repeat stops in either case.
void CMAVOGUIRoot::ReleaseItem(CMAVOGUI* item) {
  for (CMAVOKelReference* link : {focusedLink, pressedLink, underPointerLink}) {
    if (item == nullptr || link->GetTarget() == item) MAVOGUISetLink(link, nullptr);
  }
  focusRepeatActive = 0;
}

// ---- Focus -------------------------------------------------------------------

CMAVOGUI* CMAVOGUIRoot::FindNeighbour(CMAVOGUI* start, u32 direction, bool byName) {
  // The refusing items passed so far: a walk that comes back to one of them
  // is a cycle and gives no result.
  CMAVOGUI* passed[kMaxFocusSteps];
  u32 passedCount = 0;
  // Each refusing item hands the search on to its own neighbour in the same direction. If A points
  // right to B, B refuses and B points right to C, the result is C.
  CMAVOGUI* c = start;
  for (;;) {
    CMAVOKel* found = nullptr;
    if (byName) {
      const CMAVOString& wanted = c->trackto[direction];
      if (wanted.Length() == 0) return nullptr;
      found = FirstShown(this, [&wanted](CMAVOKel* k) { return k->name == wanted; });
    } else {
      const s32 wanted = static_cast<s32>(c->tracking[direction]);
      // An id of zero means that the item has no neighbour on that side.
      if (wanted == 0) return nullptr;
      found = FirstShown(this, [wanted](CMAVOKel* k) { return k->id == wanted; });
    }
    if (found == nullptr || found == start || !found->IsA(CMAVOGUI::ms_classId)) return nullptr;
    auto* n = static_cast<CMAVOGUI*>(found);
    // This flag ends the walk with no result, unlike a refusal, which passes the search on.
    if ((n->flag & MAVO_GUI_NO_FOCUS) != 0) return nullptr;
    if (n->RefusesFocus() == 0) return n;
    for (u32 i = 0; i < passedCount; ++i) {
      if (passed[i] == n) return nullptr;
    }
    if (passedCount == kMaxFocusSteps) return nullptr;
    passed[passedCount++] = n;
    c = n;
  }
}

// Starts from the item under the pointer, not from the focused one, and does nothing when there is
// none.
void CMAVOGUIRoot::MoveFocus(u32 direction) {
  if (direction > MAVO_GUI_DOWN) return;
  CMAVOGUI* start = GetUnderPointer();
  if (start == nullptr || (start->flag & MAVO_GUI_NO_FOCUS) != 0) return;
  // Neighbours given by id take precedence; names are tried only when the ids lead nowhere.
  CMAVOGUI* n = FindNeighbour(start, direction, false);
  if (n == nullptr) n = FindNeighbour(start, direction, true);
  CMAVOGUIEvent event(n != nullptr ? n : start, MAVO_GUI_NAVIGATED);
  event.parameter = static_cast<s32>(direction);
  event.secondObject = n;
  if (n == nullptr) {
    event.firstObject = start;
    // At a dead end the starting item itself is told, with secondObject null, so it can react to
    // the direction.
    Send(start, &event);
    return;
  }
  event.firstObject = start;
  // Moving the pointer runs leave and enter handlers, which may delete the item just reached.
  CMAVOGUILiveGuard reached(n);
  MovePointerTo(n);
  if (reached.Get() == nullptr) return;
  Send(n, &event);
}

// Callers have already made the first step, so the first repeat is due one full interval later.
void CMAVOGUIRoot::StartRepeat(u32 direction) {
  focusRepeatActive = 1;
  focusRepeatDirection = direction;
  nextRepeatTime = FrameStartTime() + trackingspeed;
}

// ---- Events --------------------------------------------------------------------

int CMAVOGUIRoot::OnEvent(CAMAVOEvent* event) {
  // The base class goes first, and a non-zero result from it ends the handling here.
  if (CMAVOGUI::OnEvent(event) != 0) return 1;
  if (event == nullptr) return 0;
  if (event->typeId == CMAVOPadEvent::GetTypeId()) return OnPadEvent(event);
  if (event->typeId != CMAVOGUIEvent::GetType()) return 0;

  auto* guiEvent = static_cast<CMAVOGUIEvent*>(event);
  if (guiEvent->code != MAVO_GUI_WANTS_FOCUS || guiEvent->item == nullptr) return 0;
  CMAVOGUI* wanting = guiEvent->item;
  CMAVOGUILiveGuard wantingGuard(wanting);
  CMAVOGUI* old = GetFocused();
  MAVOGUITraceFocus(old, wanting);
  if (old != nullptr) {
    CMAVOGUIEvent lost(old, MAVO_GUI_FOCUS_LOST);
    MAVOGUITraceEvent(&lost);
    // The old item is told while the link still names it. An item that asks again while focused
    // gets the lost event and then the gained one.
    old->OnEvent(&lost);
  }
  // Emptied before the check below, so if the asking item is gone, nothing is left focused.
  MAVOGUISetLink(focusedLink, nullptr);
  // The old item's handler may have deleted the one that asks.
  wanting = wantingGuard.Get();
  if (wanting == nullptr) return 0;
  MAVOGUISetLink(focusedLink, wanting);
  CMAVOGUIEvent gained(wanting, MAVO_GUI_FOCUS_GAINED);
  MAVOGUITraceEvent(&gained);
  wanting->OnEvent(&gained);
  return 0;
}

int CMAVOGUIRoot::OnPadEvent(CAMAVOEvent* event) {
  const auto* pad = static_cast<CMAVOPadEvent*>(event);
  if (inputEnabled == 0 || pad->source != MAVO_PAD_SOURCE_MAPPING || pad->mapper == nullptr) return 0;
  // An idle root (both stage masks 0: a player's root outside the page that
  // starts it) takes no pad input: its links still name the items of its
  // last visit, and a press would click them.
  if (GetEnableStage() == 0 && propagatestage == 0) return 0;
  CMAVOPadMapper* mapper = pad->mapper;
  const u32 mapperId = static_cast<u32>(mapper->id);
  // The stick code below may replace input with a direction key; mapperId keeps the real id for
  // the button events at the end.
  u32 input = mapperId;
  u32 state = pad->edge;
  const f32 a = mapper->GetAnalogueValue();

  // A stick used as direction buttons: beyond 0.7 it presses a direction
  // and holds it in the latch until it comes back inside 0.2.
  if (input == MAVO_GUI_X_ANALOGUE || input == MAVO_GUI_Y_ANALOGUE) {
    const bool horizontal = input == MAVO_GUI_X_ANALOGUE;
    const u32 negative = horizontal ? MAVO_GUI_LEFT_K : MAVO_GUI_UP_K;
    const u32 positive = horizontal ? MAVO_GUI_RIGHT_K : MAVO_GUI_DOWN_K;
    // One latch serves both sticks' axes: while one axis holds it the other cannot press, and only
    // the axis that set it can release it. For x, 0.8 presses right, 0.5 keeps it held and 0.1
    // releases it.
    if (analogueLatch == 0) {
      state = MAVO_PAD_EDGE_PRESSED;
      if (a < -0.7f) {
        input = negative;
        analogueLatch = negative;
      } else if (a > 0.7f) {
        input = positive;
        analogueLatch = positive;
      }
    } else if (std::fabs(a) < 0.2f && (analogueLatch == negative || analogueLatch == positive)) {
      input = analogueLatch;
      state = MAVO_PAD_EDGE_RELEASED;
      analogueLatch = 0;
    }
  }

  switch (input) {
    case MAVO_GUI_LEFT_K:
    case MAVO_GUI_RIGHT_K:
    case MAVO_GUI_UP_K:
    case MAVO_GUI_DOWN_K: {
      // Relies on the four key ids being consecutive and in the same order as the directions, with
      // left and right before up and down.
      const u32 direction = input - MAVO_GUI_LEFT_K;
      const bool horizontal = direction <= MAVO_GUI_RIGHT;
      if (state == MAVO_PAD_EDGE_PRESSED) {
        // Tracking steps at once and then repeats while held. Otherwise the key sets a speed of 4
        // pixels per update, which UpdatePointer applies until the release.
        if (trackingMode != 0) {
          MoveFocus(direction);
          StartRepeat(direction);
        } else {
          const f32 speed = (direction == MAVO_GUI_LEFT || direction == MAVO_GUI_UP) ? -4.0f : 4.0f;
          (horizontal ? dpadVelocityX : dpadVelocityY) = speed;
        }
      } else if (state == MAVO_PAD_EDGE_RELEASED) {
        // Done in both modes: releasing a direction stops the repeat and zeroes the velocity on
        // its own axis.
        focusRepeatActive = 0;
        (horizontal ? dpadVelocityX : dpadVelocityY) = 0.0f;
      }
      return 0;
    }
    case MAVO_GUI_LEFT_B:
    case MAVO_GUI_RIGHT_B:
    case MAVO_GUI_MIDDLE_B: {
      // The click is sent on the press; a release does nothing here.
      if (state != MAVO_PAD_EDGE_PRESSED) return 0;
      MAVOGUISetLink(pressedLink, nullptr);
      MAVOGUISetLink(pressedLink, GetUnderPointer());
      if (CMAVOGUI* pressed = GetPressed()) {
        // The button number is the distance of its id from the down key's, so handlers depend on
        // the order of the ids.
        SendPointerEvent(pressed, MAVO_GUI_CLICK, static_cast<s32>(input - MAVO_GUI_DOWN_K));
      }
      // The press lasts only as long as the click handler, so pointer moves made during it arrive
      // as drags and later ones do not.
      MAVOGUISetLink(pressedLink, nullptr);
      return 0;
    }
    case MAVO_GUI_X_AXIS:
    case MAVO_GUI_Y_AXIS: {
      const bool horizontal = input == MAVO_GUI_X_AXIS;
      // When tracking, pushing past 0.7 steps and starts the repeat, and coming back inside 0.2
      // stops it; the gap keeps a wavering stick from stepping twice. The direction test stops the
      // resting axis from ending the other's repeat. Without tracking the value becomes a speed:
      // 0.5 gives 4 pixels per update, and 0.15 gives none.
      if (trackingMode != 0) {
        const u32 negative = horizontal ? MAVO_GUI_LEFT : MAVO_GUI_UP;
        const u32 positive = horizontal ? MAVO_GUI_RIGHT : MAVO_GUI_DOWN;
        if (focusRepeatActive == 0) {
          if (a < -0.7f || a > 0.7f) {
            const u32 direction = a < 0.0f ? negative : positive;
            MoveFocus(direction);
            StartRepeat(direction);
          }
        } else if ((focusRepeatDirection == negative || focusRepeatDirection == positive) && a > -0.2f && a < 0.2f) {
          focusRepeatActive = 0;
        }
      } else {
        (horizontal ? analogueVelocityX : analogueVelocityY) = (a < -0.2f || a > 0.2f) ? a * 8.0f : 0.0f;
      }
      return 0;
    }
    case MAVO_GUI_GO_BACK: {
      if (state != MAVO_PAD_EDGE_PRESSED) return 0;
      // Back goes to the item under the pointer, not the focused one, and is dropped when there is
      // none.
      if (CMAVOGUI* under = GetUnderPointer()) SendPointerEvent(under, MAVO_GUI_BACK, 0);
      return 0;
    }
    default:
      break;
  }

  // Inputs not handled above become button events for the focused item, or for the root itself
  // when nothing has focus; the event's item is then null.
  if (state != MAVO_PAD_EDGE_PRESSED && state != MAVO_PAD_EDGE_RELEASED) return 0;
  CMAVOGUI* focused = GetFocused();
  CMAVOGUIEvent button(focused, state == MAVO_PAD_EDGE_PRESSED ? MAVO_GUI_BUTTON_DOWN : MAVO_GUI_BUTTON_UP);
  button.parameter = static_cast<s32>(mapperId);
  button.firstObject = mapper;
  Send(focused != nullptr ? focused : this, &button);
  return 0;
}
