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
  static bool registered = false;
  if (registered) return;
  registered = true;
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
  CMAVOGUI::ms_classId = registry->Register("CMAVOGUI", CMAVOGUI::Create, CMAVOGUI::InitScript, 0);
  CMAVOGUIRoot::ms_classId = registry->Register("CMAVOGUIRoot", CMAVOGUIRoot::Create, CMAVOGUIRoot::InitScript, 0);
  CMAVOGUIPoly::ms_classId = registry->Register("CMAVOGUIPoly", CMAVOGUIPoly::Create, CMAVOGUIPoly::InitScript, 0);
  CMAVOGUIFXPoly::ms_classId =
      registry->Register("CMAVOGUIFXPoly", CMAVOGUIFXPoly::Create, CMAVOGUIFXPoly::InitScript, 0);
  CMAVOGUICamera::ms_classId =
      registry->Register("CMAVOGUICamera", CMAVOGUICamera::Create, CMAVOGUICamera::InitScript, 0);
  CMAVOGUIText::ms_classId = registry->Register("CMAVOGUIText", CMAVOGUIText::Create, CMAVOGUIText::InitScript, 0);
  CMAVOGUIPolyText::ms_classId =
      registry->Register("CMAVOGUIPolyText", CMAVOGUIPolyText::Create, CMAVOGUIPolyText::InitScript, 0);
  CMAVOGUIHoverText::ms_classId =
      registry->Register("CMAVOGUIHoverText", CMAVOGUIHoverText::Create, CMAVOGUIHoverText::InitScript, 0);
  CMAVOGUIAutoText::ms_classId =
      registry->Register("CMAVOGUIAutoText", CMAVOGUIAutoText::Create, CMAVOGUIAutoText::InitScript, 0);
  CMAVOGUIAutoIcon::ms_classId =
      registry->Register("CMAVOGUIAutoIcon", CMAVOGUIAutoIcon::Create, CMAVOGUIAutoIcon::InitScript, 0);
  CMAVOGUIPage::ms_classId = registry->Register("CMAVOGUIPage", CMAVOGUIPage::Create, CMAVOGUIPage::InitScript, 0);
  CMAVOGUIPageSwitch::ms_classId =
      registry->Register("CMAVOGUIPageSwitch", CMAVOGUIPageSwitch::Create, CMAVOGUIPageSwitch::InitScript, 0);
  CMAVOStringManager::ms_classId =
      registry->Register("CMAVOStringManager", CMAVOStringManager::Create, CMAVOStringManager::InitScript, 0);
  CMAVOIScroller::ms_classId =
      registry->Register("CMAVOIScroller", CMAVOIScroller::Create, CMAVOIScroller::InitScript, 0);
  CMAVOISlider::ms_classId = registry->Register("CMAVOISlider", CMAVOISlider::Create, CMAVOISlider::InitScript, 0);
  // The window kit.
  CMAVOCompFrame::ms_classId =
      registry->Register("CMAVOCompFrame", CMAVOCompFrame::Create, CMAVOCompFrame::InitScript, 0);
  CMAVOCompBar::ms_classId = registry->Register("CMAVOCompBar", CMAVOCompBar::Create, CMAVOCompBar::InitScript, 0);
  CMAVOCompBarEntry::ms_classId =
      registry->Register("CMAVOCompBarEntry", CMAVOCompBarEntry::Create, CMAVOCompBarEntry::InitScript, 0);
  CMAVOCompListBox::ms_classId =
      registry->Register("CMAVOCompListBox", CMAVOCompListBox::Create, CMAVOCompListBox::InitScript, 0);
  CMAVOCompListBoxEntry::ms_classId =
      registry->Register("CMAVOCompListBoxEntry", CMAVOCompListBoxEntry::Create, CMAVOCompListBoxEntry::InitScript, 0);
  CMAVOCompTextEntry::ms_classId =
      registry->Register("CMAVOCompTextEntry", CMAVOCompTextEntry::Create, CMAVOCompTextEntry::InitScript, 0);
  CMAVOGUIConsole::ms_classId =
      registry->Register("CMAVOGUIConsole", CMAVOGUIConsole::Create, CMAVOGUIConsole::InitScript, 0);
  // Windows and dialogs.
  CMAVOCompDialogFrame::ms_classId =
      registry->Register("CMAVOCompDialogFrame", CMAVOCompDialogFrame::Create, CMAVOCompDialogFrame::InitScript, 0);
  CMAVOCompDialog::ms_classId =
      registry->Register("CMAVOCompDialog", CMAVOCompDialog::Create, CMAVOCompDialog::InitScript, 0);
}
