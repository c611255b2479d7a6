#include "game/CarEffects/CZMPluginCarShadowPoly.h"

#include <cmath>
#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiQuaternion.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "game/cars/zmcar.h"

namespace {

constexpr NiPoint3 kShadowCorners[4] = {
    {-2.3f, -3.8f, 0.2f}, {2.3f, -3.8f, 0.2f}, {2.3f, 5.0f, 0.2f}, {-2.3f, 5.0f, 0.2f}};
// The shadow stays this far above the track.
constexpr f32 kLift = 0.1f;
// Scale and alpha once the car is too high.
constexpr f32 kFaded = 0.05f;
// Roll smaller than this leaves the shadow as it is.
constexpr f32 kRollDeadZone = 0.05f;

constexpr MAVOScriptKeyword kShadowKeywords[] = {
    {"tif", CZMPluginCarShadowPoly::ReadTif},
    {"shrink", CZMPluginCarShadowPoly::ReadShrink},
};
MAVOKelScriptMethod s_shadowMethods[std::size(kShadowKeywords) + 1] = {};

}  // namespace

NiPoint3 CZMPluginCarShadowPoly::ms_corners[4];

MAVO_DEFINE_CREATE(CZMPluginCarShadowPoly)

void CZMPluginCarShadowPoly::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_shadowMethods);
}

void CZMPluginCarShadowPoly::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_shadowMethods, kShadowKeywords);
}

CZMPluginCarShadowPoly::CZMPluginCarShadowPoly(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  propagatestage = MAVO_PRESTAGE1;
  for (u32 i = 0; i < 4; ++i) ms_corners[i] = kShadowCorners[i];
}

CZMPluginCarShadowPoly::~CZMPluginCarShadowPoly() { ZMDetachEffectNode(shadowNode); }

void CZMPluginCarShadowPoly::Build(const char* textureName) {
  shadowShape = ZMMakeEffectQuad(kShadowCorners, false, textureName);
  // The corners are rewritten in place while the car runs, at times when the
  // graphics processor may still be drawing the previous frame; flagged from
  // the start, the renderer draws them from its own alternating copies and
  // never from the array being rewritten.
  if (shadowShape != nullptr && shadowShape->GetModelData() != nullptr) {
    shadowShape->GetModelData()->MarkAsChanged(NiGeometryData::VERTEX_MASK);
  }
  shadowNode = MAVO_NEW NiNode;
  shadowNode->AddChild(shadowShape);
  ZMAddEffectProperties(shadowNode, NiColor(0.0f, 0.0f, 0.0f), 0.8f, NiAlphaProperty::ALPHA_INVSRCALPHA,
                        NiAlphaProperty::TEST_NOTEQUAL);
  shadowNode->GetPropertyList().AddHead(NiRefPtr<NiProperty>(ZMMakeEffectZBuffer()));
}

int CZMPluginCarShadowPoly::ReadTif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const CMAVOString name = reader->ReadStringValue();
  static_cast<CZMPluginCarShadowPoly*>(reader->GetCurrentObject())->Build(name.c_str());
  return 1;
}

int CZMPluginCarShadowPoly::ReadShrink(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  static_cast<CZMPluginCarShadowPoly*>(reader->GetCurrentObject())->shrink = reader->ReadInt();
  return 1;
}

void CZMPluginCarShadowPoly::Hide() { ZMShowEffectNode(shadowNode, false, true); }

int CZMPluginCarShadowPoly::PreStage1(u32) {
  CZMCar* car = ZMEffectCar(this);
  if (car == nullptr) return MAVO_STAGE_DELETE;
  CMAVOKelGame* holder = ZMEffectHolder(this);
  if (holder == nullptr || shadowNode == nullptr) return MAVO_STAGE_CONTINUE;
  // 1. The first frame: into the scene, and on from then.
  if (!attached) {
    if (!ZMAttachEffectNode(holder, shadowNode, "Shadow Poly", true)) return MAVO_STAGE_CONTINUE;
    active = true;
    attached = true;
  }
  // 2. Switched off by a knock-out: hidden, not left on the track.
  if (!active) {
    Hide();
    return MAVO_STAGE_CONTINUE;
  }
  // 3. No shadow off the track, on a lane end, off the slot or in the air.
  CZMTrackPieceInstance* piece = car->GetTrackPiece();
  if (piece == nullptr || piece->GetLaneAttribute(static_cast<s32>(car->laneCoord + 0.5f)) == CZMCar::kLaneEnd ||
      car->carState == CZMCar::kStateCrashed || car->carState == CZMCar::kStateAirborne) {
    Hide();
    return MAVO_STAGE_CONTINUE;
  }
  // 4. Shown.
  ZMShowEffectNode(shadowNode, true, true);
  NiAVObject* carNode = car->GetNode();
  if (carNode == nullptr) return MAVO_STAGE_CONTINUE;
  // 5. On the track under the car, thinner and fainter the higher it is.
  NiPoint3 position = carNode->GetTranslate();
  const f32 height = car->heightAboveTrack;
  if (height > kLift) {
    position.z -= height - kLift;
    const f32 n = static_cast<f32>(shrink);
    f32 scale = kFaded;
    f32 alpha = kFaded;
    if (height < n - 1.0f) {
      scale = std::fabs(1.0f - height / n);
      alpha = 1.0f - height / n;
    }
    shadowNode->SetScale(scale);
    if (NiMaterialProperty* material = ZMEffectMaterial(shadowNode)) {
      material->SetAlpha(alpha);
      material->IncrementRevision();
    }
  }
  // 6. Placed.
  shadowNode->SetTranslate(position);
  holder->StampFrame();
  // 7. The car's heading without its roll.
  NiQuaternion heading;
  heading.FromRotation(carNode->GetRotate());
  const f32 roll = car->rollAngle;
  if (std::fabs(roll) > kRollDeadZone) {
    shadowNode->SetRotate((heading * NiQuaternion::FromAngleAxis(-roll, NiPoint3(0.0f, 1.0f, 0.0f))).ToRotation());
  } else {
    shadowNode->SetRotate(heading.ToRotation());
  }
  // 8 - 9. Stretched along the car's motion when that changed.
  const NiPoint3 along = car->worldPoints[CZMCar::kPinPoint] - car->worldPoints[CZMCar::kCentreBack];
  const NiPoint3 step(along.x / 7.0f, along.y / 7.0f, along.z / 7.0f);
  if (std::fabs(step.x - previousStep.x) > 0.01f || car->laneCoord != previousLane || std::fabs(roll) > kRollDeadZone) {
    const s32 lanes = piece->GetPiece() != nullptr ? piece->GetPiece()->GetNumberOfLanes() : 1;
    RecomputeCorners(roll, step, car->laneCoord, lanes);
  }
  // 10.
  previousStep = step;
  return MAVO_STAGE_CONTINUE;
}

void CZMPluginCarShadowPoly::RecomputeCorners(f32 roll, const NiPoint3& step, f32 lane, s32 laneCount) {
  if (shadowShape == nullptr || shadowShape->GetModelData() == nullptr) return;
  NiPoint3* vertices = shadowShape->GetVertices();
  if (vertices == nullptr || shadowShape->GetModelData()->GetVertexCount() < 4) return;
  for (u32 i = 0; i < 4; ++i) {
    vertices[i].x = ms_corners[i].x;
    vertices[i].y = ms_corners[i].y;
  }
  // The rolled side's corners come in.
  if (roll > kRollDeadZone) {
    vertices[1].x -= 1.5f * roll;
    vertices[2].x -= 1.5f * roll;
  } else if (roll < -kRollDeadZone) {
    vertices[0].x -= 1.5f * roll;
    vertices[3].x -= 1.5f * roll;
  }
  // Stretched sideways, never outwards over the outermost lanes.
  if (step.x > 0.0f) {
    if (lane > 0.2f) {
      vertices[0].x -= step.x;
      vertices[3].x -= step.x;
    }
  } else if (lane < static_cast<f32>(laneCount - 1) - 0.2f) {
    vertices[1].x -= step.x;
    vertices[2].x -= step.x;
  }
  // Stretched along.
  if (step.y < 0.0f) {
    vertices[0].y += step.y;
    vertices[1].y += step.y;
  } else {
    vertices[2].y += step.y;
    vertices[3].y += step.y;
  }
  shadowShape->GetModelData()->MarkAsChanged(1);
  previousLane = lane;
}
