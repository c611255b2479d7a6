/*
 * Fills a visibility space from script words and answers whether a point lies in its box. The
 * handlers work on the reader's current object: `rname` goes through BuildBox to the two corners,
 * while `Vis` and `StaticName` look objects up in the world's scene and keep counted pointers to
 * them. Names are resolved while the script is read, so the world and the named objects must
 * already exist by then. ZMPluginPVS later uses the result through Holds and the hidden list.
 */
#include "game/SceneEffects/ZMPVSSpace.h"

#include <iterator>

#include "engine/Game/mavogameworld.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "platform/os/os.h"

namespace {

ZMPVSSpace* PVSSpaceCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<ZMPVSSpace*>(reader->GetCurrentObject());
}

// Turns a null c_str() into an empty name, which FindInWorld answers with null without searching
// the scene.
const char* PVSSpaceNameOf(const CMAVOString& name) { return name.c_str() != nullptr ? name.c_str() : ""; }

}  // namespace

MAVO_DEFINE_CREATE(ZMPVSSpace)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPVSSpaceKeywords[] = {
    {"rname", ZMPVSSpace::ScriptRName}, {"Vis", ZMPVSSpace::ScriptVis}, {"StaticName", ZMPVSSpace::ScriptStaticName}};
MAVOKelScriptMethod s_pvsSpaceMethods[std::size(kPVSSpaceKeywords) + 1] = {};

}  // namespace

void ZMPVSSpace::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_pvsSpaceMethods);
}

void ZMPVSSpace::RegisterWords() { MAVORegisterScriptWords(s_pvsSpaceMethods, kPVSSpaceKeywords); }

ZMPVSSpace::ZMPVSSpace(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = 0;
}

ZMPVSSpace::~ZMPVSSpace() = default;

NiAVObject* ZMPVSSpace::WorldScene() {
  CMAVOKel* world = CMAVOKelRegistrationManager::Get()->FindById(1, CMAVOGameWorld::ms_classId, 1);
  return world != nullptr ? static_cast<CMAVOGameWorld*>(world)->GetNode() : nullptr;
}

NiAVObject* ZMPVSSpace::FindInWorld(const char* name) {
  NiAVObject* scene = WorldScene();
  return scene != nullptr && name != nullptr && name[0] != '\0' ? scene->FindObjectByName(name) : nullptr;
}

NiGeometry* ZMPVSSpace::GeometryWithVertices(NiAVObject* object) {
  auto* geometry = NiKindCast<NiGeometry>(object);
  if (geometry == nullptr || geometry->GetModelData() == nullptr) return nullptr;
  return geometry->GetModelData()->GetVertices() != nullptr ? geometry : nullptr;
}

void ZMPVSSpace::MeasureVertices(const NiGeometry* geometry, NiPoint3* lower, NiPoint3* upper) {
  *lower = NiPoint3(0.0f, 0.0f, 0.0f);
  *upper = NiPoint3(0.0f, 0.0f, 0.0f);
  const NiGeometryData* data = geometry != nullptr ? geometry->GetModelData() : nullptr;
  const NiPoint3* vertices = data != nullptr ? data->GetVertices() : nullptr;
  if (vertices == nullptr) return;
  const u32 count = data->GetVertexCount();
  for (u32 i = 0; i < count; ++i) {
    const NiPoint3& v = vertices[i];
    // The first vertex sets both corners, so a box lying wholly away from the origin is not
    // stretched to take in (0, 0, 0).
    if (i == 0) {
      *lower = v;
      *upper = v;
      continue;
    }
    if (v.x > upper->x) upper->x = v.x;
    if (v.y > upper->y) upper->y = v.y;
    if (v.z > upper->z) upper->z = v.z;
    if (v.x < lower->x) lower->x = v.x;
    if (v.y < lower->y) lower->y = v.y;
    if (v.z < lower->z) lower->z = v.z;
  }
}

bool ZMPVSSpace::BuildBox(const char* objectName, s32 offsetMode) {
  NiAVObject* scene = WorldScene();
  // Held by a counted pointer, so the object outlives both the detaching of the old node and its
  // own move to a new parent.
  NiRefPtr<NiAVObject> object = FindInWorld(objectName);
  if (scene == nullptr || object == nullptr) return false;

  DetachOldNode();
  NiNode* own = MAVO_NEW NiNode;
  SetNode(own);
  // The pieces the track manager groups under this space stay in the drawn
  // scene, placed as before.
  if (groupNode == nullptr) {
    // Reached only while there is no group node, so a second `rname` keeps the first one and
    // whatever hangs under it.
    if (NiNode* sceneNode = NiKindCast<NiNode>(scene)) {
      groupNode = MAVO_NEW NiNode;
      sceneNode->AddChild(groupNode);
    }
  }

  // World transforms are brought up to date before the translation is read, and it is read before
  // AddChild takes the object out of the room's hierarchy.
  scene->Update(1.0f, true);
  object->Update(1.0f, true);
  const NiPoint3 world = object->GetWorldTranslate();
  own->AddChild(object);

  NiGeometry* geometry = GeometryWithVertices(object);
  if (geometry == nullptr) {
    if (NiNode* node = NiKindCast<NiNode>(object); node != nullptr && node->GetArrayCount() != 0) {
      geometry = GeometryWithVertices(node->GetAt(0));
    }
  }
  MeasureVertices(geometry, &lower, &upper);
  if (geometry == nullptr) {
    OSReport("Visibility space: '%s' is no box geometry; the box stays empty\n", objectName);
    // Still a success: the object has left the scene and the nodes are in place, with both corners
    // at zero.
    return true;
  }
  NiPoint3 offset = world;
  // With mode 0, vertices from -5 to 5 on an object at world x 100 give 95 to 105. In the other
  // mode, a geometry at 3 under a node at 10 gives 8 to 18. Only translations are added; rotation
  // and scale do not shape the box.
  if (offsetMode != 0) {
    offset = NiPoint3(0.0f, 0.0f, 0.0f);
    for (NiAVObject* link = geometry; link != nullptr; link = link->GetParent()) offset = offset + link->GetTranslate();
  }
  lower = lower + offset;
  upper = upper + offset;
  return true;
}

void ZMPVSSpace::AppendDoubling(NiTArray<NiRefPtr<NiAVObject>>& array, NiAVObject* object) {
  // The growth step is the present count, so a full array of 4 grows to 8; an empty one still
  // needs a step of 1.
  array.SetGrowBy(array.GetSize() != 0 ? array.GetSize() : 1);
  array.Add(NiRefPtr<NiAVObject>(object));
}

void ZMPVSSpace::AddHidden(NiAVObject* object) { AppendDoubling(hidden, object); }

bool ZMPVSSpace::Holds(const NiPoint3& p) const {
  return lower.x <= p.x && p.x <= upper.x && lower.y <= p.y && p.y <= upper.y && lower.z <= p.z && p.z <= upper.z;
}

int ZMPVSSpace::ScriptRName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString objectName;
  reader->ReadString(objectName);
  reader->ReadComma();
  const s32 mode = reader->ReadInt();
  PVSSpaceCurrent(reader)->BuildBox(PVSSpaceNameOf(objectName), mode);
  return 1;
}

int ZMPVSSpace::ScriptVis(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString objectName;
  reader->ReadString(objectName);
  if (NiAVObject* object = FindInWorld(PVSSpaceNameOf(objectName))) PVSSpaceCurrent(reader)->AddHidden(object);
  return 1;
}

int ZMPVSSpace::ScriptStaticName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString objectName;
  reader->ReadString(objectName);
  if (NiAVObject* object = FindInWorld(PVSSpaceNameOf(objectName))) PVSSpaceCurrent(reader)->staticObject = object;
  return 1;
}
