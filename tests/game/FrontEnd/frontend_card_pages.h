// The memory-card pages over the program's message box and a fresh
// in-memory card in slot A with a console storage manager: the boxes opened
// (their title keys, in order) and the card lines of the GUI trace, answers
// given by clicking the box's texts, frames stepped one at a time, and the
// card's files read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"
#include "engine/Storage/CMAVOStorageDeviceSaveGame.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMStartUpData.h"
#include "platform/card/CARDHost.h"
#include "platform/card/CARDImage.h"
#include "platform/card/card.h"
#include "platform/dvd/DVDHost.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/support/MemoryCard.h"

namespace frontendtest {

// The message-box and card lines of the GUI trace.
inline std::vector<std::string>& CardTrace() {
  static std::vector<std::string> lines;
  return lines;
}
inline void KeepCardTrace(const char* line) {
  const std::string text = line;
  const std::string opened = "gui message box opened \"";
  if (text.rfind(opened, 0) == 0) {
    CardTrace().push_back(text.substr(opened.size(), text.size() - opened.size() - 1));
  } else if (text.rfind("gui card ", 0) == 0 || text.rfind("gui page shown", 0) == 0 ||
             text.rfind("gui page hidden", 0) == 0) {
    CardTrace().push_back(text);
  }
}

class CardPagesTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    card = std::make_unique<zmtest::TestCard>(disc);
    Read(R"(class CMAVOGUIRoot { name "message box gui" })");
    Read(kZMMessageBoxScript);
    Read("class CZMGameStatus { }");
    status = CZMGameStatus::Get();
    manager = static_cast<CMAVOStorageDeviceManagerConsole*>(CMAVOStorageDeviceManagerConsole::Create(holder));
    device = static_cast<CMAVOStorageDeviceConsole*>(manager->GetDevice(0));
    device->SetComment(kZMSaveName);
    ZMSetSaveKnown(false);
    StorageCardBusy = 0;
    CardTrace().clear();
    MAVOGetGUIHooks().trace = KeepCardTrace;
  }
  void TearDown() override {
    DeleteMessageBoxRoot();
    FrontEndTest::TearDown();
    card.reset();
    ZMSetSaveKnown(false);
  }

 public:
  // One frame of every stage under the holder.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      holder->RunStage1(MAVO_ALLSTAGES, 0);
      holder->RunStage2(MAVO_ALLSTAGES, 0);
    }
  }
  // Clicks the open box's yes, no or other text.
  void Click(const char* part) {
    auto* box = static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
    ASSERT_NE(box, nullptr);
    auto* text = static_cast<CMAVOGUI*>(box->FindByName(CMAVOString(part)));
    ASSERT_NE(text, nullptr) << part;
    SendGUIEvent(text, MAVO_GUI_CLICK);
  }
  void Yes() { Click("message_yes_text"); }
  void No() { Click("message_no_text"); }
  void Other() { Click("message_other_text"); }
  // A back from the box's no text, as the root sends it.
  void Back() {
    auto* box = static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
    SendGUIEvent(static_cast<CMAVOGUI*>(box->FindByName(CMAVOString("message_no_text"))), MAVO_GUI_BACK);
  }
  // The boxes and card lines since the last call.
  std::vector<std::string> Boxes() {
    std::vector<std::string> out = CardTrace();
    CardTrace().clear();
    return out;
  }
  static bool BoxShown() {
    auto* box = static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
    return box != nullptr && box->IsVisible();
  }
  // Whether the open box shows that button plate ("message_yes_but" ...).
  static bool PlateShown(const char* plate) {
    auto* box = static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
    auto* item = box != nullptr ? static_cast<CMAVOGUI*>(box->FindByName(CMAVOString(plate))) : nullptr;
    return item != nullptr && item->IsVisible();
  }

  // The saves on the card as "description=file name".
  std::vector<std::string> Saves() {
    device->Scan();
    std::vector<std::string> saves;
    for (u32 i = 0; i < device->GetSaveGameCount(); ++i) {
      CMAVOStorageDeviceSaveGame* save = device->GetSaveGame(i);
      saves.push_back(std::string(save->description.c_str()) + "=" + save->fileName.c_str());
    }
    return saves;
  }
  // The card's files, byte for byte.
  static std::vector<u8> CardBytes(const char* name) { return zmtest::TestCard::Bytes(name); }
  static void PutCardBytes(const char* name, const std::vector<u8>& bytes) {
    ASSERT_TRUE(zmtest::TestCard::PutBytes(name, bytes)) << name;
  }
  static u32 DataOffset(const char* name) { return zmtest::TestCard::DataOffset(name); }
  static std::string SaveText(const char* name) { return zmtest::TestCard::Payload(name); }
  // Writes the game status as the game's save, as a save page would.
  void PutGameSave() {
    device->FindSave(kZMSaveName);
    ASSERT_EQ(ZMCardWriteSave(nullptr, 0), u32(MAVO_STORAGE_OK));
    CardTrace().clear();
  }
  // Leaves two free sectors: too few for a new save.
  void FillCard() {
    const u32 free = device->GetFreeSpace() / 8192;
    ASSERT_GT(free, 2u);
    HostCardShrinkFreeSpace(CARD_SLOT_A, free - 2);
  }
  // Flips a byte of the save's payload.
  void DamageSave() {
    std::vector<u8> bytes = CardBytes(kZMSaveFile);
    ASSERT_FALSE(bytes.empty());
    bytes[DataOffset(kZMSaveFile) + 12] ^= 0x20;
    PutCardBytes(kZMSaveFile, bytes);
  }

  // The load and save pages under a page switch "sw" beside a first page.
  void ReadPages() {
    Read(R"(class CTestPageHandler { name "first" }
      class CZMPageLoad { name "PageLoad" }
      class CZMPageSave { name "PageSave" }
      class CMAVOGUIRoot { name "card gui"
        class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
          class CMAVOGUIPage { name "first_page" eventtarget "first" rectposition 0, 0, 640, 480
            class CMAVOGUIAutoText { name "first_item" id 7001 rectposition 10, 10, 100, 20 } }
          class CMAVOGUIPage { name "load_page_main" eventtarget "PageLoad" rectposition 0, 0, 640, 480
            class CMAVOGUIAutoText { name "back_but" id 7002 rectposition 10, 400, 100, 20 } }
          class CMAVOGUIPage { name "save_page_main" eventtarget "PageSave" rectposition 0, 0, 640, 480
            class CMAVOGUIAutoText { name "back_but" id 7003 rectposition 10, 400, 100, 20 } } } })");
    SwitchPage("first_page", "first_item");
    Step(2);
    CardTrace().clear();
  }
  // Goes from the first page to the page (its run starts) and lets its
  // slide-in end.
  void ShowPage(const char* page) {
    auto* first = Named<CZMPageHandler>("first");
    first->SetNextPageByName("first_item", page, "back_but");
    first->SlideOut(ZM_SLIDE_NEXT_PAGE);
    Step(8);
  }
  // An item of the page.
  CMAVOGUI* PageItem(const char* page, const char* item) {
    return static_cast<CMAVOGUI*>(Named(page)->FindByName(CMAVOString(item)));
  }

  DiscRoot disc;
  std::unique_ptr<zmtest::TestCard> card;
  CZMGameStatus* status = nullptr;
  CMAVOStorageDeviceManagerConsole* manager = nullptr;
  CMAVOStorageDeviceConsole* device = nullptr;
};

}  // namespace frontendtest
