/*
 * Plays the podium scene after a race and then moves the game on. The first update runs SetUp,
 * which clears the race scene, compiles the script for the player's place, puts the car on its
 * stand and fades in from black. Later updates animate the scene, copy its camera rig onto the
 * engine camera and, once delay has run out, show the final text page. The page is left either by
 * its exit button, through OnEvent, or when timer runs out, which leads to the next race, the end
 * of the race or the credits.
 */
#include "game/VellHUD/ZMPodiumPage.h"

#include <algorithm>
#include <cstdio>

#include "NiMain/NiAmbientLight.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiSpotLight.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Mem/MAVOSmallObjAllocator.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/Sound/MAVOSoundManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMCredits.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/VellHUD/ZarminResults.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"
#include "platform/os/os.h"

const char* const CZMPodiumPage::kScripts[4] = {
    "data\\vellguigraphics\\vellpodium.kec",
    "data\\vellguigraphics\\vellpodiumsilver.kec",
    "data\\vellguigraphics\\vellpodiumbronze.kec",
    "data\\vellguigraphics\\vellpodiumgameover.kec",
};

namespace {

constexpr const char* kArena = "podiumresources";
// The game's last championship: the fifth, at 9 volts.
constexpr u32 kLastChampionship = 5;
constexpr u32 kLastVoltage = 9;

CMAVOKel* FirstOf(u32 classId) {
  return classId != 0 ? CMAVOKelRegistrationManager::Get()->FindFirst(classId, 1) : nullptr;
}

CMAVOKel* PodiumPageNamed(const char* name, u32 classId, int withSubclasses = 1) {
  if (classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, withSubclasses);
}

CMAVOPluginMusic* PodiumPageFirstMusic() {
  return static_cast<CMAVOPluginMusic*>(FirstOf(CMAVOPluginMusic::ms_classId));
}

CMAVOSoundManager* FirstSoundManager() {
  return static_cast<CMAVOSoundManager*>(FirstOf(CMAVOSoundManager::ms_classId));
}

CMAVOGUI* FindGUI(const char* name) { return static_cast<CMAVOGUI*>(PodiumPageNamed(name, CMAVOGUI::ms_classId)); }

// An item the script did not make is skipped, so a scene may leave out some of the texts.
void SetKey(const char* item, const char* format, u32 place) {
  CMAVOKel* found = PodiumPageNamed(item, CMAVOGUIText::ms_classId);
  if (found == nullptr) return;
  char key[32];
  std::snprintf(key, sizeof key, format, place);
  static_cast<CMAVOGUIText*>(found)->SetTextKey(key);
}

// The update's time step: the display's scaled frame time, at most 0.1 s.
f32 Step() { return std::min(CMAVONDLInterface::Get()->frameTime, CZMPodiumPage::kMaxStep); }

f32 Clock() { return CMAVONDLInterface::Get()->GetFrameStartTime(); }

bool IsLight(NiAVObject* object) {
  return NiKindCast<NiAmbientLight>(object) != nullptr || NiKindCast<NiPointLight>(object) != nullptr ||
         NiKindCast<NiDirectionalLight>(object) != nullptr || NiKindCast<NiSpotLight>(object) != nullptr;
}

// The first child in use of a node; null for anything else.
NiAVObject* FirstChild(NiAVObject* object) {
  NiNode* node = NiKindCast<NiNode>(object);
  if (node == nullptr) return nullptr;
  // A node's child array can have empty slots, so the first slot is not necessarily the first
  // child.
  for (u32 i = 0; i < node->GetArrayCount(); ++i) {
    if (NiAVObject* child = node->GetAt(i)) return child;
  }
  return nullptr;
}

// Scale is left alone. The target may be null, but the source must exist.
void TakeLocal(NiAVObject* to, const NiAVObject* from) {
  if (to == nullptr) return;
  to->SetRotate(from->GetRotate());
  to->SetTranslate(from->GetTranslate());
}

template <class T>
T* PodiumPageTarget(CMAVOKelReference* reference) {
  return reference != nullptr ? static_cast<T*>(reference->GetTarget()) : nullptr;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPodiumPage)

void CZMPodiumPage::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CZMPodiumPage::CZMPodiumPage(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  if (CMAVOPluginMusic* music = PodiumPageFirstMusic()) {
    music->PlayTrack(1, 1);
    music->SetEnableStage(MAVO_PRESTAGE1);
  }
  // Only the music is heard on the podium.
  if (CMAVOSoundManager* sound = FirstSoundManager()) sound->SetSFXVolume(0.0f);
}

// Undoes what the page changed: the podium's resources are flushed, and the effects volume that
// the constructor set to 0 is taken again from the game status.
CZMPodiumPage::~CZMPodiumPage() {
  if (CMAVOResourceArena::ms_classId != 0) {
    if (CMAVOKel* arena = PodiumPageNamed(kArena, CMAVOResourceArena::ms_classId, 0)) {
      static_cast<CMAVOResourceArena*>(arena)->Flush();
    }
  }
  if (CMAVOSoundManager* sound = FirstSoundManager()) {
    if (const CZMGameStatus* status = CZMGameStatus::Get()) sound->SetSFXVolume(status->effectsVolume);
  }
  if (CMAVOPluginMusic* music = PodiumPageFirstMusic()) music->Stop();
}

CMAVOGameWorld* CZMPodiumPage::GetScene() const { return PodiumPageTarget<CMAVOGameWorld>(m_scene); }

CMAVOKelGame* CZMPodiumPage::GetPodiumCar(u32 slot) const {
  return slot < 3 ? PodiumPageTarget<CMAVOKelGame>(m_podiumCars[slot]) : nullptr;
}

// The race is looked up on each use instead of being kept, so the page holds no pointer that could
// outlive it.
CZMContextGame* CZMPodiumPage::FindRace() const {
  return static_cast<CZMContextGame*>(FirstOf(CZMContextGame::ms_classId));
}

void CZMPodiumPage::SetRacePhase(u32 phase) {
  if (CZMContextGame* race = FindRace()) race->phase = phase;
}

int CZMPodiumPage::OnEvent(CAMAVOEvent* event) {
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  // The exit button's id is one above the message id, the same sum ShowFinalPage uses to find it.
  if (e->code != MAVO_GUI_CLICK || e->item == nullptr || e->item->id != messageId + 1) return 0;
  CloseMessageBox();
  SetRacePhase(CMAVOKel::StateIdA());
  return 1;
}

void CZMPodiumPage::UpdateScene() {
  CMAVOGameWorld* scene = GetScene();
  NiAVObject* node = scene != nullptr ? scene->GetNode() : nullptr;
  if (node == nullptr) return;
  // The controllers write local transforms, and Update turns them into world transforms, so the
  // controllers go first.
  node->UpdateControllers(Clock());
  node->Update(Clock(), true);
}

int CZMPodiumPage::PreStage1(u32) {
  const f32 step = Step();
  if (delay > 0.0f) delay -= step;
  if (frameCount > 60 && CZMGameStatus::GetCheat(3) != 0) SetRacePhase(CMAVOKel::StateIdA());
  // The timer counts down only between 0 and 10 and only once delay is over. If it is in that
  // range during the delay, it is set to 20, outside the range, and therefore stands still.
  if (timer > 0.0f && timer < 10.0f) {
    if (delay > 0.0f) {
      // A press during the delay only shortens the delay.
      delay = kGameOverDelay;
      timer = 20.0f;
    } else {
      timer -= step;
    }
  } else if (timer <= 0.0f) {
    CZMContextGame* race = FindRace();
    const u32 raceType = race != nullptr ? race->GetRaceType() : 0;
    const CZMGameStatus* status = CZMGameStatus::Get();
    const bool lastChampionship = race != nullptr && raceType == ZM_RACETYPE_CHAMPIONSHIP && status != nullptr &&
                                  status->voltage == kLastVoltage && race->championshipId == kLastChampionship;
    if (lastChampionship) {
      // The credits end the race themselves.
      if (CZMCredits::ms_classId != 0 && FirstOf(CZMCredits::ms_classId) == nullptr) CZMCredits::Create(this);
    } else {
      if (race != nullptr) {
        // A championship goes on to its next race; any other race type is left. With no race
        // found, the page simply deletes itself.
        race->phase = raceType == ZM_RACETYPE_CHAMPIONSHIP ? CZMContextGame::StateNextRace() : CMAVOKel::StateIdA();
      }
      return MAVO_STAGE_DELETE;
    }
  }
  CZMFadeEffect* fader = nullptr;
  // The fader is asked for only when the timer is near its end, and a fade still running is
  // allowed to finish first. The flag lets this start once; without a fader the page ends without
  // a fade.
  if (timer <= kRunOut && fadeOutStarted == 0 && ((fader = CZMFadeEffect::Get()) == nullptr || !fader->IsFading())) {
    fadeOutStarted = 1;
    CMAVOTempLocalHeap heap;
    if (CMAVOGUI* congrats = FindGUI("FinalCongrats")) congrats->SetVisible(false);
    if (fader != nullptr) fader->Fade("", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, kFadeOutTime);
  }
  // Once the final page is up, the scene keeps moving, but the frame count and the camera stand
  // still.
  if (messageId != 0) {
    UpdateScene();
    return MAVO_STAGE_CONTINUE;
  }
  ++frameCount;
  if (frameCount == 1) {
    SetUp();
  } else {
    UpdateScene();
  }
  // The constructor starts track 1 and SetUp does its loading on the first update; track 0 takes
  // over on the update after that.
  if (frameCount == 2) {
    if (CMAVOPluginMusic* music = PodiumPageFirstMusic()) {
      music->SetEnableStage(MAVO_PRESTAGE1);
      music->PlayTrack(0, 1);
    }
  }
  DriveCamera();
  // With no scene, delay is already 0, so m_noScene is what keeps the page hidden. Running credits
  // keep it hidden too, as they use the same screen.
  if (messageId == 0 && delay <= 0.0f && !m_noScene &&
      (CZMCredits::ms_classId == 0 || FindChildByClass(CZMCredits::ms_classId) == nullptr)) {
    ShowFinalPage();
  }
  return MAVO_STAGE_CONTINUE;
}

void CZMPodiumPage::DriveCamera() {
  auto* camera = static_cast<CMAVOGameCamera*>(PodiumPageNamed("goldcam", CMAVOGameCamera::ms_classId));
  CMAVOGameWorld* scene = GetScene();
  NiAVObject* node = scene != nullptr ? scene->GetNode() : nullptr;
  if (camera == nullptr || node == nullptr) return;
  // The view comes from three nested nodes: Camera01, its first child and that node's first child.
  // Their local transforms go to the engine camera's grandparent, its parent and the camera
  // itself, so the combined result matches the rig.
  NiAVObject* rig = node->FindObjectByName("Camera01");
  NiAVObject* child = FirstChild(rig);
  NiAVObject* grandchild = FirstChild(child);
  // A grandchild implies that the rig and the child exist too, so this one test covers all three
  // sources of the copies below.
  if (grandchild == nullptr) return;
  node->Update(Clock(), true);
  NiAVObject* engineCamera = camera->GetCamera();
  if (engineCamera == nullptr) return;
  TakeLocal(engineCamera, grandchild);
  // A camera hung higher in the tree gets only the levels it has.
  NiAVObject* parent = engineCamera->GetParent();
  if (parent == nullptr) return;
  TakeLocal(parent, child);
  TakeLocal(parent->GetParent(), rig);
}

void CZMPodiumPage::ShowFinalPage() {
  if (CMAVOGUI* congrats = FindGUI("FinalCongrats")) {
    congrats->SetVisible(true);
    // The pointer goes onto the page's exit button, so that a confirm
    // press answers the page.
    CMAVOKel* exit = congrats->FindById(kMessageId + 1);
    CMAVOGUIRoot* root = congrats->GetRoot();
    if (root != nullptr && exit != nullptr && exit->IsA(CMAVOGUI::ms_classId)) {
      // The page has only just become visible, so the layout is refreshed before the pointer is
      // placed by it.
      root->Update();
      root->UpdateScreenRect();
      root->MovePointerTo(static_cast<CMAVOGUI*>(exit));
    }
  }
  SetKey("CongratulationsMessage", "podiumTitle%u", place);
  SetKey("WinMessage", "podiumMessage%u", place);
  // The trailing 2 is part of the key: place 3 gives "podiumMessage3" for the first text and
  // "podiumMessage32" for this one.
  SetKey("WinMessage2", "podiumMessage%u2", place);
  // From here on the updates take the short path, and OnEvent matches the exit button's id.
  messageId = kMessageId;
}

void CZMPodiumPage::FreeRaceScene() {
  if (CMAVOGameWorld* world = PodiumPageTarget<CMAVOGameWorld>(m_world)) {
    // The world object itself survives this and is deleted at the end of SetUp; only its contents
    // go now. Resources are freed after the scene that used them, and chunks last, since they
    // become empty only once their objects are gone.
    world->ReleaseRoots();
    world->DetachNode();
    world->SetNode(nullptr);
  }
  CZMContextGame::FreeRaceResources();
  CMAVOSmallObjAllocator::Get()->ReleaseEmptyChunks();
}

// Lights are looked for among the children and grandchildren of Spot01 and pointed at "cardummy".
// If either node is absent, nothing is attached. The attachments reach the geometry when
// AddAmbientLight propagates the effects, so this has to run before it.
void CZMPodiumPage::AttachSpotlights(NiAVObject* sceneNode) {
  NiNode* target = NiKindCast<NiNode>(sceneNode->FindObjectByName("cardummy"));
  NiNode* spots = NiKindCast<NiNode>(sceneNode->FindObjectByName("Spot01"));
  if (target == nullptr || spots == nullptr) return;
  auto attach = [target](NiAVObject* object) {
    // The cast to NiDynamicEffect is valid only because IsLight has already confirmed one of the
    // four light classes.
    if (IsLight(object)) static_cast<NiDynamicEffect*>(object)->AttachAffectedNode(target);
  };
  for (u32 i = 0; i < spots->GetArrayCount(); ++i) {
    NiAVObject* child = spots->GetAt(i);
    if (child == nullptr) continue;
    attach(child);
    if (NiNode* group = NiKindCast<NiNode>(child)) {
      for (u32 j = 0; j < group->GetArrayCount(); ++j) {
        if (NiAVObject* grandchild = group->GetAt(j)) attach(grandchild);
      }
    }
  }
}

void CZMPodiumPage::PlaceCar(CMAVOGameWorld* scene) {
  auto* pos1 =
      static_cast<CMAVOKelGame*>(CMAVOKelGame::ms_classId != 0 ? scene->FindByName(CMAVOString("pos1")) : nullptr);
  if (pos1 != nullptr && !pos1->IsA(CMAVOKelGame::ms_classId)) pos1 = nullptr;
  if (pos1 != nullptr) pos1->UpdateNewNode();
  if (NiAVObject* node = scene->GetNode()) AttachSpotlights(node);
  // Only dictionaries that have finished loading are applied below, so without this wait those
  // still loading would be passed over and their textures would be missing.
  CZMContextGame::WaitForLoads(nullptr);
  if (CMAVOResourceArena::ms_classId != 0 && CMAVOResourceInstanceTextureDictionary::ms_classId != 0) {
    auto* arena = static_cast<CMAVOResourceArena*>(PodiumPageNamed(kArena, CMAVOResourceArena::ms_classId, 0));
    NiAVObject* node = scene->GetNode();
    if (arena != nullptr && node != nullptr) {
      CMAVOKelInstanceIterator dictionaries(CMAVOResourceInstanceTextureDictionary::ms_classId, 0);
      while (CMAVOKel* found = dictionaries.Next()) {
        auto* dictionary = static_cast<CMAVOResourceInstanceTextureDictionary*>(found);
        // The arena test limits this to dictionaries the podium's own resources use.
        if (dictionary->GetLoadState() == MAVO_RES_LOADED && arena->References(dictionary)) {
          dictionary->ApplyToScene(node);
        }
      }
    }
  }
  const ZarminResults* results = ZarminResults::Find();
  // SetUp calls this for places 1 to 3, so row is 0 to 2 and fits the three podium slots as well
  // as indexing the results rows.
  const u32 row = place - 1u;
  CZMCar* car =
      results != nullptr && results->rows != nullptr && row < results->rowCount ? results->rows[row].GetCar() : nullptr;
  if (pos1 == nullptr || car == nullptr) return;
  auto* model = static_cast<CMAVOKelGame*>(CMAVOKelGame::Create(pos1));
  if (model == nullptr) return;
  m_podiumCars[row] = CreateReference(model);
  car->LoadModelInto(model);
  // The first update follows the loading of the model, before its node is fetched; the second
  // carries the changed scale through.
  model->UpdateNode();
  if (NiAVObject* node = model->GetNode()) {
    node->SetAppCulled(false);
    node->SetScale(kCarScale);
  }
  model->UpdateNode();
}

void CZMPodiumPage::AddAmbientLight(NiAVObject* sceneNode) {
  NiNode* node = NiKindCast<NiNode>(sceneNode);
  if (node == nullptr) return;
  auto* light = MAVO_NEW NiAmbientLight;
  light->SetAmbientColor(NiColor(1.0f, 1.0f, 1.0f));
  light->SetDiffuseColor(NiColor(1.0f, 1.0f, 1.0f));
  // Attaching decides what the light shines on, here the whole scene; adding it as a child makes
  // the scene hold it, so it goes when the scene goes.
  light->AttachAffectedNode(node);
  node->AddChild(light);
  // The scene as the renderer needs it: its properties and lights handed
  // down to every geometry, then the transforms and bounds.
  node->PropagateProperties();
  node->PropagateEffects();
  node->Update(Clock(), true);
}

// The order matters here: the race's scene is cleared before the podium script loads its own, the
// car is placed before the lights are propagated, and the fade starts once the loading is over.
void CZMPodiumPage::SetUp() {
  const ZarminResults* results = ZarminResults::Find();
  place = results != nullptr ? results->bestHumanPlace : 0;
  // Without a results page (or a place it never set) the player is off the
  // podium: the game-over scene.
  if (place < 1 || place > 4) place = 4;
  // The race world is captured before the script runs, because the script makes a game world of
  // its own and a later search could find that one.
  if (CMAVOKel* world = FirstOf(CMAVOGameWorld::ms_classId)) m_world = CreateReference(world);
  FreeRaceScene();
  { CMAVOCacheKelScriptCreator script(kScripts[place - 1], this, CMAVOTokenCache::kSourceFile, 1000, 1); }
  CMAVOGameWorld* scene = nullptr;
  if (CMAVOGameWorld::ms_classId != 0) {
    scene = static_cast<CMAVOGameWorld*>(PodiumPageNamed("podiumscene", CMAVOGameWorld::ms_classId));
  }
  if (scene == nullptr) {
    // Nothing to show: the page runs out at once, with its fade.
    OSReport("Podium: %s makes no \"podiumscene\"\n", kScripts[place - 1]);
    m_noScene = true;
    // The timer counts only when delay is 0; with a delay left, the next update would set it to
    // 20.
    delay = 0.0f;
    timer = kRunOut;
  } else {
    m_scene = CreateReference(scene);
    if (place <= 3) {
      PlaceCar(scene);
    } else {
      delay = kGameOverDelay;
    }
  }
  CZMContextGame::WaitForLoads(nullptr);
  // The old world is deleted only after PlaceCar has loaded the podium model from the race car. If
  // it is already gone, the target is null and the delete does nothing.
  delete PodiumPageTarget<CMAVOGameWorld>(m_world);
  CZMContextGame::FreeRaceResources();
  // This comes after PlaceCar so that the car's geometry receives the lights as well.
  if (scene != nullptr && scene->GetNode() != nullptr) AddAmbientLight(scene->GetNode());
  CMAVOTempLocalHeap heap;
  if (CZMFadeEffect* fader = CZMFadeEffect::Get()) fader->FadeBlack("", 1.0f, 0.0f, 1.0f);
}
