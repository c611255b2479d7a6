/*
 * Turns a four-byte-per-pixel picture into a TGA file under the first free numbered name.
 * ZMTakeScreenshot gets the picture from the renderer and passes it to ZMWriteScreenshot, which
 * checks folder and picture before opening anything, writes header and rows, and commits only
 * after each write succeeded.
 */
#include "game/core/ZMScreenshot.h"

#include <cstdio>
#include <string>
#include <vector>

#include "NiMain/NiPixelData.h"
#include "NiMain/NiRenderer.h"
#include "engine/Game/mavokelgame.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "platform/os/HostFile.h"

namespace {

constexpr s32 kShotCount = 100;

std::string ShotPath(const std::string& folder, s32 n) {
  char name[32];
  std::snprintf(name, sizeof name, "screenshot_%d.tga", static_cast<int>(n));
  return folder + name;
}

bool Exists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// Stores the low byte first, as TGA headers need on any host: 640 (0x0280) becomes 0x80, 0x02.
void PutU16(u8* at, u32 value) {
  at[0] = static_cast<u8>(value & 0xFF);
  at[1] = static_cast<u8>((value >> 8) & 0xFF);
}

}  // namespace

s32 ZMWriteScreenshot(const NiPixelData* picture) {
  const char* folderName = MAVOGetDebugOutputFolder();
  if (picture == nullptr || folderName == nullptr || folderName[0] == '\0') return -1;
  const u32 width = picture->GetWidth();
  const u32 height = picture->GetHeight();
  const u8* pixels = picture->GetPixels();
  // The header holds each dimension in 16 bits, hence the 0xFFFF limit.
  if (pixels == nullptr || picture->GetPixelStride() != 4 || width == 0 || height == 0 || width > 0xFFFF ||
      height > 0xFFFF) {
    return -1;
  }

  std::string folder(folderName);
  // back() needs a non-empty string, which the folder check above ensures.
  if (folder.back() != '/') folder.push_back('/');
  s32 number = 0;
  while (number < kShotCount - 1 && Exists(ShotPath(folder, number))) ++number;
  HostFileReplacement out;
  if (!out.Open(ShotPath(folder, number))) return -1;
  std::FILE* file = out.File();

  u8 header[18] = {};
  header[2] = 2;  // uncompressed true colour
  PutU16(header + 12, width);
  PutU16(header + 14, height);
  header[16] = 24;  // bits a pixel; descriptor 0: no alpha bits, origin lower left
  bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header;

  std::vector<u8> row(static_cast<size_t>(width) * 3);
  // The decrement follows the test, so a height of 480 visits rows 479 down to 0 without the
  // unsigned counter wrapping inside the loop; a failed write ends it early.
  for (u32 y = height; written && y-- > 0;) {
    const u8* source = pixels + static_cast<size_t>(y) * width * 4;
    for (u32 x = 0; x < width; ++x) {
      row[3 * x + 0] = source[4 * x + 2];
      row[3 * x + 1] = source[4 * x + 1];
      row[3 * x + 2] = source[4 * x + 0];
    }
    written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  return written && out.Commit() ? number : -1;
}

s32 ZMTakeScreenshot() {
  NiRenderer* renderer = CMAVONDLInterface::Get()->renderer;
  if (renderer == nullptr) return -1;
  // The smart pointer keeps the picture alive until the file is written.
  NiRefPtr<NiPixelData> picture = renderer->TakeScreenshot();
  return ZMWriteScreenshot(picture);
}
