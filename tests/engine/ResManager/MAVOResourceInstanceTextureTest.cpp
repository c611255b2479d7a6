/*
 * Tests how texture resources find their image: by key in a loaded dictionary, from a file on
 * disc, or from pixels in memory. The key is the name without folders and extension, in upper
 * case. Tga and NifImage build the files for the fallback test, where the chosen file name and the
 * width show which one was used. The last two tests also check the state and references that
 * loading and unloading leave behind.
 */
#include "tests/NiMain/NiStreamBytes.h"
#include "tests/engine/ResManager/res_test_support.h"

namespace restest {
namespace {

TEST(TextureKey, CutsExtensionAndFolders) {
  Root();
  struct Case {
    const char* name;
    const char* key;
  } const kCases[] = {
      {"data\\gui\\image\\skint1", "SKINT1"},
      {"skint1", "SKINT1"},
      {"data\\car.body.nif", "CAR"},
      {"data.old\\car", "DATA"},
      {".hidden", ".HIDDEN"},
      {"\\lead", "\\LEAD"},
      {"\\data\\lead", "LEAD"},
      {"data\\gui\\", ""},
      {"", ""},
  };
  for (const Case& c : kCases) {
    // The name is cut at its first dot before the folders go, so "data.old\car" becomes "data" and
    // then DATA. A dot or backslash at position 0 is not cut, which keeps .HIDDEN and \LEAD whole.
    const CMAVOString key = MAVOTextureKey(c.name);
    // An empty key may have a null c_str, which EXPECT_STREQ would not treat as equal to "".
    EXPECT_STREQ(key.c_str() != nullptr ? key.c_str() : "", c.key) << c.name;
  }
}

// A 32-bit TGA of the given width (and height), top-down.
std::vector<u8> Tga(u16 width) {
  std::vector<u8> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bytes.push_back(u8(width));
  bytes.push_back(u8(width >> 8));
  bytes.push_back(u8(width));
  bytes.push_back(u8(width >> 8));
  bytes.push_back(32);
  // In the descriptor byte 0x20 marks the top row as first and 8 is the number of alpha bits. The
  // header is now 18 bytes, so a 16-wide image takes 18 + 1024 bytes.
  bytes.push_back(0x28);
  bytes.resize(bytes.size() + 4u * width * width, 0x80);
  return bytes;
}

// A NIF file whose one top object is a width x width image.
std::vector<u8> NifImage(u32 width) {
  return NiStreamBytesOf({MAVO_NEW NiPixelData(width, width, NiPixelFormatDesc::RGBA32, 1)});
}

// Rows "a" and "b" differ in the NIF's width: 16 is taken, 8 is passed over for the TGA. With no
// file at all, "d" still gets a texture, named after the last candidate and 0 wide.
TEST_F(ResTest, TextureFilesFallBackFromNifToDdsToTga) {
  struct Case {
    const char* name;
    u32 nifWidth;  // 0: no file
    u32 tgaWidth;
    const char* chosen;  // the file name the texture ends with
    u32 width;
  } const kCases[] = {
      {"a", 16, 16, "A.NIF", 16},
      {"b", 8, 16, "B.TGA", 16},
      {"c", 0, 32, "C.TGA", 32},
      {"d", 0, 0, "D.TGA", 0},
  };
  for (const Case& c : kCases) {
    if (c.nifWidth != 0) disc.Write(std::string(c.name) + ".nif", NifImage(c.nifWidth));
    if (c.tgaWidth != 0) disc.Write(std::string(c.name) + ".tga", Tga(u16(c.tgaWidth)));
    auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
        manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, c.name));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetLoadState(), 4u);
    auto* texture = NiKindCast<NiSourceTexture>(resource->GetTexture());
    ASSERT_NE(texture, nullptr) << c.name;
    const std::string file = texture->GetFileName() != nullptr ? texture->GetFileName() : "";
    EXPECT_NE(file.find(c.chosen), std::string::npos) << file;
    EXPECT_EQ(texture->GetWidth(), c.width) << c.name;
  }
}

TEST_F(ResTest, TexturesComeFromTheFirstDictionaryThatHasTheKey) {
  NiStream stream;
  auto* skin = NiSourceTexture::CreateFromPixelData(MAVO_NEW NiPixelData(4, 4, NiPixelFormatDesc::RGBA32, 1));
  skin->SetName("SKINT1");
  stream.AddTopObject(skin);
  u8* buffer = nullptr;
  u32 size = 0;
  ASSERT_TRUE(stream.SaveMemory(buffer, size));
  disc.Write("gui.nif", std::vector<u8>(buffer, buffer + size));
  // SaveMemory allocated the buffer, so it is freed here once the vector has its copy.
  MAVOFree(buffer);
  Read("class CMAVOResourceArena { res CMAVOResourceInstanceTextureDictionary \"gui.nif\" }\n");
  auto* dictionary = Named<CMAVOResourceInstanceTextureDictionary>("GUI.NIF");
  auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
      manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, "data\\gui\\image\\skint1"));
  EXPECT_EQ(resource->GetTexture(), dictionary->FindTexture("SKINT1"));
  // Needed beside the line above, where two nulls would also be equal.
  EXPECT_NE(resource->GetTexture(), nullptr);
  resource->Unload();
  EXPECT_EQ(resource->GetTexture(), nullptr);
  EXPECT_EQ(resource->GetLoadState(), 1u);
}

TEST_F(ResTest, ImagesInMemoryBecomeTextures) {
  const u8 pixels[] = {0xF0, 0xF2, 0xF0, 0xF3, 0x12, 0x3F};
  const MAVOInMemoryImage image = {3, 1, 0, pixels};
  auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
      manager->FindOrCreateResource(CMAVOResourceInstanceTexture::ms_classId, "gui\\cursor"));
  // The arena passed in gains a reference to the resource, which the count of 1 below checks.
  resource->LoadFromImage(image, "GUI\\CURSOR", manager->GetDefaultArena());
  EXPECT_EQ(resource->GetLoadState(), 4u);
  EXPECT_EQ(manager->GetDefaultArena()->OwnedReferenceCount(), 1u);
  auto* texture = NiKindCast<NiSourceTexture>(resource->GetTexture());
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->GetPixelData(), nullptr);
  const u8* out = texture->GetPixelData()->GetPixels();
  // Each pixel is two bytes, read as four hex digits. The first three times 16 give the colour, so
  // 12 3F becomes 10 20 30. The fourth decides alpha: 2 gives 0, while 3 and F give 255.
  EXPECT_EQ(std::vector<u8>(out, out + 12),
            (std::vector<u8>{0xF0, 0x00, 0xF0, 0, 0xF0, 0x00, 0xF0, 255, 0x10, 0x20, 0x30, 255}));
}

}  // namespace
}  // namespace restest
