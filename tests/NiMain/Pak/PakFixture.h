// Test helper: packs built in memory, written into a fresh data root and
// mounted; every pack is unmounted again when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NiMain/Pak/MAVOFile.h"
#include "NiMain/Pak/MAVOPakBuilder.h"
#include "NiMain/Pak/MAVOPakEntry.h"
#include "NiMain/Pak/MAVOPakFile.h"
#include "NiMain/Pak/MAVOPakManager.h"
#include "tests/NiSystem/Console/DiscRoot.h"

class PakFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    CMAVOPakManager* manager = CMAVOPakManager::Instance();
    while (CMAVOPakFile* pack = CMAVOPakList::Last(manager)) delete pack;
  }

  static std::vector<u8> BuildPack(const std::vector<MAVOPakBuildEntry>& entries) {
    std::vector<u8> pack;
    std::string error;
    EXPECT_TRUE(MAVOPakBuild(entries, &pack, &error)) << error;
    return pack;
  }

  CMAVOPakFile* Mount(const std::string& name, const std::vector<MAVOPakBuildEntry>& entries, u32 mode) {
    root.Write(name, BuildPack(entries));
    return new CMAVOPakFile(CMAVOPakManager::Instance(), name.c_str(), mode);
  }

  // The whole content of a file opened by name, or nothing when not good.
  static std::optional<std::vector<u8>> ReadAll(const std::string& name, u32 chunk = 1000) {
    CMAVOFile file(name.c_str(), 0);
    if (!file.IsGood()) return std::nullopt;
    std::vector<u8> got;
    std::vector<u8> buffer(chunk);
    for (;;) {
      const u32 n = file.Read(buffer.data(), chunk);
      if (n == 0) break;
      got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    return got;
  }

  static std::vector<u8> Text(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }

  DiscRoot root;
};
