// A memory card held in memory, and the image file that keeps it on the
// host (docs/CardImage.md). The image is versioned and every number in it is
// big-endian, read and written byte by byte:
//
//   0      64     header: "ZMCARDIM", version, sector size, sector count,
//                 directory entry count (127), encoding, flags (bit 0
//                 broken), file area offset; the rest zero
//   64     127 x 96  directory entries (see CARDImage.cpp)
//   12288  sector count x sector size  the card's sectors; a file's bytes
//                 lie at its first sector, whole sectors, unchanged
//
// Decoding checks everything it reads, so a damaged or hostile image is
// refused (and the card counts as broken), never read out of bounds.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/card/card.h"

constexpr u32 kCardImageVersion = 1;
constexpr std::size_t kCardImageHeaderSize = 64;
constexpr std::size_t kCardImageEntrySize = 96;
constexpr std::size_t kCardImageFileArea = 12288;  // header and directory, rounded up
constexpr char kCardImageMagic[8] = {'Z', 'M', 'C', 'A', 'R', 'D', 'I', 'M'};

// Geometry limits of a card this host accepts (new cards and images).
constexpr u32 kCardMinSectorSize = 512;
constexpr u32 kCardMaxSectorSize = 65536;
constexpr u32 kCardMaxSectors = 4096;
constexpr u64 kCardMaxBytes = 64ull << 20;
constexpr u32 kCardDefaultSectorSize = 8192;
constexpr u32 kCardDefaultSectors = 64;

// The largest image file: header, directory and the largest card.
constexpr u64 kCardImageMaxBytes = kCardImageFileArea + kCardMaxBytes;

bool CardGeometryValid(u32 sectorSize, u32 sectorCount);

struct CardFile {
  bool used = false;
  char name[CARD_FILENAME_MAX + 1] = {};  // 1 to 32 bytes, zero-terminated
  u8 gameCode[4] = {};
  u8 makerCode[2] = {};
  u8 bannerFormat = 0;
  u32 time = 0;
  u32 iconAddress = CARD_ADDRESS_UNSET;
  u16 iconFormats = 0;
  u16 iconSpeeds = 0;
  u32 commentAddress = CARD_ADDRESS_UNSET;
  u32 block = 0;          // first sector
  std::vector<u8> bytes;  // the file, a whole number of sectors
};

struct CardContents {
  u32 sectorSize = kCardDefaultSectorSize;
  u32 sectorCount = kCardDefaultSectors;
  u32 encoding = 0;
  bool broken = false;
  std::array<CardFile, CARD_MAX_FILE> files;

  u32 UsedSectors() const;
};

// A freshly formatted card: empty directory, no marks.
CardContents CardFormatted(u32 sectorSize, u32 sectorCount, u32 encoding);

std::vector<u8> CardImageEncode(const CardContents& card);
// Replaces the image file at `path` whole: written beside it, flushed and
// renamed over it, so a failure leaves the old image. False, with the
// reason, when it could not be written.
bool CardImageReplaceFile(const std::string& path, const std::vector<u8>& bytes, std::string* reason = nullptr);

// A card folder is loaded and saved by one program at a time, which holds
// an exclusive lock on its "card.lock" (docs/CardImage.md).
enum class CardFolderLock {
  Taken,     // *fd holds the lock until it is closed
  Busy,      // another program holds it
  Unusable,  // the lock file can be neither opened nor locked (the reason says why)
};
// Takes the lock of the folder `dir` (the folder and the lock file are made
// when missing) without waiting. The lock file is opened without following
// a link: a link in its place makes the lock unusable.
CardFolderLock CardLockFolder(const std::string& dir, int* fd, std::string* reason);
// False (with a short reason) for an image that does not check out: wrong
// magic, version or size, counts or geometry out of range, a name that is
// empty or unterminated, a length that is not a positive sector multiple,
// sectors outside the card or shared by two files.
bool CardImageDecode(const u8* image, std::size_t size, CardContents* card, std::string* reason);

// The status of a directory entry with its computed layout: the banner (by
// banner format), the icons of slots 0-7 in order, one palette when any icon
// is C8, then the data offset. With the icon address unset every offset is
// unset and the data offset is 0.
void CardFillStatus(const CardFile& file, CARDStat* stat);
