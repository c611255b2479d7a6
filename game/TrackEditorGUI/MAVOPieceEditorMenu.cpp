// The piece editor's command side: the "Editor menu" page, its yes/no
// questions, the hand-off to the save and load-track pages, and the test
// drive of the edited track, from the menu to the editor reading its track
// back when the race hands the world back.
#include <vector>

#include "NiMain/NiColorRGBA.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Camera/CZMPluginTrackEditCam.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/FrontEnd/ZMPageSave.h"
#include "game/Lights/CZMTrackEditorLightPanel.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/Sound/CZMEnvSound.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/core/ZMInfo.h"
#include "platform/os/os.h"

namespace {

// The test drive's race: championship 1's first race driven alone, for as
// long as the player likes, by driver 101 in car 11.
constexpr u32 kTestDriveLaps = 100;
constexpr u32 kTestDriveDriver = 101;
constexpr u32 kTestDriveCar = 11;

enum : s32 {
  kItemNewTrack = 3000,
  kItemSaveTrack = 3001,
  kItemLoadTrack = 3002,
  kItemTestTrack = 3003,
  kItemQuit = 3004,
  kItemLights = 3006,
};

u32 PieceCount(CMAVOPieceEditor* editor) {
  BodgeTrackEditPlugin* plugin = editor->Plugin();
  return plugin != nullptr ? plugin->CountPieces() : 0u;
}

}  // namespace

CMAVOKel* CMAVOPieceEditor::TestDriveLabel() const {
  return testDriveLabelLink != nullptr ? testDriveLabelLink->GetTarget() : nullptr;
}

void CMAVOPieceEditor::ShowMenu(bool show) {
  CMAVOKel* page = FindByName(CMAVOString(kMenuPage));
  if (page == nullptr || !page->IsA(CMAVOGUIPage::ms_classId)) return;
  static_cast<CMAVOGUI*>(page)->SetVisible(show);
  static_cast<CMAVOGUIPage*>(page)->SetEnabled(show);
}

int CMAVOPieceEditor::OpenMenu() {
  if (IsBusy()) return 0;
  ShowMenu(true);
  // The pointer goes onto "Return" on the root's next update.
  tracktoName = CMAVOString("Return");
  menuOpen = 1;
  return 1;
}

void CMAVOPieceEditor::OnGuiEvent(s32 clicked) {
  if (menuOpen == 0 && questionOpen == 0) return;
  if (clicked == 0) return;
  // The click's press chose this item; it reaches no page or edit after.
  TakePress();
  if (menuOpen != 0) {
    if (ms_trace) ZMEditorTrace("menu %d", clicked);
    switch (clicked) {
      case kItemNewTrack:
        OpenQuestion(kQuestionNewTrack, "New track", "Start a new track ?");
        break;
      case kItemSaveTrack:
        RequestTrackSave();
        break;
      case kItemLoadTrack:
        RequestTrackLoad();
        break;
      case kItemTestTrack:
        StartTestDrive();
        break;
      case kItemQuit:
        OpenQuestion(kQuestionQuit, "Quit", "Quit to front end ?");
        break;
      case kItemLights:
        OpenLights();
        break;
      default:
        break;
    }
  }
  const bool questionButton = questionOpen != 0 && (clicked == questionYesId || clicked == questionYesId + 1);
  if (!questionButton && menuOpen != 0) {
    ShowMenu(false);
    menuOpen = 0;
  }
  AnswerQuestion(clicked);
}

void CMAVOPieceEditor::OpenLights() {
  if (CZMTrackEditorLightPanel::ms_classId == 0) return;
  auto* panel = static_cast<CZMTrackEditorLightPanel*>(ZMFirstInstance(CZMTrackEditorLightPanel::ms_classId));
  if (panel == nullptr) return;
  panel->SetVisible(true);
  panel->ShowLightValues();
  lightsOpen = 1;
  lightsClosing = 0;
  lightsPointerRow = panel->GetFirstFocusRow();
  if (ms_trace) ZMEditorTrace("lights open");
}

void CMAVOPieceEditor::CloseLights() {
  // The pointer back to the corner where it rests while the track is
  // edited: the row it was on is left.
  MovePointerToPosition(0.0f, 0.0f);
  lightsPointerRow = 0;
  lightsClosing = 1;
}

void CMAVOPieceEditor::LightsClosed() {
  lightsClosing = 0;
  lightsOpen = 0;
  // Off the screen with the pads, as the editor's other windows go when
  // they are left: the view and the pages opened next (the load page) are
  // not covered.
  if (CZMTrackEditorLightPanel::ms_classId != 0) {
    if (CMAVOKel* panel = ZMFirstInstance(CZMTrackEditorLightPanel::ms_classId)) {
      static_cast<CMAVOGUI*>(panel)->SetVisible(false);
    }
  }
  if (ms_trace) ZMEditorTrace("lights closed");
}

void CMAVOPieceEditor::RequestTrackSave() {
  CZMTrackManager* manager = BodgeTrackEditPlugin::TrackManager();
  if (manager == nullptr) return;
  manager->Rebuild(0);
  auto* page = static_cast<CZMPageSave*>(ZMFirstInstance(CZMPageSave::ms_classId));
  if (page == nullptr) return;
  page->RequestSave(manager);
  savePending = 1;
}

void CMAVOPieceEditor::RequestTrackLoad() {
  auto* page = static_cast<ZMLoadTrack*>(ZMFirstInstance(ZMLoadTrack::ms_classId));
  CZMTrackManager* manager = BodgeTrackEditPlugin::TrackManager();
  if (page == nullptr || manager == nullptr) return;
  page->SetTargetTrack(manager);
  page->done = 0;
  page->openRequest = 1;
  loadPending = 1;
}

bool CMAVOPieceEditor::ForwardToPendingPage(CAMAVOEvent* event, int* handled) {
  if (savePending != 0) {
    auto* page = static_cast<CZMPageSave*>(ZMFirstInstance(CZMPageSave::ms_classId));
    if (page != nullptr && page->finished == 0) {
      // A run starts (or takes the typed name) on the page's next event;
      // the page is not on screen, so it is handed one on its own item.
      if (page->runRequested != 0) {
        CMAVOKel* item = FindByName(CMAVOString(kSavePage));
        if (item != nullptr && item->IsA(CMAVOGUI::ms_classId)) {
          CMAVOGUIEvent own(static_cast<CMAVOGUI*>(item), MAVO_GUI_POINTER_MOVED);
          item->OnEvent(&own);
        }
      }
      *handled = CMAVOGUIRoot::OnEvent(event);
      return true;
    }
    // A page gone meanwhile would keep the editor busy for good.
    savePending = 0;
    TakePress();
    if (ms_trace) {
      const char* saved = page != nullptr ? page->lastSaveName.c_str() : nullptr;
      ZMEditorTrace("save %s status %d", saved != nullptr && saved[0] != '\0' ? saved : "none",
                    page != nullptr ? page->lastSaveStatus : -1);
    }
  }
  if (loadPending != 0) {
    auto* page = static_cast<ZMLoadTrack*>(ZMFirstInstance(ZMLoadTrack::ms_classId));
    if (page != nullptr && page->trackRestored != 0) {
      // A failed read put the old track back while the page stays open.
      page->trackRestored = 0;
      TakeUpTrack();
      TakePress();
    }
    if (page != nullptr && page->done == 0) {
      // The page opens on its next event: this one, whatever it is about.
      if (page->openRequest != 0) page->OnEvent(event);
      *handled = CMAVOGUIRoot::OnEvent(event);
      return true;
    }
    loadPending = 0;
    TakePress();
    if (page != nullptr && page->result == 1) TakeUpTrack();
    if (ms_trace) {
      const char* loaded = page != nullptr ? page->selectedName.c_str() : nullptr;
      ZMEditorTrace("load %s result %d (pieces %u)", loaded != nullptr && loaded[0] != '\0' ? loaded : "none",
                    page != nullptr ? page->result : 0, PieceCount(this));
    }
  }
  return false;
}

void CMAVOPieceEditor::TakeUpTrack() {
  CZMTrackManager* manager = BodgeTrackEditPlugin::TrackManager();
  if (manager == nullptr) return;
  manager->Rebuild(0);
  if (BodgeTrackEditPlugin* plugin = Plugin()) {
    plugin->SetCurrentPieceId(1);
    plugin->AdoptObjects();
    plugin->highlightedPieceId = 1;
  }
  RefreshWorld();
  // The screen and the view follow now, not on the editor's next frame: a
  // load or the end of a test drive comes in the middle of a frame whose
  // editor work is done.
  UpdateStatus();
  SendView();
  if (CZMPluginTrackEditCam* camera = Camera()) camera->Snap();
}

void CMAVOPieceEditor::StartTestDrive() {
  if (testDriving != 0) return;
  CMAVOKel* root = CMAVOKelSystem::Get()->root;
  if (CZMGameDef::ms_classId == 0) return;
  auto* definition = static_cast<CZMGameDef*>(CZMGameDef::Create(root));
  if (definition == nullptr) return;
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin != nullptr) plugin->SetPieceHighlight(plugin->GetCurrentPieceId(), false);
  // The track as it is now, to be read back after the drive.
  if (CZMTrackManager* manager = BodgeTrackEditPlugin::TrackManager()) {
    char* text = manager->WriteTrack();
    keptTrackText = CMAVOString(text != nullptr ? text : "");
    MAVOFree(text);
  }
  if (CZMGameDef* race = CZMInfo::FindChampionshipRace(1, 1)) definition->CopyFrom(race);
  definition->SetRaceType(ZM_RACETYPE_TESTDRIVE);
  definition->SetLaps(kTestDriveLaps);
  definition->SetCarCount(1);
  definition->SetDriverId(0, kTestDriveDriver);
  definition->SetCarId(0, kTestDriveCar);
  const u32 built = CZMContextGame::BuildTestDrive(definition);
  // The race context drives from its own copy: this one would stay under
  // the root for good.
  delete definition;
  if (built == 0) return;

  if (TestDriveLabel() == nullptr && CMAVOGUIText::ms_classId != 0 && CZMContextGame::ms_classId != 0) {
    CMAVOKel* race = CMAVOKelRegistrationManager::Get()->FindFirst(CZMContextGame::ms_classId, 1);
    auto* label = race != nullptr ? static_cast<CMAVOGUIText*>(CMAVOGUIText::Create(race)) : nullptr;
    if (label != nullptr) {
      label->SetFont("data\\fonts\\feuro");
      label->SetTextKey("Testing track");
      label->BuildGlyphs();
      label->SetColour(NiColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), MAVO_GUI_ALLCORNERS);
      label->SetVisible(true);
      label->rectposition = CMAVOGUIArea(40.0f, 40.0f, 0.0f, 0.0f);
      label->name = CMAVOString(kTestDriveLabel);
      label->AddReferrer(testDriveLabelLink);
    }
  }
  if (plugin != nullptr) plugin->HidePointer();
  testDriving = 1;
  if (ms_trace) ZMEditorTrace("test drive start (pieces %u)", PieceCount(this));
}

void CMAVOPieceEditor::EndTestDrive() {
  if (testDriving == 0) return;
  delete TestDriveLabel();
  FindLinks();
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin != nullptr) plugin->ShowPointer();
  if (CZMEnvSound::ms_classId != 0) {
    std::vector<CMAVOKel*> sounds;
    CMAVOKelInstanceIterator live(CZMEnvSound::ms_classId, 1);
    while (CMAVOKel* sound = live.Next()) sounds.push_back(sound);
    for (CMAVOKel* sound : sounds) delete sound;
  }
  testDriving = 0;
  TakePress();
  // The drive was left through the pause menu's fade to black: it clears at
  // once, so that the frame the editor is back in shows its track (the
  // race's own frames never showed the black).
  CZMContextGame::FadeBlack("", 0.0f, 0.0f, 1.0f);
  CZMTrackManager* manager = BodgeTrackEditPlugin::TrackManager();
  if (keptTrackText.Length() != 0 && manager != nullptr) {
    manager->ClearTrack();
    if (ZMTrackEditPage* events = EventEditor()) events->DeleteAllPickUps();
    { CMAVOCacheKelScriptCreator script(keptTrackText.c_str(), manager, CMAVOTokenCache::kSourceText, 1000, 1); }
    TakeUpTrack();
  }
  if (ms_trace) ZMEditorTrace("test drive end (pieces %u)", PieceCount(this));
}
