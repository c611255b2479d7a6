// Texture palette images: unpacking the renderer's one-texture layout and a
// two-texture file, descriptors by index, files read from the disc, and
// malformed or truncated images refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/GXTexture.h"
#include "platform/os/os.h"
#include "platform/tex/texPalette.h"

namespace {

// Stores the low 16 bits of `v` high byte first, since the image is big-endian whatever the host
// is. Nothing grows the vector, so `at + 1` must already lie inside it.
void Put16(std::vector<u8>& b, u32 at, u32 v) {
  b[at] = static_cast<u8>(v >> 8);
  b[at + 1] = static_cast<u8>(v);
}
// Built from two Put16 calls, high half first, so 0x20000000 is stored as the bytes 20 00 00 00.
void Put32(std::vector<u8>& b, u32 at, u32 v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

// Image header at `at` for a texture at `data`.
void PutImageHeader(std::vector<u8>& b, u32 at, u32 width, u32 height, u32 format, u32 data, u32 maxLod) {
  // Height precedes width in the header, the reverse of this function's argument order.
  Put16(b, at, height);
  Put16(b, at + 2, width);
  Put32(b, at + 4, format);
  // An offset from the start of the image; unpacking has to turn it into a pointer.
  Put32(b, at + 8, data);
  Put32(b, at + 12, 1);
  Put32(b, at + 16, 1);
  Put32(b, at + 28, 0x3F000000);  // bias 0.5
  // Byte 35, just after this one, stays zero: it is the unpacked flag, and a fresh image must not
  // have it set.
  b[at + 34] = static_cast<u8>(maxLod);
}

// The renderer's layout of one palettised 8 x 4 texture: palette header at
// 20, palette at 32, image header at 544, data at 608.
std::vector<u8> RendererC8Image() {
  // An 8 x 4 C8 texture is one tile of 32 bytes, so the image ends exactly with its texel data.
  std::vector<u8> b(608 + 32, 0);
  Put32(b, 0, TEX_PALETTE_VERSION);
  Put32(b, 4, 1);
  // The descriptor table sits right behind the 12-byte palette file header. Its single entry holds
  // the image header offset first (544), then the palette header offset (20).
  Put32(b, 8, 12);
  Put32(b, 12, 544);
  Put32(b, 16, 20);
  // 256 entries of two bytes take 512 bytes from offset 32, which ends at 544, exactly where the
  // image header begins.
  Put16(b, 20, 256);
  Put32(b, 24, 1);
  Put32(b, 28, 32);
  // Entry 7 lands on bytes 46 and 47. The first texel below is index 7, so both ends of the lookup
  // carry a recognisable value.
  Put16(b, 32 + 2 * 7, 0xF800);
  PutImageHeader(b, 544, 8, 4, GX_TF_C8, 608, 0);
  b[608] = 7;
  return b;
}

// Two textures without palettes: RGB5A3 8 x 8 with its 4 x 4 level, then
// RGBA8 4 x 4.
std::vector<u8> TwoTextureFile() {
  // Texel data starts at 128: 128 bytes for the 8 x 8 level, 32 for the 4 x 4 level, then 64 for
  // the RGBA8 texture from 288 to 352. The total is 360, which leaves 8 spare bytes at the end.
  std::vector<u8> b(64 + 36 + 36 + 128 + 32 + 64, 0);
  Put32(b, 0, TEX_PALETTE_VERSION);
  Put32(b, 4, 2);
  Put32(b, 8, 16);
  // The two descriptors are at 16 and 24. Their second words, at 20 and 28, stay zero, which means
  // the texture has no palette.
  Put32(b, 16, 32);
  Put32(b, 24, 68);
  PutImageHeader(b, 32, 8, 8, GX_TF_RGB5A3, 128, 1);
  PutImageHeader(b, 68, 4, 4, GX_TF_RGBA8, 128 + 128 + 32, 0);
  return b;
}

TEST(TEXPalette, RendererImageUnpacksWithPaletteAndDataInPlace) {
  std::vector<u8> image = RendererC8Image();
  TEXPalette* pal = TEXUnpackPalette(image.data(), static_cast<u32>(image.size()));
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal->versionNumber, TEX_PALETTE_VERSION);
  ASSERT_EQ(pal->numDescriptors, 1u);
  TEXDescriptor* d = TEXGet(pal, 0);
  ASSERT_NE(d, nullptr);
  const TEXHeader* h = d->textureHeader;
  EXPECT_EQ(h->width, 8);
  EXPECT_EQ(h->height, 4);
  EXPECT_EQ(h->format, u32{GX_TF_C8});
  // The pointer leads into the caller's buffer, not to a copy, so `image` has to outlive `pal`.
  EXPECT_EQ(h->data, image.data() + 608);
  EXPECT_EQ(h->wrapS, 1u);
  EXPECT_FLOAT_EQ(h->LODBias, 0.5f);
  EXPECT_EQ(h->unpacked, 1);
  EXPECT_EQ(image[544 + 35], 1);  // the image records that it was unpacked
  ASSERT_NE(d->clutHeader, nullptr);
  EXPECT_EQ(d->clutHeader->numEntries, 256);
  EXPECT_EQ(d->clutHeader->format, 1u);
  EXPECT_EQ(d->clutHeader->data, image.data() + 32);
  // Byte 22 is the palette header's own unpacked flag, at offset 2 of the header at 20.
  EXPECT_EQ(image[22], 1);
  // Valid indices stop at numDescriptors - 1; the index one past the last gives null.
  EXPECT_EQ(TEXGet(pal, 1), nullptr);
  // Unpacking again (the image already says unpacked) gives the same.
  TEXPalette* again = TEXUnpackPalette(image.data(), static_cast<u32>(image.size()));
  ASSERT_NE(again, nullptr);
  // Were the offsets in the image overwritten by the first unpacking, the second would add the
  // base twice and this pointer would differ. `pal` is still alive here because `h` belongs to it.
  EXPECT_EQ(TEXGet(again, 0)->textureHeader->data, h->data);
  TEXFreePalette(again);
  TEXFreePalette(pal);
  TEXFreePalette(nullptr);
  EXPECT_EQ(TEXGet(nullptr, 0), nullptr);
}

TEST(TEXPalette, SeveralTexturesWithMipLevelsAndNoPalettes) {
  std::vector<u8> image = TwoTextureFile();
  TEXPalette* pal = TEXUnpackPalette(image.data(), static_cast<u32>(image.size()));
  ASSERT_NE(pal, nullptr);
  ASSERT_EQ(pal->numDescriptors, 2u);
  EXPECT_EQ(TEXGet(pal, 0)->clutHeader, nullptr);
  EXPECT_EQ(TEXGet(pal, 0)->textureHeader->maxLOD, 1);
  EXPECT_EQ(TEXGet(pal, 1)->textureHeader->format, u32{GX_TF_RGBA8});
  EXPECT_EQ(TEXGet(pal, 1)->textureHeader->data, image.data() + 288);
  TEXFreePalette(pal);
}

TEST(TEXPalette, MalformedImagesAreRefused) {
  // `base` is a builder function rather than an image, so the damage done by one case can't leak
  // into the next.
  struct Case {
    const char* name;
    std::vector<u8> (*base)();
    std::function<void(std::vector<u8>&)> damage;
  };
  // Several values aim at 32-bit overflow. 0x20000000 descriptors of 8 bytes multiply to 2^32,
  // which wraps to 0, and a palette at 0xFFFFFFF0 plus its 512 bytes wraps to 496, inside the
  // 640-byte image. Others miss narrowly: 288 + 63 is one byte short of the RGBA8 texture's end at
  // 352.
  const Case cases[] = {
      {"wrong version", TwoTextureFile, [](std::vector<u8>& b) { Put32(b, 0, 0x0020AF31); }},
      {"shorter than the palette header", TwoTextureFile, [](std::vector<u8>& b) { b.resize(11); }},
      {"descriptor table beyond the end", TwoTextureFile, [](std::vector<u8>& b) { Put32(b, 4, 0x20000000); }},
      {"image header beyond the end", TwoTextureFile,
       [](std::vector<u8>& b) { Put32(b, 16, static_cast<u32>(b.size()) - 20); }},
      {"no image header", TwoTextureFile, [](std::vector<u8>& b) { Put32(b, 16, 0); }},
      {"second level cut off (truncated file)", TwoTextureFile, [](std::vector<u8>& b) { b.resize(128 + 100); }},
      {"second texture's data cut off", TwoTextureFile, [](std::vector<u8>& b) { b.resize(288 + 63); }},
      {"level count beyond the data", TwoTextureFile, [](std::vector<u8>& b) { b[32 + 34] = 5; }},
      {"format the processor cannot decode", TwoTextureFile, [](std::vector<u8>& b) { Put32(b, 36, 3); }},
      {"zero width", TwoTextureFile, [](std::vector<u8>& b) { Put16(b, 34, 0); }},
      {"palette header beyond the end", RendererC8Image,
       [](std::vector<u8>& b) { Put32(b, 16, static_cast<u32>(b.size()) - 4); }},
      {"palette entries beyond the end", RendererC8Image, [](std::vector<u8>& b) { Put16(b, 20, 0xFFFF); }},
      {"palette data offset beyond the end", RendererC8Image, [](std::vector<u8>& b) { Put32(b, 28, 0xFFFFFFF0); }},
  };
  for (const Case& c : cases) {
    std::vector<u8> image = c.base();
    c.damage(image);
    TEXPalette* pal = TEXUnpackPalette(image.data(), static_cast<u32>(image.size()));
    EXPECT_EQ(pal, nullptr) << c.name;
    // Does nothing for a refused image, and releases the palette if a case is wrongly accepted.
    TEXFreePalette(pal);
  }
}

class TEXPaletteDiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OSInit();
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zm-tex-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    HostDvdSetRoot(root_.string());
    // The tests write their files after this call, so they rely on lookups seeing files added once
    // the disc is initialised.
    DVDInit();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the next disc read.
  void Write(const char* name, const std::vector<u8>& bytes) {
    std::ofstream(root_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path root_;
};

TEST_F(TEXPaletteDiscTest, ReadsPaletteFilesAndRefusesBadOnes) {
  std::vector<u8> icon = RendererC8Image();
  Write("icon.tpl", icon);
  std::vector<u8> truncated = TwoTextureFile();
  // 200 bytes keep both image headers whole but cut the first texture, whose top level runs from
  // 128 to 256.
  truncated.resize(200);
  Write("banner.tpl", truncated);

  TEXPalette* pal = nullptr;
  TEXGetPalette(&pal, "/icon.tpl");
  ASSERT_NE(pal, nullptr);
  const TEXDescriptor* d = TEXGet(pal, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->clutHeader, nullptr);
  EXPECT_EQ(d->textureHeader->data[0], 7);
  // Byte 14 is the high byte of palette entry 7, still in big-endian order after the read.
  EXPECT_EQ(d->clutHeader->data[14], 0xF8);
  TEXFreePalette(pal);

  // A non-null junk pointer, so the null seen afterwards must have been stored by the failing
  // call. It is neither dereferenced nor freed.
  pal = reinterpret_cast<TEXPalette*>(&icon);
  TEXGetPalette(&pal, "/banner.tpl");
  EXPECT_EQ(pal, nullptr);
  TEXGetPalette(&pal, "/missing.tpl");
  EXPECT_EQ(pal, nullptr);
}

}  // namespace
