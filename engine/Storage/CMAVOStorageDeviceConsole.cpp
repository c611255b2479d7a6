/*
 * Stores saves on the memory card in slot A through the CARD library. SetComment or FindSave picks
 * the current save name, Open turns it into a card file and a handle, Read and Write move the
 * whole file through one shared image buffer, and Close unmounts the card. A file holds a comment,
 * a banner, icons and their palette, then a checksum word, a length word and the payload. Writes
 * go to a "~" file first, and Scan completes or removes such files left behind. Results reach the
 * caller through the manager's last status and deviceState.
 */
#include "engine/Storage/CMAVOStorageDeviceConsole.h"

#include <algorithm>
#include <cstring>

#include "NiMain/Pak/MAVOFile.h"
#include "engine/Mem/MAVONew.h"
#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/Storage/CMAVOStorageDeviceSaveGame.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "platform/tex/texPalette.h"

// 1 while Write runs.
std::atomic<u32> StorageCardBusy{0};
// What GetComment returns: this literal until SetSaveName first runs, and s_saveName from then on.
const char* StorageCommentText = "DIS IS A BUG IF YOU READ THIS!\n";

namespace {

constexpr char kGameSaveName[] = "ZarmindaleSave";
constexpr char kGameSaveFile[] = "details.kec";
// Must stay the beginning of kFileComment: Scan takes a file for a good save when its comment
// starts with these six characters.
constexpr char kSaveTitle[] = "Zarmin";  // the comment of every file this device writes starts so
// The comment every file is written with: the title padded to one 32-byte
// line, then "Save".
constexpr char kFileComment[] = "Zarmindale                      Save";
constexpr u32 kMaxSaveName = 31;  // leaves room for the '~' of a file being written
constexpr u32 kTextureRGB5A3 = 5;
constexpr u32 kTextureC8 = 9;

// Once per program: the buffers and what every file carries.
u8* s_imageBuffer = nullptr;
u8* s_scanBuffer = nullptr;
u8* s_openingBanner = nullptr;
TEXPalette* s_iconPalette = nullptr;
TEXPalette* s_bannerPalette = nullptr;
bool s_resourcesLoaded = false;

// The current save name: a copy of the text set last, so it never dangles.
char s_saveName[256] = {};
// Remembers that the text was cut, so CardFileName refuses it instead of using a shortened name
// that could belong to another save.
bool s_saveNameTooLong = false;
// While this is false, IsGameSave takes the game's own save as the current one.
bool s_saveNameSet = false;

// Puts the word together byte by byte, so neither the host's byte order nor the alignment of p
// matters: 00 00 01 02 gives 258.
u32 ReadBE32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }
void WriteBE32(u8* p, u32 v) {
  p[0] = u8(v >> 24);
  p[1] = u8(v >> 16);
  p[2] = u8(v >> 8);
  p[3] = u8(v);
}

void SetSaveName(const char* text) {
  if (text == nullptr) text = "";
  const std::size_t length = std::strlen(text);
  // A text of 255 characters still fits with its terminator; one of 256 is cut to 255 and flagged.
  s_saveNameTooLong = length >= sizeof s_saveName;
  const std::size_t kept = std::min(length, sizeof s_saveName - 1);
  std::memcpy(s_saveName, text, kept);
  s_saveName[kept] = '\0';
  s_saveNameSet = true;
  StorageCommentText = s_saveName;
}

bool IsGameSave() { return !s_saveNameSet || std::strcmp(s_saveName, kGameSaveName) == 0; }

void* AlignedBuffer(u32 size) {
  void* block = MAVORawAlloc(size);
  if (block == nullptr) OSPanic(__FILE__, __LINE__, "No memory for the memory-card buffers.");
  return block;
}

void LoadResources() {
  if (s_resourcesLoaded) return;
  // Set before the loading and taken back if the banner fails, so the next device built tries
  // again.
  s_resourcesLoaded = true;
  // The buffers outlive a failed attempt; a retry reuses them.
  if (s_imageBuffer == nullptr) {
    s_imageBuffer = static_cast<u8*>(AlignedBuffer(CMAVOStorageDeviceConsole::kImageBufferSize));
    s_scanBuffer = static_cast<u8*>(AlignedBuffer(CMAVOStorageDeviceConsole::kScanBufferSize));
    s_openingBanner = static_cast<u8*>(AlignedBuffer(CMAVOStorageDeviceConsole::kOpeningBannerSize));
  }
  bool ok = false;
  {
    CMAVOFile file("/opening.bnr", 0);
    // The size is rounded up to a multiple of 32 (33 gives 64) before the test, so a file whose
    // last 32-byte line is short still passes.
    if (file.IsGood() && ((file.GetSize() + 31) & ~31u) >= CMAVOStorageDeviceConsole::kOpeningBannerSize) {
      // The rest of the buffer stays zero when the file is shorter than the buffer.
      std::memset(s_openingBanner, 0, CMAVOStorageDeviceConsole::kOpeningBannerSize);
      file.Read(s_openingBanner, std::min(file.GetSize(), CMAVOStorageDeviceConsole::kOpeningBannerSize));
      ok = std::memcmp(s_openingBanner, "BNR1", 4) == 0;
    }
  }
  if (!ok) {
    s_resourcesLoaded = false;  // a panic hook that returns leaves the device unusable, not half-made
    OSPanic(__FILE__, __LINE__, "\"opening.bnr\" is not found in the root directory.\n");
  }
  TEXGetPalette(&s_bannerPalette, "/banner.tpl");
  TEXGetPalette(&s_iconPalette, "/icon.tpl");
}

// Bytes a texture of the palette holds for its size and format.
u32 TextureBytes(const TEXHeader* header) {
  // RGB5A3 takes two bytes for each texel, and other formats count as one: 32 by 32 gives 2048 or
  // 1024 bytes.
  const u32 texels = u32(header->width) * header->height;
  return header->format == kTextureRGB5A3 ? texels * 2 : texels;
}

// Copies up to `size` bytes of a texture into the image (what the texture
// lacks stays zero).
void CopyTexture(u8* to, const TEXHeader* header, u32 size) {
  // The smaller size wins, so the copy neither overruns the room in the image nor reads past the
  // texture.
  if (header->data != nullptr) std::memcpy(to, header->data, std::min(size, TextureBytes(header)));
}

// A "~" file is complete when its comment, set last, lies inside it.
bool CommentInside(const CARDStat& status) {
  // The first test keeps the unsigned subtraction from wrapping. With a 64-byte comment, a file of
  // 8192 bytes allows addresses up to 8128; one such as 0xFFFFFFFF fails.
  return status.length >= CARD_COMMENT_SIZE && status.commentAddress <= status.length - CARD_COMMENT_SIZE;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOStorageDeviceConsole)

void CMAVOStorageDeviceConsole::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOStorageDevice::ms_classId, nullptr);
}

CMAVOStorageDeviceConsole::CMAVOStorageDeviceConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOStorageDevice(parent, registration) {
  // The first device built loads the shared buffers and textures; later ones find them ready.
  LoadResources();
}

CMAVOStorageDeviceConsole::~CMAVOStorageDeviceConsole() = default;

CMAVOCardFileRecord* CMAVOStorageDeviceConsole::Record(s32 handle) {
  // A handle is an index into openRecords. The sign is tested before the cast, so -1 gives null,
  // and the pointer holds only until the array changes.
  return handle >= 0 && u32(handle) < openRecords.size() ? &openRecords[u32(handle)] : nullptr;
}

// Chooses the card file for an operation. The given name counts only while the game's own save is
// current; otherwise the current save name replaces it, so with "LOOP" set a request for
// "details.kec" goes to "LOOP". Returns false for a save name that is too long, starts with the
// '~' of unfinished files, or equals the file of the game's own save.
bool CMAVOStorageDeviceConsole::CardFileName(const char* given, char* out, u32 outSize) {
  const char* name = given != nullptr ? given : "";
  if (!IsGameSave()) {
    if (s_saveNameTooLong || std::strlen(s_saveName) > kMaxSaveName || s_saveName[0] == '~' ||
        std::strcmp(s_saveName, kGameSaveFile) == 0)
      return false;
    name = s_saveName;
  }
  const std::size_t kept = std::min<std::size_t>(std::strlen(name), outSize - 1);
  std::memcpy(out, name, kept);
  out[kept] = '\0';
  return true;
}

// Adds up the whole big-endian words, wrapping at 32 bits: 00 00 00 01 00 00 00 02 gives 3. Write
// stores this sum and Read compares it, so a change here makes existing saves read as damaged.
u32 CMAVOStorageDeviceConsole::Checksum(const u8* data, u32 size) {
  u32 sum = 0;
  for (u32 i = 0; i < size / 4; ++i) sum += ReadBE32(data + 4 * i);
  return sum;
}

// ---- Probe, mount and check ------------------------------------------------

int CMAVOStorageDeviceConsole::PreStage1(u32) {
  s32 sectorSize = 0;
  const s32 result = CARDProbeEx(CARD_SLOT_A, &ms_memorySize, &sectorSize);
  // Taken only from a successful probe, so a failed one keeps the last known sector size.
  if (result == CARD_RESULT_READY && sectorSize > 0) ms_sectorSize = u32(sectorSize);
  switch (result) {
    case CARD_RESULT_WRONG_DEVICE:
      // Marks the card as not mounted, so the next probe that finds a usable card mounts it.
      mounted = 0;
      SetLastStatus(MAVO_STORAGE_UNUSABLE);
      deviceState = MAVO_DEVICE_WRONG_DEVICE;
      break;
    // The card is still at work: state and mount flag stay as they are until the next poll.
    case CARD_RESULT_BUSY:
      break;
    case CARD_RESULT_READY:
      if (!mounted) {
        // Set before Mount, which writes deviceState only on failure; the other way round this
        // line would hide the error.
        deviceState = MAVO_DEVICE_READY;
        Mount();
      }
      break;
    default:
      deviceState = MAVO_DEVICE_NO_CARD;
      mounted = 0;
      break;
  }
  return MAVO_STAGE_CONTINUE;
}

s32 CMAVOStorageDeviceConsole::Mount() {
  // Mounted only once the card mounted and checked out: after a failure
  // the next probe (a retry of the player's) mounts again, not only a card
  // pulled and put back.
  mounted = 0;
  const s32 result = CARDMount(CARD_SLOT_A, nullptr, nullptr);
  switch (result) {
    case CARD_RESULT_IO_ERROR:
      SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
      deviceState = MAVO_DEVICE_IO_ERROR;
      return result;
    case CARD_RESULT_ENCODING:
      deviceState = MAVO_DEVICE_ENCODING;
      SetLastStatus(MAVO_STORAGE_UNUSABLE);
      return result;
    // A broken file system still goes on to Check, because CARDCheck may be able to repair it.
    case CARD_RESULT_BROKEN:
    case CARD_RESULT_READY: {
      const s32 checked = Check();
      mounted = checked == CARD_RESULT_READY ? 1 : 0;
      return checked;
    }
    case CARD_RESULT_WRONG_DEVICE:
      SetLastStatus(MAVO_STORAGE_UNUSABLE);
      deviceState = MAVO_DEVICE_WRONG_DEVICE;
      return result;
    // No card, busy and the like leave status and state alone; the caller decides what they mean.
    default:
      return result;
  }
}

s32 CMAVOStorageDeviceConsole::Check() {
  u32 sectorSize = 0;
  // Read before the check, since the block arithmetic elsewhere divides by ms_sectorSize.
  s32 result = CARDGetSectorSize(CARD_SLOT_A, &sectorSize);
  if (result != CARD_RESULT_READY) return result;
  ms_sectorSize = sectorSize;
  result = CARDCheck(CARD_SLOT_A);
  switch (result) {
    case CARD_RESULT_BROKEN:
      deviceState = MAVO_DEVICE_DAMAGED;
      SetLastStatus(MAVO_STORAGE_UNUSABLE);
      break;
    case CARD_RESULT_ENCODING:
      deviceState = MAVO_DEVICE_ENCODING;
      SetLastStatus(MAVO_STORAGE_UNUSABLE);
      break;
    case CARD_RESULT_IO_ERROR:
      SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
      deviceState = MAVO_DEVICE_IO_ERROR;
      break;
    default:
      break;
  }
  return result;
}

// ---- Files -----------------------------------------------------------------

void CMAVOStorageDeviceConsole::Open(const char* fileName, s32* handle, u32 mode) {
  SetLastStatus(MAVO_STORAGE_OK);
  // Set first, so each early return below leaves the caller with an invalid handle.
  if (handle != nullptr) *handle = -1;
  const s32 mountResult = Mount();
  // The status for a failure depends on whether the caller wanted to read or to write.
  const u32 failed = mode == MAVO_STORAGE_READ ? MAVO_STORAGE_READ_FAILED : MAVO_STORAGE_WRITE_FAILED;
  switch (mountResult) {
    case CARD_RESULT_IO_ERROR:
      // Replaces the status Mount has just set, as do the next three cases.
      SetLastStatus(MAVO_STORAGE_READ_FAILED);
      deviceState = MAVO_DEVICE_IO_ERROR;
      return;
    case CARD_RESULT_ENCODING:
      SetLastStatus(MAVO_STORAGE_READ_FAILED);
      deviceState = MAVO_DEVICE_ENCODING;
      return;
    case CARD_RESULT_BROKEN:
      SetLastStatus(MAVO_STORAGE_READ_FAILED);
      deviceState = MAVO_DEVICE_DAMAGED;
      return;
    case CARD_RESULT_WRONG_DEVICE:
      SetLastStatus(MAVO_STORAGE_READ_FAILED);
      deviceState = MAVO_DEVICE_WRONG_DEVICE;
      return;
    case CARD_RESULT_FATAL_ERROR:
    case CARD_RESULT_NO_CARD:
    case CARD_RESULT_BUSY:
      if (mode > MAVO_STORAGE_CREATE) {
        SetLastStatus(MAVO_STORAGE_READ_FAILED);
        deviceState = MAVO_DEVICE_WRONG_DEVICE;
      } else {
        SetLastStatus(failed);
      }
      return;
    default:
      break;
  }
  CMAVOCardFileRecord record;
  if (!CardFileName(fileName, record.name, sizeof record.name)) {
    SetLastStatus(failed);
    return;
  }
  record.mode = mode;
  const s32 result = CARDOpen(CARD_SLOT_A, record.name, &record.fileInfo);
  if (result == CARD_RESULT_READY) {
    // The status is fetched now because Read and Seek take the file length and data offset from
    // the record.
    if (CARDGetStatus(CARD_SLOT_A, record.fileInfo.fileNumber, &record.status) != CARD_RESULT_READY) {
      CARDClose(&record.fileInfo);
      SetLastStatus(MAVO_STORAGE_NOT_FOUND);
      return;
    }
  } else if (!(result == CARD_RESULT_NO_FILE && mode == MAVO_STORAGE_CREATE)) {
    // A missing file is accepted only with MAVO_STORAGE_CREATE; Write then creates it on the card.
    // Anything else ends here.
    SetLastStatus(MAVO_STORAGE_NOT_FOUND);
    return;
  }
  // Taken before the insert, when the size equals the index the record is about to get: 0 for the
  // first.
  if (handle != nullptr) *handle = s32(openRecords.size());
  openRecords.Insert(openRecords.end(), record);
}

void CMAVOStorageDeviceConsole::Close(s32 handle) {
  CMAVOCardFileRecord* record = Record(handle);
  if (record == nullptr) return;
  // A record without an open card file has a negative channel and nothing to close.
  if (record->fileInfo.channel >= 0) CARDClose(&record->fileInfo);
  CARDUnmount(CARD_SLOT_A);
  // Makes the next poll mount the card again.
  mounted = 0;
  openRecords.Erase(record);
}

void CMAVOStorageDeviceConsole::Seek(s32 handle, s32 offset, u32 whence) {
  CMAVOCardFileRecord* record = Record(handle);
  if (record == nullptr) return;
  switch (whence) {
    case MAVO_SEEK_START:
      record->position = u32(offset);
      break;
    case MAVO_SEEK_CURRENT:
      // A negative offset works through unsigned wrap-around: position 100 with offset -20 gives
      // 80.
      record->position += u32(offset);
      break;
    case MAVO_SEEK_END:
      // Positions count from the start of the data, not of the file: length 8192 with data at 7000
      // puts the end at 1192.
      record->position = record->status.length - record->status.dataOffset + u32(offset);
      break;
    default:
      break;
  }
}

u32 CMAVOStorageDeviceConsole::Tell(s32 handle) {
  const CMAVOCardFileRecord* record = Record(handle);
  return record != nullptr ? record->position : 0;
}

void CMAVOStorageDeviceConsole::Read(s32 handle, void* buffer, u32 size) {
  CMAVOCardFileRecord* record = Record(handle);
  const u32 length = record != nullptr ? record->status.length : 0;
  if (record == nullptr || buffer == nullptr || record->fileInfo.channel < 0) {
    SetLastStatus(MAVO_STORAGE_READ_FAILED);
    return;
  }
  // The whole file must fit in the image buffer, so the length is tested before the card is read.
  if (length == 0 || length > kImageBufferSize) {
    SetLastStatus(MAVO_STORAGE_READ_FAILED);
    deviceState = MAVO_DEVICE_SAVE_DAMAGED;
    return;
  }
  // Read from the start of the file, header included, so the offsets in the card's status apply
  // directly to the buffer.
  if (CARDRead(&record->fileInfo, s_imageBuffer, s32(length), 0) != CARD_RESULT_READY) {
    SetLastStatus(MAVO_STORAGE_READ_FAILED);
    return;
  }
  // The card's status and length word are checked against the file: the
  // words and the whole payload must lie inside it.
  const u32 data = record->status.dataOffset;
  // The length word is the second of the two words before the payload. It is fetched only when
  // both lie inside the file; otherwise 0 stands in and the next test rejects it.
  const u32 payload = data <= length && length - data >= 8 ? ReadBE32(s_imageBuffer + data + 4) : 0;
  // data is compared with length first, so the subtractions can't wrap. A file of 8192 bytes with
  // data at 7000 leaves room for a payload of 1184.
  if (data > length || length - data < 8 || payload == 0 || payload > length - data - 8) {
    SetLastStatus(MAVO_STORAGE_READ_FAILED);
    deviceState = MAVO_DEVICE_SAVE_DAMAGED;
    return;
  }
  // The caller's buffer is filled before the last two tests, so the last status must be checked
  // before the data is used.
  std::memcpy(buffer, s_imageBuffer + data + 8, std::min(size, length - data - 8));
  // The caller's buffer is too small for the save; the card is fine, so deviceState stays.
  if (payload > size) {
    SetLastStatus(MAVO_STORAGE_READ_FAILED);
    return;
  }
  // Summed over the image buffer, which holds the full payload whatever size the caller asked for.
  if (Checksum(s_imageBuffer + data + 8, payload) != ReadBE32(s_imageBuffer + data)) {
    SetLastStatus(MAVO_STORAGE_READ_FAILED);
    deviceState = MAVO_DEVICE_SAVE_DAMAGED;
  }
}

// Lays out everything before the payload in the image buffer and fills the matching card status.
// Returns the offset where the two data words go, or 0 when the sector size is unknown or the file
// would not fit the buffer.
u32 CMAVOStorageDeviceConsole::BuildHeader(const char* name, CARDStat* status, u32 dataSize) {
  std::memset(status, 0, sizeof *status);
  if (ms_sectorSize == 0) return 0;
  // Rounded up to whole sectors: with sectors of 8192, a sum of 9000 gives 16384. The 64-bit
  // arithmetic keeps a huge dataSize from wrapping. kHeaderAllowance has to cover all that is laid
  // out below, or the payload would run past the length.
  const u64 length = (u64(dataSize) + kHeaderAllowance + ms_sectorSize - 1) / ms_sectorSize * ms_sectorSize;
  if (length > kImageBufferSize) return 0;
  status->length = u32(length);
  std::strncpy(status->fileName, name, CARD_FILENAME_MAX);
  // Clears what an earlier read or write left; short textures and the end of the last sector rely
  // on these zeros.
  std::memset(s_imageBuffer, 0, status->length);
  std::memcpy(s_imageBuffer, kFileComment, sizeof kFileComment);
  status->commentAddress = 0;
  // Points just behind the comment, where the banner comes first and the icons follow it.
  status->iconAddress = CARD_COMMENT_SIZE;
  u32 p = CARD_COMMENT_SIZE;
  // The banner: the opening banner's image, RGB5A3 (no banner palette is
  // given to a write).
  status->bannerFormat = CARD_BANNER_RGB5A3;
  // The image in an opening banner starts after its 32-byte header.
  std::memcpy(s_imageBuffer + p, s_openingBanner + 32, CARD_BANNER_RGB5A3_SIZE);
  p += CARD_BANNER_RGB5A3_SIZE;
  if (s_iconPalette != nullptr) {
    const u32 count = std::min<u32>(s_iconPalette->numDescriptors, CARD_ICON_MAX);
    const TEXDescriptor* lastC8 = nullptr;
    for (u32 n = 0; n < count; ++n) {
      const TEXDescriptor* icon = TEXGet(s_iconPalette, n);
      const u32 format = icon != nullptr ? icon->textureHeader->format : 0;
      u32 code = 0;
      if (format == kTextureRGB5A3) {
        code = CARD_ICON_RGB5A3;
      } else if (format == kTextureC8) {
        code = CARD_ICON_C8;
        lastC8 = icon;
      } else {
        OSPanic(__FILE__, __LINE__, "Unsupported icon texture formant.");
      }
      // Each icon has two bits, icon n at bit 2 * n.
      status->iconFormats = u16(status->iconFormats | (code << (2 * n)));
      // For three icons the bits add up to 1 + 4 + 16 = 21.
      status->iconSpeeds = u16(status->iconSpeeds | (1u << (2 * n)));  // speed 1, no animation
    }
    // A second pass, because it takes each icon's size from the formats gathered in the first.
    for (u32 n = 0; n < count; ++n) {
      const TEXHeader* header = TEXGet(s_iconPalette, n)->textureHeader;
      const u32 size =
          CARDGetIconFormat(status->iconFormats, n) == CARD_ICON_RGB5A3 ? CARD_ICON_RGB5A3_SIZE : CARD_ICON_C8_SIZE;
      CopyTexture(s_imageBuffer + p, header, size);
      // Moves on by the full icon size even when the texture was shorter, so the next icon stays
      // at its expected offset.
      p += size;
    }
    // The C8 icons share one palette behind the last icon, taken from the last C8 icon found.
    if (lastC8 != nullptr) {
      const CLUTHeader* clut = lastC8->clutHeader;
      if (clut != nullptr && clut->data != nullptr)
        std::memcpy(s_imageBuffer + p, clut->data, std::min<u32>(CARD_PALETTE_SIZE, u32(clut->numEntries) * 2));
      // The room is kept even without palette data, as the format calls for it.
      p += CARD_PALETTE_SIZE;
    }
  }
  // Stored in the status, so Read finds the data without knowing how many icons the file was
  // written with.
  status->dataOffset = p;
  return p;
}

s32 CMAVOStorageDeviceConsole::DeleteNumber(s32 fileNumber) { return CARDFastDelete(CARD_SLOT_A, fileNumber); }

void CMAVOStorageDeviceConsole::Write(s32 handle, const void* data, u32 size) {
  StorageCardBusy = 1;
  // Clears the flag on each way out of the function, the many early returns included.
  struct ClearBusy {
    ~ClearBusy() { StorageCardBusy = 0; }
  } clearBusy;
  CMAVOCardFileRecord* record = Record(handle);
  if (record == nullptr || (data == nullptr && size != 0)) {
    SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
    return;
  }
  const std::size_t nameLength = strnlen(record->name, sizeof record->name);
  // A name of 31 characters still has room for the '~' in front, and one that already starts with
  // '~' would look like an unfinished file to Scan.
  if (nameLength > kMaxSaveName || record->name[0] == '~') {
    SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
    return;
  }
  // The whole file is built before the card is touched; a file longer than
  // the buffer is refused.
  const u32 dataOffset = size <= kImageBufferSize ? BuildHeader(record->name, &record->status, size + 8) : 0;
  // 0 means the file was refused. The size was tested first, so adding the 8 bytes of the two data
  // words could not wrap.
  if (dataOffset == 0) {
    SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
    return;
  }
  // Checksum first, then length, then payload: the order Read expects.
  WriteBE32(s_imageBuffer + dataOffset, Checksum(static_cast<const u8*>(data), size));
  WriteBE32(s_imageBuffer + dataOffset + 4, size);
  if (size != 0) std::memcpy(s_imageBuffer + dataOffset + 8, data, size);

  // The new file is written as "~name" and takes its name only when
  // complete, so the old file stays until then.
  char temporary[CARD_FILENAME_MAX + 1] = "~";
  // The extra byte copies the terminator; with '~', a name of 31 characters fills the array's 33
  // bytes exactly.
  std::memcpy(temporary + 1, record->name, nameLength + 1);
  CARDFileInfo info;
  // A file already named "~name" would stand in the way of the create below.
  if (!FinishLeftover(temporary, record->name)) {
    SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
    return;
  }
  switch (CARDCreate(CARD_SLOT_A, temporary, record->status.length, &info)) {
    case CARD_RESULT_READY:
      break;
    case CARD_RESULT_IO_ERROR:
      SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
      deviceState = MAVO_DEVICE_IO_ERROR;
      return;
    case CARD_RESULT_NO_SPACE:
      SetLastStatus(MAVO_STORAGE_NO_SPACE);
      return;
    default:
      SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
      return;
  }
  record->fileInfo = info;
  // Kept apart, because info is reused below to look up the old file.
  const s32 fileNumber = info.fileNumber;
  const s32 written = CARDWrite(&info, s_imageBuffer, s32(record->status.length), 0);
  CARDClose(&info);
  // The status, with its comment address, is set only after the data is written. A file cut off
  // before this point has no valid comment, which is how Scan and FinishLeftover tell it from a
  // complete one.
  if (written < 0 || CARDSetStatus(CARD_SLOT_A, fileNumber, &record->status) < 0) {
    DeleteNumber(fileNumber);  // when the card still allows it
    SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
    return;
  }
  // Complete: the old file goes and the new one takes its name.
  if (CARDOpen(CARD_SLOT_A, record->name, &info) == CARD_RESULT_READY) {
    CARDClose(&info);
    if (DeleteNumber(info.fileNumber) < 0) {
      // The old save could not be removed, so the new copy goes and the old one stays valid.
      DeleteNumber(fileNumber);
      SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
      return;
    }
  }
  if (CARDRename(CARD_SLOT_A, temporary, record->name) < 0) {
    // The next scan gives the complete "~" file its name.
    SetLastStatus(MAVO_STORAGE_WRITE_FAILED);
    return;
  }
  // Refreshes the free space figures, which the new file has changed.
  GetFreeSpace();
}

// Clears the way for a new "~name". Returns true when there is none, or when it was renamed or
// deleted, and false when the card refused, in which case Write gives up before creating anything.
bool CMAVOStorageDeviceConsole::FinishLeftover(const char* temporary, const char* name) {
  CARDFileInfo info;
  if (CARDOpen(CARD_SLOT_A, temporary, &info) != CARD_RESULT_READY) return true;
  CARDClose(&info);
  // A complete "~name" without its "name" is the only copy of a save whose
  // rename failed: it takes its name first, as the scan would give it.
  CARDFileInfo old;
  const bool named = CARDOpen(CARD_SLOT_A, name, &old) == CARD_RESULT_READY;
  if (named) CARDClose(&old);
  CARDStat status{};
  if (!named && CARDGetStatus(CARD_SLOT_A, info.fileNumber, &status) == CARD_RESULT_READY && CommentInside(status))
    return CARDRename(CARD_SLOT_A, temporary, name) == CARD_RESULT_READY;
  // Otherwise it is a write that never finished, or "name" still holds the
  // save: the leftover goes.
  return DeleteNumber(info.fileNumber) >= 0;
}

// ---- The card --------------------------------------------------------------

void CMAVOStorageDeviceConsole::Scan() {
  if (Mount() != CARD_RESULT_READY) return;
  // Done only after a good mount, so a failed one leaves the previous list in place.
  DeleteSaveGames();
  const DVDDiskID* disc = DVDGetCurrentDiskID();
  while (!scanRecords.empty()) scanRecords.Erase(scanRecords.end() - 1);
  scanRecords.Reserve(CARD_MAX_FILE);
  // One record for each directory entry, so i serves as both record index and card file number.
  for (s32 i = 0; i < CARD_MAX_FILE; ++i) scanRecords.Insert(scanRecords.end(), CMAVOCardFileRecord());

  for (s32 i = 0; i < CARD_MAX_FILE; ++i) {
    CMAVOCardFileRecord& record = scanRecords[u32(i)];
    const s32 entry = CARDGetStatus(CARD_SLOT_A, i, &record.status);
    if (entry == CARD_RESULT_NO_FILE) continue;
    // A directory entry the card cannot read may be the game's save: the
    // list would miss it and a caller would take the save for absent.
    if (entry != CARD_RESULT_READY) {
      SetLastStatus(MAVO_STORAGE_SCAN_FAILED);
      return;
    }
    // Files of other games are passed over here, before the code below that renames and deletes.
    if (std::memcmp(record.status.gameCode, disc->gameName, 4) != 0 ||
        std::memcmp(record.status.makerCode, disc->company, 2) != 0)
      continue;
    const bool commentInside = CommentInside(record.status);
    if (record.status.fileName[0] == '~') {
      // A file whose write never finished: completed when its comment (set
      // last) lies inside it, else removed.
      if (commentInside && CARDRename(CARD_SLOT_A, record.status.fileName, record.status.fileName + 1) == 0) {
        // The entry is now a normal file in the same slot, so it is read again under its new name.
        --i;
        continue;
      }
      // Also reached when the rename fails, for example because a file of that name exists.
      if (DeleteNumber(i) < 0) {
        SetLastStatus(MAVO_STORAGE_SCAN_FAILED);
        return;
      }
      continue;
    }
    // A file without a readable comment keeps zeros here, fails the title test and is listed as
    // "Corrupt".
    std::memset(record.comment, 0, sizeof record.comment);
    if (commentInside) {
      const u32 address = record.status.commentAddress;
      // The card reads only in aligned pieces, so the range is widened on both sides. With an
      // alignment of 512, a 64-byte comment at 500 starts at 0 and spans 1024 bytes, as it ends at
      // 564.
      const u32 start = address & ~(CARD_READ_ALIGN - 1);
      const u32 span = (address % CARD_READ_ALIGN + CARD_COMMENT_SIZE + CARD_READ_ALIGN - 1) & ~(CARD_READ_ALIGN - 1);
      CARDFileInfo info;
      if (CARDFastOpen(CARD_SLOT_A, i, &info) < 0) {
        SetLastStatus(MAVO_STORAGE_SCAN_FAILED);
        return;
      }
      const s32 read = CARDRead(&info, s_scanBuffer, s32(span), s32(start));
      CARDClose(&info);
      if (read < 0) {
        SetLastStatus(MAVO_STORAGE_SCAN_FAILED);
        return;
      }
      // Skips the bytes read only for alignment.
      std::memcpy(record.comment, s_scanBuffer + (address - start), CARD_COMMENT_SIZE);
    }
    record.fileNumber = i;
    std::memcpy(record.name, record.status.fileName, sizeof record.status.fileName);
    // The game's save is "details.kec"; any other file of the game with a
    // good comment is the save of its own name.
    const bool good = std::memcmp(record.comment, kSaveTitle, sizeof kSaveTitle - 1) == 0;
    const char* description = "Corrupt";
    if (good) description = std::strcmp(record.name, kGameSaveFile) == 0 ? kGameSaveName : record.name;
    CMAVOStorageDeviceSaveGame* save = CMAVOStorageDeviceSaveGame::Create(this, i, record.name, description);
    if (save != nullptr) AddSaveGame(save);
  }
}

void CMAVOStorageDeviceConsole::FindSave(const char* description) {
  const char* text = description != nullptr ? description : "";
  // Set before the mount, so the name is current for later calls even when no card is ready.
  SetSaveName(text);
  if (Mount() != CARD_RESULT_READY) return;
  // Cleared before the scan, so a failure seen afterwards comes from this scan and not an older
  // call.
  SetLastStatus(MAVO_STORAGE_OK);
  Scan();
  // A scan that failed proves nothing about the save: its failure stands.
  if (manager != nullptr && manager->lastStatus == MAVO_STORAGE_SCAN_FAILED) return;
  if (saveList.empty()) {
    SetLastStatus(MAVO_STORAGE_NOT_FOUND);
    return;
  }
  // A save is found by its whole description: "LOOP" never finds "LOOP2".
  for (CMAVOStorageDeviceSaveGame* save : saveList) {
    const char* own = save->description.c_str();
    if (std::strcmp(text, own != nullptr ? own : "") == 0) {
      SetLastStatus(MAVO_STORAGE_OK);
      return;
    }
  }
  // Nothing matched: a damaged save when its card file exists, else none.
  char name[sizeof CMAVOCardFileRecord::name];
  CARDFileInfo info;
  // A file that exists but matched no description was listed as "Corrupt", so its save is reported
  // as damaged rather than missing.
  if (CardFileName(kGameSaveFile, name, sizeof name) && CARDOpen(CARD_SLOT_A, name, &info) == CARD_RESULT_READY) {
    CARDClose(&info);
    SetLastStatus(MAVO_STORAGE_READ_FAILED);
    deviceState = MAVO_DEVICE_SAVE_DAMAGED;
    return;
  }
  SetLastStatus(MAVO_STORAGE_NOT_FOUND);
}

void CMAVOStorageDeviceConsole::Delete(const char* fileName) {
  if (Mount() != CARD_RESULT_READY) return;
  char name[sizeof CMAVOCardFileRecord::name];
  // The current save name can override fileName here, as it does in Open.
  if (!CardFileName(fileName, name, sizeof name)) {
    SetLastStatus(MAVO_STORAGE_DELETE_FAILED);
    return;
  }
  DeleteCardFile(name);
}

void CMAVOStorageDeviceConsole::DeleteCardFile(const char* name) {
  switch (CARDDelete(CARD_SLOT_A, name)) {
    case CARD_RESULT_READY:
      SetLastStatus(MAVO_STORAGE_OK);
      deviceState = MAVO_DEVICE_READY;
      break;
    case CARD_RESULT_IO_ERROR:
      SetLastStatus(MAVO_STORAGE_READ_FAILED);
      deviceState = MAVO_DEVICE_IO_ERROR;
      break;
    case CARD_RESULT_BROKEN:
      SetLastStatus(MAVO_STORAGE_READ_FAILED);
      deviceState = MAVO_DEVICE_DAMAGED;
      break;
    default:
      SetLastStatus(MAVO_STORAGE_DELETE_FAILED);
      break;
  }
}

void CMAVOStorageDeviceConsole::DeleteSave(const char* name) {
  // The save's card file: "details.kec" for the game's save, else its name.
  const char* saveName = name != nullptr ? name : "";
  // Works from its own argument, not from the current save name as Delete does.
  const char* cardName = std::strcmp(saveName, kGameSaveName) == 0 ? kGameSaveFile : saveName;
  Scan();
  for (CMAVOStorageDeviceSaveGame* save : saveList) {
    const char* own = save->fileName.c_str();
    if (own == nullptr || std::strcmp(own, cardName) != 0) continue;
    // The entry stays in saveList until the next scan builds the list anew.
    if (Mount() == CARD_RESULT_READY) DeleteCardFile(cardName);
    return;
  }
  SetLastStatus(MAVO_STORAGE_NOT_FOUND);
}

void CMAVOStorageDeviceConsole::Format() {
  if (CARDFormat(CARD_SLOT_A) == CARD_RESULT_READY) {
    SetLastStatus(MAVO_STORAGE_OK);
    // The next poll then mounts and checks the newly formatted card.
    mounted = 0;
  } else {
    SetLastStatus(MAVO_STORAGE_FORMAT_FAILED);
  }
}

u32 CMAVOStorageDeviceConsole::GetFreeSpace() {
  // Set before Mount, which replaces it on failure. The counts start at 0 so that a failed mount
  // leaves no old figures.
  deviceState = MAVO_DEVICE_READY;
  ms_freeBytes = 0;
  ms_freeFiles = 0;
  if (Mount() != CARD_RESULT_READY) return 0;
  const s32 result = CARDFreeBlocks(CARD_SLOT_A, &ms_freeBytes, &ms_freeFiles);
  // Whole sectors: 40960 free bytes at 8192 each are 5 blocks.
  ms_freeBlocks = ms_sectorSize != 0 ? u32(ms_freeBytes) / ms_sectorSize : 0;
  return result == CARD_RESULT_READY ? u32(ms_freeBytes) : 0;
}

int CMAVOStorageDeviceConsole::HasSpaceFor(u32 dataSize) {
  // No card has been probed yet, so nothing can be computed.
  if (ms_sectorSize == 0) return 0;
  GetFreeSpace();
  ms_blocksNeeded = u32((u64(dataSize) + kHeaderAllowance + ms_sectorSize - 1) / ms_sectorSize);
  // Signed: 3 blocks needed with 5 free gives -2, and a positive value is the number of blocks
  // missing.
  ms_blockShortfall = s32(ms_blocksNeeded) - s32(ms_freeBlocks);
  if (ms_freeBlocks < ms_blocksNeeded) return 0;
  // A new file needs a free directory entry as well as free blocks.
  return ms_freeFiles > 0 ? 1 : 0;
}

// A replacement is written whole beside the file it replaces, which goes only
// once the new one is complete: the card needs room for a second copy, so
// the old file's size does not count.
int CMAVOStorageDeviceConsole::HasSpaceToReplace(u32 dataSize, u32) { return HasSpaceFor(dataSize); }

int CMAVOStorageDeviceConsole::LacksSpaceFor(u32 dataSize) {
  if (HasSpaceFor(dataSize)) return 0;
  StorageCardBusy = 0;
  return 1;
}

void CMAVOStorageDeviceConsole::SetComment(const char* text) { SetSaveName(text); }

void CMAVOStorageDeviceConsole::SetCommentString(const CMAVOString& text) {
  const char* chars = text.c_str();
  SetSaveName(chars != nullptr ? chars : "");
}

CMAVOString CMAVOStorageDeviceConsole::GetComment() { return CMAVOString(StorageCommentText); }
