// The podium page: what follows a single-player race or the last race of a
// championship. The results page makes it as a child of the race context.
// On its first update it frees the race scene, compiles the podium script
// of the player's place (gold, silver, bronze or the game-over scene),
// stands the player's car on "pos1", lights it with the scene's spotlights
// and lets the scene's animated camera rig "Camera01" drive the game camera
// "goldcam". After a delay it shows the final page ("FinalCongrats") and
// waits for the player: a confirm press (the in-race root sets timer to 3)
// or the page's exit button ends it with a fade to black, then the next
// championship race, the way out of the race, or after the game's last
// championship the credits.
//
// Its timers count the display's scaled frame time in seconds (0 while the
// game clock stops, at most 0.1 s an update); the scene animates on the
// display's clock.
#pragma once

#include "engine/System/mavokelscript.h"

class CAMAVOEvent;
class CMAVOGameCamera;
class CMAVOGameWorld;
class CMAVOKelGame;
class CMAVOKelReference;
class CZMContextGame;
class NiAVObject;

class CZMPodiumPage : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The podium scripts by place 1-4.
  static const char* const kScripts[4];
  // The final page's message id; its exit button is kMessageId + 1.
  static constexpr s32 kMessageId = 100000;
  static constexpr f32 kStartTimer = 25.0f;
  static constexpr f32 kStartDelay = 5.0f;
  static constexpr f32 kGameOverDelay = 0.5f;
  // The run-out after a confirm press, and its fade to black.
  static constexpr f32 kRunOut = 3.0f;
  static constexpr f32 kFadeOutTime = 1.5f;
  // The car's scale on the podium.
  static constexpr f32 kCarScale = 3.5f;
  // An update's time step is at most this.
  static constexpr f32 kMaxStep = 0.1f;

  // Fields cleared, delay 5 and timer 25; the music's fanfare started
  // (track 1) and the sound effects silenced.
  CZMPodiumPage(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Flushes "podiumresources", gives the sound effects back the game
  // status's volume and stops the music.
  ~CZMPodiumPage() override;

  // A click on the final page's exit button (id messageId + 1) closes the
  // message box and leaves the race: answers 1; else 0.
  int OnEvent(CAMAVOEvent* event) override;
  // One update; answers 1 when the page is done (the walk deletes it).
  int PreStage1(u32 argument) override;

  // The parts found (null while not found or deleted).
  CMAVOGameWorld* GetScene() const;
  CMAVOKelGame* GetPodiumCar(u32 slot) const;

  u32 frameCount = 0;
  s32 messageId = 0;
  // 1, 2, 3, or 4 off the podium.
  u8 place = 0;
  s32 fadeOutStarted = 0;
  // Public: the in-race root's confirm press sets it to 3 while it is
  // above 3.
  f32 timer = kStartTimer;
  f32 delay = kStartDelay;

 private:
  // The steps of the first update.
  void SetUp();
  void FreeRaceScene();
  void PlaceCar(CMAVOGameWorld* scene);
  void AttachSpotlights(NiAVObject* sceneNode);
  void AddAmbientLight(NiAVObject* sceneNode);
  // The animated rig drives the game camera.
  void DriveCamera();
  void ShowFinalPage();
  // The scene's node brought up to date with its animation.
  void UpdateScene();
  void SetRacePhase(u32 phase);
  CZMContextGame* FindRace() const;

  CMAVOKelReference* m_podiumCars[3] = {nullptr, nullptr, nullptr};
  CMAVOKelReference* m_world = nullptr;
  CMAVOKelReference* m_scene = nullptr;
  // The podium script made no scene: the page only runs out.
  bool m_noScene = false;
};
