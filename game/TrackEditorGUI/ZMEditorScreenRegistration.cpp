/*
 * Registers the track editor's classes in two steps, each guarded to run once, and wires them to
 * the front end, the race and the edit plugin. Class ids, function pointers and page converters
 * are stored in hook tables, so control enters the editor later through those tables and not by
 * direct calls.
 */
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
  // The flag goes up before any work is done, so a repeated call returns at once and enters no
  // class or page a second time.
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMPluginTrackEditCam::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMContextBodgeEditor>(registry, "CZMContextBodgeEditor");
  MAVORegisterClass<CMAVOPieceEditor>(registry, "CMAVOPieceEditor");
  MAVORegisterClass<CZMPluginTrackEditCam>(registry, "CZMPluginTrackEditCam");
  // The cast goes down to the concrete editor first and then implicitly up to ZMTrackEditPage,
  // because the compiler can only work out the page's place in the object from the full class.
  ZMRegisterTrackEditPageClass(CMAVOPieceEditor::ms_classId, [](CMAVOKel* object) -> ZMTrackEditPage* {
    return static_cast<CMAVOPieceEditor*>(object);
  });
  ZMGetContextFrontEndHooks().launchEditor = CMAVOPieceEditor::Launch;
  // The class ids are read at this moment, which is why these lines stand after the registrations
  // above.
  ZMGetRaceHooks().pieceEditorClassId = CMAVOPieceEditor::ms_classId;
  ZMGetRaceHooks().editorContextClassId = CZMContextBodgeEditor::ms_classId;
  ZMGetRaceHooks().returnTrackToEditor = [](CMAVOKel*, CMAVOKel* editorContext) {
    CZMContextGame::ReturnTrackToEditor(editorContext);
  };
  ZMGetRaceHooks().endTestDrive = [](CMAVOKel* pieceEditor) {
    // The race hands over a plain object, so its class is tested before the downcast; null or an
    // object of another class is ignored.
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
  MAVORegisterClass<CMAVOEventEditor>(registry, "CMAVOEventEditor");
  MAVORegisterClass<CMAVOPaddleEditor>(registry, "CMAVOPaddleEditor");
  MAVORegisterClass<CMAVOAttributeEditor>(registry, "CMAVOAttributeEditor");
  MAVORegisterClass<CZMTrackEditorLightPanel>(registry, "CZMTrackEditorLightPanel");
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
