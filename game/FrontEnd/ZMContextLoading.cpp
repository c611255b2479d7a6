/*
 * Animates the loading screen from inside the file layer's status reports, which act as its clock
 * while a load blocks everything else. DrawLoadingScreen refuses re-entry and passes each report
 * to DrawScreen, which waits out the licence time, then handles drive trouble, then lets any fade
 * finish and draws through DrawLoadingFrame. Clocks, the last drive state and the byte count sit
 * in one shared Globals, so they outlast a single context. A context takes part only between
 * OnScriptParsed and its destructor, which set and clear the active flag.
 */
#include "game/FrontEnd/ZMContextLoading.h"

#include "NiSystem/Console/NiSystem.h"
#include "NiSystem/Console/nifile.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Mem/MAVOHeapCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMContextGame.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMContextStartUp.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kContextName = "Loading Context";
constexpr const char* kErrorContextName = "LoadingError";
constexpr const char* kLicenceName = "LicenceMessage";
constexpr const char* kGuiRootName = "Loading Gui Root";
constexpr const char* kNowLoading = "Now Loading";

// The loading heap. When it is full a block comes from the allocator that
// was current when the step began, and the debug console says so once; the
// block is counted on its owner's tracker, where its free is counted.
class CZMLoadingHeap : public CMAVOHeapCreator {
 public:
  explicit CZMLoadingHeap(u32 size) : CMAVOHeapCreator(size) {}
  MAVOAllocResult RawAllocate(u32 size) override {
    MAVOAllocResult result = CMAVOHeapCreator::RawAllocate(size);
    // If a step begins while this heap is already the current allocator, fallback is this heap
    // itself, and asking it again would recurse without end.
    if (result.block != nullptr || fallback == nullptr || fallback == this) return result;
    if (!told) {
      told = true;
      OSReport("Loading heap full: the loading screen takes its blocks from the current allocator\n");
    }
    result = fallback->RawAllocate(size);
    if (result.block != nullptr && result.owner != nullptr && result.owner->GetTracker() != nullptr) {
      // Allocate counts the block on this heap's tracker next.
      const u32 payload = size - kMAVOBlockHeaderSize;
      // The size passed in includes the block header, so the payload is what the trackers count.
      // The record added to the owner stays, while the one removed here cancels the one Allocate
      // adds next, so this heap's count ends unchanged.
      result.owner->GetTracker()->AddRecord(nullptr, payload, __FILE__, __LINE__);
      if (GetTracker() != nullptr) GetTracker()->RemoveRecord(nullptr, payload);
    }
    return result;
  }
  CMAVOAllocator* fallback = nullptr;
  bool told = false;
};

MAVORefPtr& LoadingHeapRef() {
  static MAVORefPtr heap;
  return heap;
}

// Whether the callback is running: reports raised meanwhile are dropped.
bool s_inCallback = false;

// A parent list need not be an object. Null is returned then, which is what ends the upward walk
// in IsSelfOrAncestor.
CMAVOKel* ParentObject(CMAVOKel* object) {
  CMAVOKelChildList* parent = object->GetParent();
  return parent != nullptr && parent->IsObject() ? static_cast<CMAVOKel*>(parent) : nullptr;
}

bool IsSelfOrAncestor(CMAVOKel* candidate, CMAVOKel* object) {
  for (CMAVOKel* at = object; at != nullptr; at = ParentObject(at)) {
    if (at == candidate) return true;
  }
  return false;
}

// The class check is what makes the cast valid: an item with the right name but another class
// counts as not found. The caller must pass the class id that belongs to T.
template <class T = CMAVOGUI>
T* FindIn(CMAVOKel* subtree, const char* name, u32 classId) {
  if (subtree == nullptr) return nullptr;
  CMAVOKel* found = subtree->FindByName(CMAVOString(name));
  return found != nullptr && found->IsA(classId) ? static_cast<T*>(found) : nullptr;
}

void Show(CMAVOKel* subtree, const char* name, bool shown) {
  if (CMAVOGUI* item = FindIn(subtree, name, CMAVOGUI::ms_classId)) item->SetVisible(shown);
}

void RenderFrame(CMAVOKel* context) {
  context->RunStage1(MAVO_ALLSTAGES, 0);
  context->RunStage2(MAVO_ALLSTAGES, 0);
}

CZMFadeEffect* ExistingFader() {
  return static_cast<CZMFadeEffect*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMFadeEffect::ms_classId, 0));
}

// The flag is tested before the name search, so a context whose script is still being read is not
// drawn, although it may already exist under that name.
CZMContextLoading* FindLoadingContext() {
  if (CZMContextLoading::GetGlobals().active == 0) return nullptr;
  return static_cast<CZMContextLoading*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(kContextName), CZMContextLoading::ms_classId, 0));
}

CMAVOKel* FindErrorContext() {
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(kErrorContextName), CMAVOContextGame::ms_classId,
                                                        0);
}

// Opens the disc-error box on the loading screen, or else on the error
// context, and shows it with two frames. False when neither is up: the
// report is then named once and nothing is shown.
bool ShowDiscError(const char* text, CZMContextLoading* loading, CMAVOKel* errorContext) {
  CMAVOKel* target = loading != nullptr ? static_cast<CMAVOKel*>(loading) : errorContext;
  if (target == nullptr) {
    static bool told = false;
    if (!told) {
      told = true;
      OSReport("Loading screen: no \"%s\" context to show the disc error \"%s\" on\n", kErrorContextName, text);
    }
    return false;
  }
  CZMContextLoading::Globals& g = CZMContextLoading::GetGlobals();
  g.errorShowing = 1;
  OpenMessageBox(CZMContextLoading::kErrorTitle, text, nullptr, nullptr, loading, 0, 0, nullptr);
  AttachMessageBox(target);
  RenderFrame(target);
  RenderFrame(target);
  // The time the box shows is not loading time: without this a run of
  // cover-open reports, which return here every time, would be counted as
  // loading once the cover closes.
  g.lastCallTime = NiGetCurrentTicks();
  return true;
}

// Step 4 of the callback for a kind not acted on last; true when the
// callback is done.
bool ActOnKind(u32 kind, CZMContextLoading* loading, CMAVOKel* errorContext) {
  CZMContextLoading::Globals& g = CZMContextLoading::GetGlobals();
  const char* text = nullptr;
  switch (kind) {
    case kMAVOFileStatusDriveOk:
      g.lastKind = kind;
      g.errorShowing = 0;
      CloseMessageBox();
      return false;
    case kMAVOFileStatusCoverOpen:
      // The last kind stays: every further report opens the box again.
      ShowDiscError(CZMContextLoading::kCoverOpenText, loading, errorContext);
      return true;
    case kMAVOFileStatusNoDisc:
    case kMAVOFileStatusWrongDisc:
      text = CZMContextLoading::kNoDiscText;
      break;
    case kMAVOFileStatusRetry:
      text = CZMContextLoading::kUnreadableText;
      break;
    default:
      // Other kinds only close a box that is still open. With no box up, lastKind is left alone
      // and the report goes on to normal drawing.
      if (g.errorShowing != 0) {
        g.errorShowing = 0;
        g.lastKind = kind;
        CloseMessageBox();
      }
      return false;
  }
  // The kind is remembered only when the box went up on the loading screen. On the error context,
  // or with nowhere to show it, the next report of the same kind comes through here again.
  if (ShowDiscError(text, loading, errorContext) && loading != nullptr) g.lastKind = kind;
  return true;
}

void DrawScreen(MAVOFileStatus* status) {
  CZMContextLoading::Globals& g = CZMContextLoading::GetGlobals();
  const s64 now = NiGetCurrentTicks();
  // Only ResetGlobals clears this flag, so the licence wait is measured once from the first report
  // and not again for later loads.
  if (!g.firstCallSet) {
    g.firstCallSet = true;
    g.firstCallTime = now;
  }
  // Until the time is up the report is not looked at: a call 1.5 s after the first returns here,
  // one at 2 s goes on.
  if (NiTicksToSeconds(now - g.firstCallTime) < CZMContextLoading::kLicenceSeconds) return;

  // Deleting null does nothing, so this may run on every call after the message has gone.
  delete CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(kLicenceName), CMAVOContextGame::ms_classId, 0);
  if (!g.lastDrawnSet) {
    g.lastDrawnSet = true;
    g.lastDrawnTime = now;
  }

  CZMContextLoading* loading = FindLoadingContext();
  CMAVOKel* errorContext = loading == nullptr ? FindErrorContext() : nullptr;

  if (status != nullptr) {
    // A repeat of the last kind skips ActOnKind. If its box is still up, the branch below just
    // redraws it.
    if (status->kind != g.lastKind && ActOnKind(status->kind, loading, errorContext)) return;
    if (g.errorShowing != 0) {
      CMAVOKel* target = loading != nullptr ? static_cast<CMAVOKel*>(loading) : errorContext;
      if (target != nullptr) RenderFrame(target);
      g.lastCallTime = NiGetCurrentTicks();
      return;
    }
    // With no screen to draw on, the clock is still moved on, so this stretch is not added to
    // loadingTime later.
    if (loading == nullptr) {
      g.lastCallTime = NiGetCurrentTicks();
      return;
    }
  }

  const s64 drawNow = NiGetCurrentTicks();
  g.loadingTime += NiTicksToSeconds(drawNow - g.lastCallTime);
  g.lastCallTime = drawNow;
  // Nothing else advances the fade during a load, so it is run to its end within this one call,
  // one step about every 16 ms. The fader is looked up again on each pass because a drawn frame
  // may have removed it.
  while (loading != nullptr) {
    CZMFadeEffect* fader = ExistingFader();
    // A stop request (a signal) ends the wait for the fade, as it ends the
    // frame loop at the next boundary.
    if (fader == nullptr || !fader->IsFading() || HostStopRequested()) break;
    g.lastDrawnTime = NiGetCurrentTicks();
    // The wait lets the clock move on (a retrace at a time when
    // deterministic) rather than spinning.
    while (NiTicksToSeconds(NiGetCurrentTicks() - g.lastDrawnTime) < CZMContextLoading::kFadeFrameSeconds) {
      HostWaitStep();
    }
    fader->PreStage1(0);
    CZMContextLoading::DrawLoadingFrame(loading, status);
    // The frame may have ended the loading screen.
    loading = FindLoadingContext();
  }
  if (loading != nullptr &&
      NiTicksToSeconds(NiGetCurrentTicks() - g.lastDrawnTime) >= CZMContextLoading::kRedrawSeconds) {
    CZMContextLoading::DrawLoadingFrame(loading, status);
  }
}

}  // namespace

MAVO_DEFINE_CREATE(CZMContextLoading)

void CZMContextLoading::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOContextGame::ms_classId, nullptr);
}

CZMContextLoading::CZMContextLoading(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOContextGame(parent, registration), allocator(CMAVOAllocator::GetCurrent()) {
  CloseMessageBox();
  GetGlobals().loadingTime = 0.0f;
}

// The callback stays installed. Later reports find no active loading screen and fall back to the
// error context.
CZMContextLoading::~CZMContextLoading() { GetGlobals().active = 0; }

// The clocks start here rather than in the constructor, so the time spent reading the screen's own
// script does not count towards the page changes.
void CZMContextLoading::OnScriptParsed() {
  MAVOFileStatusCallback = DrawLoadingScreen;
  Globals& g = GetGlobals();
  const s64 now = NiGetCurrentTicks();
  g.lastDrawnTime = now;
  g.lastDrawnSet = true;
  g.lastCallTime = now;
  g.active = 1;
  g.loadingTime = 0.0f;
}

CZMContextLoading::Globals& CZMContextLoading::GetGlobals() {
  static Globals globals;
  return globals;
}

void CZMContextLoading::ResetGlobals() { GetGlobals() = Globals{}; }

CMAVOAllocator* CZMContextLoading::GetLoadingHeap() {
  MAVORefPtr& heap = LoadingHeapRef();
  if (!heap) heap = MAVO_NEW CZMLoadingHeap(kLoadingHeapSize);
  return heap.Get();
}

// The flag is cleared after DrawScreen whichever way it returns, so its early returns cannot leave
// the callback blocked.
void CZMContextLoading::DrawLoadingScreen(MAVOFileStatus* status) {
  if (s_inCallback) return;
  s_inCallback = true;
  DrawScreen(status);
  s_inCallback = false;
}

void CZMContextLoading::FadeLoadingScreen(f32 from, f32 to, f32 duration) {
  if (CZMFadeEffect* fader = CZMFadeEffect::Get()) fader->FadeBlack(kGuiRootName, from, to, duration);
}

void CZMContextLoading::DrawLoadingFrame(CZMContextLoading* context, const MAVOFileStatus* status) {
  if (context == nullptr) return;
  Globals& g = GetGlobals();
  // This reference keeps the caller's allocator alive while the loading heap stands in for it.
  // There must be no early return between the switch below and the restore at the end, or later
  // game allocations would land in the loading heap.
  MAVORefPtr previous(MAVOCurrentAllocator);
  auto* heap = static_cast<CZMLoadingHeap*>(GetLoadingHeap());
  CMAVOAllocator* before = heap->fallback;
  heap->fallback = CMAVOAllocator::GetCurrent();
  MAVOCurrentAllocator = heap;

  if (auto* debug = FindIn<CMAVOGUIText>(context, "debugtext", CMAVOGUIText::ms_classId)) debug->SetTextKey("");
  auto* bar = static_cast<CMAVOGUIAutoIcon*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("statusbar"), CMAVOGUIAutoIcon::ms_classId, 1));
  CMAVOKel* parent = ParentObject(context);

  // Zero progress marks a context's first step. Setting 0.1 keeps this block from running again,
  // and later lengths are at least 1. If no encore page is found, displayState stays at loading
  // and the bar screen is used from the start.
  if (context->progress == 0.0f) {
    g.bytesRead = 0;
    context->progress = 0.1f;
    if (CMAVOGUI* encore = FindIn(parent, "EncorePage", CMAVOGUI::ms_classId)) {
      CMAVOKel* page = ParentObject(encore);
      if (CMAVOKel* guiRoot = FindIn<CMAVOKel>(parent, kGuiRootName, CMAVOGUIRoot::ms_classId)) {
        // The page joins the loading screen, drawn first; a page holding the
        // screen's own root cannot go below it.
        if (page != nullptr && !IsSelfOrAncestor(page, guiRoot)) guiRoot->MoveToFront(page);
      }
      context->displayState = kDisplayLegal;
      Show(context, "root", false);
      Show(context, "LegalPage", true);
      RenderFrame(context);
    }
  }
  if (status != nullptr) g.bytesRead += status->count;

  // One step changes at most one page. If loadingTime jumps from 1 s to 6 s, this step brings up
  // the encore page and the next one replaces it.
  if (context->displayState == kDisplayLegal && g.loadingTime > kLegalSeconds) {
    Show(context, "LegalPage", false);
    Show(context, "EncorePage", true);
    RenderFrame(context);
    context->displayState = kDisplayEncore;
  } else if (context->displayState == kDisplayEncore && g.loadingTime > kEncoreSeconds) {
    Show(parent, "EncorePage", false);
    Show(context, "root", true);
    RenderFrame(context);
    context->displayState = kDisplayLoading;
  }

  auto* text = FindIn<CMAVOGUIText>(context, "loadingtext", CMAVOGUIText::ms_classId);
  if (status != nullptr && status->kind == kMAVOFileStatusDriveOk) {
    if (text != nullptr) text->SetTextKey(kNowLoading);
    if (bar != nullptr) {
      const NiColorRGBA light(0.3125f, 0.6055f, 0.3828f, 1.0f), dark(0.0469f, 0.2383f, 0.0938f, 1.0f);
      bar->SetColour(light, MAVO_GUI_TOPLEFT);
      bar->SetColour(light, MAVO_GUI_TOPRIGHT);
      bar->SetColour(dark, MAVO_GUI_BOTTOMLEFT);
      bar->SetColour(dark, MAVO_GUI_BOTTOMRIGHT);
    }
  }

  // Only every fourth step redraws the bar, and none does while the legal or encore page is up.
  // The counter still runs then.
  if (g.stepCounter % 4 == 0 && context->displayState == kDisplayLoading) {
    // Bit 32 of the counter flips every 32 steps, so the text is hidden for steps 0 to 31 and
    // shown for 32 to 63, which is eight redraws each.
    if (text != nullptr) text->SetVisible((g.stepCounter & 32) != 0);
    // With the default loadScale of 300 the divisor is 1505, so a count of 150500 gives a length
    // of 101, and the cap of 200 is reached at 299495. Adding 1 to the scale keeps the divisor
    // from being zero when loadScale is 0.
    f32 length = f32(g.bytesRead) / ((context->loadScale + 1.0f) * 5.0f) + 1.0f;
    if (length > kMaxProgress) length = kMaxProgress;
    context->progress = length;
    if (bar != nullptr) bar->rectposition.w = length;
    if (CZMFadeEffect* fader = ExistingFader()) fader->PreStage1(0);
    RenderFrame(context);
  }

  ++g.stepCounter;
  heap->fallback = before;
  MAVOCurrentAllocator = previous;
}

// Call this after the class is registered, because ms_classId is copied here by value and is 0
// before that. The heap is made now so that it is not first created in the middle of a load.
void CZMContextLoading::InstallHooks() {
  GetLoadingHeap();
  CZMContextFrontEnd::ms_loadingContextClassId = ms_classId;
  ZMGetStartUpHooks().installLoadingScreen = [] { MAVOFileStatusCallback = DrawLoadingScreen; };
  // The start-up's legal message, shown before any pack is read.
  ZMGetStartUpHooks().setText = [](CMAVOKel* item, const char* font, const char* message) {
    // Items that are not text are left untouched, as the cast below would be invalid for them.
    if (item == nullptr || !item->IsA(CMAVOGUIText::ms_classId)) return;
    auto* text = static_cast<CMAVOGUIText*>(item);
    text->SetFont(font);
    text->SetText(message);
  };
}
