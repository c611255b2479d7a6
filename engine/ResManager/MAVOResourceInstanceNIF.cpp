/*
 * Loads a scene file into a root object and a map of shared objects, and hands out the root or
 * clones of it. The accessors go through EnsureLoaded first, which reads the scene if needed and
 * then lets a loaded texture dictionary swap its textures in. Share has to come before loading,
 * since the dictionary name it reads decides whether textures are precached. LoadScene leaves the
 * state busy, and its callers set it to loaded.
 */
#include "engine/ResManager/MAVOResourceInstanceNIF.h"

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiSourceTexture.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

MAVOResourceInstanceNIFHooks s_nifResourceHooks;
// One flag for all instances. ApplyToNIF calls GetScene, which calls EnsureLoaded again; without
// the flag a loaded NIF with a loaded dictionary would recurse without end.
bool s_ensuring = false;

// Prepares every geometry of the scene for the renderer (static display
// lists on the console renderer).
void PrecacheSceneGeometry(NiAVObject* root) {
  NiRenderer* renderer = CMAVONDLInterface::Get()->renderer;
  if (renderer == nullptr || root == nullptr) return;
  NiConsoleRenderer* console = NiKindCast<NiConsoleRenderer>(renderer);
  CMAVONodeIterator walk(root);
  while (NiAVObject* object = walk.Next()) {
    NiGeometry* geometry = NiKindCast<NiGeometry>(object);
    if (geometry == nullptr) continue;
    // The console renderer takes the geometry object itself, other renderers its model data.
    if (console != nullptr) {
      console->PrecacheGeometry(geometry, 1);
    } else {
      renderer->PrecacheGeometry(geometry->GetModelData());
    }
  }
}

}  // namespace

MAVOResourceInstanceNIFHooks& MAVOGetResourceInstanceNIFHooks() { return s_nifResourceHooks; }

MAVO_DEFINE_CREATE(CMAVOResourceInstanceNIF)

void CMAVOResourceInstanceNIF::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOResourceInstance::ms_classId, nullptr);
}

CMAVOResourceInstanceNIF::CMAVOResourceInstanceNIF(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOResourceInstance(parent, registration) {}

CMAVOResourceInstanceNIF::~CMAVOResourceInstanceNIF() {
  sceneRoot = nullptr;
  sharedObjects.RemoveAll();
}

void CMAVOResourceInstanceNIF::Unload() {
  sceneRoot = nullptr;
  sharedObjects.RemoveAll();
  SetLoadState(MAVO_RES_IDLE, 1);
}

CAMAVOResourceInstance* CMAVOResourceInstanceNIF::Share(CMAVOCacheKelScriptCreator* reader, CMAVOResourceArena* arena) {
  const CMAVOString resourceName = ReadResourceName(reader);
  CMAVOToken* ahead = reader->AdvanceKeep();
  // A comma after the resource name announces a dictionary name; a different token belongs to the
  // next reader and is put back.
  if (ahead != nullptr && ahead->GetKind() == MAVO_TOKEN_CHAR && ahead->GetChar() == ',') {
    reader->ReadString(dictionaryName);
    dictionaryName.MakeUpper();
  } else if (ahead != nullptr) {
    reader->StepBack();
  }
  auto* found =
      static_cast<CAMAVOResourceInstance*>(CMAVOKelRegistrationManager::Get()->FindByName(resourceName, ms_classId, 1));
  name = resourceName;
  // Only a new name enters this instance in the arena; ShareWith gets the search result in both
  // cases, null included.
  if (found == nullptr) arena->AddResource(this);
  return ShareWith(found, arena);
}

void CMAVOResourceInstanceNIF::LoadScene(const char* fileName) {
  SetLoadState(MAVO_RES_BUSY, 1);
  name = CMAVOString(fileName);
  const bool savedPrecache = NiSourceTexture::GetUsePrecache();
  // The precache switch is static, shared by all source textures, so the old value is saved above
  // and put back once the stream has been read. Left changed, it would affect textures loaded
  // elsewhere.
  NiSourceTexture::SetUsePrecache(dictionaryName.Length() == 0);
  {
    NiStream stream;
    stream.SetSharedObjectMap(&sharedObjects);
    const bool loaded = stream.LoadFile(fileName);
    // Only the first object in the file can become the root; a failed load, an empty file or a
    // first object of another kind gives null.
    sceneRoot = loaded && stream.GetObjectCount() > 0 ? NiKindCast<NiAVObject>(stream.GetObjectAt(0)) : nullptr;
    // Each shared object takes its map key as its name. The texture swap later looks a scene's
    // texture up by that name, so without this step it would find no replacement.
    sharedObjects.ForEach([](const char* key, NiRefPtr<NiObject>& object) {
      if (NiObjectNET* named = NiKindCast<NiObjectNET>(object)) named->SetName(key);
    });
    NiSourceTexture::SetUsePrecache(savedPrecache);
    if (IsHeldByCachedArena()) PrecacheSceneGeometry(sceneRoot);
    SetLoadState(MAVO_RES_BUSY, 1);
  }
}

void CMAVOResourceInstanceNIF::EnsureLoaded() {
  if (s_ensuring) return;
  s_ensuring = true;
  bool apply = false;
  // A loaded instance marked for unloading gets no dictionary, and a state with none of the
  // loaded, idle or reading bits, such as busy, falls through both branches untouched.
  if ((loadState & MAVO_RES_LOADED) != 0) {
    apply = (loadState & MAVO_RES_UNLOAD) == 0;
  } else if ((loadState & (MAVO_RES_IDLE | MAVO_RES_READING)) != 0) {
    // LoadScene assigns name and goes on using its argument afterwards, so it is given a copy
    // rather than a pointer into name itself.
    const CMAVOString own = name;
    LoadScene(own.c_str() != nullptr ? own.c_str() : "");
    DeletePendingFile();
    SetLoadState(MAVO_RES_LOADED, 1);
    apply = true;
  }
  if (apply && dictionaryName.Length() != 0) {
    auto* dictionary =
        static_cast<CMAVOResourceInstanceTextureDictionary*>(CMAVOKelRegistrationManager::Get()->FindByName(
            dictionaryName, CMAVOResourceInstanceTextureDictionary::ms_classId, 0));
    // A dictionary still being read is skipped here; its own Load applies it to the loaded NIFs
    // that name it.
    if (dictionary != nullptr && dictionary->GetLoadState() == MAVO_RES_LOADED) dictionary->ApplyToNIF(this);
  }
  s_ensuring = false;
}

void CMAVOResourceInstanceNIF::Load(const char* fileName) {
  if (pendingFile != nullptr) {
    EnsureLoaded();
  } else {
    // This path does not apply the dictionary; the next accessor does so through EnsureLoaded.
    LoadScene(fileName);
  }
  SetLoadState(MAVO_RES_LOADED, 1);
}

NiRefPtr<NiAVObject> CMAVOResourceInstanceNIF::Clone(NiAVObject* source) {
  if (source == nullptr) return nullptr;
  // The mode is a static of NiObject, so it is set again before each clone made here.
  NiObject::cloneNameMode = 1;
  NiRefPtr<NiAVObject> clone = NiKindCast<NiAVObject>(source->MakeClone());
  if (clone != nullptr && s_nifResourceHooks.copyEffectLists != nullptr)
    s_nifResourceHooks.copyEffectLists(clone, source);
  return clone;
}

NiRefPtr<NiAVObject> CMAVOResourceInstanceNIF::CloneScene() {
  EnsureLoaded();
  return Clone(sceneRoot);
}

NiRefPtr<NiAVObject> CMAVOResourceInstanceNIF::CloneObject(const char* objectName) {
  // Has to precede the null test, because the root may be null merely for not having been loaded
  // yet.
  EnsureLoaded();
  if (sceneRoot == nullptr || objectName == nullptr) return nullptr;
  return Clone(sceneRoot->FindObjectByName(objectName));
}

NiRefPtr<NiAVObject> CMAVOResourceInstanceNIF::GetScene() {
  EnsureLoaded();
  return sceneRoot;
}
