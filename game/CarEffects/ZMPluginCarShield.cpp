#include "game/CarEffects/ZMPluginCarShield.h"

#include <cmath>
#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/Game/mavokelgame.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/Race/ZMContextGame.h"
#include "game/SceneEffects/ZMEffectsUpdate.h"
#include "game/cars/zmcar.h"

namespace {

constexpr MAVOScriptKeyword kShieldKeywords[] = {
    {"tga", ZMPluginCarShield::ReadTga},
};
MAVOKelScriptMethod s_shieldMethods[std::size(kShieldKeywords) + 1] = {};

// Each slice's place along the car (a) and inset (b), nose to tail.
struct ShieldSlice {
  f32 a;
  f32 b;
};
constexpr ShieldSlice kSlices[ZMPluginCarShield::kSliceCount] = {
    {3.0f, 1.0f}, {2.0f, 0.6f}, {1.0f, 0.3f}, {0.0f, 0.0f}, {-1.0f, 0.3f}, {-2.0f, 0.6f}, {-3.0f, 1.0f},
};
// The alpha of a slice by its distance from the highlighted one; further
// slices get kFarAlpha.
constexpr f32 kNearAlpha[] = {0.6f, 0.45f, 0.3f, 0.1f};
constexpr f32 kFarAlpha = 0.05f;
// The band moves on once this many frames have gathered.
constexpr f32 kBandFrames = 3.0f;

}  // namespace

MAVO_DEFINE_CREATE(ZMPluginCarShield)

void ZMPluginCarShield::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_shieldMethods);
}

void ZMPluginCarShield::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_shieldMethods, kShieldKeywords);
}

ZMPluginCarShield::ZMPluginCarShield(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

// The faces are children: they go with the plug-in and take their nodes
// out of the scene themselves.
ZMPluginCarShield::~ZMPluginCarShield() = default;

void ZMPluginCarShield::FaceCorners(f32 a, f32 b, bool front, NiPoint3 corners[4]) {
  const f32 y = a - 3.2f;
  const NiPoint3 low0(b - 3.0f, y, b - 1.0f);
  const NiPoint3 low1(3.0f - b, y, b - 1.0f);
  const NiPoint3 high1(3.0f - b, y, 3.5f - b);
  const NiPoint3 high0(b - 3.0f, y, 3.5f - b);
  if (front) {
    corners[0] = low0;
    corners[1] = low1;
    corners[2] = high1;
    corners[3] = high0;
  } else {
    corners[0] = high0;
    corners[1] = high1;
    corners[2] = low1;
    corners[3] = low0;
  }
}

void ZMPluginCarShield::AddShieldFace(const char* textureName, f32 a, f32 b, bool front) {
  if (faceCount >= kFaceCount) return;
  auto* holder = static_cast<CMAVOKelGame*>(CMAVOKelGame::Create(this));
  if (holder == nullptr) return;
  NiPoint3 corners[4];
  FaceCorners(a, b, front, corners);
  NiRefPtr<NiTriShape> shape = ZMMakeEffectQuad(corners, false, textureName);
  // The back face reads the texture the same way from behind.
  if (!front) {
    static constexpr NiPoint2 kBack[4] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    NiPoint2* uvs = shape->GetModelData()->GetTextures();
    for (u32 i = 0; i < 4; ++i) uvs[i] = kBack[i];
  }
  NiRefPtr<NiNode> node = MAVO_NEW NiNode;
  node->AddChild(shape);
  ZMAddEffectProperties(node, NiColor(1.0f, 1.0f, 1.0f), 0.4f, NiAlphaProperty::ALPHA_ONE,
                        NiAlphaProperty::TEST_NOTEQUAL);
  node->GetPropertyList().AddHead(NiRefPtr<NiProperty>(ZMMakeEffectZBuffer()));
  node->SetAppCulled(true);
  holder->SetNode(node);
  faces[faceCount++] = node;
}

void ZMPluginCarShield::Build(const char* textureName) {
  // A second build would add faces that the slice rule misreads.
  if (faceCount != 0) return;
  for (const ShieldSlice& slice : kSlices) {
    AddShieldFace(textureName, slice.a, slice.b, true);
    AddShieldFace(textureName, slice.a, slice.b, false);
  }
}

int ZMPluginCarShield::ReadTga(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const CMAVOString name = reader->ReadStringValue();
  static_cast<ZMPluginCarShield*>(reader->GetCurrentObject())->Build(name.c_str() != nullptr ? name.c_str() : "");
  return 1;
}

f32 ZMPluginCarShield::SliceAlpha(u32 slice, s32 highlight) {
  const s32 d = std::abs(static_cast<s32>(slice) - highlight / 2);
  return d < static_cast<s32>(std::size(kNearAlpha)) ? kNearAlpha[d] : kFarAlpha;
}

CMAVOKelGame* ZMPluginCarShield::FaceHolder(NiNode* face) {
  for (CMAVOKel* child = First(); child != nullptr; child = child->GetNextSibling()) {
    if (child->IsA(CMAVOKelGame::ms_classId) && static_cast<CMAVOKelGame*>(child)->GetNode() == face) {
      return static_cast<CMAVOKelGame*>(child);
    }
  }
  return nullptr;
}

bool ZMPluginCarShield::AttachFaces() {
  NiNode* worldNode = ZMWorldNode();
  if (worldNode == nullptr) return false;
  const bool effectsUpdate = ZMEffectsUpdate::ms_classId != 0 &&
                             CMAVOKelRegistrationManager::Get()->FindFirst(ZMEffectsUpdate::ms_classId, 1) != nullptr;
  for (u32 i = 0; i < faceCount; ++i) {
    if (CMAVOKelGame* holder = FaceHolder(faces[i])) ZMAttachEffectNode(holder, faces[i], "Shield", false);
  }
  // Hung under the world's node: the world brought up to date with them.
  if (!effectsUpdate) {
    worldNode->Update(CMAVONDLInterface::Get()->GetFrameStartTime(), true);
    worldNode->PropagateProperties();
    worldNode->PropagateEffects();
  }
  return true;
}

int ZMPluginCarShield::PreStage1(u32 phase) {
  CZMCar* car = ZMEffectCar(this);
  if (car == nullptr) return MAVO_STAGE_DELETE;
  if (phase != CZMContextGame::StateRacing() && phase != CZMContextGame::StateCountdown()) {
    return MAVO_STAGE_CONTINUE;
  }
  // 1. Frames, not seconds (0 while paused).
  frameAccumulator += CMAVONDLInterface::Get()->scaledFrameSteps;
  // 2. Into the world once (when there is one).
  if (!setUpDone && AttachFaces()) setUpDone = true;
  // 3. No shield: hidden.
  if (!car->IsShieldUp()) {
    for (u32 i = 0; i < faceCount; ++i) ZMShowEffectNode(faces[i], false, true);
    return MAVO_STAGE_CONTINUE;
  }
  // 4. On the car, each slice in its brightness.
  const NiPoint3& pin = car->GetPinPoint();
  const NiMatrix3 rotation = car->GetNode() != nullptr ? car->GetNode()->GetRotate() : NiMatrix3::kIdentity;
  for (u32 i = 0; i < faceCount; ++i) {
    NiNode* face = faces[i];
    ZMShowEffectNode(face, true, true);
    face->SetTranslate(pin);
    face->SetRotate(rotation);
    if (NiMaterialProperty* material = ZMEffectMaterial(face)) {
      material->SetAlpha(SliceAlpha(i / 2, highlight));
      material->IncrementRevision();
    }
  }
  // 5. The band moves on.
  if (frameAccumulator > kBandFrames) {
    highlight = (highlight + 2) % static_cast<s32>(kFaceCount);
    frameAccumulator = 0.0f;
  }
  return MAVO_STAGE_CONTINUE;
}
