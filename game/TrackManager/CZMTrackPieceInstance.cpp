/*
 * Places one piece of track in the world and answers questions about its lanes. Setting a type
 * clones that type's model and sizes the lane links, so it has to come before links and attributes
 * are read. Links are kept as instance ids and resolved to pointers on first use; movement, frames
 * and distances then walk from piece to piece through them. Lane shapes come from the piece type,
 * while attributes, links, lights and the list of objects belong to the instance.
 */
#include "game/TrackManager/CZMTrackPieceInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiRayPick.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/CZMChangeLaneAttributeEventDispatcher.h"
#include "game/TrackObject/CZMTrackObject.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kTrackNodeName = "track000";
// The probe distance of the lane frame and the sideways step of the side
// probes.
constexpr f32 kProbe = 0.01f;
// A lane shorter than this counts as a lane of no length: moving along it
// ends the move (a loop of such lanes would otherwise take a step per
// piece for a distance billions of pieces long).
constexpr f32 kShortestLane = 1e-4f;

// The cast is unchecked: the keyword handlers below rely on the reader's current object being a
// piece instance.
CZMTrackPieceInstance* TrackPieceInstanceCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMTrackPieceInstance*>(reader->GetCurrentObject());
}

// Normalised; a vector of length 1e-6 or less gives the zero vector.
NiPoint3 TrackPieceInstanceNormalised(const NiPoint3& v) {
  // The length test keeps the division below away from zero, so coinciding probe points give a
  // zero axis and not infinities.
  const f32 length = v.Length();
  if (length <= 1e-6f) return NiPoint3(0.0f, 0.0f, 0.0f);
  return v * (1.0f / length);
}

// The lane a lane coordinate belongs to.
s32 LaneOf(f32 laneCoord) { return static_cast<s32>(laneCoord + 0.5f); }

// One lap's worth of pieces: the most pieces a move along lanes steps
// through, so no loop of lanes keeps a move going.
u32 LapPieces() {
  // Without a registration the answer is 0, and a move along lanes then ends at its first crossing
  // between pieces.
  const CMAVOKelRegistration* registration =
      CMAVOKelRegistrationManager::Get()->GetRegistration(CZMTrackPieceInstance::ms_classId);
  return registration != nullptr ? registration->InstanceCount() : 0;
}

// "track000" under the race world's node, made when missing; null without a
// race world with a node.
NiNode* TrackNode() {
  const u32 worldClass = ZMTrackWorldClassId();
  // A class id of 0 means that no race world class has been entered yet.
  if (worldClass == 0) return nullptr;
  auto* world = static_cast<CMAVOKelGame*>(CMAVOKelRegistrationManager::Get()->FindFirst(worldClass, 1));
  NiNode* worldNode = world != nullptr ? NiKindCast<NiNode>(world->GetNode()) : nullptr;
  if (worldNode == nullptr) return nullptr;
  for (u32 i = 0; i < worldNode->GetArrayCount(); ++i) {
    NiAVObject* child = worldNode->GetAt(i);
    if (child != nullptr && child->GetName() != nullptr && std::strcmp(child->GetName(), kTrackNodeName) == 0) {
      // A child that has the name but is no node cannot hold models, so the search goes on past
      // it.
      if (NiNode* node = NiKindCast<NiNode>(child)) return node;
    }
  }
  NiNode* node = MAVO_NEW NiNode;
  node->SetName(kTrackNodeName);
  worldNode->AddChild(node);
  return node;
}

}  // namespace

// The table is a local static, built on first use, so other code can fill it without depending on
// the order in which files are initialised.
ZMTrackPieceInstanceHooks& ZMGetTrackPieceInstanceHooks() {
  static ZMTrackPieceInstanceHooks hooks;
  return hooks;
}

// Returned by reference so that the same call serves to set the id and to read it.
u32& ZMTrackWorldClassId() {
  static u32 classId = 0;
  return classId;
}

MAVO_DEFINE_CREATE(CZMTrackPieceInstance)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kTrackPieceInstanceKeywords[] = {
    {"trackpieceid", CZMTrackPieceInstance::ScriptTrackPieceId},
    {"tracklaneto", CZMTrackPieceInstance::ScriptTrackLaneTo},
    {"tracklaneattribute", CZMTrackPieceInstance::ScriptTrackLaneAttribute},
    {"tracklaneattribute_toggled", CZMTrackPieceInstance::ScriptTrackLaneAttributeToggled},
    {"trackcamera", CZMTrackPieceInstance::ScriptTrackCamera},
    {"trackflags", CZMTrackPieceInstance::ScriptTrackFlags},
};
// One entry more than there are keywords: six words give a table of seven.
MAVOKelScriptMethod s_trackPieceInstanceMethods[std::size(kTrackPieceInstanceKeywords) + 1] = {};

}  // namespace

void CZMTrackPieceInstance::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_trackPieceInstanceMethods);
}

void CZMTrackPieceInstance::RegisterWords() {
  // The numbered names lie one below their value, so trackLaneAttrib2 stands for 3. The
  // descriptive names are second names for the same values: trackLaneAttrib_Boost is 3 as well.
  static const MAVOScriptConstant kConstants[] = {
      {"trackLaneAttrib1", 2},         {"trackLaneAttrib2", 3},
      {"trackLaneAttrib3", 4},         {"trackLaneAttrib4", 5},
      {"trackLaneAttrib5", 6},         {"trackLaneAttrib_Boost", 3},
      {"trackLaneAttrib_Slow", 4},     {"trackLaneAttrib_LaneLock", 5},
      {"trackLaneAttrib_Magnetic", 6}, {"trackflagshide", kTrackFlagsHide},
  };
  MAVORegisterScriptWords(s_trackPieceInstanceMethods, kTrackPieceInstanceKeywords, kConstants);
}

CZMTrackPieceInstance::CZMTrackPieceInstance(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = 0;
}

CZMTrackPieceInstance::~CZMTrackPieceInstance() {
  // The lights leave this piece's lighting node only: a neighbour lit by
  // the same light stays lit.
  ClearLighting(true);
  // No neighbour keeps a pointer to a piece that is gone.
  CMAVOKelInstanceIterator pieces(ms_classId, 0);
  // Links are cached on the other pieces, so each live piece has to be searched; this piece's own
  // links cannot tell who points here.
  for (CMAVOKel* object = pieces.Next(); object != nullptr; object = pieces.Next()) {
    auto* other = static_cast<CZMTrackPieceInstance*>(object);
    for (s32 lane = 0; lane < other->m_iLinkCount; ++lane) {
      CZMTrackLaneLink& link = other->m_pkLinks[lane];
      if (link.nextInstance == this) link.nextInstance = nullptr;
      if (link.previousInstance == this) link.previousInstance = nullptr;
    }
  }
  MAVODeleteArray(m_pkLinks);
  m_pkLinks = nullptr;
  m_iLinkCount = 0;
  // Each object leaves the list as it goes off the track.
  while (m_iObjectCount > 0) {
    // SetTrackPiece(nullptr) is expected to take the object off this list. If the count has not
    // changed it is lowered by hand, so the loop ends in either case. Working from the end means
    // that no other object has to be moved.
    const s32 before = m_iObjectCount;
    m_ppkObjects[m_iObjectCount - 1]->SetTrackPiece(nullptr);
    if (m_iObjectCount == before) --m_iObjectCount;
  }
  MAVODeleteArray(m_ppkObjects);
  MAVODeleteArray(m_pfLaneStartDistances);
}

int CZMTrackPieceInstance::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteNameAndId(writer);
  // The type id goes out ahead of the lanes because the lane keywords are refused while a piece
  // has no type.
  writer->WriteKey("trackpieceid");
  writer->WriteInt(m_iPieceTypeId);
  // Every other piece's placement follows from the links. A first piece
  // without a model (a `nif` that loaded nothing) stands at the origin:
  // written so, it reads back there with its type's model and writes the
  // same lines again.
  if (id == 1 && GetNode() != nullptr) {
    WritePosition(writer);
    WriteMatrix(writer);
  } else if (id == 1) {
    writer->WriteKey("position");
    *writer << NiPoint3(0.0f, 0.0f, 0.0f);
    writer->WriteKey("matrix");
    *writer << NiMatrix3::kIdentity;
  }
  for (s32 lane = 0; lane < m_iLinkCount; ++lane) {
    const CZMTrackLaneLink& link = m_pkLinks[lane];
    // An instance id of 0 marks an open lane, which needs no line.
    if (link.toInstanceId == 0) continue;
    writer->WriteKey("tracklaneto");
    writer->WriteInt(lane);
    writer->WriteInt(link.toInstanceId);
    writer->WriteInt(link.toLane);
  }
  for (s32 lane = 0; lane < m_iLinkCount; ++lane) {
    const CZMTrackLaneLink& link = m_pkLinks[lane];
    if (link.attribute != kAttributeNone) {
      writer->WriteKey("tracklaneattribute");
      writer->WriteInt(lane);
      writer->WriteInt(link.attribute);
    }
    // The toggled attribute is tested on its own, so a lane can have either line, both or neither.
    if (link.toggledAttribute != kAttributeNone) {
      writer->WriteKey("tracklaneattribute_toggled");
      writer->WriteInt(lane);
      writer->WriteInt(link.toggledAttribute);
    }
  }
  if (cameraName.Length() != 0) {
    writer->WriteKey("trackcamera");
    writer->WriteStringObject(cameraName);
  }
  return 1;
}

int CZMTrackPieceInstance::OnEvent(CAMAVOEvent* event) {
  // The type id is checked before the cast below, since an event of another kind has no lane or
  // attribute to read.
  if (event == nullptr || event->typeId != CZMChangeLaneAttributeEvent::GetTypeId()) return 0;
  const auto* change = static_cast<CZMChangeLaneAttributeEvent*>(event);
  if (!IsLane(change->lane)) return 0;
  // The value -1 has to be caught here, because SetLaneAttribute would refuse it as out of range.
  // A refused attribute gives 0, the same answer as an event that is not meant for this piece.
  if (change->attribute == -1) {
    ToggleLaneAttribute(change->lane);
  } else if (!SetLaneAttribute(change->lane, change->attribute)) {
    return 0;
  }
  return 1;
}

// ---- Type and links ---------------------------------------------------------------------

bool CZMTrackPieceInstance::SetPieceType(s32 typeId) {
  // An id that names no piece type fails before anything is changed, so the piece keeps its old
  // type, links and model.
  auto* type =
      static_cast<CZMTrackPiece*>(CMAVOKelRegistrationManager::Get()->FindById(typeId, CZMTrackPiece::ms_classId, 0));
  if (type == nullptr) return false;
  m_iPieceTypeId = typeId;
  m_pkPieceType = type;
  const s32 lanes = std::max(type->GetNumberOfLanes(), 0);
  if (lanes != m_iLinkCount) {
    CZMTrackLaneLink* links = lanes > 0 ? MAVO_NEW_ARRAY(CZMTrackLaneLink, u32(lanes)) : nullptr;
    if (lanes > 0 && links == nullptr) return false;
    // The links of lanes that both types have are carried over. Going from four lanes to two keeps
    // lanes 0 and 1 and drops 2 and 3; going from two to four adds two fresh links.
    const s32 kept = std::min(lanes, m_iLinkCount);
    for (s32 i = 0; i < kept; ++i) links[i] = m_pkLinks[i];
    MAVODeleteArray(m_pkLinks);
    m_pkLinks = links;
    m_iLinkCount = lanes;
  }
  // The lighting node may stand between the model and the track, so it is taken away before the
  // old model is detached and replaced.
  ClearLighting(true);
  DetachNode();
  SetNode(nullptr);
  NiAVObject* model = type->GetNode() != nullptr ? type->CloneNode() : nullptr;
  SetNode(model);
  HangModel(model, false);
  return true;
}

void CZMTrackPieceInstance::ReplacePieceType(s32 typeId) {
  // This only swaps one type for another; a piece that has no type yet needs SetPieceType.
  if (typeId == 0 || m_pkPieceType == nullptr) return;
  auto* type =
      static_cast<CZMTrackPiece*>(CMAVOKelRegistrationManager::Get()->FindById(typeId, CZMTrackPiece::ms_classId, 0));
  // Links and attributes are indexed by lane and stay untouched here, so a type with a different
  // number of lanes is turned down.
  if (type == nullptr || type->GetNumberOfLanes() != m_pkPieceType->GetNumberOfLanes()) return;
  m_iPieceTypeId = typeId;
  m_pkPieceType = type;
  NiMatrix3 rotate;
  NiPoint3 translate(0.0f, 0.0f, 0.0f);
  // The placement lives in the model's node, so it is read before that node is let go and set on
  // the new model. SetPieceType does not carry it over.
  if (m_spNode != nullptr) {
    rotate = m_spNode->GetRotate();
    translate = m_spNode->GetTranslate();
  }
  ClearLighting(true);
  DetachNode();
  SetNode(nullptr);
  NiAVObject* model = type->GetNode() != nullptr ? type->CloneNode() : nullptr;
  if (model != nullptr) {
    model->SetRotate(rotate);
    model->SetTranslate(translate);
  }
  SetNode(model);
  HangModel(model, true);
}

void CZMTrackPieceInstance::HangModel(NiAVObject* model, bool alwaysAddAlpha) {
  // Any flag at all keeps the model out of the track node. The piece still has its model and can
  // compute points with it, but ApplyLighting finds no parent and leaves it unlit.
  if (model == nullptr || trackFlags != 0) return;
  NiNode* track = TrackNode();
  if (track == nullptr) return;
  CMAVONodeIterator walk(model);
  for (NiAVObject* object = walk.Next(); object != nullptr; object = walk.Next()) {
    if (NiKindCast<NiGeometry>(object) == nullptr) continue;
    // SetGhosted skips geometry that has no alpha property, so each geometry must have one. A
    // newly set type gets one only where it is missing; a replaced type gets a new one in every
    // case.
    if (!alwaysAddAlpha && object->GetPropertyByType(NiProperty::ALPHA) != nullptr) continue;
    auto* alpha = MAVO_NEW NiAlphaProperty;
    // Blending and testing start switched off, so the piece is drawn solid until SetGhosted turns
    // them on.
    alpha->SetBlending(false);
    alpha->SetTesting(false);
    alpha->SetTestReference(0);
    if (alwaysAddAlpha) {
      alpha->SetSourceBlend(NiAlphaProperty::ALPHA_SRCALPHA);
      alpha->SetDestinationBlend(0);
    } else {
      alpha->SetSourceBlend(0);
      alpha->SetDestinationBlend(0);
    }
    object->GetPropertyList().AddHead(NiRefPtr<NiProperty>(alpha));
  }
  track->AddChild(model);
  // Properties are passed down after the model is in the tree, so that its geometry takes up the
  // alpha properties added above.
  track->PropagateProperties();
}

void CZMTrackPieceInstance::SetLaneLink(s32 lane, s32 toInstanceId, s32 toLane) {
  if (!IsLane(lane)) return;
  // Only one lane of this piece may lead to a given neighbour by this route. If lane 0 leads to
  // piece 7 and lane 1 is now linked to piece 7, lane 0 becomes open. SetOwnLaneLink skips this
  // step.
  for (s32 i = 0; i < m_iLinkCount; ++i) {
    CZMTrackLaneLink& link = m_pkLinks[i];
    if (link.toInstanceId == toInstanceId) {
      link.toInstanceId = 0;
      link.toLane = 0;
      link.nextInstance = nullptr;
    }
  }
  SetOwnLaneLink(lane, toInstanceId, toLane);
}

void CZMTrackPieceInstance::SetOwnLaneLink(s32 lane, s32 toInstanceId, s32 toLane) {
  if (!IsLane(lane)) return;
  m_pkLinks[lane].toInstanceId = toInstanceId;
  m_pkLinks[lane].toLane = toLane;
  // The cached pointer belongs to the old id. FindNeighbour trusts the cache before it looks at
  // the id, so leaving it would keep the lane leading to the former neighbour.
  m_pkLinks[lane].nextInstance = nullptr;
}

s32 CZMTrackPieceInstance::GetLaneAttribute(s32 lane) const {
  // A lane that does not exist reads as hidden, so callers need no range check of their own.
  if (!IsLane(lane)) return kAttributeHidden;
  const CZMSlotDefenition* slot = m_pkPieceType != nullptr ? m_pkPieceType->GetSlot(lane) : nullptr;
  // An attribute fixed by the type wins over the instance's own; 0 in the slot leaves the choice
  // to the instance.
  if (slot != nullptr && slot->slotAttribute != 0) return slot->slotAttribute;
  return m_pkLinks[lane].attribute;
}

s32 CZMTrackPieceInstance::GetLaneTarget(s32 lane) const { return IsLane(lane) ? m_pkLinks[lane].toLane : 0; }

// Looks in the cache first and searches by id only when it is empty. A failed search stores null,
// so the next call tries again and finds a neighbour that was created in the meantime.
CZMTrackPieceInstance* CZMTrackPieceInstance::FindNeighbour(s32 instanceId, CZMTrackPieceInstance** cache) {
  if (*cache != nullptr) return *cache;
  if (instanceId == 0) return nullptr;
  *cache = static_cast<CZMTrackPieceInstance*>(CMAVOKelRegistrationManager::Get()->FindById(instanceId, ms_classId, 0));
  return *cache;
}

CZMTrackPieceInstance* CZMTrackPieceInstance::GetNextInstance(s32 lane) {
  if (!IsLane(lane)) return nullptr;
  return FindNeighbour(m_pkLinks[lane].toInstanceId, &m_pkLinks[lane].nextInstance);
}

CZMTrackPieceInstance* CZMTrackPieceInstance::GetPreviousInstance(s32 lane) {
  if (!IsLane(lane)) return nullptr;
  return FindNeighbour(m_pkLinks[lane].fromInstanceId, &m_pkLinks[lane].previousInstance);
}

bool CZMTrackPieceInstance::SetLaneAttribute(s32 lane, s32 attribute) {
  // The range is checked before anything is stored, which also makes the narrowing to s8 lossless.
  if (!IsLane(lane) || attribute < kAttributeHidden || attribute > kAttributeMagnetic) return false;
  m_pkLinks[lane].attribute = static_cast<s8>(attribute);
  // The lane's strip in the model shows the attribute's texture; only
  // lanes 0 to 3 have strips.
  if (lane > 3 || m_spNode == nullptr) return true;
  static const char* const kStrips[4] = {"L1", "L2", "L3", "L4"};
  const bool flipped = m_pkPieceType != nullptr && m_pkPieceType->GetFlipped() != 0;
  // A flipped type has its strips in mirrored order: lane 0 shows on L4 and lane 1 on L3.
  NiAVObject* strip = m_spNode->FindObjectByName(kStrips[flipped ? 3 - lane : lane]);
  if (strip == nullptr || NiKindCast<NiGeometry>(strip) == nullptr) {
    m_spNode->PropagateProperties();
    return true;
  }
  static const char* const kTextures[5] = {"data\\CarEffects\\gtrack-slot01", "data\\CarEffects\\gtrack-slot02",
                                           "data\\CarEffects\\gtrack-slot03", "data\\CarEffects\\gtrack-slot04",
                                           "data\\CarEffects\\gtrack-slot05"};
  // Attributes 3 to 6 use the textures at index 1 to 4, so 5 takes index 3, the one ending in
  // slot04. Attributes below 3 share the plain texture at index 0.
  const bool effect = attribute >= 3 && attribute <= kAttributeMagnetic;
  // The old texturing is removed first, so that repeated changes do not pile up properties on the
  // strip.
  strip->RemovePropertyByType(NiProperty::TEXTURING);
  auto* texturing = MAVO_NEW NiTexturingProperty;
  if (effect) texturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  NiTexture* texture = nullptr;
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager != nullptr && CMAVOResourceInstanceTexture::ms_classId != 0) {
    auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
        manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, kTextures[effect ? attribute - 2 : 0]));
    if (resource != nullptr) texture = resource->GetTexture();
  }
  if (texture == nullptr) {
    OSReport("WEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE !\n");
  }
  texturing->SetBaseMapTexture(texture);
  strip->GetPropertyList().AddHead(NiRefPtr<NiProperty>(texturing));
  m_spNode->PropagateProperties();
  return true;
}

bool CZMTrackPieceInstance::SetLaneToggledAttribute(s32 lane, s32 attribute) {
  if (!IsLane(lane) || attribute < kAttributeHidden || attribute > kAttributeMagnetic) return false;
  // Only the number is stored. The strip goes on showing the current attribute until a toggle
  // brings this one in.
  m_pkLinks[lane].toggledAttribute = static_cast<s8>(attribute);
  return true;
}

void CZMTrackPieceInstance::ToggleLaneAttribute(s32 lane) {
  if (!IsLane(lane)) return;
  CZMTrackLaneLink& link = m_pkLinks[lane];
  // The two values trade places, so a second toggle brings back the first state. SetLaneAttribute
  // then stores the same number again and is called for the strip's texture.
  std::swap(link.attribute, link.toggledAttribute);
  SetLaneAttribute(lane, link.attribute);
}

// Detaches the light and fog effects that were remembered for this piece and forgets them. With
// dropNode the lighting node leaves the tree too, taking a model below it along; without it the
// node stays ready to take new effects.
void CZMTrackPieceInstance::ClearLighting(bool dropNode) {
  if (m_spLightingNode != nullptr) {
    m_spLightingNode->DetachEffect(m_spPointLight);
    m_spLightingNode->DetachEffect(m_spDirectionalLight);
    m_spLightingNode->DetachEffect(m_pkFogEffect);
    if (dropNode) {
      if (NiNode* parent = m_spLightingNode->GetParent()) parent->RemoveChild(m_spLightingNode);
      m_spLightingNode = nullptr;
    }
  }
  m_spPointLight = nullptr;
  m_spDirectionalLight = nullptr;
  m_pkFogEffect = nullptr;
}

void CZMTrackPieceInstance::ApplyLighting() {
  NiNode* parent = m_spNode != nullptr ? m_spNode->GetParent() : nullptr;
  // A model that hangs nowhere, such as that of a flagged piece, is not lit.
  if (parent == nullptr) return;
  // When the model already sits under the lighting node, only the effects are renewed. Otherwise a
  // new node is put between the parent and the model, so that effects attached to it reach this
  // piece and not its neighbours.
  if (parent == m_spLightingNode) {
    ClearLighting(false);
  } else {
    ClearLighting(true);
    // This reference keeps the model alive between leaving the old parent and joining the new one.
    NiRefPtr<NiAVObject> model = m_spNode;
    m_spLightingNode = MAVO_NEW NiNode;
    parent->AddChild(m_spLightingNode);
    parent->RemoveChild(model);
    m_spLightingNode->AddChild(model);
  }
  const ZMTrackPieceInstanceHooks& hooks = ZMGetTrackPieceInstanceHooks();
  ZMRoomFog fog;
  if (hooks.firstFog != nullptr && hooks.firstFog(&fog) != 0 && fog.effect != nullptr) {
    // The test is made relative to the fog's centre and only in x and y, so height does not
    // matter. A piece at x 100 with the fog centre at x 90 gives 10, which is inside bounds of -20
    // and 20.
    const NiPoint3 centre = WorldPointOf(0.5f, 0.0f) - fog.centre;
    if (centre.x > fog.lower.x && centre.x < fog.upper.x && centre.y > fog.lower.y && centre.y < fog.upper.y) {
      m_spLightingNode->AttachEffect(fog.effect);
      m_pkFogEffect = fog.effect;
    }
  }
  PickLights();
}

void CZMTrackPieceInstance::PickLights() {
  NiNode* node = m_spNode != nullptr ? m_spNode->GetParent() : nullptr;
  const ZMTrackPieceInstanceHooks& hooks = ZMGetTrackPieceInstanceHooks();
  if (node == nullptr || hooks.forEachLight == nullptr) return;
  struct Choice {
    CZMTrackPieceInstance* piece;
    NiNode* node;
    NiPoint3 centre;
    NiDynamicEffect* nearest = nullptr;
    // The distance to a light is measured from halfway along the middle lane, rounded down: with
    // four lanes that is lane 1.
    f32 distance = 0.0f;
  } choice{this, node, WorldPointOf(0.5f, static_cast<f32>((m_iLinkCount - 1) / 2))};
  hooks.forEachLight(
      [](const ZMSceneLight& light, void* context) {
        auto* c = static_cast<Choice*>(context);
        if (light.light == nullptr) return;
        if (light.kind == ZMSceneLight::kDirectional) {
          c->node->AttachEffect(light.light);
          c->piece->m_spDirectionalLight = light.light;
        } else if (light.kind == ZMSceneLight::kPoint) {
          f32 reach = 0.0f;
          // The reach follows from the light's falloff, with the linear term taking precedence. A
          // linear term of 0.5 gives 200, or 225 with the margin below; a quadratic term of 0.01
          // alone gives 100, or 125 with the margin. A light with neither reaches 25.
          if (light.linear > 0.0f) {
            reach = 100.0f / light.linear;
          } else if (light.quadratic > 0.0f) {
            reach = std::sqrt(100.0f / light.quadratic);
          }
          reach += 25.0f;
          const f32 distance = (light.translation - c->centre).Length();
          // Only the nearest point light in reach is kept, and of two at the same distance the
          // first one offered stays.
          if (distance < reach && (c->nearest == nullptr || distance < c->distance)) {
            c->nearest = light.light;
            c->distance = distance;
          }
        }
      },
      &choice);
  if (choice.nearest != nullptr) {
    node->AttachEffect(choice.nearest);
    choice.nearest->Update(1.0f, true);
    m_spPointLight = choice.nearest;
  }
}

void CZMTrackPieceInstance::SetGhosted(bool on) {
  if (m_spNode == nullptr) return;
  CMAVONodeIterator walk(m_spNode);
  for (NiAVObject* object = walk.Next(); object != nullptr; object = walk.Next()) {
    if (NiKindCast<NiGeometry>(object) == nullptr) continue;
    auto* alpha = static_cast<NiAlphaProperty*>(object->GetPropertyByType(NiProperty::ALPHA));
    // Geometry without an alpha property stays as it is, material included, which is why HangModel
    // adds the property beforehand.
    if (alpha == nullptr) continue;
    alpha->SetBlending(on);
    alpha->SetTesting(on);
    if (auto* material = static_cast<NiMaterialProperty*>(object->GetPropertyByType(NiProperty::MATERIAL))) {
      material->SetAlpha(on ? 0.5f : 1.0f);
      // The revision is raised because the material was changed in place and has to be noticed as
      // changed.
      material->IncrementRevision();
    }
  }
  // The tree is brought up to date once, after all the geometry has been changed, and not for each
  // object.
  m_spNode->Update(0.0f, true);
  m_spNode->PropagateProperties();
  m_spNode->PropagateEffects();
  m_spNode->ComputeModelBound();
}

int CZMTrackPieceInstance::HideRayHit(const NiPoint3& origin, const NiPoint3& direction, NiAVObject* root,
                                      const char* hitName) {
  // Hides the object a ray meets, but only if the first pick record has the wanted name. Another
  // object recorded ahead of it means that nothing is hidden and the answer is 0; the records
  // behind the first are not searched.
  if (root == nullptr || hitName == nullptr) return 0;
  NiRayPick pick;
  pick.SetTarget(root);
  if (!pick.PickObjects(origin, direction) || pick.GetResultCount() == 0) return 0;
  const NiRayPickRecord* closest = pick.GetResults().GetAt(0);
  NiAVObject* hit = closest != nullptr ? static_cast<NiAVObject*>(closest->m_spObject) : nullptr;
  if (hit == nullptr || hit->GetName() == nullptr || std::strcmp(hit->GetName(), hitName) != 0) return 0;
  hit->SetAppCulled(true);
  return 1;
}

void CZMTrackPieceInstance::AddObject(CZMTrackObject* object) {
  if (object == nullptr) return;
  if (m_iObjectCount == m_iObjectCapacity) {
    // The capacity grows 0, 1, 2, 4, 8, so adding many objects copies the array only now and then.
    const s32 capacity = m_iObjectCount <= 1 ? m_iObjectCount + 1 : m_iObjectCount * 2;
    CZMTrackObject** grown = MAVO_NEW_ARRAY(CZMTrackObject*, u32(capacity));
    // When memory runs out the object is not added, and its listIndex and the old array are left
    // unchanged.
    if (grown == nullptr) return;
    for (s32 i = 0; i < m_iObjectCount; ++i) grown[i] = m_ppkObjects[i];
    MAVODeleteArray(m_ppkObjects);
    m_ppkObjects = grown;
    m_iObjectCapacity = capacity;
  }
  m_ppkObjects[m_iObjectCount] = object;
  // The object remembers its place, which lets RemoveObject and GetNextObject work without a
  // search.
  object->listIndex = m_iObjectCount;
  ++m_iObjectCount;
}

void CZMTrackPieceInstance::RemoveObject(CZMTrackObject* object) {
  if (object == nullptr) return;
  const s32 index = object->listIndex;
  // An object whose index does not name it here is not on this list.
  if (index < 0 || index >= m_iObjectCount || m_ppkObjects[index] != object) return;
  // The last object fills the gap, so removal is quick but the order changes: taking A out of A,
  // B, C leaves C, B. A walk with GetNextObject that removes objects on the way must allow for
  // this.
  CZMTrackObject* last = m_ppkObjects[m_iObjectCount - 1];
  m_ppkObjects[index] = last;
  last->listIndex = index;
  --m_iObjectCount;
  m_ppkObjects[m_iObjectCount] = nullptr;
}

CZMTrackObject* CZMTrackPieceInstance::GetNextObject(const CZMTrackObject* object) const {
  if (object == nullptr) return nullptr;
  const s32 next = object->listIndex + 1;
  // The test for next above 0 turns away an object whose index is -1. The object has to be on this
  // piece's list, since only its index is used.
  return next > 0 && next < m_iObjectCount ? m_ppkObjects[next] : nullptr;
}

f32 CZMTrackPieceInstance::GetLaneStartDistance(s32 lane) const {
  // A lane that has had no distance set reads as 0.
  return lane >= 0 && lane < m_iLaneStartCount ? m_pfLaneStartDistances[lane] : 0.0f;
}

void CZMTrackPieceInstance::SetLaneStartDistance(s32 lane, f32 distance) {
  if (lane < 0) return;
  if (lane >= m_iLaneStartCount) {
    f32* grown = MAVO_NEW_ARRAY(f32, u32(lane + 1));
    if (grown == nullptr) return;
    // The array grows just far enough for the lane, and lanes skipped on the way start at 0.
    // Setting lane 3 when only lane 0 is known gives four entries, with 1 and 2 at 0.
    for (s32 i = 0; i <= lane; ++i) grown[i] = i < m_iLaneStartCount ? m_pfLaneStartDistances[i] : 0.0f;
    MAVODeleteArray(m_pfLaneStartDistances);
    m_pfLaneStartDistances = grown;
    m_iLaneStartCount = lane + 1;
  }
  m_pfLaneStartDistances[lane] = distance;
}

// ---- Movement ---------------------------------------------------------------------------

f32 CZMTrackPieceInstance::LaneLength(f32 laneCoord) const {
  return m_pkPieceType != nullptr ? m_pkPieceType->GetLaneLength(laneCoord) : 0.0f;
}

f32 CZMTrackPieceInstance::ClampLane(f32 laneCoord) const {
  // With four lanes the coordinate is held between 0 and 3. A piece without lanes gives 0, because
  // the upper bound must not fall below the lower one.
  const f32 last = static_cast<f32>(std::max(m_iLinkCount - 1, 0));
  return std::clamp(laneCoord, 0.0f, last);
}

NiPoint3 CZMTrackPieceInstance::GetLanePointWorld(const ZMSurfacePoint& point) const {
  if (m_pkPieceType == nullptr) return NiPoint3(0.0f, 0.0f, 0.0f);
  const NiPoint3 local = m_pkPieceType->GetLanePoint(point);
  // Without a model there is no placement, so the point is returned in the piece type's own space.
  if (m_spNode == nullptr) return local;
  // Rotation comes before translation; the node's scale is not applied.
  return m_spNode->GetRotate().TimesVector(local) + m_spNode->GetTranslate();
}

NiPoint3 CZMTrackPieceInstance::WorldPointOf(f32 fraction, f32 laneCoord) const {
  if (m_pkPieceType == nullptr) return NiPoint3(0.0f, 0.0f, 0.0f);
  return GetLanePointWorld(m_pkPieceType->GetLanePointBlended(fraction, laneCoord));
}

void CZMTrackPieceInstance::MoveAlongLane(CZMTrackPieceInstance** piece, f32* fraction, f32* laneCoord, f32 distance) {
  // A null piece marks a move that has already run off the track, so it stays ended. Any other
  // value is overwritten: the move starts from this piece.
  if (*piece == nullptr) return;
  *piece = this;
  const f32 length = LaneLength(*laneCoord);
  // A lane of no length cannot be moved along.
  if (!(length >= kShortestLane)) return;
  *fraction += distance / length;

  // The limit counts the pieces that exist, and the forward and backward loops share one step
  // counter.
  const u32 lap = LapPieces();
  u32 steps = 0;
  while (*fraction > 1.0f && *piece != nullptr) {
    if (++steps > lap) {
      *fraction = 1.0f;  // a lap's worth of pieces: the move ends here
      return;
    }
    CZMTrackPieceInstance* from = *piece;
    // The overshoot is turned from a fraction into a distance, because the next lane may have
    // another length. At 0.9 on a lane of length 10, a move of 3 gives 1.2 and an excess of 2; on
    // a next lane of length 4 that becomes 0.5.
    const f32 excess = (*fraction - 1.0f) * from->LaneLength(*laneCoord);
    const s32 lane = LaneOf(*laneCoord);
    // The offset from the nearest lane is carried across the joint: 1.4 is lane 1 plus 0.4, and
    // 1.6 is lane 2 minus 0.4.
    const f32 offset = *laneCoord - static_cast<f32>(lane);
    *laneCoord = static_cast<f32>(from->GetLaneTarget(lane)) + offset;
    CZMTrackPieceInstance* next = from->GetNextInstance(lane);
    if (next == nullptr) {
      *piece = nullptr;
      return;
    }
    // The next piece may have fewer lanes, so the coordinate is clamped before its length is asked
    // for.
    const f32 lane2 = next->ClampLane(*laneCoord);
    const f32 nextLength = next->LaneLength(lane2);
    if (!(nextLength >= kShortestLane)) {
      // Entering a lane of no length counts as an open end.
      *piece = nullptr;
      return;
    }
    *piece = next;
    *laneCoord = lane2;
    *fraction = excess / nextLength;
  }

  while (*fraction < 0.0f && *piece != nullptr) {
    if (++steps > lap) {
      *fraction = 0.0f;
      return;
    }
    CZMTrackPieceInstance* from = *piece;
    // This distance is negative. At -0.2 on a lane of length 10 it is -2, and on a previous lane
    // of length 4 the move ends at 1 - 0.5, which is 0.5.
    const f32 back = *fraction * from->LaneLength(*laneCoord);
    const s32 lane = LaneOf(*laneCoord);
    const f32 offset = *laneCoord - static_cast<f32>(lane);
    CZMTrackPieceInstance* previous = from->GetPreviousInstance(lane);
    const f32 previousLane =
        previous != nullptr ? previous->ClampLane(static_cast<f32>(from->m_pkLinks[lane].fromLane) + offset) : 0.0f;
    const f32 previousLength = previous != nullptr ? previous->LaneLength(previousLane) : 0.0f;
    // An open end behind stops the move at the start of this piece and keeps the piece, whereas an
    // open end ahead sets the piece to null.
    if (previous == nullptr || !(previousLength >= kShortestLane)) {
      *fraction = 0.0f;
      return;
    }
    *laneCoord = previousLane;
    *piece = previous;
    *fraction = 1.0f + back / previousLength;
  }
}

ZMSurfacePoint CZMTrackPieceInstance::SideProbe(ZMSurfacePoint point) const {
  // The side on which the probe lies depends on the sign of the track angle, and the side axis
  // turns over with it: a negative angle makes it point towards smaller lateral values, any other
  // towards larger ones. Callers must have made sure that there is a piece type.
  point.lateral += m_pkPieceType->GetTrackAngle().z < 0.0f ? kProbe : -kProbe;
  return point;
}

void CZMTrackPieceInstance::GetLaneFrame(const f32* fraction, const f32* laneCoord) {
  // The three axes stay in the members until a call with another fraction or lane, so callers that
  // need two frames have to copy the first.
  if (*fraction == laneKeyFraction && *laneCoord == laneKeyLane) return;
  laneKeyFraction = *fraction;
  laneKeyLane = *laneCoord;
  if (m_pkPieceType == nullptr) {
    laneForward = laneUp = laneSide = NiPoint3(0.0f, 0.0f, 0.0f);
    return;
  }
  const NiPoint3 here = WorldPointOf(*fraction, *laneCoord);
  NiPoint3 ends[2];
  const f32 steps[2] = {-kProbe, kProbe};
  for (int i = 0; i < 2; ++i) {
    CZMTrackPieceInstance* piece = this;
    f32 f = *fraction;
    f32 l = *laneCoord;
    // The probe is a distance here and crosses into the neighbours near a joint, so the direction
    // runs smoothly from one piece to the next. Local copies are moved because MoveAlongLane
    // changes its arguments.
    MoveAlongLane(&piece, &f, &l, steps[i]);
    // Where the lane ends ahead, the point itself takes the place of the missing probe and the
    // direction comes from the one behind.
    ends[i] = piece != nullptr ? piece->WorldPointOf(f, l) : here;
  }
  laneForward = TrackPieceInstanceNormalised(ends[1] - ends[0]);
  const ZMSurfacePoint surface = m_pkPieceType->GetLanePointBlended(*fraction, *laneCoord);
  laneSide = TrackPieceInstanceNormalised(GetLanePointWorld(surface) - GetLanePointWorld(SideProbe(surface)));
  laneUp = TrackPieceInstanceNormalised(laneSide.Cross(laneForward));
  // The measured side need not be square to the direction of travel, so it serves only to find the
  // up axis and is then rebuilt from the other two.
  laneSide = TrackPieceInstanceNormalised(laneForward.Cross(laneUp));
}

void CZMTrackPieceInstance::ComputeFrameAt(const ZMSurfacePoint& point) {
  // As in GetLaneFrame the last result is reused, here while all three coordinates of the point
  // are exactly equal.
  if (point.lateral == frameKey.lateral && point.fraction == frameKey.fraction && point.height == frameKey.height) {
    return;
  }
  frameKey = point;
  if (m_pkPieceType == nullptr) {
    framePosition = frameForward = frameSide = frameUp = NiPoint3(0.0f, 0.0f, 0.0f);
    return;
  }
  framePosition = GetLanePointWorld(point);
  ZMSurfacePoint ahead = point;
  // Here the probe is a step in the fraction and stays on this piece type's own surface, unlike
  // the distance that GetLaneFrame moves along the links.
  ahead.fraction += kProbe;
  ZMSurfacePoint behind = point;
  behind.fraction -= kProbe;
  frameForward = TrackPieceInstanceNormalised(GetLanePointWorld(ahead) - GetLanePointWorld(behind));
  frameSide = TrackPieceInstanceNormalised(framePosition - GetLanePointWorld(SideProbe(point)));
  frameUp = TrackPieceInstanceNormalised(frameSide.Cross(frameForward));
}

f32 CZMTrackPieceInstance::GetTrackDistanceAt(f32 fraction) {
  // The value falls as the fraction rises. With a start distance of 30 and a length of 8, a
  // fraction of 0.25 gives 36 and a fraction of 1 gives 30.
  return m_fStartDistance + (1.0f - fraction) * LaneLength(0.0f);
}

f32 CZMTrackPieceInstance::GetTrackDistanceAhead(s32 lane, f32 fraction, f32 distance) {
  CZMTrackPieceInstance* piece = this;
  f32 remaining = distance;
  const u32 lap = LapPieces();
  u32 steps = 0;
  // Each pass uses up what is left of the current lane. From 0.5 on a lane of length 10, a
  // distance of 8 leaves 3 for the next piece; if that lane is 6 long the fraction there is 0.5,
  // and the result is 3 plus its start distance.
  while (remaining > piece->LaneLength(static_cast<f32>(lane)) * (1.0f - fraction) && ++steps <= lap) {
    remaining -= piece->LaneLength(static_cast<f32>(lane)) * (1.0f - fraction);
    const s32 nextLane = piece->GetLaneTarget(lane);
    CZMTrackPieceInstance* next = piece->GetNextInstance(lane);
    // The walk does not go past an open end, into a hidden lane or on to the piece with id 1.
    if (next == nullptr || next->GetLaneAttribute(nextLane) == kAttributeHidden || next->id == 1) {
      fraction = 0.0f;
      remaining = 0.0f;
      break;
    }
    piece = next;
    lane = nextLane;
    fraction = 0.0f;
  }
  const f32 length = piece->LaneLength(static_cast<f32>(lane));
  if (length > 0.0f) fraction += remaining / length;
  return length * (1.0f - fraction) + piece->GetLaneStartDistance(lane);
}

f32 CZMTrackPieceInstance::GetTurnAngle(f32 distance, f32 fraction, f32 laneCoord) {
  if (m_pkPieceType == nullptr) return 0.0f;
  const CZMSlotDefenition* slot = m_pkPieceType->GetSlot(static_cast<s32>(laneCoord));
  // A lane without sections follows the plain shape of the piece, so the type can answer directly
  // without walking the track.
  if (slot == nullptr || slot->GetSectionCount() == 0)
    return m_pkPieceType->GetTurnAngleForDistance(distance, laneCoord);
  GetLaneFrame(&fraction, &laneCoord);
  // These are copies because the move may end on this same piece, whose second GetLaneFrame call
  // would overwrite the members.
  const NiPoint3 forward0 = laneForward;
  const NiPoint3 up0 = laneUp;
  CZMTrackPieceInstance* piece = this;
  f32 f = fraction;
  f32 l = laneCoord;
  MoveAlongLane(&piece, &f, &l, distance);
  if (piece == nullptr) return 0.0f;
  piece->GetLaneFrame(&f, &l);
  // With unit vectors this is the sine of the turn about the up axis and not the angle itself: a
  // level turn of 30 degrees gives 0.5 in size, with the sign telling the direction.
  return forward0.Cross(piece->laneForward).Dot(up0);
}

// ---- Keywords ---------------------------------------------------------------------------

int CZMTrackPieceInstance::ScriptTrackPieceId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const s32 typeId = reader->ReadInt();
  if (!TrackPieceInstanceCurrent(reader)->SetPieceType(typeId))
    reader->ReportError(reader->LastToken(), "trackpieceid of a piece type");
  return 1;
}

namespace {

// The lane and value of a lane keyword; false (reported) when the piece has
// no type yet.
bool ReadLaneValue(CMAVOCacheKelScriptCreator* reader, s32* lane, s32* value) {
  *lane = reader->ReadInt();
  reader->ReadComma();
  *value = reader->ReadInt();
  // Both numbers have been read by now, so the reader stands behind them even when the line is
  // refused. A type that has no lanes passes this test; the range checks on the lane deal with it.
  if (TrackPieceInstanceCurrent(reader)->GetLaneCount() == 0 &&
      TrackPieceInstanceCurrent(reader)->GetPiece() == nullptr) {
    reader->ReportError(reader->LastToken(), "trackpieceid before the lanes");
    return false;
  }
  return true;
}

}  // namespace

int CZMTrackPieceInstance::ScriptTrackLaneTo(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 lane = 0;
  s32 instanceId = 0;
  if (!ReadLaneValue(reader, &lane, &instanceId)) {
    // The third number is still read and thrown away, so that it is not taken for the next
    // keyword.
    reader->ReadComma();
    reader->ReadInt();
    return 1;
  }
  reader->ReadComma();
  const s32 toLane = reader->ReadInt();
  // Each written line states one lane's link: reading it must not unlink
  // the lanes written before it that lead into the same piece.
  TrackPieceInstanceCurrent(reader)->SetOwnLaneLink(lane, instanceId, toLane);
  return 1;
}

int CZMTrackPieceInstance::ScriptTrackLaneAttribute(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 lane = 0;
  s32 attribute = 0;
  if (!ReadLaneValue(reader, &lane, &attribute)) return 1;
  CZMTrackPieceInstance* piece = TrackPieceInstanceCurrent(reader);
  // A lane the type does not have is passed over without a report; only a bad attribute on an
  // existing lane is reported.
  if (!piece->IsLane(lane)) return 1;
  if (!piece->SetLaneAttribute(lane, attribute)) reader->ReportError(reader->LastToken(), "a lane attribute 1 to 6");
  return 1;
}

int CZMTrackPieceInstance::ScriptTrackLaneAttributeToggled(CMAVOCacheKelScriptCreator* reader,
                                                           const MAVOKelScriptMethod*) {
  s32 lane = 0;
  s32 attribute = 0;
  if (!ReadLaneValue(reader, &lane, &attribute)) return 1;
  CZMTrackPieceInstance* piece = TrackPieceInstanceCurrent(reader);
  // The same rule as for the current attribute: an unknown lane is silently skipped.
  if (!piece->IsLane(lane)) return 1;
  if (!piece->SetLaneToggledAttribute(lane, attribute)) {
    reader->ReportError(reader->LastToken(), "a lane attribute 1 to 6");
  }
  return 1;
}

int CZMTrackPieceInstance::ScriptTrackCamera(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadString(TrackPieceInstanceCurrent(reader)->cameraName);
  return 1;
}

int CZMTrackPieceInstance::ScriptTrackFlags(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The flags are only stored. HangModel looks at them when a type is set, so to keep the model
  // off the track they have to be read before trackpieceid.
  TrackPieceInstanceCurrent(reader)->trackFlags = reader->ReadInt();
  return 1;
}
