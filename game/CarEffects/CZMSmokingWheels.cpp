/*
 * Turns a named object of the room into an axis-aligned box and keeps the smoke emitters running
 * while the car is in it. The script keyword measures the object once into the two corner fields;
 * the per-frame stage then only compares the car's position with them. The room's object must
 * therefore exist when the keyword is read, and the box must be set before the first StateIdB
 * frame, where a plug-in without one deletes the smoke objects and asks for its own removal.
 */
#include "game/CarEffects/CZMSmokingWheels.h"

#include <iterator>

#include "NiMain/NiTriStrips.h"
#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/amavogameparticleemitter.h"
#include "engine/Game/mavokelgame.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/SceneEffects/ZMPVSSpace.h"

namespace {

// Seconds of smoke after the last frame inside the box.
constexpr f32 kSmokeSeconds = 2.5f;
const char* const kSmokeEmitters[2] = {"smokeemmiterL", "smokeemmiterR"};

constexpr MAVOScriptKeyword kSmokeKeywords[] = {{"box", CZMSmokingWheels::ScriptBox}};
MAVOKelScriptMethod s_smokeMethods[std::size(kSmokeKeywords) + 1] = {};

// Answers the parent as a plain object, whatever its class; a caller that needs its node has to
// test the class first, as PreStage1 does.
CMAVOKel* SmokeCar(CMAVOKel* plugin) {
  CMAVOKelChildList* parent = plugin->GetParent();
  return parent != nullptr && parent->IsObject() ? static_cast<CMAVOKel*>(parent) : nullptr;
}

// The strips geometry the box is read from, when it still has vertices.
NiTriStrips* SmokeStrips(NiAVObject* object) {
  auto* strips = NiKindCast<NiTriStrips>(object);
  if (strips == nullptr) {
    auto* node = NiKindCast<NiNode>(object);
    // The count is tested first so that GetAt(0) is not asked of a node with an empty child array.
    strips = node != nullptr && node->GetArrayCount() != 0 ? NiKindCast<NiTriStrips>(node->GetAt(0)) : nullptr;
  }
  return ZMPVSSpace::GeometryWithVertices(strips) != nullptr ? strips : nullptr;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMSmokingWheels)

void CZMSmokingWheels::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_smokeMethods);
}

void CZMSmokingWheels::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_smokeMethods, kSmokeKeywords);
}

CZMSmokingWheels::CZMSmokingWheels(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMSmokingWheels::~CZMSmokingWheels() = default;

// The corners hold exact zeros until ReadBox stores a box, so an exact comparison is enough. A box
// with just one corner at the origin, such as (0, 0, 0) to (5, 5, 5), still counts.
bool CZMSmokingWheels::HasBox() const {
  const NiPoint3 zero(0.0f, 0.0f, 0.0f);
  return !(boxMinimum == zero && boxMaximum == zero);
}

void CZMSmokingWheels::ReadBox(const char* objectName) {
  // 1.
  NiAVObject* scene = ZMPVSSpace::WorldScene();
  NiAVObject* object = ZMPVSSpace::FindInWorld(objectName);
  if (scene == nullptr || object == nullptr) return;
  // 2.
  scene->Update(1.0f, true);
  object->Update(1.0f, true);
  // Read after the updates above, which bring the world transform up to date; before them it could
  // still be an old position.
  const NiPoint3 t = object->GetWorldTranslate();
  // 3. Anything but strips with their vertices leaves the box as it was
  // (it would shrink to a point).
  NiTriStrips* strips = SmokeStrips(object);
  if (strips == nullptr) return;
  // 4 - 5.
  ZMPVSSpace::MeasureVertices(strips, &boxMinimum, &boxMaximum);
  // The vertices are measured in the object's own space, and the translation moves the result into
  // the world: an x range of -5 to 5 on an object at x 100 becomes 95 to 105.
  boxMinimum = boxMinimum + t;
  boxMaximum = boxMaximum + t;
}

int CZMSmokingWheels::PreStage1(u32 phase) {
  CMAVOKel* car = SmokeCar(this);
  // 1. Without a box the car loses its smoke before the race.
  if (phase == CMAVOKel::StateIdB() && !HasBox()) {
    if (CMAVOGameParticleSys::ms_classId != 0) {
      // The particle system is looked up among all registered objects, the emitters below only
      // under the car. Deleting null does nothing in C++, so a name that is not found needs no
      // test.
      delete CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("smoke"), CMAVOGameParticleSys::ms_classId, 1);
    }
    for (const char* name : kSmokeEmitters) {
      if (car != nullptr) delete car->FindByName(CMAVOString(name));
    }
    return MAVO_STAGE_DELETE;
  }
  // 2. Inside the box, faces excluded.
  if (car == nullptr || !car->IsA(CMAVOKelGame::ms_classId)) return MAVO_STAGE_CONTINUE;
  NiAVObject* node = static_cast<CMAVOKelGame*>(car)->GetNode();
  if (node == nullptr) return MAVO_STAGE_CONTINUE;
  const NiPoint3& p = node->GetTranslate();
  // With both corners still zero no position passes, since no x is both above and below 0; a
  // missing box thus needs no test of its own in the other phases.
  if (!(boxMinimum.x < p.x && p.x < boxMaximum.x && boxMinimum.y < p.y && p.y < boxMaximum.y && boxMinimum.z < p.z &&
        p.z < boxMaximum.z)) {
    return MAVO_STAGE_CONTINUE;
  }
  for (const char* name : kSmokeEmitters) {
    CMAVOKel* emitter = car->FindByName(CMAVOString(name));
    if (emitter != nullptr && emitter->IsA(CAMAVOGameParticleEmitter::ms_classId)) {
      // The time is set, not added to, so a long stay in the box does not lengthen the smoke that
      // follows it.
      static_cast<CAMAVOGameParticleEmitter*>(emitter)->SetEjectionLeft(kSmokeSeconds);
    }
  }
  return MAVO_STAGE_CONTINUE;
}

int CZMSmokingWheels::ScriptBox(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Held in a local so that the characters passed to ReadBox stay alive during the call.
  const CMAVOString name = reader->ReadStringValue();
  static_cast<CZMSmokingWheels*>(reader->GetCurrentObject())->ReadBox(name.c_str());
  return 1;
}
