// The race build of the race context: from a race definition to the cars
// standing on the start grid with the phase idle, the geometry preparation
// while loading, and the ghost cars of the race start.
#include <cstdio>
#include <cstring>
#include <string>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiLODNode.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiTextureEffect.h"
#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/MAVOGameTriangleSys.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Mem/MAVOSmallObjAllocator.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/ResManager/MAVOResourceInstanceNIF.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMBridgeCountDown.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/Race/ZMRaceStatus.h"
#include "game/SceneEffects/ZMEffectsUpdate.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/TrackObject/CZMTrackObject.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/VellHUD/ZarminHUD.h"
#include "game/VellHUD/ZarminResults.h"
#include "game/cars/CZMPluginCarRecorder.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMWorld.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kLoadingName = "Loading Context";
constexpr const char* kLoadingScriptFile = "scripts\\gui\\LoadingContext.kec";
constexpr const char* kRaceContextScript = "SCRIPTS\\ZMCONTEXTGAME.KEC";
constexpr const char* kKeyMapScript = "scripts\\keymaps\\keymap_game.kec";
constexpr const char* kMineScript = "data\\tracks\\scripts\\mine.kec";
constexpr const char* kCarTrailScript = "data\\careffects\\cartrailsys.KEC";
constexpr const char* kWaitBeforeLoadingC = " checking loading before loading context c %d \n";
constexpr const char* kWaitBeforeLoadingA = " checking loading before loading context a %d \n";
constexpr const char* kWaitRoom = " checking loading room %d \n";
constexpr const char* kWaitTrackAndCars = " checking loading track & cars %d \n";
constexpr u32 kGhostAlphaFlags = 0x160D;
constexpr f32 kGhostAlpha = 0.3f;
constexpr f32 kGhostSampleInterval = 0.05f;
// A wait gives up after this many polls that still report work (a poll
// asked from inside a poll never finishes).
constexpr u32 kMaxPolls = 100000;

void ContextGameBuildTrace(const char* what, const char* name = nullptr) {
  void (*const trace)(const char*) = ZMGetRaceHooks().raceBuildTrace;
  if (trace == nullptr) return;
  char line[256];
  std::snprintf(line, sizeof line, "%s%s%s", what, name != nullptr ? " " : "", name != nullptr ? name : "");
  trace(line);
}

const char* NameOf(const CMAVOKel* object) {
  const char* name = object->GetName().c_str();
  return name != nullptr ? name : "";
}

// The object's name, or its class and id when it has none.
std::string Describe(const CMAVOKel* object) {
  const char* name = NameOf(object);
  if (name[0] != '\0') return name;
  return std::string(object->GetClassName()) + " " + std::to_string(object->GetId());
}

CMAVOKel* Root() { return CMAVOKelSystem::Get()->root; }

CMAVOKel* FindLoading() { return Root()->FindByName(CMAVOString(kLoadingName)); }

// First live instance of the class (with derived classes); none for class 0.
CMAVOKel* FindFirstOf(u32 classId, int withSubclasses = 1) {
  return classId != 0 ? CMAVOKelRegistrationManager::Get()->FindFirst(classId, withSubclasses) : nullptr;
}

CZMWorld* FindWorld() { return static_cast<CZMWorld*>(FindFirstOf(CZMWorld::ms_classId)); }

// Runs the script file under the parent; an empty name runs nothing.
// Reads the script under the parent; answers whether it could be opened
// (false without a path or a parent).
bool RunScript(const char* path, CMAVOKel* parent) {
  if (path == nullptr || path[0] == '\0' || parent == nullptr) return false;
  ContextGameBuildTrace("script", path);
  // A track from the memory card is outside input: it may make only what a
  // user track holds.
  const CMAVOKelScriptCardRules* rules = std::strncmp(path, "MEM", 3) == 0 ? ZMUserTrackCardRules() : nullptr;
  CMAVOCacheKelScriptCreator script(path, parent, CMAVOTokenCache::kSourceFile, 1000, 1, rules);
  return script.IsOpen();
}

}  // namespace

void CZMContextGame::WaitForLoads(const char* line) {
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager == nullptr) return;
  for (u32 n = 0; n < kMaxPolls; ++n) {
    if (line != nullptr && (n % 100 == 0 || n < 30)) OSReport(line, static_cast<int>(n));
    // Deterministic runs: the disc finishes its work before each poll, so
    // a build takes the same frames every run.
    if (HostGetClockMode() == HostClockMode::Deterministic) {
      OSInterruptGuard guard;
      HostRunPumps();
    }
    if (manager->Poll() == 0) return;
  }
  OSReport("The resources never finished loading\n");
}

namespace {

CMAVOResourceArena* FindArena(const char* name) {
  if (CMAVOResourceArena::ms_classId == 0) return nullptr;
  return static_cast<CMAVOResourceArena*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), CMAVOResourceArena::ms_classId, 0));
}

void FlushArenaNamed(const char* name) {
  ContextGameBuildTrace("flush arena", name);
  if (CMAVOResourceManager* manager = CMAVOResourceManager::Get()) manager->FlushArena(name);
}

void FlushArena(CMAVOResourceArena* arena) {
  ContextGameBuildTrace("flush arena", NameOf(arena));
  arena->Flush();
}

// Calls visit on every loaded resource of the class (or derived) that the
// arena references.
template <class Visit>
void ForLoadedResources(CMAVOResourceArena* arena, u32 classId, Visit visit) {
  if (classId == 0) return;
  for (CMAVOKelReference* r = arena->FirstOwnedReference(); r != nullptr; r = arena->NextOwnedReference(r)) {
    CMAVOKel* target = r->GetTarget();
    if (target == nullptr || !target->IsA(classId)) continue;
    auto* resource = static_cast<CAMAVOResourceInstance*>(target);
    if (resource->GetLoadState() == MAVO_RES_LOADED && !visit(resource)) return;
  }
}

// Every loaded NIF resource of the arena hands its scene's texture effects
// to the world's node; then the arena is flushed.
void CollectArenaEffects(CMAVOResourceArena* arena, NiNode* worldNode) {
  ForLoadedResources(arena, CMAVOResourceInstanceNIF::ms_classId, [&](CAMAVOResourceInstance* resource) {
    NiRefPtr<NiAVObject> scene = static_cast<CMAVOResourceInstanceNIF*>(resource)->GetScene();
    CZMContextGame::CollectTextureEffects(scene, worldNode);
    return true;
  });
  FlushArena(arena);
}

// Calls visit on the resource arena of every car of every box set the game
// database holds. The box sets are taken by their place in the database,
// so a database whose box set ids leave gaps (1, 2, 3, 5) reaches them all.
template <class Visit>
void ForCarArenas(Visit visit) {
  const u32 boxSets = CZMInfo::GetBoxSetCount();
  for (u32 n = 1; n <= boxSets; ++n) {
    const u32 boxSet = CZMInfo::GetBoxSetId(n);
    const u32 cars = CZMInfo::GetCarCount(boxSet);
    for (u32 c = 1; c <= cars; ++c) {
      if (CMAVOResourceArena* arena = CZMInfo::FindResCar(boxSet, CZMInfo::GetCarIdInBoxSet(boxSet, c))) visit(arena);
    }
  }
}

void DeleteLoading() {
  if (CMAVOKel* loading = FindLoading()) {
    ContextGameBuildTrace("delete", kLoadingName);
    delete loading;
  }
}

NiNode* WorldNode(CZMWorld* world) { return NiKindCast<NiNode>(world->GetNode()); }

// Moves the object to the end of the world's children.
void MoveToWorld(CZMWorld* world, CMAVOKel* object) {
  ContextGameBuildTrace("move", Describe(object).c_str());
  world->MoveToBack(object);
}

bool HasPlayerController(CMAVOKel* car) {
  return CZMPluginCarPCont::ms_classId != 0 && car->FindChildByClass(CZMPluginCarPCont::ms_classId) != nullptr;
}

// Whether the geometry lies under an environment map projected as a
// sphere map.
bool UnderSphereMap(NiGeometry* geometry) {
  const NiDynamicEffectState* state = geometry->GetEffectState();
  if (state == nullptr) return false;
  const NiTextureEffect* map = state->GetEnvironmentMap();
  return map != nullptr && map->m_eCoordMode == NiTextureEffect::SPHERE_MAP;
}

// Prepares every geometry below the node; skip answers the geometry to
// leave out.
template <class Skip>
void PrepareSubtree(NiAVObject* node, Skip skip) {
  if (node == nullptr) return;
  CMAVONodeIterator walk(node);
  while (NiAVObject* object = walk.Next()) {
    NiGeometry* geometry = NiKindCast<NiGeometry>(object);
    if (geometry != nullptr && !skip(geometry)) CZMContextGame::PrepareGeometry(geometry);
  }
}

bool NamedAs(const NiObjectNET* object, const char* name) {
  return object != nullptr && object->GetName() != nullptr && std::strcmp(object->GetName(), name) == 0;
}

}  // namespace

// ---- The front end's screens ---------------------------------------------------

namespace {

// The front end's classes are registered: its loading screen, fader and
// message box exist to be driven.
bool FrontEndRegistered() { return CZMContextLoading::ms_classId != 0; }

// "fade loading 1 0 1": the step and its numbers as %g.
void TraceNumbers(const char* what, f32 a, f32 b, f32 c) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %g %g %g", what, double(a), double(b), double(c));
  ContextGameBuildTrace(line);
}

}  // namespace

void CZMContextGame::DrawLoadingScreen() {
  ContextGameBuildTrace("draw loading");
  if (FrontEndRegistered()) CZMContextLoading::DrawLoadingScreen(nullptr);
}

void CZMContextGame::FadeLoadingScreen(f32 from, f32 to, f32 duration) {
  TraceNumbers("fade loading", from, to, duration);
  if (FrontEndRegistered()) CZMContextLoading::FadeLoadingScreen(from, to, duration);
}

void CZMContextGame::SetLoadingProgressScale(CMAVOKel* loading, f32 scale) {
  char line[64];
  std::snprintf(line, sizeof line, "progress scale %g", double(scale));
  ContextGameBuildTrace(line);
  if (FrontEndRegistered() && loading != nullptr && loading->GetClassId() == CZMContextLoading::ms_classId)
    static_cast<CZMContextLoading*>(loading)->loadScale = scale;
}

void CZMContextGame::FadeBlack(const char* rootName, f32 from, f32 to, f32 duration) {
  const std::string what = std::string("fade black '") + rootName + "'";
  TraceNumbers(what.c_str(), from, to, duration);
  if (!FrontEndRegistered()) return;
  if (CZMFadeEffect* fader = CZMFadeEffect::Get()) fader->FadeBlack(rootName, from, to, duration);
}

void CZMContextGame::HideMessageBox() {
  ContextGameBuildTrace("close message box");
  if (FrontEndRegistered()) CloseMessageBox();
}

// ---- Starting a race ---------------------------------------------------------

void CZMContextGame::StartRace(CZMGameDef* definition, u32 championship) {
  ms_lastStartFailed = false;
  WaitForLoads(kWaitBeforeLoadingC);
  {
    // The loading script's reader lives until the screen has been drawn.
    ContextGameBuildTrace("script", kLoadingScriptFile);
    CMAVOCacheKelScriptCreator loadingScript(kLoadingScriptFile, Root(), CMAVOTokenCache::kSourceFile, 1000, 1);
    FadeBlack("", 1.0f, 0.0f, 1.0f);
    if (FindLoading() != nullptr) DrawLoadingScreen();
  }
  CMAVOSmallObjAllocator::Get()->ReleaseEmptyChunks();

  RunScript(kRaceContextScript, Root());
  CZMContextGame* race = static_cast<CZMContextGame*>(FindFirstOf(ms_classId));
  char why[256];
  if (race == nullptr) {
    std::snprintf(why, sizeof why, "\"%s\" made no race context", kRaceContextScript);
    AbandonStart(nullptr, why);
    return;
  }
  race->raceDefinition = static_cast<CZMGameDef*>(CMAVOKelSystem::Get()->CreateObject(CZMGameDef::ms_classId, race));
  WaitForLoads(kWaitBeforeLoadingA);
  if (race->raceDefinition == nullptr) {
    AbandonStart(race, "no race definition could be made");
    return;
  }
  race->raceDefinition->CopyFrom(definition);
  race->championshipId = championship;
  race->raceNumber =
      race->raceDefinition->GetRaceType() == ZM_RACETYPE_CHAMPIONSHIP ? 1 : static_cast<u32>(race->raceDefinition->id);
  race->BuildRace();
  // A race without its world or without a single placed piece cannot be
  // driven or left: the player goes back to the front end instead.
  const char* room = race->raceDefinition->GetRoomName().c_str();
  const char* track = race->raceDefinition->GetTrackName().c_str();
  if (FindWorld() == nullptr) {
    std::snprintf(why, sizeof why, "the room \"%s\" made no race world", room != nullptr ? room : "");
    AbandonStart(race, why);
    return;
  }
  CMAVOKelInstanceIterator pieces(CZMTrackPieceInstance::ms_classId, 0);
  if (CZMTrackPieceInstance::ms_classId == 0 || pieces.Next() == nullptr) {
    std::snprintf(why, sizeof why, "the track \"%s\" has no pieces", track != nullptr ? track : "");
    AbandonStart(race, why);
    return;
  }
  // Nor can a race whose pieces never lead back to piece 1: it has no lap,
  // so no car would ever finish it.
  const auto* manager = static_cast<const CZMTrackManager*>(FindFirstOf(CZMTrackManager::ms_classId));
  if (manager == nullptr || !manager->HasLap()) {
    std::snprintf(why, sizeof why, "the track \"%s\" never leads back to piece 1", track != nullptr ? track : "");
    AbandonStart(race, why);
    return;
  }
  // A car without its script has no model or handling to race with.
  if (race->unreadCarScript.Length() != 0) {
    std::snprintf(why, sizeof why, "the car script \"%s\" could not be read", race->unreadCarScript.c_str());
    AbandonStart(race, why);
    return;
  }
}

// ---- The build ---------------------------------------------------------------

void CZMContextGame::BuildRace() {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  // 1. Cheats: the preview skip is taken into this race and not left over;
  // cheat 2 makes every race one lap.
  if (CZMGameStatus::GetCheat(1) != 0) skipPreview = 1;
  CZMGameStatus::SetCheat(1, 0);
  if (raceDefinition != nullptr && CZMGameStatus::GetCheat(2) != 0) raceDefinition->SetLaps(1);

  // 2. The previous race world goes.
  if (CMAVOKel* previous = FindFirstOf(CZMWorld::ms_classId, 0)) {
    ContextGameBuildTrace("delete", NameOf(previous));
    delete previous;
  }

  // 3. The loading screen.
  CMAVOKel* loading = FindLoading();
  if (loading == nullptr) {
    RunScript(kLoadingScriptFile, Root());
    loading = FindLoading();
    if (loading != nullptr) {
      FadeLoadingScreen(1.0f, 0.0f, 1.0f);
      DrawLoadingScreen();
    }
  }
  if (loading != nullptr) SetLoadingProgressScale(loading, 300.0f);

  // 4. Two more frames of it; the previous race's resources go.
  if (loading != nullptr) {
    DrawLoadingScreen();
    DrawLoadingScreen();
  }
  FreeRaceResources();

  // 5. No sorter while loading.
  ContextGameBuildTrace("drop sorter");
  if (display->renderer) display->renderer->SetAccumulator(nullptr);

  // 6. A fresh loading screen.
  DeleteLoading();
  CMAVOSmallObjAllocator::Get()->ReleaseEmptyChunks();
  WaitForLoads(kWaitBeforeLoadingA);
  if (FindLoading() == nullptr) RunScript(kLoadingScriptFile, Root());

  // 7. The room makes the race world.
  if (raceDefinition != nullptr) RunScript(raceDefinition->GetRoomName().c_str(), this);
  CZMWorld* world = FindWorld();
  if (world == nullptr) {
    // Nothing of the race can be built without its world; the race can
    // still be left from the idle phase.
    OSReport("BuildRace: the room script made no race world; the race is not built\n");
  } else {
    // 8. The key map.
    RunScript(kKeyMapScript, world);
    WaitForLoads(kWaitRoom);
    // 9. The room's texture dictionaries, then the room's arena goes.
    if (CMAVOResourceArena* room = FindArena("room")) {
      ForLoadedResources(
          room, CMAVOResourceInstanceTextureDictionary::ms_classId, [&](CAMAVOResourceInstance* dictionary) {
            ContextGameBuildTrace("apply dictionary", NameOf(dictionary));
            static_cast<CMAVOResourceInstanceTextureDictionary*>(dictionary)->ApplyToScene(world->GetNode());
            return true;
          });
    }
    FlushArenaNamed("room");
    // 10 - 16. The track; 17 - 19. the cars.
    BuildTrack(world);
    BuildCars(world);
    // 20. The start grid.
    const u32 humans = PlaceCarsOnGrid();
    // 21. The update groups.
    auto group = [&](u32 classId, bool stage1, bool (*take)(CMAVOKel*)) {
      if (classId == 0) return;
      CMAVOKelInstanceIterator objects(classId, 1);
      while (CMAVOKel* object = objects.Next()) {
        if (take != nullptr && !take(object)) continue;
        ContextGameBuildTrace(stage1 ? "stage1 group" : "no-stage group", Describe(object).c_str());
        if (stage1) {
          world->AddToStage1Group(object);
        } else {
          world->AddToNoStageGroup(object);
        }
      }
    };
    group(CMAVOGameTriangleSys::ms_classId, true, nullptr);
    group(CMAVOGameParticleSys::ms_classId, true, [](CMAVOKel* system) {
      CMAVOKelChildList* parent = system->GetParent();
      return !(CZMCar::ms_classId != 0 && parent != nullptr && parent->IsObject() &&
               static_cast<CMAVOKel*>(parent)->IsA(CZMCar::ms_classId));
    });
    group(CZMRaceStatus::ms_classId, true, nullptr);
    group(CZMTrackPiece::ms_classId, false, nullptr);
    group(CZMTrackPieceInstance::ms_classId, false, nullptr);
    // 22. The cameras.
    SetUpCameras(world, humans);
    // 23. The effects.
    ZMEffectsUpdate::CreateForRace(world);
  }

  // 24. The race starts from idle.
  SetPhase(StateIdB());
  ContextGameBuildTrace("phase idle");

  // 25. The loading screen fades in once more.
  if (FindLoading() != nullptr) {
    FadeLoadingScreen(0.0f, 1.0f, 1.0f);
    DrawLoadingScreen();
  }
  // 26. The scene brought up to date; the loading screen goes.
  if (world != nullptr && world->GetNode() != nullptr) {
    NiAVObject* node = world->GetNode();
    node->Update(display->GetFrameStartTime(), true);
    node->PropagateProperties();
    node->PropagateEffects();
  }
  WaitForLoads(nullptr);
  DeleteLoading();
  FadeBlack("FadeEffect Gui Root", 1.0f, 0.0f, 2.0f);
  FlushArenaNamed("cars");

  // 27. A fresh sorter.
  ContextGameBuildTrace("install sorter");
  display->CreateAlphaSorter();

  if (world == nullptr) return;
  // 28. The placeholders of the room are not drawn.
  if (NiAVObject* scene = world->GetNode()) {
    for (const char* name : {"trackdummy", "Light_Dummy"}) {
      if (NiAVObject* placeholder = scene->FindObjectByName(name)) {
        ContextGameBuildTrace("hide", name);
        placeholder->SetAppCulled(true);
      }
    }
  }
  // 29. The start lights and the car trails.
  CZMBridgeCountDown::Create(world);
  RunScript(kCarTrailScript, world);
  // 30. The power-up tuning.
  if (CMAVOKel* setup = FindFirstOf(CZMPickUpGlobalSetup::ms_classId)) {
    // The tuning script makes the race's pools of charges and mines under
    // the tuning object, which lives as long as the race context: the
    // previous race's pools go first, or each race of a championship (and
    // each restart) would add a pool to the ones before.
    setup->DeleteAllChildren();
    RunScript(GetRaceType() == ZM_RACETYPE_FREEFORALL ? "scripts\\ingame\\powerupsffa.kec"
                                                      : "scripts\\ingame\\powerupsnormal.kec",
              setup);
  }
}

void CZMContextGame::BuildTrack(CZMWorld* world) {
  NiNode* worldNode = WorldNode(world);
  // 10. The piece types, read under the track manager; their reader lives
  // until the placed pieces have their models.
  auto* manager = static_cast<CZMTrackManager*>(FindFirstOf(CZMTrackManager::ms_classId));
  CMAVOCacheKelScriptCreator* definitions = nullptr;
  if (manager != nullptr && raceDefinition != nullptr) {
    const CMAVOString name = raceDefinition->GetTrackDefName();
    if (name.c_str() != nullptr && name.c_str()[0] != '\0') {
      ContextGameBuildTrace("script", name.c_str());
      definitions = MAVO_NEW CMAVOCacheKelScriptCreator(name.c_str(), manager, CMAVOTokenCache::kSourceFile, 1000, 1);
    }
  }
  // 11. The mines of the mine field and of the free-for-all.
  const u32 raceType = GetRaceType();
  u32 mines = 0;
  if (raceType == ZM_RACETYPE_SPECIAL && CZMGameStatus::Get() != nullptr &&
      CZMGameStatus::Get()->currentSpecialRace == 13) {
    mines = 46;
  } else if (raceType == ZM_RACETYPE_FREEFORALL) {
    mines = 10;
  }
  for (u32 i = 0; i < mines && manager != nullptr; ++i) RunScript(kMineScript, manager);

  // 12. The room's geometry, but for fire boxes and the sun box.
  if (NiAVObject* still = world->GetStaticRoot()) {
    still->PropagateEffects();
    PrepareSubtree(still, [](NiGeometry* geometry) {
      return NamedAs(geometry->GetParent(), "firebox") || NamedAs(geometry, "sunbox");
    });
  }
  // 13. The piece types' display models.
  if (CZMTrackPiece::ms_classId != 0) {
    CMAVOKelInstanceIterator types(CZMTrackPiece::ms_classId, 0);
    while (CMAVOKel* type = types.Next()) static_cast<CZMTrackPiece*>(type)->PrepareModel();
  }
  // 14. The placed pieces, their textures and models; the track objects
  // join the world.
  if (manager != nullptr) {
    if (raceDefinition != nullptr) RunScript(raceDefinition->GetTrackName().c_str(), manager);
    manager->Rebuild(1);
    WaitForLoads(kWaitRoom);
    if (CMAVOResourceArena* track = FindArena("track")) {
      ForLoadedResources(track, CMAVOResourceInstanceTextureDictionary::ms_classId, [&](CAMAVOResourceInstance* first) {
        auto* dictionary = static_cast<CMAVOResourceInstanceTextureDictionary*>(first);
        for (s32 id = 10000;; ++id) {
          CMAVOKel* type = CMAVOKelRegistrationManager::Get()->FindById(id, CZMTrackPiece::ms_classId, 1);
          if (type == nullptr) break;
          ContextGameBuildTrace("apply dictionary", NameOf(dictionary));
          dictionary->ApplyToScene(static_cast<CZMTrackPiece*>(type)->GetNode());
        }
        return false;
      });
    }
    CMAVOKelInstanceIterator pieces(CZMTrackPieceInstance::ms_classId, 1);
    while (CMAVOKel* piece = pieces.Next()) PrepareLODGeometry(static_cast<CZMTrackPieceInstance*>(piece)->GetNode());
    CMAVOKelInstanceIterator objects(CZMTrackObject::ms_classId, 1);
    while (CMAVOKel* object = objects.Next()) {
      MoveToWorld(world, object);
      NiAVObject* node = static_cast<CZMTrackObject*>(object)->GetNode();
      if (node != nullptr && worldNode != nullptr) worldNode->AddChild(node);
    }
  }
  // 15. The track's texture effects.
  if (CMAVOResourceArena* track = FindArena("track")) CollectArenaEffects(track, worldNode);
  // 16. The piece types' reader and their models go.
  delete definitions;
  if (CZMTrackPiece::ms_classId != 0) {
    CMAVOKelInstanceIterator types(CZMTrackPiece::ms_classId, 0);
    while (CMAVOKel* object = types.Next()) {
      auto* type = static_cast<CZMTrackPiece*>(object);
      type->DetachNode();
      type->SetNode(nullptr);
      type->DeleteAllChildren();
    }
  }
}

void CZMContextGame::BuildCars(CZMWorld* world) {
  // 17. The cars hang under "Light_Dummy", or under the world.
  CMAVOKel* carParent = world->FindByName(CMAVOString("Light_Dummy"));
  if (carParent == nullptr) carParent = world;
  // 18. One car per entry, with its driver.
  for (u32& target : playerTargets) target = 0;
  unreadCarScript = CMAVOString();
  const u32 entries = raceDefinition != nullptr ? raceDefinition->GetCarCount() : 0;
  for (u32 i = 0; i < entries && CZMCar::ms_classId != 0; ++i) {
    auto* car = static_cast<CZMCar*>(CMAVOKelSystem::Get()->CreateObject(CZMCar::ms_classId, carParent));
    if (car == nullptr) continue;
    car->id = static_cast<s32>(i + 1);
    if (i < 4) playerTargets[i] = i + 1;
    car->scriptName = raceDefinition->GetCarName(i);
    const char* script = car->scriptName.c_str();
    if (!RunScript(script, car) && script != nullptr && script[0] != '\0' && unreadCarScript.Length() == 0) {
      unreadCarScript = CMAVOString(script);
    }
    RunScript(raceDefinition->GetDriverName(i).c_str(), car);
    PrepareLODGeometry(car->GetNode());
    MoveToWorld(world, car);
    const u32 carId = raceDefinition->GetCarId(i);
    if (carId == 0) continue;
    // The car's own resources but its chassis go now.
    CMAVOResourceArena* arena = CZMInfo::FindResCar(carId / 10, carId % 10);
    if (arena == nullptr) continue;
    ContextGameBuildTrace("release arena", NameOf(arena));
    arena->Release();
    for (CMAVOKelReference* r = arena->FirstOwnedReference(); r != nullptr; r = arena->NextOwnedReference(r)) {
      CMAVOKel* resource = r->GetTarget();
      if (resource == nullptr || std::strstr(NameOf(resource), "CHASSIS") != nullptr) continue;
      ContextGameBuildTrace("unload", NameOf(resource));
      static_cast<CAMAVOResourceInstance*>(resource)->ProcessUnload();
    }
  }
  // 19. The cars' texture effects.
  WaitForLoads(kWaitTrackAndCars);
  ForCarArenas([world](CMAVOResourceArena* arena) { CollectArenaEffects(arena, WorldNode(world)); });
}

u32 CZMContextGame::PlaceCarsOnGrid() {
  u32 humans = 0;
  u32 nextComputerSlot = 1;
  u32 nextHumanSlot = raceDefinition != nullptr ? raceDefinition->GetCarCount() : 0;
  if (CZMCar::ms_classId == 0) return 0;
  const bool copChase = GetRaceType() == ZM_RACETYPE_SPECIAL && CZMGameStatus::Get() != nullptr &&
                        CZMGameStatus::Get()->currentSpecialRace == 11;
  auto* start = static_cast<CZMTrackPieceInstance*>(
      CZMTrackPieceInstance::ms_classId != 0
          ? CMAVOKelRegistrationManager::Get()->FindById(1, CZMTrackPieceInstance::ms_classId, 1)
          : nullptr);
  CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
  while (CMAVOKel* object = cars.Next()) {
    auto* car = static_cast<CZMCar*>(object);
    s32 lane = 0;
    f32 offset = 0.0f;
    const bool human = HasPlayerController(car) && humans <= 3;
    u32 slot;
    if (human) {
      playerTargets[humans] = static_cast<u32>(car->id);
      slot = nextHumanSlot--;
      ++humans;
    } else {
      slot = nextComputerSlot++;
    }
    CZMInfo::GetStartGrid(slot, &lane, &offset);
    if (start != nullptr) {
      // A track of fewer lanes than the grid names (a user track of two-lane
      // pieces) takes the grid's lane round the lanes the first piece has;
      // a lane it lacks would put the car off the track.
      if (start->GetLaneCount() > 0 && !start->IsLane(lane))
        lane = ((lane % start->GetLaneCount()) + start->GetLaneCount()) % start->GetLaneCount();
      car->PlaceOnTrack(start, static_cast<f32>(lane), 1.0f);
      // A test drive's grid has no per-lane stagger.
      const f32 stagger = GetRaceType() == ZM_RACETYPE_TESTDRIVE ? 0.0f : static_cast<f32>(lane) / 10000.0f;
      car->AdvanceAlongLane(-(offset + stagger));
      if (copChase && human) car->AdvanceAlongLane(-40.0f);
      // The grid place is the car's restart point.
      if (car->piece != nullptr) {
        car->initialTrackFraction = car->fraction;
        car->initialLane = car->laneCoord;
        car->initialTrackPiece = car->piece->id;
      }
    }
    car->MakeDynamic();
  }
  return humans;
}

void CZMContextGame::SetUpCameras(CZMWorld* world, u32 humans) {
  static const char* const kScripts[] = {"scripts\\cameras\\camfull.kec", "scripts\\cameras\\camfull.kec",
                                         "scripts\\cameras\\camsplit2.kec", "scripts\\cameras\\camsplit3.kec",
                                         "scripts\\cameras\\camsplit4.kec"};
  RunScript(kScripts[humans <= 4 ? humans : 4], world);
  // Views 1000 to 1003 follow the four player targets; there are no more
  // targets to follow.
  const u32 managerClassId = CZMPluginCameraManager::ms_classId;
  for (u32 k = 0; k < 4; ++k) {
    CMAVOKel* camera =
        CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(1000 + k), CMAVOGameCamera::ms_classId, 1);
    if (camera == nullptr) break;
    CMAVOKel* manager = managerClassId != 0 ? camera->FindChildByClass(managerClassId) : nullptr;
    if (manager != nullptr) static_cast<CZMPluginCameraManager*>(manager)->SetTargetCar(playerTargets[k]);
  }
}

void CZMContextGame::FreeRaceResources() {
  ForCarArenas(FlushArena);
  static const char* const kArenas[] = {"DEFAULT", "cars",         "track",         "room",          "cam",
                                        "fx",      "fx resources", "cam resources", "trackOTextures"};
  for (const char* arena : kArenas) FlushArenaNamed(arena);
  CMAVOSmallObjAllocator::Get()->ReleaseEmptyChunks();
}

// ---- Geometry preparation ----------------------------------------------------

void CZMContextGame::PrepareGeometry(NiGeometry* geometry) {
  if (geometry == nullptr || UnderSphereMap(geometry)) return;
  NiRenderer* renderer = CMAVONDLInterface::Get()->renderer;
  if (renderer == nullptr) return;
  if (NiConsoleRenderer* console = NiKindCast<NiConsoleRenderer>(renderer)) {
    console->PrecacheGeometry(geometry, 1);
  } else {
    renderer->PrecacheGeometry(geometry->GetModelData());
  }
}

void CZMContextGame::PrepareLODGeometry(NiAVObject* node) {
  if (node == nullptr) return;
  node->PropagateEffects();
  CMAVONodeIterator walk(node);
  while (NiAVObject* object = walk.Next()) {
    NiLODNode* lod = NiKindCast<NiLODNode>(object);
    if (lod == nullptr || lod->GetChildCount() < 2) continue;
    // The children but the last one in use.
    u32 last = lod->GetArrayCount();
    while (last > 0 && lod->GetAt(last - 1) == nullptr) --last;
    for (u32 i = 0; i + 1 < last; ++i) PrepareSubtree(lod->GetAt(i), [](NiGeometry*) { return false; });
  }
}

void CZMContextGame::CollectTextureEffects(NiAVObject* object, NiNode* worldNode) {
  if (object == nullptr || worldNode == nullptr) return;
  if (NiKindCast<NiTextureEffect>(object) != nullptr) {
    ContextGameBuildTrace("texture effect", object->GetName());
    worldNode->AddChild(object, false);
    return;
  }
  NiNode* node = NiKindCast<NiNode>(object);
  if (node == nullptr) return;
  // Hold the children: hanging an effect under the world takes it out of
  // this node's array.
  const u32 count = node->GetArrayCount();
  for (u32 i = 0; i < count; ++i) {
    NiRefPtr<NiAVObject> child = node->GetAt(i);
    if (child != nullptr) CollectTextureEffects(child, worldNode);
  }
}

// ---- Ghost cars ----------------------------------------------------------------

void CZMContextGame::GiveGhostLook(NiAVObject* node) {
  if (node == nullptr) return;
  for (const auto* entry = node->GetPropertyList().GetHead(); entry != nullptr; entry = entry->GetNext()) {
    const NiProperty* property = entry->GetItem();
    if (property != nullptr && property->GetType() == NiProperty::ALPHA && property->GetFlags() == kGhostAlphaFlags) {
      return;
    }
  }
  auto* material = MAVO_NEW NiMaterialProperty;
  material->SetAlpha(kGhostAlpha);
  material->IncrementRevision();
  auto* alpha = MAVO_NEW NiAlphaProperty;
  alpha->SetFlags(kGhostAlphaFlags);
  node->GetPropertyList().AddHead(NiRefPtr<NiProperty>(alpha));
  node->GetPropertyList().AddHead(NiRefPtr<NiProperty>(material));
  node->PropagateProperties();
}

void CZMContextGame::GhostHumanCars() {
  if (CZMCar::ms_classId == 0) return;
  CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
  while (CMAVOKel* object = cars.Next()) {
    auto* car = static_cast<CZMCar*>(object);
    if (!HasPlayerController(car)) continue;
    car->ghostFlag = 1;
    GiveGhostLook(car->GetNode());
  }
}

void CZMContextGame::SetUpGhostCar() {
  const CZMGameStatus* status = CZMGameStatus::Get();
  const u32 option = status != nullptr ? status->ghostCar : 0;
  if (option == 2 || CZMCar::ms_classId == 0) return;
  auto* car = static_cast<CZMCar*>(FindFirstOf(CZMCar::ms_classId, 0));
  CZMWorld* world = FindWorld();
  CMAVOKel* lightDummy = world != nullptr ? world->FindByName(CMAVOString("Light_Dummy")) : nullptr;
  if (car == nullptr || lightDummy == nullptr || CZMPluginCarRecorder::ms_classId == 0) return;

  // A restart through idle keeps the ghost and its recorders: the ghost's
  // recording is cleared and the car records again.
  auto* ghost = static_cast<CMAVOKelGame*>(lightDummy->FindChildByName(CMAVOString("ghost_car")));
  if (ghost == nullptr) {
    ghost = static_cast<CMAVOKelGame*>(CMAVOKelGame::Create(lightDummy));
    ghost->name = "ghost_car";
    ghost->SetNode(car->CloneNode());
    if (NiAVObject* node = ghost->GetNode()) node->SetAppCulled(true);
    ghost->UpdateNode();
    ghost->MakeDynamic();
    if (option == 0) GiveGhostLook(ghost->GetNode());
  } else if (NiAVObject* node = ghost->GetNode()) {
    node->SetAppCulled(true);
  }
  auto recorderOf = [](CMAVOKel* owner) {
    auto* recorder = static_cast<CZMPluginCarRecorder*>(owner->FindChildByClass(CZMPluginCarRecorder::ms_classId));
    if (recorder == nullptr) recorder = static_cast<CZMPluginCarRecorder*>(CZMPluginCarRecorder::Create(owner));
    recorder->minimumInterval = kGhostSampleInterval;
    return recorder;
  };
  recorderOf(ghost)->Stop();
  recorderOf(car)->StartRecording(car);
}

// ---- The track editor's test drive --------------------------------------------

namespace {

constexpr const char* kParkName = "dummybodgeroot";
constexpr const char* kTestDriveCameras = "scripts\\cameras\\camfull.kec";

// Every placed piece on the debug console: the first form with the piece
// lane 0 leads into, the second with its previous and next pieces; then
// the lane targets and the from-links.
void PrintPieces(bool withNeighbours) {
  if (CZMTrackPieceInstance::ms_classId == 0) return;
  CMAVOKelInstanceIterator pieces(CZMTrackPieceInstance::ms_classId, 1);
  while (CMAVOKel* object = pieces.Next()) {
    auto* piece = static_cast<CZMTrackPieceInstance*>(object);
    const CZMTrackLaneLink* first = piece->GetLink(0);
    if (withNeighbours) {
      OSReport(" Track Piece %d %d %d %d :: ", piece->id, piece->GetPieceTypeId(),
               first != nullptr ? first->fromInstanceId : 0, first != nullptr ? first->toInstanceId : 0);
    } else {
      OSReport(" Track PieceA %d %d :: ", piece->id, piece->GetPieceTypeId());
      if (first != nullptr && first->toInstanceId != 0) OSReport("%d", first->toInstanceId);
      OSReport("::");
    }
    for (s32 lane = 0; lane < piece->GetLaneCount(); ++lane) OSReport(" %d", piece->GetLaneTarget(lane));
    OSReport(" :: from ");
    for (s32 lane = 0; lane < piece->GetLaneCount(); ++lane) OSReport(" %d", piece->GetLink(lane)->fromInstanceId);
    OSReport("\n");
  }
}

void UpdateWorldScene(CZMWorld* world) {
  NiAVObject* node = world != nullptr ? world->GetNode() : nullptr;
  if (node == nullptr) return;
  node->Update(CMAVONDLInterface::Get()->GetFrameStartTime(), true);
  node->PropagateProperties();
  node->PropagateEffects();
}

void HideIcon(const char* iconName) {
  if (CMAVOGUIAutoIcon::ms_classId == 0) return;
  CMAVOKel* icon =
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(iconName), CMAVOGUIAutoIcon::ms_classId, 1);
  if (icon != nullptr) {
    ContextGameBuildTrace("hide", iconName);
    static_cast<CMAVOGUI*>(icon)->SetVisible(false);
  }
}

}  // namespace

u32 CZMContextGame::BuildTestDrive(CZMGameDef* definition) {
  // 1. The loading screen.
  WaitForLoads(" checking loading before loading context b %d \n");
  RunScript(kLoadingScriptFile, Root());
  // 2. Nothing to drive without the track manager.
  auto* manager = static_cast<CZMTrackManager*>(FindFirstOf(CZMTrackManager::ms_classId));
  if (manager == nullptr) {
    DeleteLoading();
    return 0;
  }
  // 3. The race context with its own copy of the definition. Without one
  // nothing would ever end the drive: the editor stays as it is.
  RunScript(kRaceContextScript, Root());
  auto* race = static_cast<CZMContextGame*>(FindFirstOf(ms_classId));
  if (race != nullptr) {
    race->raceDefinition = static_cast<CZMGameDef*>(CMAVOKelSystem::Get()->CreateObject(CZMGameDef::ms_classId, race));
  }
  if (race == nullptr || race->raceDefinition == nullptr) {
    OSReport("Test drive: \"%s\" made no race context; the editor stays\n", kRaceContextScript);
    delete race;
    DeleteLoading();
    return 0;
  }
  race->raceDefinition->CopyFrom(definition);

  // 4. The track as it stands.
  CZMWorld* world = FindWorld();
  PrintPieces(false);
  manager->Rebuild(1);

  if (world != nullptr) {
    // 5. The editor's objects parked; the world goes to the race.
    auto* park = static_cast<CMAVOKelGame*>(CMAVOKelGame::Create(world));
    park->name = CMAVOString(kParkName);
    // Parked objects sit the drive out: the editor's view camera, plugin
    // and track would otherwise take the race's phases (a camera manager
    // reaching Start makes its view draw itself for good).
    park->propagatestage = 0;
    for (CMAVOKel* child = world->First(); child != nullptr;) {
      CMAVOKel* next = world->Next(child);
      if (child != park) park->MoveToBack(child);
      child = next;
    }
    ContextGameBuildTrace("move", NameOf(world));
    race->MoveToBack(world);
    // 6. The key map.
    RunScript(kKeyMapScript, world);
    // 7. The cars, straight under the world.
    for (u32& target : race->playerTargets) target = 0;
    const u32 entries = race->raceDefinition->GetCarCount();
    for (u32 i = 0; i < entries && CZMCar::ms_classId != 0; ++i) {
      auto* car = static_cast<CZMCar*>(CMAVOKelSystem::Get()->CreateObject(CZMCar::ms_classId, world));
      if (car == nullptr) continue;
      car->id = static_cast<s32>(i + 1);
      if (i < 4) race->playerTargets[i] = i + 1;
      car->scriptName = race->raceDefinition->GetCarName(i);
      RunScript(car->scriptName.c_str(), car);
      RunScript(race->raceDefinition->GetDriverName(i).c_str(), car);
    }
    // 8. The track objects stand in the world.
    NiNode* worldNode = WorldNode(world);
    if (CZMTrackObject::ms_classId != 0) {
      CMAVOKelInstanceIterator objects(CZMTrackObject::ms_classId, 1);
      while (CMAVOKel* object = objects.Next()) {
        MoveToWorld(world, object);
        NiAVObject* node = static_cast<CZMTrackObject*>(object)->GetNode();
        if (node != nullptr && worldNode != nullptr) worldNode->AddChild(node);
      }
    }
    // 9. The start grid.
    race->PlaceCarsOnGrid();
    // 10. One full-screen view, following the first car.
    RunScript(kTestDriveCameras, world);
    CMAVOKel* camera = CMAVOKelRegistrationManager::Get()->FindById(1000, CMAVOGameCamera::ms_classId, 1);
    CMAVOKel* cameraManager = camera != nullptr && CZMPluginCameraManager::ms_classId != 0
                                  ? camera->FindChildByClass(CZMPluginCameraManager::ms_classId)
                                  : nullptr;
    if (cameraManager != nullptr)
      static_cast<CZMPluginCameraManager*>(cameraManager)->SetTargetCar(race->playerTargets[0]);
    // 11. The scene brought up to date.
    UpdateWorldScene(world);
  }
  // 12. No HUD, no results, no letterbox.
  HideIcon("hud");
  if (CMAVOKel* results = FindFirstOf(ZarminResults::ms_classId, 0)) delete results;
  if (CMAVOKel* hud = FindFirstOf(ZarminHUD::ms_classId, 0)) delete hud;
  HideIcon("camsplitter");
  // 13. The loads finished; the loading screen goes.
  OSReport("/n/n/n/ checking loading \n");
  WaitForLoads(" checking loading2 \n");
  DeleteLoading();
  PrintPieces(true);
  return 1;
}

void CZMContextGame::ReturnTrackToEditor(CMAVOKel* editorContext) {
  // 1. The parked objects under the race context.
  CZMContextGame* race = static_cast<CZMContextGame*>(FindFirstOf(ms_classId));
  auto* park = static_cast<CMAVOKelGame*>(
      CMAVOKelGame::ms_classId != 0
          ? CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(kParkName), CMAVOKelGame::ms_classId, 0)
          : nullptr);
  if (race != nullptr && park != nullptr) race->MoveToBack(park);
  CZMWorld* world = FindWorld();
  if (world == nullptr) return;
  // 2, 3. The race's objects go and the editor's come back in their order;
  // without the parked objects everything in the world is the editor's.
  if (park != nullptr) {
    world->DeleteAllChildren();
    while (CMAVOKel* child = park->First()) world->MoveToBack(child);
  }
  if (editorContext != nullptr) editorContext->MoveToBack(world);
  // 4. The scene brought up to date.
  UpdateWorldScene(world);
}
