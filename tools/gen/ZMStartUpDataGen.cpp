// Build-time maker of the data the start-up compiles into the program: the
// seven GUI skin and font images as arrays of 16-bit pixels (4 bits each of
// red, green, blue and alpha from the high bits down) and the two ".fnt"
// font files as byte images. The images and fonts are drawn from the specs
// in SPECDIR by the same generators as `zmtool gen img` and `zmtool gen font`.
//
// usage: ZMStartUpDataGen SPECDIR OUT.cpp
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/HostFile.h"
#include "tools/gen/ZMGenFont.h"
#include "tools/gen/ZMGenImage.h"

namespace {

void WriteImage(FILE* out, const std::string& symbol, const ZMGenImage& image) {
  const std::vector<uint16_t> pixels = ZMGenRecord(image);
  std::fprintf(out, "const u16 k%sPixels[%zu] = {", symbol.c_str(), pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    std::fprintf(out, "%s0x%04X,", i % 16 == 0 ? "\n    " : " ", pixels[i]);
  }
  std::fprintf(out, "\n};\n\n");
}

void WriteFile(FILE* out, const char* symbol, const std::vector<uint8_t>& bytes) {
  std::fprintf(out, "const u8 k%sFile[%zu] = {", symbol, bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(out, "%s%u,", i % 20 == 0 ? "\n    " : " ", bytes[i]);
  }
  std::fprintf(out, "\n};\n\n");
}

struct Source {
  const char* symbol;
  const char* spec;  // file in SPECDIR
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ZMStartUpDataGen SPECDIR OUT.cpp\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  // In the order of kZMBuiltInImages.
  const Source imageSources[] = {{"Bskinwin1", "bskinwin1.img"},
                                 {"Bskinwin2", "bskinwin2.img"},
                                 {"Arrows", "arrows.img"},
                                 {"Skint1", "skint1.img"},
                                 {"Skint2", "skint2.img"}};
  std::vector<std::pair<std::string, ZMGenImage>> images;
  std::string error;
  for (const Source& source : imageSources) {
    std::string text;
    ZMGenImage image;
    if (!ZMGenReadText(dir + source.spec, &text, &error)) {
      std::fprintf(stderr, "ZMStartUpDataGen: %s\n", error.c_str());
      return 1;
    }
    if (!ZMGenParseImage(dir + source.spec, text, &image, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    images.emplace_back(source.symbol, image);
  }
  ZMGenImage largePage, smallPage;
  std::vector<uint8_t> largeFile, smallFile;
  if (!ZMGenLoadFont(dir + "femblem.font", &largePage, &largeFile, &error) ||
      !ZMGenLoadFont(dir + "femblemsm.font", &smallPage, &smallFile, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  images.emplace_back("FontLarge", largePage);
  images.emplace_back("FontSmall", smallPage);

  // Written beside OUT.cpp and renamed over it once complete, so a failed
  // run leaves the last good file for the build.
  const std::string path = argv[2];
  HostFileReplacement replacement;
  std::string reason;
  if (!replacement.Open(path, &reason)) {
    std::fprintf(stderr, "ZMStartUpDataGen: cannot write %s: %s\n", path.c_str(), reason.c_str());
    return 1;
  }
  FILE* out = replacement.File();
  std::fprintf(out, "// Made by ZMStartUpDataGen at build time; not to be edited.\n");
  std::fprintf(out, "#include \"game/core/ZMStartUpData.h\"\n\nnamespace {\n\n");
  for (const auto& [symbol, image] : images) WriteImage(out, symbol, image);
  WriteFile(out, "FontSmall", smallFile);
  WriteFile(out, "FontLarge", largeFile);
  std::fprintf(out, "}  // namespace\n\nconst ZMBuiltInImage kZMBuiltInImages[kZMBuiltInImageCount] = {\n");
  for (const auto& [symbol, image] : images) {
    std::fprintf(out, "    {%u, %u, 2, k%sPixels},\n", image.width, image.height, symbol.c_str());
  }
  std::fprintf(out, "};\n\nconst ZMBuiltInFile kZMBuiltInFonts[kZMBuiltInFontCount] = {\n");
  std::fprintf(out, "    {kFontSmallFile, sizeof kFontSmallFile},\n    {kFontLargeFile, sizeof kFontLargeFile},\n};\n");
  if (!replacement.Commit(&reason)) {
    std::fprintf(stderr, "ZMStartUpDataGen: cannot write %s: %s\n", path.c_str(), reason.c_str());
    return 1;
  }
  return 0;
}
