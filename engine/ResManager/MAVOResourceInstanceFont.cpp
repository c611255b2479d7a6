/*
 * Reads a font's header and glyph records, from a file or from memory, into one heap table that
 * the instance owns. Both loaders take the same path: copy up to 100 header bytes into a zeroed
 * buffer, let TakeHeader convert and check them, let AllocateTable size the table from the stored
 * count, then fill it. That order matters, because the table size is computed from the header only
 * after its count has passed the limit.
 */
#include "engine/ResManager/MAVOResourceInstanceFont.h"

#include <cstring>

#include "NiMain/Pak/MAVOFile.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOResourceInstanceFont)

void CMAVOResourceInstanceFont::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOResourceInstance::ms_classId, nullptr);
}

CMAVOResourceInstanceFont::CMAVOResourceInstanceFont(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOResourceInstance(parent, registration) {}

CMAVOResourceInstanceFont::~CMAVOResourceInstanceFont() { Unload(); }

void CMAVOResourceInstanceFont::Unload() {
  MAVOFree(glyphTable);
  glyphTable = nullptr;
  SetLoadState(MAVO_RES_IDLE, 1);
}

bool CMAVOResourceInstanceFont::TakeHeader(const u8* bytes) {
  std::memcpy(header.magic, bytes, sizeof(header.magic));
  for (u32 i = 0; i < kHeaderWords; ++i) header.words[i] = NiDecodeLE32(bytes + 8 + 4 * i);
  std::memcpy(header.tail, bytes + 96, sizeof(header.tail));
  if (std::memcmp(header.magic, "MAVOFNT1", 8) != 0) return false;
  // The text reads record c - first for every c up to last: the table must
  // reach that far, and its size must not overflow.
  const u32 count = header.words[0], first = header.words[1], last = header.words[2];
  // The table holds count + 1 records, so a distance equal to count still fits: count 95, first
  // 32, last 127 ends at record 95 of 96.
  return first <= last && last - first <= count && count < kMaxGlyphs;
}

bool CMAVOResourceInstanceFont::AllocateTable() {
  MAVOFree(glyphTable);
  const u32 bytes = (header.words[0] + 1) * kGlyphSize;
  glyphTable = static_cast<u8*>(MAVOAlloc(bytes, __LINE__, __FILE__));
  // The old table is already freed, and the null stored here keeps the pointer from dangling.
  if (glyphTable == nullptr) return false;
  std::memset(glyphTable, 0, bytes);
  return true;
}

void CMAVOResourceInstanceFont::Load(const char* fontName) {
  SetLoadState(MAVO_RES_LOADED, 1);
  name = CMAVOString(fontName);
  const CMAVOString fileName(fontName, ".fnt");
  CMAVOFile file(fileName.c_str() != nullptr ? fileName.c_str() : "", 0);
  if (!file.IsGood()) return;
  u8 bytes[kHeaderSize] = {};
  file.Read(bytes, kHeaderSize);
  if (!TakeHeader(bytes) || !AllocateTable()) return;
  // A short file leaves the rest of the table zero.
  file.Read(glyphTable, (header.words[0] + 1) * kGlyphSize);
}

void CMAVOResourceInstanceFont::LoadFromFile(const u8* image, u32 size, const char* fontName) {
  SetLoadState(MAVO_RES_LOADED, 1);
  name = CMAVOString(fontName);
  u8 bytes[kHeaderSize] = {};
  // With a null image the buffer stays zero, so the magic check fails before image is read again
  // below.
  if (image != nullptr) std::memcpy(bytes, image, size < kHeaderSize ? size : kHeaderSize);
  if (!TakeHeader(bytes) || !AllocateTable()) return;
  const u32 tableBytes = (header.words[0] + 1) * kGlyphSize;
  // The test keeps the unsigned subtraction from wrapping for an image shorter than the header.
  const u32 available = size > kHeaderSize ? size - kHeaderSize : 0;
  if (available != 0) std::memcpy(glyphTable, image + kHeaderSize, available < tableBytes ? available : tableBytes);
}
