/*
 * Drives the overlay named "camsplitter": two bars that glide towards a target height, the split
 * lines, the start prompt and the lap count. The constructor looks the overlay up once and keeps
 * references to its parts, so the overlay has to exist before this object is made; without it the
 * display steps do nothing. PreStage1 then moves the bars and uses the race phase and a frame
 * counter to show or hide the prompt and the laps. The split lines change only when ShowSplitLines
 * is called.
 */
#include "game/VellHUD/ZMCamSplitter.h"

#include <algorithm>
#include <cstdio>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/VellHUD/ZarminResults.h"

namespace {

// Entry i names the part kept in m_parts[i], so the order has to match the part indices that the
// getters use.
const char* const kPartNames[] = {"widescreentop", "widescreenbot", "splitter2", "splitter4", "Start"};

CMAVOGUI* FindGUIIn(CMAVOKel* under, const char* name) {
  if (under == nullptr) return nullptr;
  CMAVOKel* found = under->FindByName(CMAVOString(name));
  // An item with the right name but another class counts as absent, which keeps the cast valid.
  return found != nullptr && found->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(found) : nullptr;
}

void CamSplitterShow(CMAVOGUI* item, bool visible) {
  if (item != nullptr) item->SetVisible(visible);
}

// Without a fader the answer is false, so the start prompt is not held back.
bool Fading() {
  const CMAVOKel* fader = CZMFadeEffect::ms_classId != 0
                              ? CMAVOKelRegistrationManager::Get()->FindFirst(CZMFadeEffect::ms_classId, 1)
                              : nullptr;
  return fader != nullptr && static_cast<const CZMFadeEffect*>(fader)->IsFading();
}

}  // namespace

MAVO_DEFINE_CREATE(CZMCamSplitter)

void CZMCamSplitter::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CZMCamSplitter::CZMCamSplitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  CMAVOKel* overlay =
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("camsplitter"), CMAVOGUIAutoIcon::ms_classId, 1);
  // The stage is already enabled, so PreStage1 still runs and counts frames, with every part null.
  if (overlay == nullptr) return;
  m_parts[kOverlay] = CreateReference(overlay);
  for (u32 i = 0; i < kOverlay; ++i) {
    if (CMAVOGUI* part = FindGUIIn(overlay, kPartNames[i])) m_parts[i] = CreateReference(part);
  }
  CamSplitterShow(GetSplit2(), false);
  CamSplitterShow(GetSplit4(), false);
  CamSplitterShow(GetStartPrompt(), false);
  CamSplitterShow(FindLaps(), false);
  CamSplitterShow(GetBarTop(), false);
  CamSplitterShow(GetBarBottom(), false);
}

CZMCamSplitter::~CZMCamSplitter() = default;

// The target is asked for on each use and may be null, so callers check the result or go through
// CamSplitterShow.
CMAVOGUI* CZMCamSplitter::Part(u32 index) const {
  CMAVOKel* target = m_parts[index] != nullptr ? m_parts[index]->GetTarget() : nullptr;
  return static_cast<CMAVOGUI*>(target);
}

CMAVOGUI* CZMCamSplitter::GetBarTop() const { return Part(kBarTop); }
CMAVOGUI* CZMCamSplitter::GetBarBottom() const { return Part(kBarBottom); }
CMAVOGUI* CZMCamSplitter::GetSplit2() const { return Part(kSplit2); }
CMAVOGUI* CZMCamSplitter::GetSplit4() const { return Part(kSplit4); }
CMAVOGUI* CZMCamSplitter::GetStartPrompt() const { return Part(kStartPrompt); }
CMAVOGUI* CZMCamSplitter::FindLaps() const { return FindGUIIn(Part(kOverlay), "Laps"); }

void CZMCamSplitter::ShowLaps() {
  CMAVOGUI* laps = FindLaps();
  if (laps == nullptr) return;
  laps->SetVisible(true);
  // An item that is not a text is shown, but its content is left alone.
  if (!laps->IsA(CMAVOGUIText::ms_classId)) return;
  // The word of the current language with the race's lap count.
  const CZMContextGame* race = CZMContextGame::Get();
  if (race == nullptr || race->raceDefinition == nullptr) return;
  const char* word = ZarminResults::LookupText("Laps");
  char text[64];
  // An empty translation falls back to "Laps", giving for example "Laps: 3". A longer text is cut
  // to 63 characters.
  std::snprintf(text, sizeof text, "%s: %u", word[0] != '\0' ? word : "Laps", race->raceDefinition->GetLaps());
  static_cast<CMAVOGUIText*>(laps)->SetText(text);
}

void CZMCamSplitter::ShowSplitLines(bool two, bool four) {
  CamSplitterShow(GetSplit2(), two);
  CamSplitterShow(GetSplit4(), four);
}

int CZMCamSplitter::PreStage1(u32 phase) {
  ++frameCount;
  // The factor is 1 at a frameTime of 1/60, so barSpeed is the height change of such a frame; a
  // speed of 2 at 1/30 gives a step of 4.
  const f32 step = barSpeed * CMAVONDLInterface::Get()->frameTime * 60.0f;
  if (CMAVOGUI* top = GetBarTop()) {
    f32 h = top->rectposition.h;
    // Limiting the remaining distance makes the bar land on the target without overshooting: from
    // 10 to 13 in steps of 2 it goes to 12, then 13. std::clamp needs a step that is not negative.
    h += std::clamp(targetHeight - h, -step, step);
    CMAVOGUI* bottom = GetBarBottom();
    if (h >= 1.0f) {
      top->SetVisible(true);
      CamSplitterShow(bottom, true);
    }
    top->rectposition.h = h;
    // The bottom bar is optional: only an existing one is sized.
    if (bottom != nullptr) bottom->rectposition.h = h;
  }
  if (phase == CZMContextGame::StatePreview() && frameCount > kStartPromptFrames && !Fading()) {
    CamSplitterShow(GetStartPrompt(), true);
    if (CZMPluginCameraManager::ms_classId != 0) {
      // The lap count appears only when exactly one camera manager exists.
      CMAVOKelInstanceIterator managers(CZMPluginCameraManager::ms_classId, 1);
      u32 count = 0;
      while (managers.Next() != nullptr) ++count;
      if (count == 1) ShowLaps();
    }
  }
  // The counter is held at 0 through the start phase, so the prompt's delay runs from the last
  // frame of that phase.
  if (phase == CZMContextGame::StateStart()) frameCount = 0;
  if (phase == CZMContextGame::StateCountdown()) {
    CamSplitterShow(GetStartPrompt(), false);
    CamSplitterShow(FindLaps(), false);
  }
  return MAVO_STAGE_CONTINUE;
}
