#include "game/TrackEditorGUI/ZMEditorScreenRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginTrackEditCam.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/Race/ZMContextGame.h"
#include "game/TrackEdit/ZMContextBodgeEditor.h"
#include "game/TrackEditorGUI/MAVOEventEditor.h"
#include "game/TrackEditorGUI/MAVOPaddleEditor.h"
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

void ZMRegisterEditorPageClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CMAVOEventEditor::ms_classId =
      registry->Register("CMAVOEventEditor", CMAVOEventEditor::Create, CMAVOEventEditor::InitScript, 0);
  CMAVOPaddleEditor::ms_classId =
      registry->Register("CMAVOPaddleEditor", CMAVOPaddleEditor::Create, CMAVOPaddleEditor::InitScript, 0);
  ZMRegisterTrackEditPageClass(CMAVOEventEditor::ms_classId, [](CMAVOKel* object) -> ZMTrackEditPage* {
    return static_cast<CMAVOEventEditor*>(object);
  });
  ZMRegisterTrackEditPageClass(CMAVOPaddleEditor::ms_classId, [](CMAVOKel* object) -> ZMTrackEditPage* {
    return static_cast<CMAVOPaddleEditor*>(object);
  });
}
