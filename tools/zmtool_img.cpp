// zmtool img: read an image through the engine's own image readers and
// write it as an uncompressed 32-bit TGA, to check what the game will see.
//
//   zmtool img IN OUT.tga
//
// IN is any file the readers accept (BMP, DDS, SGI, TGA, or a NIF holding
// pixel data). Its folder becomes the disc root and the file is opened by
// name through the engine's files. Block-compressed and palettised images
// are expanded; level 0 is written, top row first, with 8 alpha bits.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiPixelData.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "tools/zmtool.h"

namespace {

// An RGBA32 image as a type-2 TGA: 32 bits, rows top-down, 8 alpha bits;
// the file's pixels are blue, green, red, alpha.
bool WriteTga(const char* path, const NiPixelData& image) {
  const u32 width = image.GetWidth(0);
  const u32 height = image.GetHeight(0);
  std::vector<u8> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  out.insert(out.end(), {u8(width), u8(width >> 8), u8(height), u8(height >> 8), 32, 0x28});
  const u8* pixel = image.GetPixels();
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i, pixel += 4) {
    out.insert(out.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
  }
  return ZmToolWriteFile("img", path, out.data(), out.size());
}

}  // namespace

int ZmToolImg(int argc, char** argv) {
  std::vector<const char*> operands;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] != '\0') return ZmToolUnknownOption("img", argv[i]);
    operands.push_back(argv[i]);
  }
  if (operands.size() != 2) return ZmToolUsageError("img");
  const std::filesystem::path input(operands[0]);
  const char* output = operands[1];
  std::string extension = std::filesystem::path(output).extension().string();
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".tga") {
    std::fprintf(stderr, "zmtool img: the output '%s' must be a .tga file\n", output);
    return kZmToolUsage;
  }
  // Read once through the host first, so a folder, a device or an unreadable
  // file is reported as such rather than as an image the readers refuse.
  std::vector<u8> bytes;
  if (!ZmToolReadFile("img", input.string(), &bytes)) return kZmToolFailed;

  OSInit();
  HostDvdSetRoot(input.has_parent_path() ? input.parent_path().string() : std::string("."));
  DVDInit();
  NiPixelData::RegisterLoaders();

  NiRefPtr<NiDevImageConverter> converter = MAVO_NEW NiDevImageConverter;
  std::string name = input.filename().string();
  NiRefPtr<NiPixelData> image = converter->ReadImageFile(name.data(), nullptr);
  if (image == nullptr) {
    std::fprintf(stderr, "zmtool img: '%s' is not an image the readers accept\n", operands[0]);
    return 1;
  }
  const u32 width = image->GetWidth(0);
  const u32 height = image->GetHeight(0);
  if (width > 0xFFFF || height > 0xFFFF) {
    std::fprintf(stderr, "zmtool img: %u x %u is too large for a TGA file\n", width, height);
    return 1;
  }
  NiRefPtr<NiPixelData> rgba = converter->ConvertPixelData(*image, NiPixelFormatDesc::RGBA32, nullptr, false);
  if (rgba == nullptr) {
    std::fprintf(stderr, "zmtool img: '%s' has pixels that cannot become 32-bit colour\n", operands[0]);
    return 1;
  }
  if (!WriteTga(output, *rgba)) return kZmToolFailed;
  std::printf("%s: %u x %u, %u level%s -> %s\n", operands[0], width, height, image->GetNumMipmapLevels(),
              image->GetNumMipmapLevels() == 1 ? "" : "s", output);
  return 0;
}
