/*
 * Drives one icon's alpha from a start to an end value by the system clock. Fade records the range
 * and the time, finds or makes the icon, and runs the first step itself; PreStage1 then recomputes
 * the alpha on each update from the time remaining. A duration other than 0 is the mark of a
 * running fade, shared by PreStage1 and IsFading. FindFadeIcon keeps the icon to a single one, and
 * makes a new one if it was deleted along with its root.
 */
#include "game/VellHUD/ZMFadeEffect.h"

#include "NiSystem/Console/NiSystem.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Mem/MAVOAllocator.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"

namespace {

// The clock step of one update is kept between these, so that a frame
// hitch moves the fade by at most 1/12 s and a stopped clock still moves it.
constexpr f32 kMinStep = 0.00016666666f;
constexpr f32 kMaxStep = 0.083333336f;

bool IsEmpty(const char* name) { return name == nullptr || name[0] == '\0'; }

}  // namespace

MAVO_DEFINE_CREATE(CZMFadeEffect)

void CZMFadeEffect::InitScript(CMAVOKelRegistration* registration) {
  registration->SetParentClassId(CMAVOKel::ms_classId);
}

CZMFadeEffect::CZMFadeEffect(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKel(parent, registration) {
  // The link exists from the start, pointing at nothing, so FindFadeIcon only has to redirect it.
  m_icon = CreateReference(nullptr);
}

CZMFadeEffect::~CZMFadeEffect() {
  if (m_icon != nullptr) delete m_icon->GetTarget();
}

CZMFadeEffect* CZMFadeEffect::Get() {
  CMAVOKel* existing = CMAVOKelRegistrationManager::Get()->FindFirst(ms_classId, 1);
  if (existing != nullptr) return static_cast<CZMFadeEffect*>(existing);
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  if (system->root == nullptr || ms_classId == 0) return nullptr;
  // The main allocator serves the fader and its link, even inside a
  // temporary-heap scope.
  MAVORefPtr saved = MAVOCurrentAllocator;
  MAVOCurrentAllocator = nullptr;
  CMAVOKel* made = system->CreateObject(ms_classId, system->root);
  MAVOCurrentAllocator = saved;
  return static_cast<CZMFadeEffect*>(made);
}

CMAVOGUIAutoIcon* CZMFadeEffect::GetIcon() const {
  CMAVOKel* target = m_icon != nullptr ? m_icon->GetTarget() : nullptr;
  return target != nullptr ? static_cast<CMAVOGUIAutoIcon*>(target) : nullptr;
}

void CZMFadeEffect::Fade(const char* rootName, f32 r, f32 g, f32 b, f32 from, f32 to, f32 time) {
  deltaAlpha = to - from;
  // The colour is set before the icon is looked up, because a newly made icon is painted with it.
  colour = NiColorRGBA(r, g, b, from);
  fromAlpha = from;
  remaining = time;
  duration = time;
  if (CMAVOGUIAutoIcon* icon = FindFadeIcon(rootName)) icon->SetColour(colour, 4);
  SetEnableStage(MAVO_PRESTAGE1);
  // Restarting the clock here keeps the idle time since the last fade out of the first step.
  lastTime = NiGetCurrentTicks();
  PreStage1(0);
}

void CZMFadeEffect::FadeBlack(const char* rootName, f32 from, f32 to, f32 time) {
  Fade(rootName, 0.0f, 0.0f, 0.0f, from, to, time);
  SetEnableStage(MAVO_PRESTAGE1);
  PreStage1(0);
}

int CZMFadeEffect::PreStage1(u32) {
  if (duration == 0.0f) {
    holdFrames = 0;
    return MAVO_STAGE_CONTINUE;
  }
  // While the updates are held, remaining stays 0, so the formula below keeps giving the target
  // alpha.
  if (remaining <= 0.0f) {
    ++holdFrames;
    if (holdFrames > kHoldUpdates) {
      duration = 0.0f;
      holdFrames = 0;
      return MAVO_STAGE_CONTINUE;
    }
  }
  const s64 now = NiGetCurrentTicks();
  f32 step = NiTicksToSeconds(now - lastTime);
  lastTime = now;
  if (step < kMinStep) step = kMinStep;
  if (step > kMaxStep) step = kMaxStep;
  // A frame rate of 60 leaves the step as it is; at 50 a step of 0.02 s counts as 0.0167 s.
  remaining -= step * (1.0f / 60.0f) * CMAVONDLInterface::Get()->frameRate;
  if (remaining <= 0.0f) remaining = 0.0f;
  // Fading from 1 to 0 over 1 s with 0.25 s remaining gives -1 * 0.75 + 1 = 0.25.
  f32 alpha = deltaAlpha * (1.0f - remaining / duration) + fromAlpha;
  if (alpha < 0.0f) alpha = 0.0f;
  if (alpha > 1.0f) alpha = 1.0f;
  colour.a = alpha;
  // An empty name accepts the linked icon under whatever root Fade chose, so the fade stays there.
  // The name is set on each update because the icon may have just been made, and FindFadeIcon
  // leaves it unnamed.
  if (CMAVOGUIAutoIcon* icon = FindFadeIcon("")) {
    icon->name = CMAVOString("FadeIcon");
    icon->SetColour(colour, 4);
  }
  return MAVO_STAGE_CONTINUE;
}

CMAVOGUIAutoIcon* CZMFadeEffect::FindFadeIcon(const char* rootName) {
  if (CMAVOGUIAutoIcon* icon = GetIcon()) {
    bool counts = true;
    if (!IsEmpty(rootName)) {
      CMAVOGUI* parent = icon->GetGUIParent();
      // Only a GUI root with a different name rules the icon out; an icon with no parent, or under
      // another kind of item, is kept.
      if (parent != nullptr && parent->IsA(CMAVOGUIRoot::ms_classId) && !(parent->name == CMAVOString(rootName))) {
        counts = false;
      }
    }
    if (counts) return icon;
    // The fader has one icon: the old one goes, or every move to another
    // root (each race's own fade root, and back) would leave a full-screen
    // icon behind under the root it left, drawn every frame from then on.
    delete icon;
  }
  MAVOGUISetLink(m_icon, nullptr);

  CMAVOKel* taken = nullptr;
  const CMAVOString wanted(IsEmpty(rootName) ? "" : rootName);
  CMAVOKelInstanceIterator roots(CMAVOGUIRoot::ms_classId, 1);
  while (CMAVOKel* root = roots.Next()) {
    if ((root->GetEnableStage() & MAVO_PRESTAGE1) == 0) continue;
    // The loop runs on after a match, so the last matching active root wins. If none matches, the
    // first root found serves, active or not.
    if (IsEmpty(rootName) || root->name == wanted) taken = root;
  }
  if (taken == nullptr) taken = CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOGUIRoot::ms_classId, 1);
  if (taken == nullptr) return nullptr;

  CMAVOKel* made = CMAVOKelSystem::Get()->CreateObject(CMAVOGUIAutoIcon::ms_classId, static_cast<CMAVOGUIRoot*>(taken));
  if (made == nullptr) return nullptr;
  auto* icon = static_cast<CMAVOGUIAutoIcon*>(made);
  MAVOGUISetLink(m_icon, icon);
  icon->alignarea = kIconAlign;
  icon->flag = kIconFlag;
  // Taking the current colour lets an icon replaced during a fade carry on at the same alpha.
  icon->SetColour(colour, 4);
  return icon;
}
