/*
 * Supplies the steps an effect plug-in goes through, as free functions that keep no state but the
 * list of texture names already reported. At build time come the holder with its cull plug-in, the
 * textured shape and its properties; on the first frame the node is attached to the scene through
 * the holder. After that the functions find the car and its driver, move the node, show or hide it
 * and choose the views it appears in, and at the end they detach it. Lookups are made afresh on
 * each call and many can answer null, so callers have to test the result.
 */
#include "game/CarEffects/ZMCarEffect.h"

#include <cstring>
#include <set>
#include <string>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/Game/mavogameworld.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOToken.h"
#include "game/Camera/CZMGameSubCamera.h"
#include "game/SceneEffects/ZMEffectsUpdate.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"
#include "platform/os/os.h"

NiTexture* ZMLoadEffectTexture(const char* textureName) {
  const char* name = textureName != nullptr ? textureName : "";
  NiTexture* texture = nullptr;
  if (CMAVOResourceManager* manager = CMAVOResourceManager::Get()) {
    auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
        manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, name));
    if (resource != nullptr) texture = resource->GetTexture();
  }
  // A file texture not read yet (no renderer has prepared it) is read now,
  // so that a file that is not there shows here.
  auto* source = NiKindCast<NiSourceTexture>(texture);
  // Width 0 with no pixel data marks a texture that has not been read; without this load it would
  // fail the width test below and count as missing even when its file is there.
  if (source != nullptr && source->GetWidth() == 0 && source->GetPixelData() == nullptr) {
    source->LoadPixelDataFromFile();
  }
  // The resource manager's answer alone does not prove success: a texture no wider than
  // kMissingWidth is treated as missing too.
  if (texture != nullptr && texture->GetWidth() > CMAVOResourceInstanceTexture::kMissingWidth) return texture;
  // Said once per name for the whole run: every car carries the same
  // effects.
  static std::set<std::string> reported;
  // insert answers true in second only for a new name. A failed name is still looked up again on
  // each call; only the message is held back.
  if (reported.insert(name).second) OSReport("Car effect: the texture '%s' does not load\n", name);
  return nullptr;
}

// The corners must run round the outline in order, because the two triangles share the diagonal
// from corner 0 to corner 2; a crossed order would fold the quad. Upright differs from flat only
// in v, which becomes 1 - v: corner 0 gets (0, 1) in place of (0, 0).
NiTriShape* ZMMakeEffectShape(const NiPoint3 corners[4], bool upright) {
  static constexpr NiPoint2 kFlat[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  static constexpr NiPoint2 kUpright[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
  static constexpr u16 kTriangles[6] = {0, 1, 2, 0, 2, 3};
  // These arrays pass to the shape, which frees them with its geometry data. They must come from
  // the heap, and may not be deleted here or shared between shapes.
  NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, 4);
  NiPoint2* uvs = MAVO_NEW_ARRAY(NiPoint2, 4);
  u16* triangles = MAVO_NEW u16[6];
  for (u32 i = 0; i < 4; ++i) {
    vertices[i] = corners[i];
    uvs[i] = upright ? kUpright[i] : kFlat[i];
  }
  for (u32 i = 0; i < 6; ++i) triangles[i] = kTriangles[i];
  return MAVO_NEW NiTriShape(4, vertices, nullptr, nullptr, uvs, 2, triangles);
}

NiTriShape* ZMMakeEffectQuad(const NiPoint3 corners[4], bool upright, const char* textureName) {
  NiTriShape* shape = ZMMakeEffectShape(corners, upright);
  NiTexture* texture = ZMLoadEffectTexture(textureName);
  auto* texturing = MAVO_NEW NiTexturingProperty;
  texturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  // Done even with a null texture, and before the filter is set: this call creates the base map
  // that GetMap then hands back for use without a null test.
  texturing->SetBaseMapTexture(texture);
  texturing->GetMap(NiTexturingProperty::BASE_INDEX)->m_eFilter = NiTexturingPropertyMap::FILTER_TRILERP;
  shape->GetPropertyList().AddHead(NiRefPtr<NiProperty>(texturing));
  return shape;
}

// The properties are added, not exchanged, so this belongs to a node's set-up and should run once
// per node. The destination function decides the look: with ALPHA_ONE, an alpha of 0.5 adds half
// the colour to the picture behind; with ALPHA_INVSRCALPHA it mixes the two half and half.
void ZMAddEffectProperties(NiAVObject* node, const NiColor& colour, f32 alpha, u32 destination, u32 testFunction) {
  auto* material = MAVO_NEW NiMaterialProperty;
  material->SetAmbient(colour);
  material->IncrementRevision();
  material->SetDiffuse(colour);
  material->IncrementRevision();
  material->SetEmissive(colour);
  material->IncrementRevision();
  material->SetAlpha(alpha);
  material->IncrementRevision();
  auto* blend = MAVO_NEW NiAlphaProperty;
  blend->SetBlending(true);
  blend->SetSourceBlend(NiAlphaProperty::ALPHA_SRCALPHA);
  blend->SetDestinationBlend(destination);
  blend->SetTesting(testFunction != NiAlphaProperty::TEST_ALWAYS);
  blend->SetTestFunction(testFunction != NiAlphaProperty::TEST_ALWAYS ? testFunction : 0);
  // With reference 0, TEST_GREATER drops just the pixels whose alpha is 0, as 0 > 0 fails.
  blend->SetTestReference(0);
  node->GetPropertyList().AddHead(NiRefPtr<NiProperty>(material));
  node->GetPropertyList().AddHead(NiRefPtr<NiProperty>(blend));
}

NiZBufferProperty* ZMMakeEffectZBuffer() {
  auto* depth = MAVO_NEW NiZBufferProperty;
  depth->SetTest(true);
  // Write is off so that a see-through effect does not hide what is drawn later behind it; the
  // test stays on so that nearer solid objects still cover it. The property is not on any node
  // yet: the caller has to attach it.
  depth->SetWrite(false);
  depth->SetTestFunction(NiZBufferProperty::TEST_LESSEQUAL);
  return depth;
}

NiMaterialProperty* ZMEffectMaterial(NiAVObject* node) {
  return node != nullptr ? static_cast<NiMaterialProperty*>(node->GetPropertyByType(NiProperty::MATERIAL)) : nullptr;
}

NiNode* ZMWorldNode() {
  CMAVOKel* world = CMAVOKelRegistrationManager::Get()->FindById(1, CMAVOGameWorld::ms_classId, 1);
  return world != nullptr ? NiKindCast<NiNode>(static_cast<CMAVOGameWorld*>(world)->GetNode()) : nullptr;
}

void ZMMarkEffectSelective(NiAVObject* node) {
  bool selective = true;
  bool rigid = true;
  // The flags are passed as variables because the call takes them by reference and may change them
  // while it walks the subtree. The setters that follow fix the top node's flags and so have to
  // come after that walk.
  node->SetSelectiveUpdateFlags(selective, true, rigid);
  node->SetSelectiveUpdateTransforms(true);
  node->SetSelectiveUpdatePropertyControllers(false);
  node->SetSelectiveUpdateRigid(true);
}

CZMCar* ZMEffectCar(CMAVOKel* plugin) {
  CMAVOKelChildList* parent = plugin->GetParent();
  if (CZMCar::ms_classId == 0 || parent == nullptr || !parent->IsObject()) return nullptr;
  auto* object = static_cast<CMAVOKel*>(parent);
  return object->IsA(CZMCar::ms_classId) ? static_cast<CZMCar*>(object) : nullptr;
}

CMAVOKelGame* ZMEffectHolder(CMAVOKel* plugin) {
  CMAVOKel* first = plugin->First();
  return first != nullptr && first->IsA(CMAVOKelGame::ms_classId) ? static_cast<CMAVOKelGame*>(first) : nullptr;
}

bool ZMEffectsUpdateExists() {
  return ZMEffectsUpdate::ms_classId != 0 &&
         CMAVOKelRegistrationManager::Get()->FindFirst(ZMEffectsUpdate::ms_classId, 1) != nullptr;
}

bool ZMAttachEffectNode(CMAVOKelGame* holder, NiAVObject* node, const char* name, bool dynamicFirst) {
  if (holder == nullptr || node == nullptr) return false;
  // Done before the world is looked for, so after a false answer the holder already has the node;
  // a retry simply sets the same one again.
  holder->SetNode(node);
  if (!ZMEffectsUpdateExists()) {
    NiNode* worldNode = ZMWorldNode();
    if (worldNode == nullptr) return false;
    worldNode->AddChild(node);
    return true;
  }
  ZMMarkEffectSelective(node);
  // With dynamicFirst the update and the propagation below run with the node already under the
  // dynamic root; otherwise they run on the node as it stands and the move comes last.
  if (dynamicFirst) holder->MakeDynamic();
  node->SetName(name);
  node->Update(1.0f, true);
  node->PropagateProperties();
  node->PropagateEffects();
  if (!dynamicFirst) holder->MakeDynamic();
  return true;
}

void ZMShowEffectNode(NiAVObject* node, bool shown, bool selective) {
  if (node == nullptr) return;
  node->SetAppCulled(!shown);
  // A hidden node is left out of selective updates as well, so showing it must set the flag again
  // or it would stay where it was last updated.
  if (selective) node->SetSelectiveUpdate(shown);
}

void ZMFollowPoint(CMAVOKelGame* holder, const NiPoint3& point) {
  if (holder == nullptr || holder->GetNode() == nullptr) return;
  // Only the translation changes, so rotation and scale set earlier remain. It is relative to the
  // parent node, so the point is a world position only under a parent without a transform of its
  // own.
  holder->GetNode()->SetTranslate(point);
  holder->StampFrame();
}

// The parent's reference goes with the removal, so a caller that still needs the node must hold
// its own NiRefPtr. A second call finds no parent and does nothing.
void ZMDetachEffectNode(NiAVObject* node) {
  if (node != nullptr && node->GetParent() != nullptr) node->GetParent()->RemoveChild(node);
}

CZMPluginCarPCont* ZMEffectDriver(CZMCar* car) {
  if (car == nullptr || CZMPluginCarPCont::ms_classId == 0) return nullptr;
  return static_cast<CZMPluginCarPCont*>(car->FindChildByClassId(CZMPluginCarPCont::ms_classId));
}

bool ZMWarningsOn() {
  const CZMGameStatus* status = CZMGameStatus::Get();
  return status == nullptr || status->warnings != 0;
}

u32 ZMPlayerNumberOf(const char* driverName) {
  static constexpr const char* kNames[4] = {"Player 1", "Player 2", "Player 3", "Player 4"};
  if (driverName == nullptr) return 0;
  for (u32 i = 0; i < 4; ++i) {
    // The match is exact, case included: "Player 3" gives 3, while "player 3" and "Player 5" give
    // 0.
    if (std::strcmp(driverName, kNames[i]) == 0) return i + 1;
  }
  return 0;
}

ZMPlayerViewMasks ZMPlayerViewMasksOf(CZMCar* car) {
  // Bit 2 << k hides in player k + 1's view; the driver's own signs are
  // hidden in the other three views (30 less the own bit).
  CZMPluginCarPCont* driver = ZMEffectDriver(car);
  const u32 player = driver != nullptr ? ZMPlayerNumberOf(driver->controllerName.c_str()) : 0;
  if (player == 0) return {0, CZMCull::kPass1003};
  // The return above keeps player at 1 or more; with 0 the unsigned subtraction would wrap and the
  // shift would be undefined. For player 2 the own bit is 2 << 1 = 4, so the driver's signs get 30
  // - 4 = 26 and the identification gets 4.
  const u32 ownView = 2u << (player - 1);
  return {(CZMCull::kPass1000 | CZMCull::kPass1001 | CZMCull::kPass1002 | CZMCull::kPass1003) & ~ownView, ownView};
}

CMAVOKelGame* ZMMakeCulledHolder(CMAVOKel* plugin) {
  auto* holder = static_cast<CMAVOKelGame*>(CMAVOKelGame::Create(plugin));
  // The cull plug-in has to be the holder's first child, since ZMSetHolderViewMask looks no
  // further; add other children to the holder only after this.
  if (holder != nullptr && CZMCull::ms_classId != 0) CZMCull::Create(holder);
  return holder;
}

void ZMSetHolderViewMask(CMAVOKelGame* holder, u32 mask) {
  CMAVOKel* first = holder != nullptr ? holder->First() : nullptr;
  // The class must match exactly, unlike the IsA tests above. Otherwise the mask is dropped
  // without a message, and the holder's views stay as they were.
  if (first == nullptr || CZMCull::ms_classId == 0 || first->GetClassId() != CZMCull::ms_classId) return;
  static_cast<CZMCull*>(first)->passMask = mask;
}

// Names are stored as they are read, so a false answer can leave the first ones filled: with the
// third of three missing, names[0] and names[1] are already set. Callers must build nothing from
// them then.
bool ZMReadEffectNames(CMAVOCacheKelScriptCreator* reader, CMAVOString* names, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    if (i != 0) {
      CMAVOToken* comma = reader->AdvanceKeep();
      if (comma == nullptr) return reader->ReportError(nullptr, "No comma seperator, end of file") != 0;
      if (comma->GetKind() != MAVO_TOKEN_CHAR || comma->GetChar() != ',') {
        // The wrong token is put back so that the reader meets it again as the next one; at the
        // end of the file there is no token to put back.
        reader->StepBack();
        return reader->ReportError(comma, "No comma seperator") != 0;
      }
    }
    CMAVOToken* name = reader->AdvanceKeep();
    if (name == nullptr) return reader->ReportError(nullptr, "No string, end of file") != 0;
    if (name->GetKind() != MAVO_TOKEN_STRING) {
      reader->StepBack();
      return reader->ReportError(name, "No string") != 0;
    }
    names[i] = name->GetString();
  }
  return true;
}
