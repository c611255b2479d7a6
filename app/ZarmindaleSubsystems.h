// The program's registration table: one registration function per
// subsystem, in the fixed order that decides the class ids (the object
// system's own classes register before these). The program runs all of
// them; a test program runs the ones it links, in the same order, so the
// order is written here once.
//
// ZM_SUBSYSTEMS(X) expands X(name, function) once per subsystem, in order.
#pragma once

#include "NiAnimation/NiAnimationRegistration.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Gui/MAVOGUIRegistration.h"
#include "engine/Plugin/MAVODeveloperPluginRegistration.h"
#include "engine/Plugin/mavopluginaction.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/Sound/MAVOSoundRegistration.h"
#include "engine/Storage/MAVOStorageRegistration.h"
#include "engine/System/mavokelscript.h"
#include "game/Camera/ZMCameraRegistration.h"
#include "game/CarEffects/ZMCarEffectsRegistration.h"
#include "game/FrontEnd/ZMFrontEndRegistration.h"
#include "game/HUD/ZMInRaceGUIRegistration.h"
#include "game/SceneEffects/ZMControllerChecker.h"
#include "game/SceneEffects/ZMEffectsRegistration.h"
#include "game/Sound/ZMGameSoundRegistration.h"
#include "game/TrackEdit/ZMEditorRegistration.h"
#include "game/TrackEditorGUI/ZMEditorScreenRegistration.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/VellHUD/ZMHUDRegistration.h"
#include "game/core/ZMRaceFlowRegistration.h"
#include "game/core/ZMRaceModes.h"
#include "game/core/ZMStartUpRegistration.h"

// Scripts: scripts, events and dispatchers.
// Pads: made at start-up before the race flow's objects.
// Gui: GUI items and the GUI root.
// Objects, Scene, Geometry, Animation: the 3-D engine's objects; the scene
//   graph, drawing path and lights; geometry, images and textures; key tables
//   and key data.
// Storage: storage devices and the memory card.
// Resources: the resource manager, arenas and resource kinds.
// Game: world objects, worlds, LOD, contexts, cameras, plugins.
// Racing: the racing model: track pieces, track objects, cars, tuning.
// RaceFlow: game state: data lists, race definition, status, database.
// StartUp: the start-up context (made at start-up, after the pads) and the
//   reset button.
// Effects: lights, visibility spaces and room fog.
// Cameras: game cameras and the debug console.
// Sound: sound manager, sound plug-ins, GUI sound, music and effect resources.
// FrontEnd: page handler, screen fader; the race's message-box hook.
// PluginActions: the plugin action: scripted step sequences on world objects.
// Particles: particle systems and emitters.
// ParticleEffects: the race's particle update groups.
// DeveloperPlugins: free flight, look-at, the performance overlay.
// RaceCameras: camera key sets and the preview, orbit, crash, first-person,
//   look-at and replay cameras.
// SceneEffects: the race's effects node and the expanding billboard.
// CarEffects: the car effect plug-ins (shadow, sparks).
// PickUps: pick-ups, obstacles, switches and ramps on the track.
// OptionPages: the controls, language and custom soundtrack pages.
// HUD: the in-race HUD of every view, the split-screen overlay and the
//   flashing message.
// GameSounds: the car sound plug-in, environment sounds and the race's
//   start and lane-lock sounds.
// Editor: the track editor's edit plugin.
// Charges: charges, charge trails and mines.
// EditorScreen: the track editor's screen: the editor context, the piece
//   editor and the editor camera.
// InRaceGUI: the race's GUI root with the pause menu, and the name entry.
// CardPages: the automatic load and save page and the load and save pages.
// EditorPages: the track editor's event, paddle and lane attribute pages and
//   the light panel.
// InRaceCardPages: the race's load and save pages and the card pages' root.
// RaceModes: the race modes (cop chase, countdown, mine field,
//   head-to-head, free-for-all).
// ControllerChecker: the race's controller checker.
#define ZM_SUBSYSTEMS(X)                                   \
  X(Scripts, MAVORegisterKelScriptClasses)                 \
  X(Pads, MAVORegisterControllerClasses)                   \
  X(Gui, MAVORegisterGUIClasses)                           \
  X(Objects, NiStream::RegisterObjectLoaders)              \
  X(Scene, NiRegisterSceneClasses)                         \
  X(Geometry, NiRegisterGeometryClasses)                   \
  X(Animation, NiRegisterAnimationClasses)                 \
  X(Storage, MAVORegisterStorageClasses)                   \
  X(Resources, MAVORegisterResourceClasses)                \
  X(Game, MAVORegisterGameClasses)                         \
  X(Racing, ZMRegisterRacingClasses)                       \
  X(RaceFlow, MAVORegisterRaceFlowClasses)                 \
  X(StartUp, ZMRegisterStartUpClasses)                     \
  X(Effects, ZMRegisterEffectsClasses)                     \
  X(Cameras, ZMRegisterCameraClasses)                      \
  X(Sound, MAVORegisterSoundClasses)                       \
  X(FrontEnd, ZMRegisterFrontEndClasses)                   \
  X(PluginActions, MAVORegisterPluginActionClasses)        \
  X(Particles, MAVORegisterParticleClasses)                \
  X(ParticleEffects, ZMRegisterParticleEffects)            \
  X(DeveloperPlugins, MAVORegisterDeveloperPluginClasses)  \
  X(RaceCameras, ZMRegisterRaceCameraClasses)              \
  X(SceneEffects, ZMRegisterSceneEffectClasses)            \
  X(CarEffects, ZMRegisterCarEffectClasses)                \
  X(PickUps, ZMRegisterPickUpClasses)                      \
  X(OptionPages, ZMRegisterOptionPageClasses)              \
  X(HUD, ZMRegisterHUDClasses)                             \
  X(GameSounds, ZMRegisterGameSoundClasses)                \
  X(Editor, ZMRegisterEditorClasses)                       \
  X(Charges, ZMRegisterChargeClasses)                      \
  X(EditorScreen, ZMRegisterEditorScreenClasses)           \
  X(InRaceGUI, ZMRegisterInRaceGUIClasses)                 \
  X(CardPages, ZMRegisterCardPageClasses)                  \
  X(EditorPages, ZMRegisterEditorPageClasses)              \
  X(InRaceCardPages, ZMRegisterInRaceCardPageClasses)      \
  X(RaceModes, ZMRegisterRaceModeClasses)                  \
  X(ControllerChecker, ZMRegisterControllerCheckerClasses) \
  X(TrackCardPages, ZMRegisterTrackCardPageClasses)

// The subsystems by name, in the table's order.
enum class ZMSubsystem {
#define ZM_SUBSYSTEM_NAME(name, function) name,
  ZM_SUBSYSTEMS(ZM_SUBSYSTEM_NAME)
#undef ZM_SUBSYSTEM_NAME
};
