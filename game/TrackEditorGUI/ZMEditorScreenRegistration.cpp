#include "game/TrackEditorGUI/ZMEditorScreenRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginTrackEditCam.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/Lights/CZMTrackEditorLightPanel.h"
#include "game/Race/ZMContextGame.h"
#include "game/TrackEdit/ZMContextBodgeEditor.h"
#include "game/TrackEditorGUI/MAVOAttributeEditor.h"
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
  ZMGetContextFrontEndHooks().launchEditor = CMAVOPieceEditor::Launch;
  ZMGetRaceHooks().pieceEditorClassId = CMAVOPieceEditor::ms_classId;
  ZMGetRaceHooks().editorContextClassId = CZMContextBodgeEditor::ms_classId;
  ZMGetRaceHooks().returnTrackToEditor = [](CMAVOKel*, CMAVOKel* editorContext) {
    CZMContextGame::ReturnTrackToEditor(editorContext);
  };
  ZMGetRaceHooks().endTestDrive = [](CMAVOKel* pieceEditor) {
    if (pieceEditor != nullptr && pieceEditor->IsA(CMAVOPieceEditor::ms_classId)) {
      static_cast<CMAVOPieceEditor*>(pieceEditor)->EndTestDrive();
    }
  };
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
  CMAVOAttributeEditor::ms_classId =
      registry->Register("CMAVOAttributeEditor", CMAVOAttributeEditor::Create, CMAVOAttributeEditor::InitScript, 0);
  CZMTrackEditorLightPanel::ms_classId = registry->Register(
      "CZMTrackEditorLightPanel", CZMTrackEditorLightPanel::Create, CZMTrackEditorLightPanel::InitScript, 0);
  ZMRegisterTrackEditPageClass(CMAVOEventEditor::ms_classId, [](CMAVOKel* object) -> ZMTrackEditPage* {
    return static_cast<CMAVOEventEditor*>(object);
  });
  ZMRegisterTrackEditPageClass(CMAVOPaddleEditor::ms_classId, [](CMAVOKel* object) -> ZMTrackEditPage* {
    return static_cast<CMAVOPaddleEditor*>(object);
  });
  ZMRegisterTrackEditPageClass(CMAVOAttributeEditor::ms_classId, [](CMAVOKel* object) -> ZMTrackEditPage* {
    return static_cast<CMAVOAttributeEditor*>(object);
  });
}
