#include "game/TrackEditorGUI/ZMEditorScreenRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginTrackEditCam.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/Race/ZMContextGame.h"
#include "game/TrackEdit/ZMContextBodgeEditor.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"

void ZMRegisterEditorScreenClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMPluginTrackEditCam::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CZMContextBodgeEditor::ms_classId =
      registry->Register("CZMContextBodgeEditor", CZMContextBodgeEditor::Create, CZMContextBodgeEditor::InitScript, 0);
  CMAVOPieceEditor::ms_classId =
      registry->Register("CMAVOPieceEditor", CMAVOPieceEditor::Create, CMAVOPieceEditor::InitScript, 0);
  CZMPluginTrackEditCam::ms_classId =
      registry->Register("CZMPluginTrackEditCam", CZMPluginTrackEditCam::Create, CZMPluginTrackEditCam::InitScript, 0);
  ZMRegisterTrackEditPageClass(CMAVOPieceEditor::ms_classId, [](CMAVOKel* object) -> ZMTrackEditPage* {
    return static_cast<CMAVOPieceEditor*>(object);
  });
  CZMContextFrontEnd::ms_launchEditor = CMAVOPieceEditor::Launch;
  ZMGetRaceHooks().pieceEditorClassId = CMAVOPieceEditor::ms_classId;
  ZMGetRaceHooks().editorContextClassId = CZMContextBodgeEditor::ms_classId;
}
