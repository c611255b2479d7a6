/*
 * Turns a golden's name into a PNG path, reads that file into the same packed pixels as the
 * picture under test, and walks the two pixel by pixel. A presented frame first goes through
 * RefImageOfFrame, which packs its RGB bytes the same way. In update mode the picture is written
 * out as the golden and nothing is compared.
 */
#include "tests/platform/gx/GXGolden.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/gx/GXEfb.h"

namespace {

std::string GoldenPath(const std::string& name) {
#ifdef ZM_GX_GOLDEN_DIR
  return std::string(ZM_GX_GOLDEN_DIR) + "/" + name + ".png";
#else
  return "tests/platform/gx/goldens/" + name + ".png";
#endif
}

// Makes the folder a file is written into: a golden's name may hold a
// folder of its own ("race/sample_disc_countdown").
void GoldenMakeParentFolder(const std::string& path) {
  std::error_code error;
  // Taking an error code keeps this from throwing; a folder that could not be made shows up only
  // when the write into it fails.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
}

}  // namespace

// An RGB PNG file's pixels (GXPackRGBA, alpha 255); false when it cannot be read.
bool RefReadPng(const std::string& path, RefImage& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it: three bytes a
  // pixel here.
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out.width = image.width;
  out.height = image.height;
  out.color.clear();
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) out.color.push_back(GXPackRGBA(rgb[i], rgb[i + 1], rgb[i + 2], 255));
  return true;
}

RefImage RefImageOfFrame(const HostVIFrame& frame) {
  RefImage image;
  image.width = frame.width;
  image.height = frame.height;
  for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) {
    image.color.push_back(GXPackRGBA(frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2], 255));
  }
  return image;
}

void ExpectMatchesGolden(const std::string& name, const RefImage& image, int tolerance) {
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("ZM_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    GoldenMakeParentFolder(path);
    EXPECT_TRUE(RefWritePng(path, image)) << "cannot write " << path;
    std::printf("golden %s rewritten: look at it before committing it\n", path.c_str());
    return;
  }
  RefImage golden;
  if (!RefReadPng(path, golden)) {
    ADD_FAILURE() << "no golden " << path << " (ZM_UPDATE_GOLDENS=1 writes it)";
    return;
  }
  // Equal sizes let one index name the same pixel in both pictures; a mismatch returns before the
  // loop.
  ASSERT_EQ(golden.width, image.width) << name;
  ASSERT_EQ(golden.height, image.height) << name;
  u32 differing = 0, firstAt = 0;
  for (size_t i = 0; i < golden.color.size(); ++i) {
    bool off = false;
    // Three channels only: the top byte, alpha, is not compared. With tolerance 2, 100 against 102
    // passes and 100 against 103 counts.
    for (int ch = 0; ch < 3; ++ch) {
      const int a = static_cast<int>((golden.color[i] >> (8 * ch)) & 255);
      const int b = static_cast<int>((image.color[i] >> (8 * ch)) & 255);
      off = off || std::abs(a - b) > tolerance;
    }
    if (off && differing++ == 0) firstAt = static_cast<u32>(i);
  }
  if (differing == 0) return;
  // A name such as "race/x" gives "golden_race/x", hence the parent folder made next.
  const std::string base = RefOutputDir() + "/golden_" + name;
  GoldenMakeParentFolder(base);
  RefWritePng(base + "_actual.png", image);
  RefWriteDiffPng(base + "_diff.png", image, golden);
  // The index turns back into x,y: 1283 at width 640 is 3,2.
  ADD_FAILURE() << name << ": " << differing << " pixels differ from " << path << " (first at "
                << firstAt % golden.width << "," << firstAt / golden.width << "); actual and difference in " << base
                << "_{actual,diff}.png";
}
