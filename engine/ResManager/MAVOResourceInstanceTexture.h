// Texture resources and texture dictionaries.
//
// A texture resource gives the GUI and the game a texture by name: from the
// first texture dictionary that holds it, else from an image file (".nif",
// then ".dds", then ".tga"). A texture dictionary is a NIF file used as a
// texture library: its textures replace, by name, those of the NIF
// resources that name it, and it can be applied to any scene.
#pragma once

#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTexture.h"
#include "engine/ResManager/MAVOResourceInstanceNIF.h"

class NiSourceTexture;

// An image compiled into the program: width x height 16-bit pixels stored
// high byte first, 4 bits each of red, green, blue and alpha.
struct MAVOInMemoryImage {
  u32 width;
  u32 height;
  u32 unused;
  const u8* pixels;
};

// The dictionary key of a texture name: cut before the first '.' (unless it
// leads), the part after the last backslash that does not lead, upper-cased
// ("data\gui\image\skint1" gives "SKINT1").
CMAVOString MAVOTextureKey(const char* name);

class CMAVOResourceInstanceTexture : public CAMAVOResourceInstance {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // A texture this many pixels wide or narrower counts as not found.
  static constexpr u32 kMissingWidth = 8;

  CMAVOResourceInstanceTexture(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOResourceInstanceTexture() override = default;

  void Unload() override;
  // The texture of the first dictionary that has the name's key, else the
  // image file name + ".nif", ".dds" or ".tga"; loaded in every case.
  void Load(const char* name) override;
  // Makes the texture from an in-memory image; owner references this
  // resource.
  virtual void LoadFromImage(const MAVOInMemoryImage& image, const char* name, CMAVOResourceArena* owner);
  // The texture, or null; the caller adds its own reference.
  virtual NiTexture* GetTexture() { return texture; }

 private:
  NiRefPtr<NiTexture> texture;
};

class CMAVOResourceInstanceTextureDictionary : public CAMAVOResourceInstance {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOResourceInstanceTextureDictionary(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOResourceInstanceTextureDictionary() override;

  void Unload() override;
  // Reads the file's textures into the map (busy meanwhile), shares those
  // that loaded dictionaries already hold and applies itself to the loaded
  // NIF resources that name it; loaded in every case.
  void Load(const char* name) override;
  // The source texture stored under the name, or null; no reference added.
  virtual NiSourceTexture* FindTexture(const char* textureName);

  // Every other loaded dictionary of this class substitutes its textures
  // into this one's map.
  void ShareTexturesWithLoadedDictionaries();
  // Entries of the map that this dictionary has are replaced by its
  // textures; a replaced source texture loses its file names.
  void SubstituteTextures(CMAVOSharedObjectMap& map);
  // Puts this dictionary's textures into the NIF's map and its scene.
  void ApplyToNIF(CMAVOResourceInstanceNIF* nif);
  // Swaps the scene's textures by name for this dictionary's.
  void ApplyToScene(NiAVObject* root);

  CMAVOSharedObjectMap& GetTextures() { return textures; }

 private:
  CMAVOSharedObjectMap textures;
};
