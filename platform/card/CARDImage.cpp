/*
 * Turns a card held in memory into one flat image and back, and works out where the parts of a
 * file lie for its status. Encoding fills a zeroed buffer of the exact final size with the header,
 * the directory entries and each file's sectors. Decoding runs its checks in an order where each
 * one makes the next reads valid, builds a local card, and hands it over only when everything has
 * passed. Nothing is kept between calls; both directions share the field offsets below, so a
 * changed offset changes the image format.
 */
#include "platform/card/CARDImage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Header fields.
constexpr std::size_t kHeaderVersion = 8;
constexpr std::size_t kHeaderSectorSize = 12;
constexpr std::size_t kHeaderSectorCount = 16;
constexpr std::size_t kHeaderEntryCount = 20;
constexpr std::size_t kHeaderEncoding = 24;
constexpr std::size_t kHeaderFlags = 28;
constexpr std::size_t kHeaderFileArea = 32;
constexpr u32 kFlagBroken = 1;

// Directory entry fields.
constexpr std::size_t kEntryUsed = 0;
constexpr std::size_t kEntryBannerFormat = 1;
constexpr std::size_t kEntryIconFormats = 2;
constexpr std::size_t kEntryIconSpeeds = 4;
constexpr std::size_t kEntryMakerCode = 6;
constexpr std::size_t kEntryGameCode = 8;
constexpr std::size_t kEntryTime = 12;
constexpr std::size_t kEntryIconAddress = 16;
constexpr std::size_t kEntryCommentAddress = 20;
constexpr std::size_t kEntryLength = 24;
constexpr std::size_t kEntryBlock = 28;
constexpr std::size_t kEntryName = 32;  // CARD_FILENAME_MAX + 1 bytes

// The name field ends at 32 + 32 + 1 = 65 of the 96 bytes of an entry, and the directory ends at
// 64 + 127 x 96 = 12256, below the file area at 12288.
static_assert(kEntryName + CARD_FILENAME_MAX + 1 <= kCardImageEntrySize);
static_assert(kCardImageHeaderSize + CARD_MAX_FILE * kCardImageEntrySize <= kCardImageFileArea);

// Each byte is widened to u32 before the shift; a plain u8 would be promoted to int, and 0x80
// shifted by 24 does not fit in one.
u32 ReadBE32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }
u16 ReadBE16(const u8* p) { return u16((p[0] << 8) | p[1]); }
void WriteBE32(u8* p, u32 v) {
  p[0] = u8(v >> 24);
  p[1] = u8(v >> 16);
  p[2] = u8(v >> 8);
  p[3] = u8(v);
}
void WriteBE16(u8* p, u16 v) {
  p[0] = u8(v >> 8);
  p[1] = u8(v);
}

// Always gives false, so that a check in CardImageDecode can record its reason and leave in one
// statement. A null reason is allowed.
bool Refuse(std::string* reason, const char* text) {
  if (reason != nullptr) *reason = text;
  return false;
}

}  // namespace

bool CardGeometryValid(u32 sectorSize, u32 sectorCount) {
  // A power of two shares no bit with the number below it: 8192 & 8191 is 0, while 12288 & 12287
  // is 8192. Zero would pass that test, so it is ruled out first.
  const bool powerOfTwo = sectorSize != 0 && (sectorSize & (sectorSize - 1)) == 0;
  // The limits hold together, not only one by one: 65536 x 1024 is exactly 64 MiB and passes,
  // while 65536 x 4096 is refused although each number is within its own limit.
  return powerOfTwo && sectorSize >= kCardMinSectorSize && sectorSize <= kCardMaxSectorSize && sectorCount >= 1 &&
         sectorCount <= kCardMaxSectors && u64(sectorSize) * sectorCount <= kCardMaxBytes;
}

u32 CardContents::UsedSectors() const {
  u32 used = 0;
  for (const CardFile& file : files) {
    // The division is exact because a file holds whole sectors: 16384 bytes on 8192-byte sectors
    // count as 2.
    if (file.used) used += u32(file.bytes.size() / sectorSize);
  }
  return used;
}

CardContents CardFormatted(u32 sectorSize, u32 sectorCount, u32 encoding) {
  CardContents card;
  card.sectorSize = sectorSize;
  card.sectorCount = sectorCount;
  card.encoding = encoding;
  return card;
}

std::vector<u8> CardImageEncode(const CardContents& card) {
  // Starting from zeros leaves free entries, free sectors and the rest of the header zero, so
  // equal cards give equal images. The default card takes 12288 + 64 x 8192 = 536576 bytes.
  std::vector<u8> image(kCardImageFileArea + std::size_t(card.sectorCount) * card.sectorSize, 0);
  u8* header = image.data();
  std::memcpy(header, kCardImageMagic, sizeof kCardImageMagic);
  WriteBE32(header + kHeaderVersion, kCardImageVersion);
  WriteBE32(header + kHeaderSectorSize, card.sectorSize);
  WriteBE32(header + kHeaderSectorCount, card.sectorCount);
  WriteBE32(header + kHeaderEntryCount, CARD_MAX_FILE);
  WriteBE32(header + kHeaderEncoding, card.encoding);
  WriteBE32(header + kHeaderFlags, card.broken ? kFlagBroken : 0);
  WriteBE32(header + kHeaderFileArea, u32(kCardImageFileArea));
  for (std::size_t i = 0; i < card.files.size(); ++i) {
    const CardFile& file = card.files[i];
    if (!file.used) continue;
    // The entry's place comes from the file's index, so a file keeps its number through a save and
    // a load. Entry 2 starts at 64 + 2 x 96 = 256.
    u8* entry = image.data() + kCardImageHeaderSize + i * kCardImageEntrySize;
    entry[kEntryUsed] = 1;
    entry[kEntryBannerFormat] = file.bannerFormat;
    WriteBE16(entry + kEntryIconFormats, file.iconFormats);
    WriteBE16(entry + kEntryIconSpeeds, file.iconSpeeds);
    std::memcpy(entry + kEntryMakerCode, file.makerCode, sizeof file.makerCode);
    std::memcpy(entry + kEntryGameCode, file.gameCode, sizeof file.gameCode);
    WriteBE32(entry + kEntryTime, file.time);
    WriteBE32(entry + kEntryIconAddress, file.iconAddress);
    WriteBE32(entry + kEntryCommentAddress, file.commentAddress);
    WriteBE32(entry + kEntryLength, u32(file.bytes.size()));
    WriteBE32(entry + kEntryBlock, file.block);
    std::memcpy(entry + kEntryName, file.name, sizeof file.name);
    // The file's block decides where its bytes go: block 3 on 8192-byte sectors starts at 12288 +
    // 24576 = 36864. The caller must keep block plus length inside the card, as nothing is checked
    // here.
    std::copy(file.bytes.begin(), file.bytes.end(),
              image.begin() + std::ptrdiff_t(kCardImageFileArea + std::size_t(file.block) * card.sectorSize));
  }
  return image;
}

bool CardImageDecode(const u8* image, std::size_t size, CardContents* out, std::string* reason) {
  // This must come first: it puts the header and the whole directory inside the buffer for every
  // read that follows.
  if (size < kCardImageFileArea) return Refuse(reason, "shorter than its header and directory");
  if (std::memcmp(image, kCardImageMagic, sizeof kCardImageMagic) != 0) return Refuse(reason, "not a card image");
  if (ReadBE32(image + kHeaderVersion) != kCardImageVersion) return Refuse(reason, "unknown image version");
  CardContents card;
  card.sectorSize = ReadBE32(image + kHeaderSectorSize);
  card.sectorCount = ReadBE32(image + kHeaderSectorCount);
  // Must pass before the size is used, since the entry checks divide by the sector size and a zero
  // there would crash.
  if (!CardGeometryValid(card.sectorSize, card.sectorCount)) return Refuse(reason, "sector size or count out of range");
  if (ReadBE32(image + kHeaderEntryCount) != u32(CARD_MAX_FILE)) return Refuse(reason, "wrong directory size");
  card.encoding = ReadBE32(image + kHeaderEncoding);
  if (card.encoding > 1) return Refuse(reason, "unknown encoding");
  const u32 flags = ReadBE32(image + kHeaderFlags);
  // An unknown bit is refused rather than ignored, because encoding the card again would drop it.
  if ((flags & ~kFlagBroken) != 0) return Refuse(reason, "unknown flags");
  card.broken = (flags & kFlagBroken) != 0;
  if (ReadBE32(image + kHeaderFileArea) != kCardImageFileArea) return Refuse(reason, "wrong file area offset");
  // With the size exact, a file that lies inside the card's sectors also lies inside the buffer,
  // which the copy of its bytes relies on.
  if (size != kCardImageFileArea + u64(card.sectorCount) * card.sectorSize) return Refuse(reason, "wrong image size");

  // Sector ranges of the files, to find any sector claimed twice.
  std::vector<std::pair<u32, u32>> ranges;
  for (std::size_t i = 0; i < card.files.size(); ++i) {
    const u8* entry = image + kCardImageHeaderSize + i * kCardImageEntrySize;
    if (entry[kEntryUsed] == 0) continue;
    if (entry[kEntryUsed] != 1) return Refuse(reason, "bad directory entry");
    CardFile& file = card.files[i];
    const char* name = reinterpret_cast<const char*>(entry + kEntryName);
    // Looks at 33 bytes at most; a result of 33 means that no terminator was found in the field.
    const std::size_t nameLength = strnlen(name, CARD_FILENAME_MAX + 1);
    if (nameLength == 0 || nameLength > CARD_FILENAME_MAX) return Refuse(reason, "empty or unterminated name");
    const u32 length = ReadBE32(entry + kEntryLength);
    const u32 block = ReadBE32(entry + kEntryBlock);
    if (length == 0 || length % card.sectorSize != 0) return Refuse(reason, "length not a whole number of sectors");
    const u32 sectors = length / card.sectorSize;
    // Written as a subtraction so that no sum can wrap. The first test keeps it from going below
    // zero: on a card of 64 sectors, block 60 leaves room for 4.
    if (block >= card.sectorCount || sectors > card.sectorCount - block) return Refuse(reason, "file outside the card");
    // The end is exclusive: 2 sectors from block 3 give (3, 5).
    ranges.emplace_back(block, block + sectors);
    file.used = true;
    // The terminator is not copied; the fresh entry's name is all zeros, which ends it and clears
    // the rest.
    std::memcpy(file.name, name, nameLength);
    std::memcpy(file.gameCode, entry + kEntryGameCode, sizeof file.gameCode);
    std::memcpy(file.makerCode, entry + kEntryMakerCode, sizeof file.makerCode);
    file.bannerFormat = entry[kEntryBannerFormat];
    file.time = ReadBE32(entry + kEntryTime);
    file.iconAddress = ReadBE32(entry + kEntryIconAddress);
    file.iconFormats = ReadBE16(entry + kEntryIconFormats);
    file.iconSpeeds = ReadBE16(entry + kEntryIconSpeeds);
    file.commentAddress = ReadBE32(entry + kEntryCommentAddress);
    file.block = block;
    const u8* bytes = image + kCardImageFileArea + std::size_t(block) * card.sectorSize;
    file.bytes.assign(bytes, bytes + length);
  }
  // Once sorted by first sector, any overlap shows up between neighbours. (0, 3) and (2, 4) clash
  // because 2 < 3; (0, 3) and (3, 4) only touch and pass.
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].first < ranges[i - 1].second) return Refuse(reason, "two files share sectors");
  }
  *out = std::move(card);
  return true;
}

void CardFillStatus(const CardFile& file, CARDStat* stat) {
  std::memset(stat, 0, sizeof *stat);
  std::memcpy(stat->fileName, file.name, sizeof stat->fileName);
  stat->length = u32(file.bytes.size());
  stat->time = file.time;
  std::memcpy(stat->gameCode, file.gameCode, sizeof stat->gameCode);
  std::memcpy(stat->makerCode, file.makerCode, sizeof stat->makerCode);
  stat->bannerFormat = file.bannerFormat;
  stat->iconAddress = file.iconAddress;
  stat->iconFormats = file.iconFormats;
  stat->iconSpeeds = file.iconSpeeds;
  stat->commentAddress = file.commentAddress;

  // Everything starts as unset, so the early return below and parts that the file does not have
  // need no further work.
  stat->bannerOffset = CARD_ADDRESS_UNSET;
  stat->bannerPaletteOffset = CARD_ADDRESS_UNSET;
  for (u32& offset : stat->iconOffsets) offset = CARD_ADDRESS_UNSET;
  stat->iconPaletteOffset = CARD_ADDRESS_UNSET;
  stat->dataOffset = 0;
  if (file.iconAddress == CARD_ADDRESS_UNSET) return;

  // The parts follow one another from the icon address, in the order the
  // file is laid out. Sums wrap like the 32-bit words they are.
  u32 p = file.iconAddress;
  // Each part present takes the current position and moves it on. A C8 banner also carries its own
  // palette right behind it, so the first icon then starts at the icon address plus both sizes.
  switch (CARDGetBannerFormat(file.bannerFormat)) {
    case CARD_BANNER_RGB5A3:
      stat->bannerOffset = p;
      p += CARD_BANNER_RGB5A3_SIZE;
      break;
    case CARD_BANNER_C8:
      stat->bannerOffset = p;
      p += CARD_BANNER_C8_SIZE;
      stat->bannerPaletteOffset = p;
      p += CARD_PALETTE_SIZE;
      break;
    default:
      break;
  }
  bool anyC8 = false;
  for (u32 n = 0; n < CARD_ICON_MAX; ++n) {
    // A slot with any other format stays unset and takes no room, so the next icon moves up into
    // its place.
    switch (CARDGetIconFormat(file.iconFormats, n)) {
      case CARD_ICON_RGB5A3:
        stat->iconOffsets[n] = p;
        p += CARD_ICON_RGB5A3_SIZE;
        break;
      case CARD_ICON_C8:
        stat->iconOffsets[n] = p;
        p += CARD_ICON_C8_SIZE;
        anyC8 = true;
        break;
      default:
        break;
    }
  }
  // All C8 icons share this one palette. It lies behind the last icon, so its place is known only
  // after the loop.
  if (anyC8) {
    stat->iconPaletteOffset = p;
    p += CARD_PALETTE_SIZE;
  }
  // With neither banner nor icons the position has not moved, and the data starts at the icon
  // address itself.
  stat->dataOffset = p;
}
