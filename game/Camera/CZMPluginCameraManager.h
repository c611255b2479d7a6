// The camera manager: a plug-in under a view camera with the view's cameras
// as its named children. It follows one car (by object id) and each frame
// picks the current camera by race phase, by the camera name the track
// piece under the car carries and by the player's choice; the current
// camera moves the view camera's node through it. Cars and the player
// controller switch a car's view through the class operations ...ForCar.
#pragma once

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPoint3.h"
#include "engine/Plugin/AMAVOPlugin.h"

class CZMCar;
class CZMPluginCamera;

// What the camera managers hand to the program. Tests that replace hooks
// keep the whole struct in a zmtest::HooksGuard.
struct ZMCameraManagerHooks {
  // Called with one line per camera switch of a manager ("race: frame 612
  // cammgr1 camera \"flyby\""): the program's --trace-race. Unset: no
  // trace.
  void (*cameraTrace)(const char* line) = nullptr;
};
ZMCameraManagerHooks& ZMGetCameraManagerHooks();

class CZMPluginCameraManager : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Process-wide: the piece-camera names of the race were prepared; the
  // preview has finished.
  static inline u32 ms_namesPrepared = 0;
  static inline u32 ms_previewFinished = 0;

  // The defaults; pre-stage 1 only.
  CZMPluginCameraManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Clears the names-prepared flag.
  ~CZMPluginCameraManager() override;

  int OnEvent(CAMAVOEvent* event) override;
  int PostStage1(u32 argument) override;
  int PreStage1(u32 argument) override { return Update(argument); }
  int Update(u32 phase);

  int SetTargetCar(u32 carId);
  CZMCar* GetTargetCar() const;
  // The first manager (exact class) following the car; null for none.
  static CZMPluginCameraManager* FindForCar(CMAVOKel* car);
  // The named camera of the car's manager.
  static CZMPluginCamera* FindCameraOfCar(CMAVOKel* car, const char* name);
  static void SelectForCar(CMAVOKel* car, const char* name, s32 playerFlag);
  static void RestoreForCar(CMAVOKel* car);
  // Whether the car's manager has its collision test switched on.
  static int IsCollisionTestOn(CMAVOKel* car);
  // Whether the car's current camera is its manager's "rearcam".
  static int IsRearViewOn(CMAVOKel* car);
  // Whether a camera key set exists.
  static bool HasPreviewKeys();
  // The number of managers (exact class).
  static u32 CountManagers();

  void SelectCamera(const char* cameraName, s32 playerFlag);
  void SelectCameraObject(CZMPluginCamera* camera, s32 playerFlag);
  void SwitchTo(CZMPluginCamera* camera);
  void RestoreCamera();
  int NextCamera(s32 playerFlag);
  int NextTargetCar();
  void SetViewRotation(const NiMatrix3& rotation);
  void SetViewTranslation(const NiPoint3& translation);
  // The child camera of that name, or null.
  CZMPluginCamera* FindCamera(const char* cameraName);

  f32 switchBlurTimer = 100.0f;
  u32 pieceCameraActive = 0;
  CZMPluginCamera* pieceCamera = nullptr;
  f32 endRaceDelay = 10.0f;
  u32 switchingEnabled = 1;
  CZMPluginCamera* currentCamera = nullptr;
  f32 timeSinceSwitch = 0.0f;
  u32 automaticShown = 0;
  u32 playerShown = 0;
  CZMPluginCamera* playerCamera = nullptr;
  u32 racingStarted = 0;
  u32 targetCarId = 1;
  // Read by the car's collision step; toggled by the "collisiontest"
  // mapping.
  u32 m_collisionTest = 0;

 private:
  // Walks the placed pieces from the car's piece and fills the piece
  // camera names.
  static void PrepareNames(CZMCar* car);
  bool IsCurrentNamed(const char* cameraName) const;
};
