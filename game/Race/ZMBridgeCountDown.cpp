/*
 * Shows four start lights by hiding and unhiding model copies and by switching point lights.
 * PreStage1 drives it from the race phase: the first Start update that finds a world calls SetUp,
 * which looks up the scene nodes, clones the templates and creates the lights. Later phases work
 * on that result through Reset, ShowGreens and ConfigureAll. Copies are addressed by child index
 * alone, so the order in which SetUp adds them matters.
 */
#include "game/Race/ZMBridgeCountDown.h"

#include "NiMain/NiPointLight.h"
#include "engine/Game/mavokelgame.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/Lights/CMAVOLight.h"
#include "game/Lights/CMAVOPointLight.h"
#include "game/Race/ZMContextGame.h"
#include "game/core/ZMWorld.h"
#include "platform/os/os.h"

namespace {

const char* const kPositionNames[4] = {"strartlightdummy01", "strartlightdummy02", "strartlightdummy03",
                                       "strartlightdummy04"};
const char* const kTemplateNames[4] = {"TO-startlightgreen", "TO-startlightred", "TO-startlightoff",
                                       "TO-StartSignModel"};
// Each value is an index into templates, in the order of kTemplateNames, and also the child index
// of that copy under a light position, so the orders have to change together.
enum : u32 { kGreen = 0, kRed = 1, kUnlit = 2, kSign = 3 };

const NiColor kRedColour(1.0f, 0.0f, 0.0f);
const NiColor kGreenColour(0.0f, 1.0f, 0.0f);

// The blink level moves by 1/30 per elapsed 60 Hz frame: half a second each
// way.
constexpr f32 kBlinkStep = 1.0f / 30.0f;

CZMWorld* FirstWorld() {
  return static_cast<CZMWorld*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMWorld::ms_classId, 1));
}

}  // namespace

MAVO_DEFINE_CREATE(CZMBridgeCountDown)

void CZMBridgeCountDown::InitScript(CMAVOKelRegistration* registration) {
  registration->SetParentClassId(CMAVOKel::ms_classId);
}

CZMBridgeCountDown::CZMBridgeCountDown(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKel(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMBridgeCountDown::~CZMBridgeCountDown() {
  for (NiRefPtr<NiNode>& position : lightPositions) position = nullptr;
  for (NiRefPtr<NiAVObject>& model : templates) model = nullptr;
}

u32& CZMBridgeCountDown::BlinkState() {
  static u32 state = 1;
  return state;
}

void CZMBridgeCountDown::FindNodes() {
  CZMWorld* world = FirstWorld();
  NiAVObject* scene = world != nullptr ? world->GetNode() : nullptr;
  for (u32 i = 0; i < 4; ++i) {
    lightPositions[i] = scene != nullptr ? NiKindCast<NiNode>(scene->FindObjectByName(kPositionNames[i])) : nullptr;
    templates[i] = scene != nullptr ? scene->FindObjectByName(kTemplateNames[i]) : nullptr;
    if (templates[i] != nullptr) {
      // A clone keeps the template's local translation, so zeroing it here puts the later copies
      // exactly on their light positions.
      templates[i]->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
      templates[i]->SetAppCulled(true);
    }
  }
}

bool CZMBridgeCountDown::HasAllNodes() const {
  for (u32 i = 0; i < 4; ++i) {
    if (lightPositions[i] == nullptr || templates[i] == nullptr) return false;
  }
  return true;
}

NiAVObject* CZMBridgeCountDown::GetCopy(u32 position, u32 k) const {
  if (position >= 4 || lightPositions[position] == nullptr || k >= lightPositions[position]->GetArrayCount()) {
    return nullptr;
  }
  return lightPositions[position]->GetAt(k);
}

NiPointLight* CZMBridgeCountDown::GetPointLight(u32 light) const {
  return light < 4 && lights[light] != nullptr ? NiKindCast<NiPointLight>(lights[light]->GetNode()) : nullptr;
}

void CZMBridgeCountDown::SetCopyHidden(u32 position, u32 k, bool hidden) {
  if (NiAVObject* copy = GetCopy(position, k)) copy->SetAppCulled(hidden);
}

void CZMBridgeCountDown::ConfigureLight(u32 light, const NiColor& colour) {
  NiPointLight* point = GetPointLight(light);
  if (point == nullptr) return;
  point->SetConstantAttenuation(0.0f);
  point->SetLinearAttenuation(0.0f);
  // With the constant and linear terms at zero the light weakens with the square of the distance:
  // at distance 20 the divisor is 0.005 * 400 = 2, at 40 it is 8.
  point->SetQuadraticAttenuation(0.005f);
  point->SetDimmer(10.0f);
  point->SetAmbientColor(NiColor(0.0f, 0.0f, 0.0f));
  point->SetDiffuseColor(colour);
  point->SetSpecularColor(colour);
  if (lights[light] != nullptr && CMAVOLight::ms_classId != 0 && lights[light]->IsA(CMAVOLight::ms_classId))
    static_cast<CMAVOLight*>(lights[light])->SetSceneLight(1);
}

void CZMBridgeCountDown::ConfigureAll(const NiColor& colour) {
  for (u32 i = 0; i < 4; ++i) ConfigureLight(i, colour);
}

void CZMBridgeCountDown::SwitchLight(u32 light, bool on) {
  if (NiPointLight* point = GetPointLight(light)) point->SetSwitch(on);
}

void CZMBridgeCountDown::Reset() {
  for (u32 p = 0; p < 4; ++p) {
    SetCopyHidden(p, kGreen, true);
    SetCopyHidden(p, kRed, true);
    SetCopyHidden(p, kUnlit, false);
    SetCopyHidden(p, kSign, false);
    SwitchLight(p, false);
  }
}

// Leaves the reds as they are, so a caller coming from the countdown has to call Reset first.
void CZMBridgeCountDown::ShowGreens() {
  for (u32 p = 0; p < 4; ++p) {
    SetCopyHidden(p, kGreen, false);
    SetCopyHidden(p, kUnlit, true);
  }
  SwitchLight(3, true);
}

void CZMBridgeCountDown::SetUp() {
  CZMWorld* world = FirstWorld();
  // Without a world neither setUp nor m_incomplete is set, so PreStage1 tries again on the next
  // Start update. An incomplete scene is not searched again.
  if (world == nullptr) return;
  FindNodes();
  if (!HasAllNodes()) {
    m_incomplete = true;
    OSReport("Start lights: the room has not all eight start-light nodes; no start lights\n");
    return;
  }
  setUp = 1;

  // FindNodes hid the templates, so the three light models are shown while they are copied. The
  // sign is left hidden here; Reset below shows its copies.
  for (u32 k = kGreen; k <= kUnlit; ++k) templates[k]->SetAppCulled(false);
  for (u32 p = 0; p < 4; ++p) {
    for (u32 k = 0; k < 4; ++k) {
      // Children are appended in template order, so under an empty node copy k lands at index k,
      // where GetCopy looks for it.
      if (auto* copy = static_cast<NiAVObject*>(templates[k]->MakeClone())) lightPositions[p]->AddChild(copy);
    }
  }

  const u32 lightClass = CMAVOPointLight::ms_classId;
  for (u32 i = 0; i < 4; ++i) {
    CMAVOKel* light = lightClass != 0 ? CMAVOKelSystem::Get()->CreateObject(lightClass, world) : nullptr;
    // A light that cannot be made leaves a null entry, which the light helpers skip, so the models
    // still work without it.
    lights[i] = light != nullptr && light->IsA(CMAVOKelGame::ms_classId) ? static_cast<CMAVOKelGame*>(light) : nullptr;
  }

  for (NiRefPtr<NiAVObject>& model : templates) model->SetAppCulled(true);
  greenShown = 0;
  for (f32& level : blinkLevels) level = 0.0f;

  ConfigureAll(kRedColour);
  Reset();

  // The loop below reads the world translations of the positions, which this update brings up to
  // date.
  if (NiAVObject* scene = world->GetNode()) {
    scene->Update(0.0f, true);
    scene->PropagateProperties();
    scene->PropagateEffects();
  }
  for (u32 i = 0; i < 4; ++i) {
    NiAVObject* node = lights[i] != nullptr ? lights[i]->GetNode() : nullptr;
    if (node == nullptr) continue;
    node->SetTranslate(lightPositions[i]->GetWorldTranslate());
    node->Update(0.0f, true);
    node->PropagateProperties();
    node->PropagateEffects();
  }
}

int CZMBridgeCountDown::PreStage1(u32 phase) {
  if (m_incomplete) return MAVO_STAGE_CONTINUE;
  // Without the setUp test a further Start update would hang a second set of copies under the
  // positions.
  if (phase == CZMContextGame::StateStart() && setUp == 0) SetUp();
  if (setUp == 0) return MAVO_STAGE_CONTINUE;

  if (phase == CZMContextGame::StatePreview()) {
    Reset();
    greenShown = 0;
    for (f32& level : blinkLevels) level = 0.0f;
  } else if (phase == CZMContextGame::StateCountdown()) {
    // Counter 3 lights position 1, 2 position 2, 1 position 3; the seconds
    // before (a keyed preview counts from 6) show nothing new.
    const CZMContextGame* race = CZMContextGame::Get();
    // The phase argument dates from before this frame's change, but the counter is read after it.
    // The last Countdown update therefore sees 0, which the range test rejects; p would be 4
    // there, outside the arrays.
    const u32 counter = race != nullptr ? race->counter : 0;
    if (counter >= 1 && counter <= 3) {
      const u32 p = 4 - counter;
      ConfigureAll(kRedColour);
      SetCopyHidden(p, kRed, false);
      if (lights[p] != nullptr && lights[p]->GetNode() != nullptr) lights[p]->GetNode()->SetAppCulled(false);
      SwitchLight(p, true);
      SetCopyHidden(p, kUnlit, true);
    }
  } else if (phase == CZMContextGame::StateRacing()) {
    // The switch to green happens once per race; Preview clears the flag. Repeating it on each
    // update would undo the dark half of the blink.
    if (greenShown == 0) {
      greenShown = 1;
      Reset();
      ShowGreens();
      ConfigureAll(kGreenColour);
    }
    const f32 step = kBlinkStep * CMAVONDLInterface::Get()->scaledFrameSteps;
    u32& blink = BlinkState();
    // While lit, the level climbs to 1 and Reset darkens the lights; it then falls to 0 and
    // ShowGreens lights them again. At one elapsed frame per update each way takes about 30
    // updates. If a race begins with the shared state at 0 and its level at 0, the first step
    // falls below 0 and flips to lit at once.
    if (blink == 1) {
      blinkLevels[0] += step;
      if (blinkLevels[0] >= 1.0f) {
        blinkLevels[0] = 1.0f;
        blink = 0;
        Reset();
      }
    } else if (blink == 0) {
      blinkLevels[0] -= step;
      if (blinkLevels[0] <= 0.0f) {
        blinkLevels[0] = 0.0f;
        blink = 1;
        ShowGreens();
      }
    }
  }
  return MAVO_STAGE_CONTINUE;
}
