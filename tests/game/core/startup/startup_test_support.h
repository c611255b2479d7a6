// Shared fixture of the start-up tests: the program's classes up to the
// start-up registered once (the object system's own start-up context
// removed), a data root made per test, and a clean tree between tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "NiMain/Pak/MAVOPakBuilder.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/Storage/MAVOStorageRegistration.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/core/CMAVOConsoleResetTest.h"
#include "game/core/ZMContextStartUp.h"
#include "game/core/ZMRaceFlowRegistration.h"
#include "game/core/ZMStartUpRegistration.h"
#include "platform/card/CARDHost.h"
#include "platform/gx/GXHost.h"
#include "platform/os/OSHost.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/support/TestSubsystems.h"

namespace startuptest {

// The root's children right after the object system started (the pad
// manager); everything else is the boot's and goes between tests.
inline std::vector<CMAVOKel*>& StartChildren() {
  static std::vector<CMAVOKel*> children;
  return children;
}

inline CMAVOKel* Root() {
  if (!zmtest::RegistryStarted()) {
    OSInit();
    HostVISetTvFormat(VI_NTSC);
  }
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Objects, ZMSubsystem::Scene,
                         ZMSubsystem::Geometry, ZMSubsystem::Storage, ZMSubsystem::Resources, ZMSubsystem::Game,
                         ZMSubsystem::RaceFlow, ZMSubsystem::StartUp>(
      [] {},
      [] {
        CMAVOKel* root = CMAVOKelSystem::Get()->root;
        // The object system made one start-up context; each test makes its own.
        delete root->FindChildByClassId(CZMContextStartUp::ms_classId);
        for (CMAVOKel* child = root->First(); child != nullptr; child = root->Next(child)) {
          StartChildren().push_back(child);
        }
      });
}

// Deletes what a boot left under the root, unmounts the packs and puts the
// reset handler's static state back.
inline void ClearBoot() {
  CMAVOKel* root = Root();
  for (CMAVOKel* child = root->First(); child != nullptr;) {
    CMAVOKel* next = root->Next(child);
    bool keep = false;
    for (CMAVOKel* start : StartChildren()) keep = keep || start == child;
    if (!keep) delete child;
    child = next;
  }
  CZMContextStartUp::ReleasePacks();
  CMAVOConsoleResetTest::ResetStateForTest();
}

// A pack image of the entries.
inline std::vector<u8> Pack(const std::vector<MAVOPakBuildEntry>& entries) {
  std::vector<u8> pack;
  std::string error;
  EXPECT_TRUE(MAVOPakBuild(entries, &pack, &error)) << error;
  return pack;
}

inline std::vector<u8> Bytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }

// The card banner the storage manager reads from the data root.
inline std::vector<u8> Banner() {
  std::vector<u8> banner(CMAVOStorageDeviceConsole::kOpeningBannerSize, 0);
  std::memcpy(banner.data(), "BNR1", 4);
  return banner;
}

// A 16 x 16 grey TGA.
inline std::vector<u8> SmallTga() {
  std::vector<u8> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 24, 0};
  tga.insert(tga.end(), 16 * 16 * 3, 0x80);
  return tga;
}

}  // namespace startuptest
