/*
 * Runs the track editor as a game context, from the first track rebuild to the return to the front
 * end. The flag rebuildPending links the two frame hooks: PreStage1 clears it and rebuilds, and
 * PreStage2, finding it still set, runs the update walk itself. A quit request seen in PreStage1
 * goes through Quit, which deletes the children, frees the race resources and then runs the
 * front-end scripts, in that order.
 */
#include "game/TrackEdit/ZMContextBodgeEditor.h"

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/Race/ZMContextGame.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kContextBodgeEditorLoadingScript = "SCRIPTS\\GUI\\LoadingContext.kec";
constexpr const char* kContextBodgeEditorFrontEndScript = "SCRIPTS\\Gui\\Front_End.KEC";

void RunUnderRoot(const char* file) {
  CMAVOCacheKelScriptCreator script(file, CMAVOKelSystem::Get()->root, CMAVOTokenCache::kSourceFile, 1000, 1);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMContextBodgeEditor)

void CZMContextBodgeEditor::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOContextGame::ms_classId, nullptr);
}

CZMContextBodgeEditor::CZMContextBodgeEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOContextGame(parent, registration) {}

int CZMContextBodgeEditor::PreStage1(u32) {
  if (rebuildPending != 0) {
    // Cleared before the manager is looked up, so the rebuild is tried once even when there is no
    // track manager.
    rebuildPending = 0;
    if (CZMTrackManager* manager = BodgeTrackEditPlugin::TrackManager()) manager->Rebuild(0);
  }
  CMAVOPieceEditor* editor = CMAVOPieceEditor::Find();
  if (editor != nullptr && editor->IsQuitRequested()) {
    OSReport("Quiting editor...\n");
    if (CMAVOPieceEditor::ms_trace) ZMEditorTrace("quit");
    // Quit deletes the context's children, the editor with them, so the editor pointer must not be
    // used after this call.
    Quit();
    return MAVO_STAGE_DELETE_AND_STOP;
  }
  return MAVO_STAGE_CONTINUE;
}

int CZMContextBodgeEditor::PreStage2(u32 argument) {
  // The rebuild is still pending only before the context's first update.
  if (rebuildPending != 0) {
    const int walked = RunStage1(MAVO_ALLSTAGES, 0);
    // The editor quit in that update: the context goes as its update would
    // have had it go.
    if (walked == MAVO_STAGE_DELETE || walked == MAVO_STAGE_DELETE_AND_STOP) return MAVO_STAGE_DELETE;
  }
  return CMAVOContextGame::PreStage2(argument);
}

int CZMContextBodgeEditor::PostStage2(u32) {
  CMAVOPieceEditor* editor = CMAVOPieceEditor::Find();
  if (editor == nullptr || !editor->IsTestDriving()) CMAVONDLInterface::Get()->EndFrame();
  return MAVO_STAGE_CONTINUE;
}

void CZMContextBodgeEditor::Quit() {
  OSReport("Editor quit - deleting all children\n");
  // The children go first, while the resources they may still use exist.
  DeleteAllChildren();
  // The cars' resources and the arenas "DEFAULT" .. "trackOTextures", then
  // the empty chunks: as after a race.
  CZMContextGame::FreeRaceResources();
  RestartFrontEnd();
}

void CZMContextBodgeEditor::RestartFrontEnd() {
  {
    // The inner scope ends the temporary heap before the front-end script runs, so only the
    // loading script runs under it.
    CMAVOTempLocalHeap heap;
    RunUnderRoot(kContextBodgeEditorLoadingScript);
  }
  RunUnderRoot(kContextBodgeEditorFrontEndScript);
  if (CZMContextLoading::ms_classId == 0) return;
  CMAVOKel* loading =
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("Loading Context"), CZMContextLoading::ms_classId, 0);
  // Deleting null does nothing, so a loading context that was not found needs no check.
  delete loading;
}
