/*
 * Enters the menu, loading-screen and memory-card classes in the registration manager, in separate
 * groups that a caller can add one by one. Each function keeps its own static flag, so a repeated
 * call does nothing and no group pulls in another. Some groups also connect hooks once their
 * classes are in, and those connections depend on ids or functions of the classes just registered.
 */
#include "game/FrontEnd/ZMFrontEndRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/FrontEnd/ZMPageBoxset.h"
#include "game/FrontEnd/ZMPageCar.h"
#include "game/FrontEnd/ZMPageCheats.h"
#include "game/FrontEnd/ZMPageCustomArcade.h"
#include "game/FrontEnd/ZMPageCustomChamp.h"
#include "game/FrontEnd/ZMPageCustomSound.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/FrontEnd/ZMPageGameMode.h"
#include "game/FrontEnd/ZMPageHandler.h"
#include "game/FrontEnd/ZMPageLanguage.h"
#include "game/FrontEnd/ZMPageLoad.h"
#include "game/FrontEnd/ZMPageMain.h"
#include "game/FrontEnd/ZMPageMemoryCards.h"
#include "game/FrontEnd/ZMPageMultiPlayer.h"
#include "game/FrontEnd/ZMPageMultiSelect.h"
#include "game/FrontEnd/ZMPageOption.h"
#include "game/FrontEnd/ZMPageOption1.h"
#include "game/FrontEnd/ZMPageOption2.h"
#include "game/FrontEnd/ZMPageOption3.h"
#include "game/FrontEnd/ZMPageOption4.h"
#include "game/FrontEnd/ZMPagePlayerCont.h"
#include "game/FrontEnd/ZMPageRecords.h"
#include "game/FrontEnd/ZMPageRoom.h"
#include "game/FrontEnd/ZMPageSave.h"
#include "game/FrontEnd/ZMPageSpecial.h"
#include "game/FrontEnd/ZMPageTimeTrialTrack.h"
#include "game/FrontEnd/ZMPageTrack.h"
#include "game/FrontEnd/ZMPageUserCheats.h"
#include "game/FrontEnd/ZMPageVoltage.h"
#include "game/LoadSave/CMAVOPagedGuiRoot.h"
#include "game/LoadSave/ZMLoad.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/LoadSave/ZMSave.h"
#include "game/Race/ZMContextGame.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMGameStatus.h"

// Registers the main menu classes together with the front-end and loading contexts, then connects
// the race start. Of the front end's two hooks only startRace is filled here. While launchEditor
// is unset, a set-up that needs the editor is refused.
void ZMRegisterFrontEndClasses() {
  static bool registered = false;
  if (registered) return;
  // The flag is set before the work, so a call made from within a registration would return at
  // once instead of registering everything twice.
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // The name is typed by hand beside the template argument and the compiler does not compare the
  // two. When adding or renaming a class, change both, or it is registered under the wrong name.
  MAVORegisterClass<CZMPageHandler>(registry, "CZMPageHandler");
  MAVORegisterClass<CZMGUIRoot>(registry, "CZMGUIRoot");
  MAVORegisterClass<CZMContextFrontEnd>(registry, "CZMContextFrontEnd");
  MAVORegisterClass<CZMContextLoading>(registry, "CZMContextLoading");
  // Must follow the registration just above: InstallHooks copies the loading context's class id
  // into the front end, and would copy 0 if it ran first.
  CZMContextLoading::InstallHooks();
  // The loading screen looks the fader up by this class's id, both to wait for a fade to end and
  // to advance it between frames.
  MAVORegisterClass<CZMFadeEffect>(registry, "CZMFadeEffect");
  MAVORegisterClass<CZMPageFront>(registry, "CZMPageFront");
  MAVORegisterClass<CZMPageMain>(registry, "CZMPageMain");
  MAVORegisterClass<CZMPageGameMode>(registry, "CZMPageGameMode");
  MAVORegisterClass<CZMPageVoltage>(registry, "CZMPageVoltage");
  MAVORegisterClass<CZMPageRoom>(registry, "CZMPageRoom");
  MAVORegisterClass<CZMPageTrack>(registry, "CZMPageTrack");
  MAVORegisterClass<CZMPageBoxset>(registry, "CZMPageBoxset");
  MAVORegisterClass<CZMPageCar>(registry, "CZMPageCar");
  MAVORegisterClass<CZMPageSpecial>(registry, "CZMPageSpecial");
  MAVORegisterClass<CZMPageTimeTrialTrack>(registry, "CZMPageTimeTrialTrack");
  MAVORegisterClass<CZMPageMultiPlayer>(registry, "CZMPageMultiPlayer");
  MAVORegisterClass<CZMPageMultiSelect>(registry, "CZMPageMultiSelect");
  MAVORegisterClass<CZMPageOption>(registry, "CZMPageOption");
  MAVORegisterClass<CZMPageOption1>(registry, "CZMPageOption1");
  MAVORegisterClass<CZMPageOption2>(registry, "CZMPageOption2");
  MAVORegisterClass<CZMPageOption3>(registry, "CZMPageOption3");
  MAVORegisterClass<CZMPageMemoryCards>(registry, "CZMPageMemoryCards");
  MAVORegisterClass<CZMPageCheats>(registry, "CZMPageCheats");
  MAVORegisterClass<CZMPageUserCheats>(registry, "CZMPageUserCheats");
  MAVORegisterClass<CZMPageCustomArcade>(registry, "CZMPageCustomArcade");
  MAVORegisterClass<CZMPageCustomChamp>(registry, "CZMPageCustomChamp");
  MAVORegisterClass<CZMPageRecords>(registry, "CZMPageRecords");
  // The front end starts races.
  ZMGetContextFrontEndHooks().startRace = CZMContextGame::StartRace;
}

// Adds the remaining option pages. CZMPageOption to CZMPageOption3 belong to the main group, so a
// menu using the whole set needs both functions called.
void ZMRegisterOptionPageClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMPagePlayerCont>(registry, "CZMPagePlayerCont");
  MAVORegisterClass<CZMPageOption4>(registry, "CZMPageOption4");
  MAVORegisterClass<CZMPageLanguage>(registry, "CZMPageLanguage");
  MAVORegisterClass<CZMPageCustomSound>(registry, "CZMPageCustomSound");
}

// Adds the card pages used from the menus. The hooks are installed behind the same flag, so they
// too are connected once, after the three classes are known.
void ZMRegisterCardPageClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMPageAutoSaveLoad>(registry, "CZMPageAutoSaveLoad");
  MAVORegisterClass<CZMPageLoad>(registry, "CZMPageLoad");
  MAVORegisterClass<CZMPageSave>(registry, "CZMPageSave");
  CZMPageAutoSaveLoad::InstallHooks();
}

// Adds the save and load classes with the paged GUI root, apart from the menu's card pages, so
// neither group requires the other to have been registered.
void ZMRegisterInRaceCardPageClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // This sits behind the flag as well, so calling the function again, for instance before each
  // race, does not register the words twice.
  ZMSave::RegisterWords();
  MAVORegisterClass<CMAVOPagedGuiRoot>(registry, "CMAVOPagedGuiRoot");
  MAVORegisterClass<ZMSave>(registry, "ZMSave");
  MAVORegisterClass<ZMLoad>(registry, "ZMLoad");
}

// Holds a single class, with its own flag, so the track loader can be registered without the other
// card classes.
void ZMRegisterTrackCardPageClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  MAVORegisterClass<ZMLoadTrack>(CMAVOKelRegistrationManager::Get(), "ZMLoadTrack");
}
