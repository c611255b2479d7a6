/*
 * Shows a short burst as one additive orange quad that turns to the camera. Build makes the node
 * tree and leaves it culled. From then on a caller only writes the public counters, and PreStage1
 * turns them into visibility, scale and alpha, one step a call.
 */
#include "game/SceneEffects/ZMExpandingBillBoard.h"

#include <cmath>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiTriShape.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/ZMCarEffect.h"

namespace {

// Two units on a side around the origin, so the node's scale is half the quad's edge length.
constexpr NiPoint3 kBillboardCorners[4] = {
    {-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};

}  // namespace

MAVO_DEFINE_CREATE(ZMExpandingBillBoard)

void ZMExpandingBillBoard::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, nullptr);
}

ZMExpandingBillBoard::ZMExpandingBillBoard(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  propagatestage = 0;
}

ZMExpandingBillBoard::~ZMExpandingBillBoard() = default;

void ZMExpandingBillBoard::Build(CMAVOString textureName, NiPoint3 position) {
  // 1 - 2. The quad with its texture.
  NiRefPtr<NiTriShape> shape = ZMMakeEffectQuad(kBillboardCorners, false, textureName.c_str());
  // 3. The camera-facing node.
  NiRefPtr<NiBillboardNode> billboard = MAVO_NEW NiBillboardNode;
  billboard->SetMode(NiBillboardNode::ALWAYS_FACE_CAMERA);
  billboard->AddChild(shape);
  // 4. Orange, additive.
  ZMAddEffectProperties(billboard, NiColor(1.0f, 0.5f, 0.0f), 1.0f, NiAlphaProperty::ALPHA_ONE,
                        NiAlphaProperty::TEST_NOTEQUAL);
  // 5. The object's node.
  DetachOldNode();
  SetNode(billboard);
  // 6. Into the world, under its dynamic root.
  if (NiNode* worldNode = ZMWorldNode()) {
    worldNode->AddChild(billboard);
    MakeDynamic();
  }
  // 7 - 9. Placed, hidden, brought up to date and named.
  billboard->SetTranslate(position);
  billboard->SetAppCulled(true);
  billboard->Update(1.0f, true);
  billboard->PropagateProperties();
  billboard->PropagateEffects();
  billboard->SetName("ExpandingBillboardpoly");
}

void ZMExpandingBillBoard::SetPosition(const NiPoint3& position) {
  // Sets the local translation only; the world transform follows with the node's next Update.
  if (m_spNode != nullptr) m_spNode->SetTranslate(position);
}

int ZMExpandingBillBoard::PreStage1(u32) {
  if (m_spNode == nullptr) return MAVO_STAGE_CONTINUE;
  // With growthPerFrame 1, both counters at 10 and scale at 0, the first call shows scale 1 at
  // alpha 1.0, the tenth scale 10 at alpha 0.1, and the eleventh hides the quad. The scale is
  // reset only in an idle call, so a trigger written during a running burst grows on from the size
  // reached.
  if (framesLeft > 0) {
    m_spNode->SetAppCulled(false);
    scale += growthPerFrame;
    m_spNode->SetScale(std::fabs(scale));
    if (auto* material = static_cast<NiMaterialProperty*>(m_spNode->GetPropertyByType(NiProperty::MATERIAL))) {
      // A trigger without a length shows at full strength.
      material->SetAlpha(totalFrames > 0 ? f32(framesLeft) / f32(totalFrames) : 1.0f);
      material->IncrementRevision();
    }
    // Counted down after the alpha is set, so that the first frame shows at full strength.
    --framesLeft;
  } else {
    m_spNode->SetAppCulled(true);
    scale = 0.0f;
  }
  return MAVO_STAGE_CONTINUE;
}
