// Textures: source textures made from files and pixel data with the
// precache switch, reading their files through the default converter, the
// stream records with shared textures and the version gate, rendered
// textures, blit sources, and the renderer data they own.
#include "NiMain/NiSourceTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NiMain/NiBltSource.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiRenderedTexture.h"
#include "NiMain/NiRenderer.h"
#include "tests/NiMain/NiImageTestFiles.h"
#include "tests/support/NullRenderer.h"

namespace {

using Prefs = NiTexture::FormatPrefs;

// A renderer that answers the texture operations as told and records them.
class TextureRenderer : public zmtest::NullRenderer {
  NiDeclareRTTI

      public : explicit TextureRenderer(std::vector<std::string>* pkLog, std::string kTag = "r")
      : m_pkLog(pkLog), m_kTag(std::move(kTag)) {}
  bool PrecacheTexture(NiSourceTexture*) override { return Answer("precache", m_bPrecache); }
  bool CreateRenderTarget(NiRenderedTexture*) override { return Answer("target", m_bTarget); }
  bool PrecacheBltSource(NiBltSource* pkSource) override {
    m_pkLastBlt = pkSource;
    return Answer("blt", true);
  }

  bool m_bPrecache = true;
  bool m_bTarget = true;
  NiBltSource* m_pkLastBlt = nullptr;

 private:
  // Logs before it answers, so a refused request leaves an entry just as an accepted one does.
  // With the default tag a PrecacheTexture call adds "r precache"; the tests compare the whole log
  // to see who was asked, in what order and how often.
  bool Answer(const char* pcWhat, bool bAnswer) {
    m_pkLog->push_back(m_kTag + " " + pcWhat);
    return bAnswer;
  }
  std::vector<std::string>* m_pkLog;
  std::string m_kTag;
};
NiImplementRTTI(TextureRenderer, NiRenderer);

// Renderer data that reports a size and tells when it dies.
class SizedData : public NiTexture::RendererData {
 public:
  SizedData(u32 uiWidth, u32 uiHeight, int* piDeaths)
      : m_uiWidth(uiWidth), m_uiHeight(uiHeight), m_piDeaths(piDeaths) {}
  // Counts the destruction through a borrowed pointer, so the counter has to outlive the data
  // object.
  ~SizedData() override { ++*m_piDeaths; }
  bool HasPalette() const override { return false; }
  u32 GetWidth() const override { return m_uiWidth; }
  u32 GetHeight() const override { return m_uiHeight; }
  const NiPixelFormatDesc& GetPixelFormat() const override { return NiPixelFormatDesc::RGBA32; }

 private:
  u32 m_uiWidth, m_uiHeight;
  int* m_piDeaths;
};

// The precache switch is static state of NiSourceTexture, so the fixture turns it on before each
// test and again afterwards; a test that turns it off cannot change what a later one sees.
class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiPixelData::RegisterLoaders();
    NiSourceTexture::RegisterLoaders();
    NiSourceTexture::SetUsePrecache(true);
  }
  void TearDown() override { NiSourceTexture::SetUsePrecache(true); }

  DiscRoot root;  // the disc that file look-ups ask
  std::vector<std::string> log;
};

// The named-object part of a record: no name (or the given one), no extra
// data, no controllers.
NifBytes& NamedPart(NifBytes& nif, const std::string& name = "") {
  return nif.Str(name).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
}

// Appends one external texture record: class name, named part, a byte 1 for external, the file
// name, three u32 preferences (pixel layout first) and the kept byte. No pixel data flag or link
// is written, unlike in the embedded form. The caller writes the header before it and the list of
// top objects after it; U32(1).U32(0) there means one top object, record 0.
NifBytes& ExternalTextureRecord(NifBytes& nif, const std::string& file, u32 layout = 2, u8 kept = 1) {
  NamedPart(nif.Str("NiSourceTexture")).Raw(std::string(1, '\1')).Str(file);
  return nif.U32(layout).U32(1).U32(3).Raw(std::string(1, char(kept)));
}

NiRefPtr<NiObject> LoadOne(const NifBytes& nif, NiStream& stream) {
  if (!stream.LoadMemory(nif.bytes.data(), u32(nif.bytes.size()))) return nullptr;
  return stream.GetObjectAt(0);
}

TEST_F(TextureTest, CreateFromFileStandardisesTheNameAndFollowsThePrecacheSwitch) {
  NiRefPtr<TextureRenderer> renderer = MAVO_NEW TextureRenderer(&log);
  const Prefs prefs(Prefs::HIGH_COLOR_16, Prefs::MIP_YES, Prefs::BINARY);

  // The literal spells two backslashes in a row. They become a single forward slash, so the stored
  // name is textures/wood.tga.
  NiRefPtr<NiSourceTexture> texture = NiSourceTexture::CreateFromFile("textures\\\\wood.tga", prefs);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetRefCount(), 1u);  // ours only
  EXPECT_STREQ(texture->GetFileName(), "textures/wood.tga");
  EXPECT_STREQ(texture->GetPlatformSpecificFileName(), "textures/wood.tga");
  EXPECT_TRUE(texture->GetFormatPreferences() == prefs);
  EXPECT_EQ(texture->GetKept(), 1u);
  EXPECT_EQ(texture->GetPixelData(), nullptr);  // the file is not read
  EXPECT_EQ(texture->GetWidth(), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"r precache"}));

  renderer->m_bPrecache = false;
  EXPECT_EQ(NiSourceTexture::CreateFromFile("a.tga"), nullptr);
  NiRefPtr<NiPixelData> pixels = MAVO_NEW NiPixelData(4, 2, NiPixelFormatDesc::RGB24, 1);
  EXPECT_EQ(NiSourceTexture::CreateFromPixelData(pixels), nullptr);
  EXPECT_EQ(pixels->GetRefCount(), 1u);  // the refused texture let go of it

  NiSourceTexture::SetUsePrecache(false);
  // Drops the entries the two refused creations left, so that the empty log below speaks only for
  // the creation with the switch off.
  log.clear();
  NiRefPtr<NiSourceTexture> unprepared = NiSourceTexture::CreateFromPixelData(pixels);
  // The renderer would still refuse, but with the switch off it is not asked and the texture is
  // made.
  ASSERT_NE(unprepared, nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(pixels->GetRefCount(), 2u);
  EXPECT_EQ(unprepared->GetWidth(), 4u);
  EXPECT_EQ(unprepared->GetHeight(), 2u);
  EXPECT_TRUE(unprepared->GetFormatPreferences() == NiSourceTexture::ms_kDefaultPrefs);
  EXPECT_TRUE(NiSourceTexture::ms_kDefaultPrefs ==
              Prefs(Prefs::LAYOUT_DEFAULT, Prefs::MIP_DEFAULT, Prefs::ALPHA_DEFAULT));
}

TEST_F(TextureTest, PrecacheAsksRenderersInOrderAndStopsAtTheFirstRefusal) {
  NiRefPtr<NiSourceTexture> texture;
  {
    // Created with the switch off so that nothing is asked yet. The switch stays off below, which
    // shows that a direct Precache call goes to the renderers regardless.
    NiSourceTexture::SetUsePrecache(false);
    texture = NiSourceTexture::CreateFromFile("a.tga");
  }
  EXPECT_TRUE(texture->Precache());  // no renderer at all
  NiRefPtr<TextureRenderer> first = MAVO_NEW TextureRenderer(&log, "first");
  NiRefPtr<TextureRenderer> second = MAVO_NEW TextureRenderer(&log, "second");
  EXPECT_TRUE(texture->Precache());
  first->m_bPrecache = false;
  EXPECT_FALSE(texture->Precache());
  // The pass over two willing renderers asks both; the last one ends at first, so no entry of
  // second follows. The call made before there was a renderer left no entry.
  EXPECT_EQ(log, (std::vector<std::string>{"first precache", "second precache", "first precache"}));
}

TEST_F(TextureTest, RendererDataGivesTheSizeAndDiesWithTheTexture) {
  NiSourceTexture::SetUsePrecache(false);
  int deaths = 0;
  {
    NiRefPtr<NiSourceTexture> texture =
        NiSourceTexture::CreateFromPixelData(MAVO_NEW NiPixelData(4, 2, NiPixelFormatDesc::RGB24, 1));
    // The texture takes over this raw pointer and with it the linked successor, so the test must
    // delete neither.
    auto* data = new SizedData(64, 32, &deaths);
    data->SetNext(new SizedData(1, 1, &deaths));
    texture->SetRendererData(data);
    // The head of the chain decides: 64 by 32 wins over the 4 by 2 of the pixel data and over the
    // 1 by 1 of the second entry.
    EXPECT_EQ(texture->GetWidth(), 64u);
    EXPECT_EQ(texture->GetHeight(), 32u);
  }
  // Both links of the chain died with the texture, one count each.
  EXPECT_EQ(deaths, 2);
}

TEST_F(TextureTest, LoadPixelDataFromFileReadsThroughTheDefaultConverter) {
  // LoadPixelDataFromFile takes its converter from this global default, so it is set before the
  // first read.
  NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  NiSourceTexture::SetUsePrecache(false);
  // A 24-bit TGA stores blue, green, red, so the file bytes 1 2 3 come out as the RGB pixel 3 2 1.
  root.Write("maps/stone.tga", MakeTga({.width = 2, .height = 1, .depth = 24, .pixels = {1, 2, 3, 4, 5, 6}}));

  NiRefPtr<NiSourceTexture> texture = NiSourceTexture::CreateFromFile("maps\\stone.tga");
  texture->LoadPixelDataFromFile();
  NiRefPtr<NiPixelData> first = texture->GetPixelData();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LevelBytes(*first), (ImageBytes{3, 2, 1, 6, 5, 4}));

  // Read again: the current pixel data is offered and receives the image.
  root.Write("maps/stone.tga", MakeTga({.width = 2, .height = 1, .depth = 24, .pixels = {7, 8, 9, 10, 11, 12}}));
  texture->LoadPixelDataFromFile();
  // Same object as before, with new contents. Code that holds on to the pixel data sees the reread
  // image, as first does on the next line.
  EXPECT_EQ(texture->GetPixelData(), first.Get());
  EXPECT_EQ(LevelBytes(*first), (ImageBytes{9, 8, 7, 12, 11, 10}));

  texture->DropPixelData();
  EXPECT_EQ(texture->GetPixelData(), nullptr);
  std::filesystem::remove(std::filesystem::path(root.dir()) / "maps/stone.tga");
  texture->LoadPixelDataFromFile();
  EXPECT_EQ(texture->GetPixelData(), nullptr);

  // A texture of pixel data has no file to read.
  NiRefPtr<NiSourceTexture> inMemory = NiSourceTexture::CreateFromPixelData(first);
  // With no file name the call leaves the existing pixel data in place instead of clearing it.
  inMemory->LoadPixelDataFromFile();
  EXPECT_EQ(inMemory->GetPixelData(), first.Get());
}

TEST_F(TextureTest, StreamRecordsRoundTrip) {
  NiSourceTexture::SetUsePrecache(false);
  NiRefPtr<NiPixelData> pixels = MAVO_NEW NiPixelData(2, 1, NiPixelFormatDesc::RGBA32, 1);
  for (u32 i = 0; i < 8; ++i) pixels->GetBuffer()[i] = u8(10 + i);
  const Prefs prefs(Prefs::TRUE_COLOR_32, Prefs::MIP_NO, Prefs::SMOOTH);

  NiRefPtr<NiSourceTexture> internal = NiSourceTexture::CreateFromPixelData(pixels, prefs);
  internal->SetName("skin");
  NiStream save;
  save.AddTopObject(internal);
  u8* buffer = nullptr;
  u32 size = 0;
  // SaveMemory allocates the buffer; the caller releases it with MAVOFree.
  ASSERT_TRUE(save.SaveMemory(buffer, size));
  // The texture's record is the first; after its named part: external 0,
  // has pixel data 1, the pixel data's link id (1), the preferences and the
  // kept flag.
  NifBytes expected;
  expected.Header(NiStream::kMaximumVersion, 2);
  // The length argument of 2 is needed because the string starts with a zero byte and would
  // otherwise be empty. The preferences follow in the order layout 2 (TRUE_COLOR_32), mip 0
  // (MIP_NO) and alpha 2 (SMOOTH).
  NamedPart(expected.Str("NiSourceTexture"), "skin").Raw(std::string("\0\1", 2)).U32(1).U32(2).U32(0).U32(2);
  expected.Raw(std::string(1, '\1'));
  // Checked first, since the next line reads that many bytes from the buffer. Only this prefix is
  // compared; the pixel data record comes after it.
  ASSERT_GE(size, expected.bytes.size());
  EXPECT_EQ(std::vector<u8>(buffer, buffer + expected.bytes.size()), expected.bytes);

  NiStream load;
  ASSERT_TRUE(load.LoadMemory(buffer, size));
  // Freed before the loaded texture is looked at, so the loaded objects must not point into the
  // buffer.
  MAVOFree(buffer);
  NiSourceTexture* loaded = NiKindCast<NiSourceTexture>(load.GetObjectAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->Equals(internal));
  ASSERT_NE(loaded->GetPixelData(), nullptr);
  EXPECT_EQ(LevelBytes(*loaded->GetPixelData()), LevelBytes(*pixels));

  NiRefPtr<NiSourceTexture> external = NiSourceTexture::CreateFromFile("maps/wood.tga", prefs);
  NiRefPtr<NiObject> reloaded = NiObject::CopyThroughStream(external);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_TRUE(reloaded->Equals(external));
  EXPECT_STREQ(static_cast<NiSourceTexture*>(reloaded.Get())->GetFileName(), "maps/wood.tga");
}

TEST_F(TextureTest, TruncatedTextureFilesFailToLoad) {
  NiSourceTexture::SetUsePrecache(false);
  NiRefPtr<NiPixelData> pixels = MAVO_NEW NiPixelData(2, 2, NiPixelFormatDesc::RGB24, 1);
  std::memset(pixels->GetBuffer(), 7, pixels->GetTotalSizeInBytes());
  NiStream save;
  // One embedded and one external texture, so the cuts below fall in both record forms and in the
  // pixel data record.
  save.AddTopObject(NiSourceTexture::CreateFromPixelData(pixels));
  save.AddTopObject(NiSourceTexture::CreateFromFile("maps/a.tga"));
  u8* buffer = nullptr;
  u32 size = 0;
  ASSERT_TRUE(save.SaveMemory(buffer, size));
  const std::vector<u8> file(buffer, buffer + size);
  MAVOFree(buffer);
  // Tries each proper prefix, from zero bytes to one byte short. Even a file that lacks just its
  // last byte, within the closing list of top objects, must be refused.
  for (u32 cut = 0; cut < size; ++cut) {
    NiStream load;
    EXPECT_FALSE(load.LoadMemory(file.data(), cut)) << cut;
  }
  NiStream load;
  // The uncut file loads, so the failures above come from the cuts and not from the records.
  EXPECT_TRUE(load.LoadMemory(file.data(), size));
}

TEST_F(TextureTest, EqualityComparesNamesPixelsPreferencesAndTheKeptFlag) {
  NiSourceTexture::SetUsePrecache(false);
  NifBytes kept, dropped, other;
  // The file dropped differs from kept in the kept byte alone, and other in the case of one letter
  // alone, so each unequal result below has a single cause.
  ExternalTextureRecord(kept.Header(NiStream::kMaximumVersion, 1), "a.tga", 2, 1).U32(1).U32(0);
  ExternalTextureRecord(dropped.Header(NiStream::kMaximumVersion, 1), "a.tga", 2, 0).U32(1).U32(0);
  ExternalTextureRecord(other.Header(NiStream::kMaximumVersion, 1), "A.tga", 2, 1).U32(1).U32(0);
  // A stream each, because two records naming one file in the same stream would share one texture,
  // and kept and dropped both name a.tga.
  NiStream s1, s2, s3;
  NiRefPtr<NiObject> a = LoadOne(kept, s1), b = LoadOne(dropped, s2), c = LoadOne(other, s3);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(a->Equals(b));
  EXPECT_FALSE(a->Equals(c));  // names compare with case
  EXPECT_TRUE(a->Equals(NiObject::CopyThroughStream(a)));
}

TEST_F(TextureTest, RecordsNamingOneFileShareOneTexture) {
  NifBytes nif;
  nif.Header(NiStream::kMaximumVersion, 3);
  ExternalTextureRecord(nif, "maps/one.tga");
  ExternalTextureRecord(nif, "maps/two.tga");
  ExternalTextureRecord(nif, "maps/one.tga");
  nif.U32(3).U32(0).U32(1).U32(2);
  NiSourceTexture::SetUsePrecache(false);
  NiStream stream;
  ASSERT_TRUE(stream.LoadMemory(nif.bytes.data(), u32(nif.bytes.size())));
  ASSERT_EQ(stream.GetObjectCount(), 3u);
  EXPECT_EQ(stream.GetObjectAt(0), stream.GetObjectAt(2));
  EXPECT_NE(stream.GetObjectAt(0), stream.GetObjectAt(1));

  // A caller's shared map carries the texture into a later load.
  NiStream::SharedObjectMap shared(37, true);
  NiStream first, second;
  // The streams get only the address, so the map is declared before them and outlives them.
  first.SetSharedObjectMap(&shared);
  second.SetSharedObjectMap(&shared);
  NifBytes single;
  ExternalTextureRecord(single.Header(NiStream::kMaximumVersion, 1), "maps/one.tga").U32(1).U32(0);
  ASSERT_TRUE(first.LoadMemory(single.bytes.data(), u32(single.bytes.size())));
  ASSERT_TRUE(second.LoadMemory(single.bytes.data(), u32(single.bytes.size())));
  EXPECT_EQ(first.GetObjectAt(0), second.GetObjectAt(0));
}

TEST_F(TextureTest, OldFilesStoredTheBumpLayoutForTheDefault) {
  NiSourceTexture::SetUsePrecache(false);
  struct Case {
    u32 version;
    u32 layout;
  };
  // The gate lies between 0x0303000B and 0x0303000C. A stored layout of 4 reads as 5 in a file of
  // the older version; at 0x0303000C and at the newest version it stays 4.
  for (const Case& c : {Case{0x0303000B, 5}, Case{0x0303000C, 4}, Case{NiStream::kMaximumVersion, 4}}) {
    SCOPED_TRACE(c.version);
    NifBytes nif;
    ExternalTextureRecord(nif.Header(c.version, 1), "bump.tga", 4).U32(1).U32(0);
    NiStream stream;
    NiRefPtr<NiObject> object = LoadOne(nif, stream);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<NiSourceTexture*>(object.Get())->GetFormatPreferences().m_ePixelLayout, c.layout);
  }
}

TEST_F(TextureTest, LoadedTexturesArePrecachedOnlyWhileTheSwitchIsOn) {
  NiRefPtr<TextureRenderer> renderer = MAVO_NEW TextureRenderer(&log);
  NifBytes nif;
  ExternalTextureRecord(nif.Header(NiStream::kMaximumVersion, 1), "a.tga").U32(1).U32(0);
  for (bool on : {true, false}) {
    log.clear();
    NiSourceTexture::SetUsePrecache(on);
    NiStream stream;
    ASSERT_NE(LoadOne(nif, stream), nullptr);
    EXPECT_EQ(log.size(), on ? 1u : 0u);
  }
  // A refusal at the end of loading does not fail the load.
  renderer->m_bPrecache = false;
  NiSourceTexture::SetUsePrecache(true);
  NiStream stream;
  // Unlike CreateFromFile, which returns null on the same refusal.
  EXPECT_NE(LoadOne(nif, stream), nullptr);
}

TEST_F(TextureTest, RenderedTextures) {
  NiRefPtr<TextureRenderer> renderer = MAVO_NEW TextureRenderer(&log);
  NiRefPtr<NiRenderedTexture> target = NiRenderedTexture::Create(256, 128, renderer);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetWidth(), 256u);
  EXPECT_EQ(target->GetHeight(), 128u);
  EXPECT_EQ(log, (std::vector<std::string>{"r target"}));
  log.clear();
  // Three requests turned down before the renderer is asked, as the empty log shows: a zero width,
  // a width of 96, which is not a power of two, and a null renderer.
  EXPECT_EQ(NiRenderedTexture::Create(0, 128, renderer), nullptr);
  EXPECT_EQ(NiRenderedTexture::Create(96, 64, renderer), nullptr);
  EXPECT_EQ(NiRenderedTexture::Create(64, 64, nullptr), nullptr);
  EXPECT_TRUE(log.empty());
  renderer->m_bTarget = false;
  EXPECT_EQ(NiRenderedTexture::Create(64, 64, renderer), nullptr);
}

TEST_F(TextureTest, BlitSourceRecords) {
  NiRefPtr<TextureRenderer> renderer = MAVO_NEW TextureRenderer(&log);
  // An external blit source, then one linking the pixel data of record 2.
  NifBytes nif;
  // Three records follow, but the list after them names only 0 and 1 as top objects; the pixel
  // data in record 2 is reached through its link.
  nif.Header(NiStream::kMaximumVersion, 3);
  nif.Str("NiBltSource").Raw(std::string(1, '\1')).Str("hud/logo.tga");
  // Blit source records carry no named part, so the external flag follows the class name at once.
  // Here it is 0, then 1 for has pixel data, then a link to record 2, which comes later in the
  // file.
  nif.Str("NiBltSource").Raw(std::string("\0\1", 2)).U32(2);
  AppendPixelDataRecord(nif, NiPixelFormatDesc::RGBA32, 0xFFFFFFFF, 4, {{2, 1, 0}}, 8);
  nif.U32(2).U32(0).U32(1);
  NiStream stream;
  ASSERT_TRUE(stream.LoadMemory(nif.bytes.data(), u32(nif.bytes.size())));
  auto* external = NiKindCast<NiBltSource>(stream.GetObjectAt(0));
  auto* inMemory = NiKindCast<NiBltSource>(stream.GetObjectAt(1));
  ASSERT_NE(external, nullptr);
  ASSERT_NE(inMemory, nullptr);
  EXPECT_STREQ(external->GetFileName(), "hud/logo.tga");
  EXPECT_EQ(external->GetPixelData(), nullptr);
  ASSERT_NE(inMemory->GetPixelData(), nullptr);
  EXPECT_EQ(inMemory->GetWidth(), 2u);
  EXPECT_EQ(log, (std::vector<std::string>{"r blt", "r blt"}));  // each precached as its links resolve

  NiRefPtr<NiObject> copy = NiObject::CopyThroughStream(inMemory);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(static_cast<NiBltSource*>(copy.Get())->GetPixelData(), nullptr);
  EXPECT_TRUE(static_cast<NiBltSource*>(copy.Get())->GetPixelData()->Equals(inMemory->GetPixelData()));
}

}  // namespace
