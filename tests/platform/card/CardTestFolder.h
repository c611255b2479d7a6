// A fixture for memory-card tests: a fresh card folder in /tmp, this game's
// disc codes, 8192-byte sectors and a mounted card in slot A.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/card/CARDHost.h"
#include "platform/card/CARDImage.h"
#include "platform/card/card.h"
#include "platform/dvd/DVDHost.h"
#include "platform/os/os.h"

class CardTestFolder : public ::testing::Test {
 protected:
  static constexpr u32 kSector = 8192;
  static constexpr u32 kSectors = 16;

  void SetUp() override {
    OSInit();
    char pattern[] = "/tmp/zm-card-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    SetGame("GZME", "52");
    HostCardSetSystemEncoding(0);
    ASSERT_TRUE(HostCardSetNewCardGeometry(kSector, kSectors));
    Reload();
    ASSERT_EQ(CARDMount(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  }
  void TearDown() override {
    HostCardSetFolder("");
    HostCardSetNewCardGeometry(kCardDefaultSectorSize, kCardDefaultSectors);
    SetGame("0000", "00");
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  static void SetGame(const char* game, const char* maker) { HostDvdSetDiskId(game, maker); }

  // Forgets the cards and loads them again from the folder.
  void Reload() {
    HostCardSetFolder(dir_.string());
    CARDInit();
  }

  std::filesystem::path ImagePath(s32 channel = CARD_SLOT_A) const { return HostCardImagePath(channel); }

  static std::vector<u8> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // Creates a file of `sectors` sectors in slot A holding `bytes` from its
  // start, and returns its number (or the failing result).
  static s32 CreateWith(const char* name, u32 sectors, const std::vector<u8>& bytes = {}) {
    CARDFileInfo info;
    const s32 result = CARDCreate(CARD_SLOT_A, name, sectors * kSector, &info);
    if (result != CARD_RESULT_READY) return result;
    if (!bytes.empty()) {
      std::vector<u8> whole(sectors * kSector, 0);
      std::copy(bytes.begin(), bytes.end(), whole.begin());
      EXPECT_EQ(CARDWrite(&info, whole.data(), s32(whole.size()), 0), CARD_RESULT_READY);
    }
    EXPECT_EQ(CARDClose(&info), CARD_RESULT_READY);
    return info.fileNumber;
  }

  std::filesystem::path dir_;
};
