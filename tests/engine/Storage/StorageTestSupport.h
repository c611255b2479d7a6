// Shared fixture of the storage tests: the program's script and storage
// classes and a small stored test class registered once, a disc with an
// opening banner, and for every test a fresh in-memory card in slot A with a
// console storage manager over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/Storage/CMAVOStorageDeviceFile.h"
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"
#include "engine/Storage/CMAVOStorageDeviceSaveGame.h"
#include "engine/Storage/MAVOStorageRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenManager.h"
#include "platform/card/CARDHost.h"
#include "platform/card/CARDImage.h"
#include "platform/dvd/DVDHost.h"
#include "platform/os/OSHost.h"
#include "tests/support/TestSubsystems.h"

namespace storagetest {

// A script object with an integer "k" and a string "text".
class CStoredThing : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static inline MAVOKelScriptMethod ms_methods[3] = {};
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CStoredThing(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOKelScript::ms_classId, ms_methods); }
  CStoredThing(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKelScript(parent, r) {}

  int WriteScript(CMAVOKelScriptWriter* writer) override {
    CMAVOKelScript::WriteScript(writer);
    if (k != 0) {
      writer->WriteKey("k");
      writer->WriteInt(k);
    }
    if (text.Length() != 0) {
      writer->WriteKey("text");
      writer->WriteStringObject(text);
    }
    return 1;
  }
  static int K(CMAVOCacheKelScriptCreator* r, const MAVOKelScriptMethod*) {
    static_cast<CStoredThing*>(r->GetCurrentObject())->k = r->ReadInt();
    return 1;
  }
  static int Text(CMAVOCacheKelScriptCreator* r, const MAVOKelScriptMethod*) {
    r->ReadString(static_cast<CStoredThing*>(r->GetCurrentObject())->text);
    return 1;
  }

  s32 k = 0;
  CMAVOString text;
};

// The disc: a folder of its own per process, removed when the process ends.
inline const std::filesystem::path& DiscRoot() {
  // Never destroyed, so the exit handler can still use it.
  static const std::filesystem::path* const root = [] {
    char pattern[] = "/tmp/zm-storage-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    auto* dir = new std::filesystem::path(pattern);
    std::string banner(CMAVOStorageDeviceConsole::kOpeningBannerSize, '\0');
    std::memcpy(banner.data(), "BNR1", 4);
    for (std::size_t i = 32; i < banner.size(); ++i) banner[i] = char(i * 7);
    std::ofstream(*dir / "opening.bnr", std::ios::binary) << banner;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(DiscRoot(), ec);
    });
    return dir;
  }();
  return *root;
}

// Registers and starts the object system once per process; the root.
inline CMAVOKel* Root() {
  if (!zmtest::RegistryStarted()) HostDvdSetRoot(DiscRoot().string());
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Storage>([] {
    CMAVOTokenManager* words = CMAVOTokenManager::Get();
    auto word = [words](const char* w) {
      return static_cast<u32>(words->Register(CMAVOString(w), MAVO_TOKEN_METHOD, -1));
    };
    CStoredThing::ms_methods[0] = {word("k"), CStoredThing::K};
    CStoredThing::ms_methods[1] = {word("text"), CStoredThing::Text};
    zmtest::RegisterTestClass<CStoredThing>("CStoredThing");
  });
}

class StorageTest : public ::testing::Test {
 protected:
  static constexpr u32 kSector = 8192;

  void SetUp() override {
    Root();
    HostDvdSetRoot(DiscRoot().string());
    HostDvdSetDiskId("GZME", "52");
    HostCardSetNewCardGeometry(kSector, 32);
    HostCardSetFolder("");
    manager = static_cast<CMAVOStorageDeviceManagerConsole*>(CMAVOStorageDeviceManagerConsole::Create(Root()));
    device = static_cast<CMAVOStorageDeviceConsole*>(manager->GetDevice(0));
    device->SetComment("ZarmindaleSave");
    manager->Refresh();
  }
  void TearDown() override {
    delete manager;
    HostCardSetFolder("");
    HostCardSetNewCardGeometry(kCardDefaultSectorSize, kCardDefaultSectors);
    HostDvdSetDiskId("0000", "00");
  }

  u32 Last() const { return manager->lastStatus; }

  // Writes a file through a file object; answers its status.
  u32 WriteFile(const char* name, const std::string& payload) {
    CMAVOStorageDeviceFile file(device);
    if (file.Open(name, MAVO_STORAGE_CREATE, 1)) file.Write(payload.data(), u32(payload.size()));
    const u32 status = file.GetStatus();
    file.Close();
    return status;
  }
  // Reads a file's data area through a file object ("!" + status on failure).
  std::string ReadFile(const char* name) {
    CMAVOStorageDeviceFile file(device);
    if (!file.Open(name, MAVO_STORAGE_READ, 1) || !file.Seek(0, MAVO_SEEK_END))
      return "!" + std::to_string(file.GetStatus());
    const u32 size = file.Tell();
    std::string data(size, '\0');
    if (!file.Seek(0, MAVO_SEEK_START) || !file.Read(data.data(), size)) return "!" + std::to_string(file.GetStatus());
    return std::string(data.c_str());  // the payload, before the zeros after it
  }
  // The saves a scan lists, as "description=file name".
  std::vector<std::string> Saves() {
    device->Scan();
    std::vector<std::string> saves;
    for (u32 i = 0; i < device->GetSaveGameCount(); ++i) {
      CMAVOStorageDeviceSaveGame* save = device->GetSaveGame(i);
      saves.push_back(std::string(save->description.c_str()) + "=" + save->fileName.c_str());
    }
    return saves;
  }
  // Mounts the card for direct card calls (closing a device file unmounts it).
  static void MountCard() { ASSERT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY); }
  // This game's card file of that name: its number, or -1.
  static s32 CardFile(const char* name) {
    MountCard();
    CARDFileInfo info;
    if (CARDOpen(CARD_SLOT_A, name, &info) != CARD_RESULT_READY) return -1;
    CARDClose(&info);
    return info.fileNumber;
  }

  CMAVOStorageDeviceManagerConsole* manager = nullptr;
  CMAVOStorageDeviceConsole* device = nullptr;
};

}  // namespace storagetest
