// A fresh in-memory memory card in slot A for tests that drive the console
// storage device: the disc's opening banner and id the device needs, a
// card of 32 sectors of 8 KiB, and the card's files read back and altered
// byte for byte. The holder restores the host card's defaults when it goes.
#pragma once

#include <string>
#include <vector>

#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "platform/card/CARDHost.h"
#include "platform/card/CARDImage.h"
#include "platform/card/card.h"
#include "platform/dvd/DVDHost.h"
#include "tests/NiSystem/Console/DiscRoot.h"

namespace zmtest {

class TestCard {
 public:
  // Writes the banner into the disc and starts a blank card.
  explicit TestCard(const DiscRoot& disc) {
    std::string banner(CMAVOStorageDeviceConsole::kOpeningBannerSize, '\0');
    banner.replace(0, 4, "BNR1");
    disc.Write("opening.bnr", banner);
    HostDvdSetDiskId("GZME", "52");
    HostCardSetNewCardGeometry(8192, 32);
    HostCardSetFolder("");
    HostCardClearInjections();
    CARDInit();
    StorageCardBusy = 0;
  }
  ~TestCard() {
    HostCardClearInjections();
    HostCardSetFolder("");
    HostCardSetNewCardGeometry(kCardDefaultSectorSize, kCardDefaultSectors);
    HostDvdSetDiskId("0000", "00");
    StorageCardBusy = 0;
  }
  TestCard(const TestCard&) = delete;
  TestCard& operator=(const TestCard&) = delete;

  // The whole card file of that name (empty when there is none).
  static std::vector<u8> Bytes(const char* name) {
    CARDMount(CARD_SLOT_A, nullptr, nullptr);
    CARDFileInfo info;
    if (CARDOpen(CARD_SLOT_A, name, &info) != CARD_RESULT_READY) return {};
    std::vector<u8> bytes(info.length);
    CARDRead(&info, bytes.data(), s32(bytes.size()), 0);
    CARDClose(&info);
    return bytes;
  }
  // Overwrites the card file of that name; false when it cannot.
  static bool PutBytes(const char* name, const std::vector<u8>& bytes) {
    CARDFileInfo info;
    if (CARDOpen(CARD_SLOT_A, name, &info) != CARD_RESULT_READY) return false;
    const bool written = CARDWrite(&info, bytes.data(), s32(bytes.size()), 0) == CARD_RESULT_READY;
    CARDClose(&info);
    return written;
  }
  // Where the data block of a card file starts (0 when there is none).
  static u32 DataOffset(const char* name) {
    CARDStat stat{};
    CARDFileInfo info;
    if (CARDOpen(CARD_SLOT_A, name, &info) != CARD_RESULT_READY) return 0;
    CARDGetStatus(CARD_SLOT_A, info.fileNumber, &stat);
    CARDClose(&info);
    return stat.dataOffset;
  }
  // The payload of a card file ("" when there is none).
  static std::string Payload(const char* name) {
    const std::vector<u8> bytes = Bytes(name);
    if (bytes.empty()) return "";
    const u32 data = DataOffset(name);
    const u32 length =
        (u32(bytes[data + 4]) << 24) | (u32(bytes[data + 5]) << 16) | (u32(bytes[data + 6]) << 8) | bytes[data + 7];
    return std::string(reinterpret_cast<const char*>(bytes.data()) + data + 8, length);
  }
  // Flips a bit of the payload's byte at the offset (the checksum no longer
  // matches).
  static bool FlipPayloadByte(const char* name, u32 offset) {
    std::vector<u8> bytes = Bytes(name);
    if (bytes.empty()) return false;
    bytes[DataOffset(name) + 8 + offset] ^= 0x20;
    return PutBytes(name, bytes);
  }
};

}  // namespace zmtest
