/*
 * Finds textures by name and replaces textures in scenes with those of a dictionary. A texture
 * resource asks the dictionaries first and turns to image files only when none has the key. A
 * dictionary reads its file into a shared-object map, takes over textures that other loaded
 * dictionaries hold under the same names, and then applies itself to loaded NIFs. NIFs loaded
 * later fetch it themselves in EnsureLoaded, so either load order works. The replacement relies on
 * a scene's textures carrying their map keys as names, which LoadScene sees to.
 */
#include "engine/ResManager/MAVOResourceInstanceTexture.h"

#include <cstring>

#include "NiMain/NiPixelData.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTextureEffect.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/Pak/MAVOFile.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// Used for ".tga" files and in-memory images; ".nif" and ".dds" files take the default
// preferences.
const NiTexture::FormatPrefs kHighColourPrefs(NiTexture::FormatPrefs::HIGH_COLOR_16,
                                              NiTexture::FormatPrefs::MIP_DEFAULT,
                                              NiTexture::FormatPrefs::ALPHA_DEFAULT);

// The texture found under the texture's own name in the map, or null.
NiTexture* Replacement(NiTexture* current, const CMAVOSharedObjectMap& map) {
  // A texture without a name cannot be looked up and stays in the scene as it is.
  if (current == nullptr || current->GetName() == nullptr) return nullptr;
  return NiKindCast<NiTexture>(map.Find(current->GetName()));
}

// Swaps the textures of the scene's texture effects and of the first six
// map slots of its texturing properties (never the decal slot) for the
// objects the map holds under their names.
void SwapSceneTextures(NiAVObject* root, const CMAVOSharedObjectMap& map) {
  if (root == nullptr) return;
  CMAVONodeIterator walk(root);
  while (NiAVObject* object = walk.Next()) {
    if (NiTextureEffect* effect = NiKindCast<NiTextureEffect>(object)) {
      if (NiTexture* found = Replacement(effect->GetTexture(), map)) effect->SetTexture(found);
    }
    auto* texturing = NiKindCast<NiTexturingProperty>(object->GetPropertyByType(NiProperty::TEXTURING));
    if (texturing == nullptr) continue;
    for (u32 slot = NiTexturingProperty::BASE_INDEX; slot <= NiTexturingProperty::BUMP_INDEX; ++slot) {
      NiTexturingPropertyMap* slotMap = texturing->GetMap(slot);
      if (slotMap == nullptr) continue;
      if (NiTexture* found = Replacement(slotMap->m_spTexture, map)) slotMap->m_spTexture = found;
    }
  }
}

// A texture of the upper-cased file name, or null.
NiRefPtr<NiTexture> TextureFromFile(const char* name, const char* extension, const NiTexture::FormatPrefs& prefs) {
  CMAVOString fileName(name, extension);
  fileName.MakeUpper();
  return NiSourceTexture::CreateFromFile(fileName.c_str() != nullptr ? fileName.c_str() : "", prefs);
}

bool Missing(const NiTexture* texture) {
  // A width of 8 still counts as missing, 9 does not. The null test has to come first.
  return texture == nullptr || texture->GetWidth() <= CMAVOResourceInstanceTexture::kMissingWidth;
}

}  // namespace

CMAVOString MAVOTextureKey(const char* name) {
  const char* text = name != nullptr ? name : "";
  u32 length = static_cast<u32>(std::strlen(text));
  // Only the first dot is looked at: "gui\skin.v2" is cut to "gui\skin", while a name that begins
  // with a dot is not cut at all.
  if (const char* dot = std::strchr(text, '.'); dot != nullptr && dot != text) length = static_cast<u32>(dot - text);
  u32 start = 0;
  for (;;) {
    // The search starts one past start, so a backslash at the start of a part does not split it.
    // In "data\gui\image\skint1" start moves from 0 to 5, 9 and 15, and the last six characters
    // remain; "\skin" keeps its backslash. A trailing backslash puts start at length and gives an
    // empty key.
    u32 i = start + 1;
    while (i < length && text[i] != '\\') ++i;
    if (i >= length) break;
    start = i + 1;
  }
  CMAVOString key(text + start, static_cast<s32>(length - start));
  key.MakeUpper();
  return key;
}

// ---- Textures ---------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOResourceInstanceTexture)

void CMAVOResourceInstanceTexture::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOResourceInstance::ms_classId, nullptr);
}

CMAVOResourceInstanceTexture::CMAVOResourceInstanceTexture(CMAVOKelChildList* parent,
                                                           CMAVOKelRegistration* registration)
    : CAMAVOResourceInstance(parent, registration) {}

void CMAVOResourceInstanceTexture::Unload() {
  texture = nullptr;
  SetLoadState(MAVO_RES_IDLE, 1);
}

void CMAVOResourceInstanceTexture::Load(const char* textureName) {
  name = CMAVOString(textureName);
  // The key serves the dictionary lookup only; the file attempts below use the full name with its
  // path.
  const CMAVOString key = MAVOTextureKey(textureName);
  CMAVOKelInstanceIterator dictionaries(CMAVOResourceInstanceTextureDictionary::ms_classId, 1);
  while (CMAVOKel* object = dictionaries.Next()) {
    texture = nullptr;
    if (NiSourceTexture* found =
            static_cast<CMAVOResourceInstanceTextureDictionary*>(object)->FindTexture(key.c_str())) {
      // The first dictionary with a match wins, and no file is opened.
      texture = found;
      SetLoadState(MAVO_RES_LOADED, 1);
      return;
    }
  }
  texture = TextureFromFile(textureName, ".nif", NiSourceTexture::ms_kDefaultPrefs);
  // A texture that is too narrow is let go before the next extension is tried. The ".tga" result
  // is not tested again, so it is kept whatever its width.
  if (Missing(texture)) {
    texture = nullptr;
    CMAVOString ddsName(textureName, ".dds");
    ddsName.MakeUpper();
    CMAVOFile held(ddsName.c_str() != nullptr ? ddsName.c_str() : "", 0);
    texture = TextureFromFile(textureName, ".dds", NiSourceTexture::ms_kDefaultPrefs);
  }
  if (Missing(texture)) {
    texture = nullptr;
    texture = TextureFromFile(textureName, ".tga", kHighColourPrefs);
  }
  SetLoadState(MAVO_RES_LOADED, 1);
}

void CMAVOResourceInstanceTexture::LoadFromImage(const MAVOInMemoryImage& image, const char* textureName,
                                                 CMAVOResourceArena* owner) {
  NiRefPtr<NiPixelData> pixels = MAVO_NEW NiPixelData(image.width, image.height, NiPixelFormatDesc::RGBA32, 1);
  // The copy writes 4 bytes per pixel over width * height pixels in one run, so it is done only if
  // the pixel data really has the requested width.
  if (pixels != nullptr && image.pixels != nullptr && pixels->GetWidth() == image.width) {
    u8* out = pixels->GetPixels();
    const u32 count = image.width * image.height;
    for (u32 i = 0; i < count; ++i) {
      // Built byte by byte, so the result does not depend on the machine's byte order. Bytes 4A F2
      // give 0x4AF2: red 0x40, green 0xA0, blue 0xF0, and alpha 2 becomes 0.
      const u32 value = (u32(image.pixels[2 * i]) << 8) | image.pixels[2 * i + 1];
      // Each 4-bit colour value goes into the upper half of its byte, so full intensity comes out
      // as 240, not 255.
      out[4 * i + 0] = static_cast<u8>(((value >> 12) & 0xF) << 4);
      out[4 * i + 1] = static_cast<u8>(((value >> 8) & 0xF) << 4);
      out[4 * i + 2] = static_cast<u8>(((value >> 4) & 0xF) << 4);
      // Alpha is reduced to on or off: 0 to 2 become transparent, 3 to 15 opaque.
      out[4 * i + 3] = (value & 0xF) >= 3 ? 255 : 0;
    }
  }
  name = CMAVOString(textureName);
  if (owner != nullptr) owner->AddResource(this);
  texture = pixels != nullptr ? NiSourceTexture::CreateFromPixelData(pixels, kHighColourPrefs) : nullptr;
  SetLoadState(MAVO_RES_LOADED, 1);
}

// ---- Texture dictionaries ---------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOResourceInstanceTextureDictionary)

void CMAVOResourceInstanceTextureDictionary::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOResourceInstance::ms_classId, nullptr);
}

CMAVOResourceInstanceTextureDictionary::CMAVOResourceInstanceTextureDictionary(CMAVOKelChildList* parent,
                                                                               CMAVOKelRegistration* registration)
    : CAMAVOResourceInstance(parent, registration) {}

CMAVOResourceInstanceTextureDictionary::~CMAVOResourceInstanceTextureDictionary() { textures.RemoveAll(); }

void CMAVOResourceInstanceTextureDictionary::Unload() {
  textures.RemoveAll();
  SetLoadState(MAVO_RES_IDLE, 1);
}

NiSourceTexture* CMAVOResourceInstanceTextureDictionary::FindTexture(const char* textureName) {
  // Gives null as well for an entry that is not a source texture. The name is used as it comes, so
  // callers pass a finished key, such as one from MAVOTextureKey.
  return NiKindCast<NiSourceTexture>(textures.Find(textureName));
}

void CMAVOResourceInstanceTextureDictionary::Load(const char* fileName) {
  // The state stays busy until the end on purpose for ApplyToNIF below: it reaches EnsureLoaded
  // through GetScene, which applies only a loaded dictionary and so does not apply this one a
  // second time.
  SetLoadState(MAVO_RES_BUSY, 1);
  name = CMAVOString(fileName);
  {
    NiStream stream;
    stream.SetSharedObjectMap(&textures);
    if (stream.LoadFile(fileName)) {
      // Done before the NIFs are served, so that they receive the textures shared with other
      // dictionaries and not this file's own duplicates.
      ShareTexturesWithLoadedDictionaries();
      CMAVOKelInstanceIterator nifs(CMAVOResourceInstanceNIF::ms_classId, 1);
      while (CMAVOKel* object = nifs.Next()) {
        auto* nif = static_cast<CMAVOResourceInstanceNIF*>(object);
        if (nif->GetDictionaryName() == name && nif->GetLoadState() == MAVO_RES_LOADED) ApplyToNIF(nif);
      }
    }
  }
  SetLoadState(MAVO_RES_LOADED, 1);
}

void CMAVOResourceInstanceTextureDictionary::ShareTexturesWithLoadedDictionaries() {
  CMAVOKelInstanceIterator others(ms_classId, 0);
  while (CMAVOKel* object = others.Next()) {
    auto* other = static_cast<CMAVOResourceInstanceTextureDictionary*>(object);
    // The direction matters: the other dictionary writes its textures into this map, so textures
    // already in use stay and the newly read duplicates give way.
    if (other != this && (other->GetLoadState() & MAVO_RES_LOADED) != 0) other->SubstituteTextures(textures);
  }
}

void CMAVOResourceInstanceTextureDictionary::SubstituteTextures(CMAVOSharedObjectMap& map) {
  map.ForEach([this](const char* key, NiRefPtr<NiObject>& entry) {
    NiSourceTexture* mine = FindTexture(key);
    // Already this dictionary's texture: applying again changes nothing.
    if (mine == nullptr || static_cast<NiObject*>(entry) == static_cast<NiObject*>(mine)) return;
    // Holds a reference across the assignment, which may drop the map's last one; the old texture
    // is still needed on the next lines.
    const NiRefPtr<NiObject> old = entry;
    entry = mine;
    if (NiSourceTexture* replaced = NiKindCast<NiSourceTexture>(old)) replaced->FreeFileNames();
  });
}

void CMAVOResourceInstanceTextureDictionary::ApplyToNIF(CMAVOResourceInstanceNIF* nif) {
  if (nif == nullptr) return;
  // The map has to be updated first, because the scene swap takes its replacements from it. A
  // texture this dictionary lacks is found there as itself and stays.
  SubstituteTextures(nif->GetSharedObjects());
  NiRefPtr<NiAVObject> scene = nif->GetScene();
  SwapSceneTextures(scene, nif->GetSharedObjects());
}

// Works straight from this dictionary's map, so a scene without a NIF resource can be used; its
// textures need names that match the keys.
void CMAVOResourceInstanceTextureDictionary::ApplyToScene(NiAVObject* root) { SwapSceneTextures(root, textures); }
