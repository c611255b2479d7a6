/*
 * Lists the cars of player 1's box set and shows the one under the pointer as a model in a view
 * that slides in from the right edge. Entering a row stores the car and slides the view out; the
 * end of that slide picks the car's resource arena. A step in pre-stage 1, enabled between the
 * slide in and the slide out, then waits a few frames, loads the arena, builds the model and
 * slides the view back. File loading runs inside that step, so a static callback keeps drawing
 * frames through the registered page, and a flag stops those frames from entering the step again.
 */
#include "game/FrontEnd/ZMPageCar.h"

#include <cstdio>

#include "NiMain/NiNode.h"
#include "NiSystem/Console/NiSystem.h"
#include "NiSystem/Console/nifile.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Gui/MAVOGUICamera.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceInstanceNIF.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "platform/os/OSHost.h"

namespace {

constexpr const char* kPageCarList = "car_slider1";
constexpr const char* kPageCarWho = "Car page";
constexpr const char* kView = "bigcarcam1";
constexpr const char* kViewCamera = "carcam11";
constexpr const char* kWorld = "frontendguicarworld";
constexpr const char* kPodium = "showroompodium";
constexpr const char* kMotors = "data\\cars\\models\\motors.nif";

f32 DisplayWidth() { return static_cast<f32>(CMAVONDLInterface::Get()->width); }

// The loading screen's callback again, when the showroom's is installed.
void PutLoadingScreenBack() {
  // The test leaves alone a callback that something else has installed in the meantime.
  if (MAVOFileStatusCallback == &CZMPageCar::LoadingCallback) {
    MAVOFileStatusCallback = &CZMContextLoading::DrawLoadingScreen;
  }
}

u32 CarAt(u32 position, const void* context) {
  return CZMInfo::GetCarIdInBoxSet(*static_cast<const u32*>(context), position);
}
u32 CarLocked(u32 car, const void* context) { return CZMInfo::IsCarLocked(*static_cast<const u32*>(context), car); }

}  // namespace

MAVO_DEFINE_CREATE(CZMPageCar)

void CZMPageCar::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageCar::CZMPageCar(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {
  // The file layer's callback is static and gets no page, so it finds the latest one built here.
  ms_registered = this;
}

CZMPageCar::~CZMPageCar() {
  // A front end deleted without hiding the page first would otherwise leave
  // the file layer calling the showroom's callback.
  PutLoadingScreenBack();
  // An older page going away must not unregister a newer one.
  if (ms_registered == this) ms_registered = nullptr;
}

int CZMPageCar::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const s32 id = e->item != nullptr ? e->item->id : 0;
  CZMGUIRoot* root = ZMFrontEndRoot();
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN: {
      // With 0 here the first row entered counts as a change, even if it is the car focused on the
      // last visit.
      focusedCar = 0;
      arenaCar = 0;
      if (e->item != nullptr) {
        e->item->Update();
        e->item->UpdateScreenRect();
      }
      const u32 boxSet = root != nullptr ? root->GetPlayerBoxSet(0) : 0;
      ZMButtonListRow row;
      row.listName = kPageCarList;
      row.sliderName = "SliderHandler_Car";
      row.count = CZMInfo::GetCarCount(boxSet);
      row.entry = CarAt;
      row.locked = CarLocked;
      // The row points at a local, so this context is good only until the case ends.
      row.context = &boxSet;
      row.keyFormat = "Car %d%d";
      row.keyHasFirst = true;
      // The key takes two numbers and the box set is the first, so in box set 2 the keys begin
      // with "Car 2".
      row.keyFirst = static_cast<s32>(boxSet);
      row.lockedIdIsZero = true;
      row.switchPage = "room_page";
      row.switchItem = "room_slider1";
      ZMFillButtonList(this, row);
      return 0;
    }
    case MAVO_GUI_PAGE_HIDDEN:
      PutLoadingScreenBack();
      arenaCar = 0;
      return 0;
    case MAVO_GUI_POINTER_ENTERED: {
      // Locked rows have id 0 and fall out here, as does entering the row that already has the
      // focus. The upper limit also keeps the car number within the u8 it is stored in.
      if (id < 10001 || id > 10099 || id - 10000 == focusedCar) return 0;
      focusedCar = static_cast<u8>(id - 10000);
      if (root != nullptr) root->SetPlayerCar(0, focusedCar);
      // Each newly entered row restarts the wait, so sweeping the pointer over the list does not
      // start a load for every car passed.
      waitFrames = 0;
      // One slide-out at a time: the car under the pointer when it ends is
      // the one shown.
      CMAVOGUI* view = FindChild(kView);
      if (view != nullptr && view->transition != nullptr && view->transition->tag == kViewLeftTag) return 0;
      const f32 w = DisplayWidth();
      SlideView(w, w - 150.0f, 0.25f, kViewLeftTag);
      return 0;
    }
    case MAVO_GUI_CLICK:
      if (id < 10001 || id > 10098) return 0;
      // The rows were filled with "room_page" as their target, so the custom variant has to name
      // its page itself, chosen by the mode.
      if (root != nullptr && root->raceVariant == 1) {
        if (root->mode == ZM_MODE_ARCADE) {
          SetNextPageByName(kPageCarList, "customarcade_page", "customarcade_slider1");
        } else {
          SetNextPageByName(kPageCarList, "customchamp_page", "customchamp_but1");
        }
      } else {
        SetNextPageFromControl(kPageCarList, e->item);
      }
      SlideOut(ZM_SLIDE_NEXT_PAGE);
      if (root != nullptr) root->SetPlayerCar(0, static_cast<u32>(id - 10000));
      return 1;
    case MAVO_GUI_TRANSITION_DONE:
      // The view is off the screen now, so the arena can be swapped and the podium emptied unseen.
      if (e->parameter == kViewLeftTag && root != nullptr)
        SelectCarArena(root->GetPlayerCar(0), root->GetPlayerBoxSet(0));
      return 1;
    case MAVO_GUI_BACK:
      return 1;
    default:
      return 0;
  }
}

void CZMPageCar::SlideIn() {
  ZMSlideListLeft(this, kPageCarList, kPageCarWho, true, ZM_SLIDE_IN_DONE);
  // The view waits parked past the right edge until a model is built.
  const f32 w = DisplayWidth();
  if (CMAVOGUITransition* t = ZMSlideNeeded(this, kView, kPageCarWho)) {
    t->duration = 0.5f;
    t->tag = 0;
    // Equal start and end edges hold the view still: on a display 640 wide, left stays at 640 and
    // right at 490.
    t->fromRectAlign.left = w;
    t->toRectAlign.left = w;
    t->fromRectAlign.right = w - 150.0f;
    t->toRectAlign.right = w - 150.0f;
    ShowObject(kView, 0);
  }
  // From here on the showroom step runs every frame, until SlideOut clears the mask.
  SetEnableStage(MAVO_PRESTAGE1);
}

void CZMPageCar::SlideOut(s32 tag) {
  ZMSlideListLeft(this, kPageCarList, kPageCarWho, false, tag);
  const f32 w = DisplayWidth();
  SlideView(w, w - 150.0f, 0.5f, 0);
  SetEnableStage(0);
}

// Sets only the end edges of the slide. Callers keep left 150 above right, so both edges move by
// the same amount: on a display 640 wide the parked pair is 640 and 490, the shown pair 150 and 0.
void CZMPageCar::SlideView(f32 left, f32 right, f32 seconds, s32 tag) {
  CMAVOGUITransition* t = ZMSlideNeeded(this, kView, kPageCarWho);
  if (t == nullptr) return;
  t->duration = seconds;
  t->tag = tag;
  t->toRectAlign.left = left;
  t->toRectAlign.right = right;
}

// Makes the car's arena the current one and has the model rebuilt in every case. A new arena takes
// the car number and restarts the wait. With no arena found, the old one is still flushed and the
// current one becomes null, on which RunShowroom hides the view.
void CZMPageCar::SelectCarArena(u32 car, u32 boxSet) {
  CMAVOResourceArena* arena = CZMInfo::FindResCar(boxSet, car);
  modelShown = 0;
  if (arena != nullptr && arena != carArena) {
    arenaCar = car;
    waitFrames = 0;
  }
  if (carArena != nullptr && carArena != arena) {
    // The old arena is flushed with the new one passed as the exception, and the model built from
    // it leaves the podium too.
    carArena->FlushExcept(arena);
    if (CMAVOKel* podium = ZMFindNeeded(kPodium, CMAVOKelGame::ms_classId, kPageCarWho)) podium->DeleteAllChildren();
  }
  // When the arena stays the same, nothing is flushed; this sets the car number again after
  // showing or hiding the page reset it to 0.
  if (carArena != nullptr && carArena == arena) arenaCar = car;
  carArena = arena;
}

int CZMPageCar::PreStage1(u32) {
  // LoadingCallback measures from this time, so it has to be renewed before the early return
  // below, in nested frames too.
  lastFrameTime = NiGetCurrentTicks();
  if (auto* world = static_cast<CMAVOKelGame*>(ZMFindNeeded(kWorld, CMAVOKelGame::ms_classId, kPageCarWho))) {
    if (NiAVObject* node = world->GetNode()) node->Update(0.0f);
  }
  // The frames the loading callback draws come back here.
  if (ms_stepRunning) return 0;
  // StartLoading can reach this method again through LoadingCallback and the tree's stage 1.
  // Without the flag the nested frame would enter the showroom step while the outer one is still
  // loading.
  ms_stepRunning = true;
  RunShowroom();
  ms_stepRunning = false;
  return 0;
}

// Goes as far each frame as the state allows: hide the view without an arena, wait, load, check
// the car, build, slide in. A return simply leaves the rest to a later frame.
void CZMPageCar::RunShowroom() {
  if (carArena == nullptr) {
    modelShown = 0;
    if (auto* view = static_cast<CMAVOGUI*>(ZMFindNeeded(kView, CMAVOGUICamera::ms_classId, kPageCarWho))) {
      view->SetVisible(false);
    }
    return;
  }
  // The count rises only while the arena is unloaded and its mode is not 1, because the earlier
  // tests cut the condition short. With a limit of 5, say, the load would start on the sixth such
  // frame.
  if (carArena->mode != 1 && carArena->IsLoaded() == 0 && ++waitFrames > kLoadWaitFrames) {
    // Installed before the load starts, so that its file reads already call the showroom's
    // callback.
    MAVOFileStatusCallback = &LoadingCallback;
    carArena->StartLoading();
  }
  if (carArena->IsLoaded() == 0) return;
  MAVOFileStatusCallback = &CZMContextLoading::DrawLoadingScreen;
  if (modelShown != 0) return;
  CZMGUIRoot* root = ZMFrontEndRoot();
  const u32 car = root != nullptr ? root->GetPlayerCar(0) : 0;
  const u32 boxSet = root != nullptr ? root->GetPlayerBoxSet(0) : 0;
  // The player's car may have changed since the arena was picked; the right one is selected
  // instead of showing a stale model, and building waits for a later frame.
  if (arenaCar != car) {
    SelectCarArena(car, boxSet);
    return;
  }
  // A failed build leaves modelShown at 0, so it is tried again next frame.
  if (!BuildModel()) return;
  modelShown = 1;
  SlideView(150.0f, 0.0f, 0.25f, 0);
}

// Replaces the podium's contents with the model of arenaCar and returns false when the view or the
// podium is missing. The view becomes visible here while still parked, since RunShowroom slides it
// in only after success.
bool CZMPageCar::BuildModel() {
  auto* view = static_cast<CMAVOGUICamera*>(ZMFindNeeded(kView, CMAVOGUICamera::ms_classId, kPageCarWho));
  if (view == nullptr) return false;
  view->SetTarget(kViewCamera);
  view->SetVisible(true);
  auto* podium = static_cast<CMAVOKelGame*>(ZMFindNeeded(kPodium, CMAVOKelGame::ms_classId, kPageCarWho));
  if (podium == nullptr) return false;
  podium->DeleteAllChildren();
  CZMGUIRoot* root = ZMFrontEndRoot();
  CZMInfo::LoadCarModel(root != nullptr ? root->GetPlayerBoxSet(0) : 0, arenaCar, podium);
  if (NiAVObject* node = podium->GetNode()) {
    // Freshly attached geometry needs its transforms, effects and properties brought up to date
    // from the podium down before it is drawn.
    node->Update(0.0f);
    node->PropagateEffects();
    node->PropagateProperties();
    FitMotor(node);
  }
  return true;
}

void CZMPageCar::FitMotor(NiAVObject* model) {
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager == nullptr) return;
  char motorName[32];
  // Whole-number division picks the motor: a voltage of 9 gives "motor3a", and 10 gives the same.
  std::snprintf(motorName, sizeof motorName, "motor%ua", ZMStatusSetup::Voltage(CZMGameStatus::Get()) / 3);
  CAMAVOResourceInstance* resource = manager->FindOrLoadResource(CMAVOResourceInstanceNIF::ms_classId, kMotors);
  if (resource == nullptr || !resource->IsA(CMAVOResourceInstanceNIF::ms_classId)) return;
  // No such motor (a voltage of 0, a missing file): the car goes without.
  NiRefPtr<NiAVObject> motor = static_cast<CMAVOResourceInstanceNIF*>(resource)->CloneObject(motorName);
  if (!motor) return;
  // Clears the position the motor has in its own file, so it sits at the socket's origin.
  motor->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
  NiNode* socket = NiKindCast<NiNode>(model->FindObjectByName("motor"));
  // A car model without a node named "motor" stays as it is.
  if (socket == nullptr) return;
  NiRefPtr<NiObject> copy = motor->MakeClone();
  NiAVObject* fitted = NiKindCast<NiAVObject>(copy);
  if (fitted == nullptr) return;
  // The socket takes its own reference, so the motor outlives the local pointers.
  socket->AddChild(fitted);
  socket->PropagateProperties();
  socket->Update(0.0f);
}

// Called by the file layer during a load. It draws a frame only when enough time has passed since
// the last PreStage1, so frequent calls do not slow the load with drawing, and it does nothing
// once the page is gone.
void CZMPageCar::LoadingCallback(MAVOFileStatus*) {
  CZMPageCar* page = ms_registered;
  if (page == nullptr || NiTicksToSeconds(NiGetCurrentTicks() - page->lastFrameTime) < kCallbackFrameSeconds) return;
  // An ordinary frame of the object tree: its PreStage1 renews the time and
  // leaves before the showroom step.
  CMAVOKel* root = CMAVOKelSystem::Get()->root;
  root->RunStage1(MAVO_ALLSTAGES, 0);
  root->RunStage2(MAVO_ALLSTAGES, 0);
  HostNoteFrame();
}
