/*
 * Makes the GUI classes known to the script system in two passes: first the script words of the
 * classes that have their own, then the classes themselves, under the names given as strings. A
 * new class needs a line in the second pass, and one in the first if it has a RegisterWords. The
 * order in the second pass matters, because a class's InitScript can name the class id of its
 * base.
 */
#include "engine/Gui/MAVOGUIRegistration.h"

#include "engine/Gui/MAVOCompBar.h"
#include "engine/Gui/MAVOCompDialog.h"
#include "engine/Gui/MAVOCompDialogFrame.h"
#include "engine/Gui/MAVOCompFrame.h"
#include "engine/Gui/MAVOCompListBox.h"
#include "engine/Gui/MAVOCompTextEntry.h"
#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUICamera.h"
#include "engine/Gui/MAVOGUIConsole.h"
#include "engine/Gui/MAVOGUIFXPoly.h"
#include "engine/Gui/MAVOGUIHoverText.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOGUIPolyText.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOStringManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOIScroller.h"
#include "engine/interface/MAVOISlider.h"

void MAVORegisterGUIClasses() {
  // Later calls return at once. The flag is set before the work starts, so a call made from inside
  // one of the registrations does not start it again.
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Fills the method tables before any class that uses them is registered.
  CMAVOGUI::RegisterWords();
  CMAVOGUIRoot::RegisterWords();
  CMAVOGUIPoly::RegisterWords();
  CMAVOGUIFXPoly::RegisterWords();
  CMAVOGUICamera::RegisterWords();
  CMAVOGUIText::RegisterWords();
  CMAVOGUIPolyText::RegisterWords();
  CMAVOGUIHoverText::RegisterWords();
  CMAVOGUIAutoText::RegisterWords();
  CMAVOGUIAutoIcon::RegisterWords();
  CMAVOGUIPage::RegisterWords();
  CMAVOGUIPageSwitch::RegisterWords();
  CMAVOStringManager::RegisterWords();
  CMAVOIScroller::RegisterWords();
  CMAVOISlider::RegisterWords();
  CMAVOCompListBox::RegisterWords();
  CMAVOGUIConsole::RegisterWords();
  CMAVOCompDialogFrame::RegisterWords();
  CMAVOCompDialog::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // Keep base classes above the classes derived from them: CMAVOGUIRoot refers to the id of
  // CMAVOGUI, and CMAVOGUIPolyText to that of CMAVOGUIText.
  MAVORegisterClass<CMAVOGUI>(registry, "CMAVOGUI");
  MAVORegisterClass<CMAVOGUIRoot>(registry, "CMAVOGUIRoot");
  MAVORegisterClass<CMAVOGUIPoly>(registry, "CMAVOGUIPoly");
  MAVORegisterClass<CMAVOGUIFXPoly>(registry, "CMAVOGUIFXPoly");
  MAVORegisterClass<CMAVOGUICamera>(registry, "CMAVOGUICamera");
  MAVORegisterClass<CMAVOGUIText>(registry, "CMAVOGUIText");
  MAVORegisterClass<CMAVOGUIPolyText>(registry, "CMAVOGUIPolyText");
  MAVORegisterClass<CMAVOGUIHoverText>(registry, "CMAVOGUIHoverText");
  MAVORegisterClass<CMAVOGUIAutoText>(registry, "CMAVOGUIAutoText");
  MAVORegisterClass<CMAVOGUIAutoIcon>(registry, "CMAVOGUIAutoIcon");
  MAVORegisterClass<CMAVOGUIPage>(registry, "CMAVOGUIPage");
  MAVORegisterClass<CMAVOGUIPageSwitch>(registry, "CMAVOGUIPageSwitch");
  MAVORegisterClass<CMAVOStringManager>(registry, "CMAVOStringManager");
  MAVORegisterClass<CMAVOIScroller>(registry, "CMAVOIScroller");
  MAVORegisterClass<CMAVOISlider>(registry, "CMAVOISlider");
  // The window kit.
  MAVORegisterClass<CMAVOCompFrame>(registry, "CMAVOCompFrame");
  MAVORegisterClass<CMAVOCompBar>(registry, "CMAVOCompBar");
  MAVORegisterClass<CMAVOCompBarEntry>(registry, "CMAVOCompBarEntry");
  MAVORegisterClass<CMAVOCompListBox>(registry, "CMAVOCompListBox");
  MAVORegisterClass<CMAVOCompListBoxEntry>(registry, "CMAVOCompListBoxEntry");
  MAVORegisterClass<CMAVOCompTextEntry>(registry, "CMAVOCompTextEntry");
  MAVORegisterClass<CMAVOGUIConsole>(registry, "CMAVOGUIConsole");
  // Windows and dialogs.
  MAVORegisterClass<CMAVOCompDialogFrame>(registry, "CMAVOCompDialogFrame");
  MAVORegisterClass<CMAVOCompDialog>(registry, "CMAVOCompDialog");
}
