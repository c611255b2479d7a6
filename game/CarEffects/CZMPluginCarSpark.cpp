/*
 * Throws sparks from a car's tail by hanging one glowing square under the car effect's holder and
 * giving it a random size frame by frame. A script line reaches ReadNif, which has Build make the
 * node; PreStage1 later puts that node into the scene and then moves, shows and scales it through
 * the holder. Until Build has run, PreStage1 attaches nothing. RegisterWords and InitScript work
 * on one shared method table.
 */
#include "game/CarEffects/CZMPluginCarSpark.h"

#include <cmath>
#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/Race/ZMContextGame.h"
#include "game/cars/zmcar.h"
#include "platform/os/OSRandom.h"

namespace {

// The square is 20 units wide before scaling; PreStage1 brings it down to less than a quarter of
// that.
constexpr NiPoint3 kSparkCorners[4] = {
    {-10.0f, -10.0f, 0.0f}, {10.0f, -10.0f, 0.0f}, {10.0f, 10.0f, 0.0f}, {-10.0f, 10.0f, 0.0f}};
// The slowest speed that throws sparks (track units a frame).
constexpr f32 kSparkSpeed = 0.2f;

constexpr MAVOScriptKeyword kSparkKeywords[] = {
    {"nif", CZMPluginCarSpark::ReadNif},
};
MAVOKelScriptMethod s_sparkMethods[std::size(kSparkKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginCarSpark)

void CZMPluginCarSpark::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_sparkMethods);
}

void CZMPluginCarSpark::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_sparkMethods, kSparkKeywords);
}

CZMPluginCarSpark::CZMPluginCarSpark(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMPluginCarSpark::~CZMPluginCarSpark() { ZMDetachEffectNode(sparkNode); }

void CZMPluginCarSpark::Build(const char* textureName) {
  NiRefPtr<NiTriShape> shape = ZMMakeEffectQuad(kSparkCorners, false, textureName);
  NiRefPtr<NiBillboardNode> billboard = MAVO_NEW NiBillboardNode;
  billboard->SetMode(NiBillboardNode::ALWAYS_FACE_CAMERA);
  billboard->AddChild(shape);
  // A second nif line replaces the node, so the earlier one has to leave its parent before the
  // pointer is overwritten.
  ZMDetachEffectNode(sparkNode);
  sparkNode = MAVO_NEW NiNode;
  sparkNode->AddChild(billboard);
  ZMAddEffectProperties(sparkNode, NiColor(1.0f, 1.0f, 1.0f), 1.0f, NiAlphaProperty::ALPHA_ONE,
                        NiAlphaProperty::TEST_NOTEQUAL);
}

int CZMPluginCarSpark::ReadNif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const CMAVOString name = reader->ReadStringValue();
  static_cast<CZMPluginCarSpark*>(reader->GetCurrentObject())->Build(name.c_str());
  return 1;
}

int CZMPluginCarSpark::PreStage1(u32 phase) {
  CZMCar* car = ZMEffectCar(this);
  if (car == nullptr) return MAVO_STAGE_DELETE;
  CMAVOKelGame* holder = ZMEffectHolder(this);
  // 1. The first frame: the z-buffer property, then into the scene.
  if (holder != nullptr && !attached && sparkNode != nullptr) {
    holder->SetNode(sparkNode);
    // If attaching fails, this block runs again on the next frame; the test keeps a second
    // z-buffer property from being added then.
    if (sparkNode->GetPropertyByType(NiProperty::ZBUFFER) == nullptr) {
      sparkNode->GetPropertyList().AddHead(NiRefPtr<NiProperty>(ZMMakeEffectZBuffer()));
    }
    if (ZMAttachEffectNode(holder, sparkNode, "Car Spark", false)) {
      active = true;
      attached = true;
    }
  }
  // 2. The pause keeps everything as it was.
  if (phase == CZMContextGame::StatePaused()) return MAVO_STAGE_CONTINUE;
  NiAVObject* node = holder != nullptr ? holder->GetNode() : nullptr;
  // 3. Only the countdown and the race show sparks.
  if (phase != CZMContextGame::StateRacing() && phase != CZMContextGame::StateCountdown()) {
    ZMShowEffectNode(node, false, false);
    return MAVO_STAGE_CONTINUE;
  }
  // 4.
  if (holder == nullptr || node == nullptr) return MAVO_STAGE_CONTINUE;
  // Once attached is set, nothing here sets active again, so clearing it from elsewhere hides the
  // sparks until it is set from elsewhere too.
  if (!active) {
    ZMShowEffectNode(node, false, false);
    return MAVO_STAGE_CONTINUE;
  }
  // 5. At the tail.
  ZMFollowPoint(holder, car->worldPoints[CZMCar::kCentreBack]);
  // 6. Not in the air, not when slow.
  ZMShowEffectNode(node, car->carState != CZMCar::kStateAirborne && car->speed >= kSparkSpeed, false);
  // 7. A new size every frame, shown or not.
  const s32 n = OSRandom() % 128;
  // The magnitude stays below 128 / 512, a quarter: n = 64 gives 0.125, a square 2.5 units wide,
  // and n = 0 shrinks it to nothing for that frame.
  node->SetScale(std::fabs(static_cast<f32>(n) / 512.0f));
  return MAVO_STAGE_CONTINUE;
}
