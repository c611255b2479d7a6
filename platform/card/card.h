// Host stand-in for the console's memory-card library. Two slots (0 = A,
// 1 = B), each holding a card, nothing, or a device that is not a card. A
// card has a sector size, a number of sectors, a character-encoding mark and
// 127 directory entries; every file occupies whole sectors. The cards live
// in memory and, when a card folder is set (CARDHost.h), each change is
// saved to the slot's image file before the call returns.
//
// Every call is synchronous and answers one of the CARD_RESULT codes. Every
// call but CARDProbeEx, CARDMount and CARDFormat needs a mounted card.
//
// Files belong to a game: CARDCreate stamps them with the disc's game and
// maker codes (DVDGetCurrentDiskID). Calls that take a name (CARDOpen,
// CARDDelete, CARDRename, CARDCreate's name check) see only this game's
// files; calls that take a file number reach any file.
#pragma once

#include "platform/os/types.h"

enum : s32 {
  CARD_RESULT_READY = 0,
  CARD_RESULT_BUSY = -1,
  CARD_RESULT_WRONG_DEVICE = -2,  // the slot holds something that is not a card
  CARD_RESULT_NO_CARD = -3,       // empty slot, or the card is not mounted
  CARD_RESULT_NO_FILE = -4,
  CARD_RESULT_IO_ERROR = -5,
  CARD_RESULT_BROKEN = -6,    // the card's directory cannot be trusted
  CARD_RESULT_EXISTS = -7,    // a file of that name exists
  CARD_RESULT_NO_ENTRY = -8,  // no free directory entry
  CARD_RESULT_NO_SPACE = -9,
  CARD_RESULT_BAD_NAME = -12,      // a name or length the card cannot take
  CARD_RESULT_ENCODING = -13,      // the card was formatted for the other encoding
  CARD_RESULT_FATAL_ERROR = -128,  // a call the library cannot serve (bad argument, no CARDInit)
};

constexpr s32 CARD_SLOT_A = 0;
constexpr s32 CARD_SLOT_B = 1;
constexpr s32 CARD_MAX_FILE = 127;     // directory entries per card
constexpr u32 CARD_FILENAME_MAX = 32;  // bytes of a file name
constexpr u32 CARD_READ_ALIGN = 512;   // reads take ranges aligned to this
constexpr u32 CARD_ICON_MAX = 8;
constexpr u32 CARD_ADDRESS_UNSET = 0xFFFFFFFFu;  // icon or comment address not set yet

// Banner format (bits 0-1 of bannerFormat; bit 2 is the icon animation flag)
// and icon formats (two bits per icon slot n at bits 2n..2n+1).
enum : u32 {
  CARD_BANNER_NONE = 0,
  CARD_BANNER_C8 = 1,      // 96 x 32 one-byte texels, then a 512-byte palette
  CARD_BANNER_RGB5A3 = 2,  // 96 x 32 two-byte texels
  CARD_BANNER_MASK = 3,
  CARD_ICON_NONE = 0,
  CARD_ICON_C8 = 1,      // 32 x 32 one-byte texels; the icons share one palette
  CARD_ICON_RGB5A3 = 2,  // 32 x 32 two-byte texels
  CARD_ICON_MASK = 3,
};
constexpr u32 CARD_BANNER_RGB5A3_SIZE = 96 * 32 * 2;
constexpr u32 CARD_BANNER_C8_SIZE = 96 * 32;
constexpr u32 CARD_ICON_RGB5A3_SIZE = 32 * 32 * 2;
constexpr u32 CARD_ICON_C8_SIZE = 32 * 32;
constexpr u32 CARD_PALETTE_SIZE = 256 * 2;
constexpr u32 CARD_COMMENT_SIZE = 64;  // two 32-character lines

inline u32 CARDGetBannerFormat(u8 bannerFormat) { return bannerFormat & CARD_BANNER_MASK; }
inline u32 CARDGetIconFormat(u16 iconFormats, u32 n) { return (iconFormats >> (2 * n)) & CARD_ICON_MASK; }
inline u32 CARDGetIconSpeed(u16 iconSpeeds, u32 n) { return (iconSpeeds >> (2 * n)) & 3u; }

// An open file: filled by CARDOpen, CARDFastOpen and CARDCreate. CARDClose
// sets the channel to -1.
struct CARDFileInfo {
  s32 channel = -1;
  s32 fileNumber = -1;
  s32 offset = 0;  // not used by the calls; kept for the caller
  u32 length = 0;  // bytes
  u16 block = 0;   // the file's first sector on the card
};

// A file's directory entry and the layout that follows from it.
// CARDGetStatus fills every field; CARDSetStatus takes bannerFormat,
// iconAddress, iconFormats, iconSpeeds and commentAddress.
struct CARDStat {
  char fileName[CARD_FILENAME_MAX + 1];  // always zero-terminated
  u32 length;
  u32 time;  // seconds, stamped by CARDCreate and CARDSetStatus
  u8 gameCode[4];
  u8 makerCode[2];
  u8 bannerFormat;
  u32 iconAddress;  // where the banner and icons begin in the file
  u16 iconFormats;
  u16 iconSpeeds;
  u32 commentAddress;
  // Computed by CARDGetStatus from the fields above; CARD_ADDRESS_UNSET
  // where the file has no such part.
  u32 bannerOffset;
  u32 bannerPaletteOffset;
  u32 iconOffsets[CARD_ICON_MAX];
  u32 iconPaletteOffset;
  u32 dataOffset;  // first byte after banner, icons and palette; 0 with the icon address unset
};

using CARDCallback = void (*)(s32 channel, s32 result);

// Sets the library up; loads the cards of the card folder the first time
// (CARDHost.h). Later calls do nothing.
void CARDInit();

// Whether a card is in the slot: 0 (memSize = card bytes, sectorSize
// filled), -3 no card, -2 not a card, -1 busy. Needs no mount.
s32 CARDProbeEx(s32 channel, s32* memSize, s32* sectorSize);
// Mounts the card. The work area is not used on this host, and the detach
// callback is never called. A broken card (-6) or one of the other encoding
// (-13) is still mounted, so it can be checked and formatted.
s32 CARDMount(s32 channel, void* workArea, CARDCallback detachCallback);
s32 CARDUnmount(s32 channel);
s32 CARDGetSectorSize(s32 channel, u32* size);
// 0, or -6 for a broken card, -13 for a card of the other encoding.
s32 CARDCheck(s32 channel);

s32 CARDOpen(s32 channel, const char* fileName, CARDFileInfo* fileInfo);
s32 CARDFastOpen(s32 channel, s32 fileNumber, CARDFileInfo* fileInfo);
s32 CARDClose(CARDFileInfo* fileInfo);

s32 CARDGetStatus(s32 channel, s32 fileNumber, CARDStat* stat);
// Sets the banner format, icon address, icon formats and speeds and the
// comment address, and stamps the time; name, length and codes stay.
s32 CARDSetStatus(s32 channel, s32 fileNumber, const CARDStat* stat);

// Reads [offset, offset + length): both multiples of 512, length positive,
// inside the file; -128 otherwise.
s32 CARDRead(CARDFileInfo* fileInfo, void* buffer, s32 length, s32 offset);
// Writes [offset, offset + length): both multiples of the sector size,
// length positive, inside the file; -128 otherwise.
s32 CARDWrite(CARDFileInfo* fileInfo, const void* buffer, s32 length, s32 offset);

// Creates and opens a file of `size` bytes (a positive multiple of the
// sector size) filled with zeros. Its icon and comment addresses are unset.
// -12 bad name or size, -7 this game has a file of that name, -8 no free
// directory entry, -9 not enough free sectors.
s32 CARDCreate(s32 channel, const char* fileName, u32 size, CARDFileInfo* fileInfo);
s32 CARDDelete(s32 channel, const char* fileName);
s32 CARDFastDelete(s32 channel, s32 fileNumber);
// Renames one of this game's files; the file keeps its number. -12 bad new
// name, -7 this game has another file of the new name.
s32 CARDRename(s32 channel, const char* oldName, const char* newName);
// Empties the directory and clears the broken and encoding marks. Needs a
// card in the slot but no mount.
s32 CARDFormat(s32 channel);
// Free bytes (whole free sectors) and free directory entries; either
// pointer may be null.
s32 CARDFreeBlocks(s32 channel, s32* freeBytes, s32* freeFiles);
