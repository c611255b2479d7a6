// NIF resources: a scene file loaded once, handing out clones of its scene
// (or of one named object in it). The textures the file names are entered
// in the resource's shared-object map under their names; a texture
// dictionary named on the resource's `res` line replaces them by name.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiStream.h"
#include "engine/ResManager/MAVOResourceManager.h"

// A name-to-object map of shared 3-D engine objects (37 buckets, keys copied,
// one reference held on each object); keys of any length.
class CMAVOSharedObjectMap : public NiStream::SharedObjectMap {
 public:
  CMAVOSharedObjectMap() : NiStream::SharedObjectMap(kDefaultBuckets, true) {}
  // Lets every object go.
  void RemoveAll() { RemoveAllItems(); }
  // Visits every entry in bucket order; visit(key, object) may replace the
  // object.
  template <class Visit>
  void ForEach(Visit visit) {
    for (u32 i = 0; i < GetBucketCount(); ++i) {
      for (const Item* item = GetBucket(i); item != nullptr; item = item->m_pNext) {
        visit(item->m_key, const_cast<Item*>(item)->m_val);
      }
    }
  }
  NiObject* Find(const char* key) const {
    NiRefPtr<NiObject> found;
    return key != nullptr && Lookup(key, found) ? static_cast<NiObject*>(found) : nullptr;
  }
};

// What NIF resources reach in the game framework, which its registration
// fills. Tests that replace hooks keep the whole struct in a
// zmtest::HooksGuard.
struct MAVOResourceInstanceNIFHooks {
  // Copies the effect lists of a scene's nodes onto its clone. Unset, a
  // clone keeps the effect lists that cloning gave it.
  void (*copyEffectLists)(NiAVObject* clone, NiAVObject* source) = nullptr;
};
MAVOResourceInstanceNIFHooks& MAVOGetResourceInstanceNIFHooks();

class CMAVOResourceInstanceNIF : public CAMAVOResourceInstance {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOResourceInstanceNIF(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOResourceInstanceNIF() override;

  // Releases the scene and the shared objects; idle. The dictionary name
  // stays.
  void Unload() override;
  // Through EnsureLoaded with a pending file, else LoadScene; then loaded.
  void Load(const char* name) override;
  // Reads the name and an optional ", dictionary name"; an existing
  // instance keeps the dictionary name it had.
  CAMAVOResourceInstance* Share(CMAVOCacheKelScriptCreator* reader, CMAVOResourceArena* arena) override;
  // Loads an idle or reading instance, then applies its dictionary when that
  // is loaded. A nested call returns at once.
  virtual void EnsureLoaded();
  // Reads the file into a new scene (busy meanwhile); textures are
  // prepared for the renderer only when no dictionary will replace them,
  // and a cached arena's NIF prepares its geometry too.
  virtual void LoadScene(const char* fileName);

  // A clone of the scene, or of the first object with that name; null
  // when there is none. Clones keep their names.
  NiRefPtr<NiAVObject> CloneScene();
  NiRefPtr<NiAVObject> CloneObject(const char* objectName);
  // The scene itself.
  NiRefPtr<NiAVObject> GetScene();

  CMAVOSharedObjectMap& GetSharedObjects() { return sharedObjects; }
  const CMAVOString& GetDictionaryName() const { return dictionaryName; }

 private:
  NiRefPtr<NiAVObject> Clone(NiAVObject* source);

  CMAVOSharedObjectMap sharedObjects;
  CMAVOString dictionaryName;
  NiRefPtr<NiAVObject> sceneRoot;
};
