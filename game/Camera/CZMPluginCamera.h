// The base of every game camera: a plug-in placed under a camera manager,
// which is itself a child of a view camera. The manager makes one of its
// cameras current; the current camera moves the view camera's node every
// frame. The base holds what all kinds share: the camera's position and
// rotation, its look frame (at, up, right), the position law with per-axis
// inertia, the rotation law by quaternion interpolation, field-of-view and
// blur settings with their timed animations, the speed blur, the smooth
// hand-over from one camera to the next, and the settings the manager reads
// to choose cameras. The kinds replace where the camera wants to be and
// where it looks.
//
// World space is Z-up. The camera's rotation matrix has the columns
// (right, at, up).
#pragma once

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiQuaternion.h"
#include "engine/Plugin/AMAVOPlugin.h"

class CMAVOGameCamera;
class CMAVONiCamera;
class CZMCar;
class CZMPluginCameraManager;

// One step of a field-of-view or blur animation: the value to reach and
// the frames to take.
struct ZMCameraTarget {
  f32 value = 0.0f;
  f32 frames = 0.0f;
};

// A growable array of animation targets in script order.
class ZMCameraTargetList {
 public:
  ZMCameraTargetList() = default;
  ~ZMCameraTargetList();
  ZMCameraTargetList(const ZMCameraTargetList&) = delete;
  ZMCameraTargetList& operator=(const ZMCameraTargetList&) = delete;

  void Append(f32 value, f32 frames);
  u32 Count() const { return m_count; }
  const ZMCameraTarget& operator[](u32 index) const { return m_items[index]; }
  const ZMCameraTarget* Data() const { return m_items; }

 private:
  ZMCameraTarget* m_items = nullptr;
  u32 m_count = 0;
  u32 m_capacity = 0;
};

// v / |v| when |v| > 1e-6, else (0, 0, 0).
NiPoint3 ZMCameraNormalise(const NiPoint3& v);

// Reads three comma-separated numbers into the vector; a malformed line is
// a script error and changes nothing (false).
bool ZMReadCameraVector(CMAVOCacheKelScriptCreator* reader, NiPoint3* target);

// One step of an animation of value v towards the targets: index and step
// advance when the value arrives.
void ZMStepCameraAnimation(f32* value, const ZMCameraTargetList& targets, u32* index, f32* step);

class CZMPluginCamera : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords (once).
  static void RegisterWords();

  // The defaults; the manager is the parent when it is one. Both stage
  // masks clear.
  CZMPluginCamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPluginCamera() override;

  int PreStage1(u32 argument) override { return Update(argument); }
  int PreStage2(u32 argument) override { return PreRender(argument); }
  // Does nothing and stays enabled.
  int PostStage2(u32 argument) override;

  // Pre-stage 1: the animations, projection, LOD, the smooth transition's
  // camera step and the speed blur; answers 0.
  virtual int Update(u32 argument);
  // Pre-stage 2: the switch blur or the blur request; answers 0.
  int PreRender(u32 argument);

  // ---- The camera's own operations, in slot order ----
  virtual void GetPosition(NiPoint3* position);
  virtual void GetLookPoint(NiPoint3* look);
  virtual void GetTargetPosition(NiPoint3* position);
  virtual void Snap();
  virtual int MoveTo(const NiPoint3& position);
  virtual void BuildLookFrame(const NiPoint3& position, const NiPoint3& look, const NiPoint3& upVector);
  virtual void Apply();
  virtual void SetProjection(f32 fovValue, f32 nearValue, f32 farValue);
  virtual int RotateToFrame();
  virtual void StepTowards(const NiPoint3& target, f32 rate, f32 damping);
  virtual void Activate(CZMPluginCamera* previous);
  virtual void Deactivate(CZMPluginCamera* next);

  // Look point, position, frame, move, rotate, apply.
  void CameraStep();
  // The last part of the position law: a step of rate x frame time towards
  // the target (limited per component to the distance), and the remaining
  // offset.
  void StepRemaining(const NiPoint3& target, f32 rate);
  void SaveViewState();
  void RestoreViewState();
  void BeginSmoothTransition();
  void EndSmoothTransition();

  // The followed car (through the manager), or null.
  CZMCar* GetTargetCar() const;
  // The manager's parent when it is a game camera, and its engine camera.
  CMAVOGameCamera* GetViewCamera() const;
  CMAVONiCamera* GetViewNiCamera() const;
  // The rotation matrix of the look frame (columns right, at, up).
  NiMatrix3 FrameMatrix() const;
  // The local rotation of the followed car's node (columns right, forward,
  // up); the identity without a car.
  NiMatrix3 GetTargetRotation() const;

  static int ScriptFov(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTargetFov(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptBlur(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTargetBlur(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSpeedBlur(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSwitchBlur(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSpeedRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLodAdjust(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPosInertia(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRotInertia(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptInertiaAt(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptInertiaUp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptInertiaRight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMaxAtAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMaxUpAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMaxRightAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSmoothTransition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptImmediateOut(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptReplayCam(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPlayerSelectable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptEnablePicking(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTargetOffset(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSpringDamp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMoveThreshold(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAccelerationThreshold(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAcceleration(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptEnableStage(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiPoint3 previousPosition{0.0f, 0.0f, 0.0f};
  NiPoint3 remainingOffset{0.0f, 0.0f, 0.0f};
  u32 keptInertiaAt = 0, keptInertiaUp = 0, keptInertiaRight = 0;
  u32 transitionInertiaAt = 0, transitionInertiaRight = 0, transitionInertiaUp = 0;
  f32 keptPositionRate = 0.0f, keptRotationFactor = 0.0f;
  f32 transitionPositionRate = 0.0f, transitionRotationFactor = 0.0f;
  u32 transitionActive = 0;
  f32 savedFov = 0.0f, savedNear = 0.0f, savedFar = 0.0f, savedLodValue = 0.0f;
  f32 lodValue = 0.0f;
  u32 lodOn = 0;
  u32 picking = 0;
  NiPoint3 lastTargetPosition{0.0f, 0.0f, 0.0f};
  f32 savedFrustum[6] = {};  // left, right, top, bottom, near, far
  u32 blurAnimationOn = 0, blurOn = 0, speedBlurOn = 0, projectionOn = 0, switchBlurOn = 0;
  f32 blurParameters[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  s32 blurIntegers[2] = {0, 0};
  f32 frameAccumulator = 0.0f;
  f32 switchBlurAmount = 1.0f, switchBlurRate = 5.0f;
  f32 blurAmount = 0.0f;
  f32 savedBlurAmount = 0.0f;
  f32 fovStep = 0.0f, blurStep = 0.0f;
  f32 speedBlurStart = 0.0f, speedBlurLimit = 0.0f;
  ZMCameraTargetList fovTargets;
  ZMCameraTargetList blurTargets;
  u32 fovTargetIndex = 0, blurTargetIndex = 0;
  f32 farPlane = 60000.0f, nearPlane = 5.0f, fov = 90.0f;
  f32 speedRangeLow = 0.0f, speedRangeHigh = 1.2f;
  NiPoint3 position{0.0f, 0.0f, 0.0f};
  NiQuaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  f32 rotationFactor = 0.1f;
  NiPoint3 at{0.0f, 1.0f, 0.0f};
  NiPoint3 up{0.0f, 0.0f, 1.0f};
  NiPoint3 right{1.0f, 0.0f, 0.0f};
  u32 replayCamera = 0;
  f32 holdTime = 2.0f;
  u32 inertiaRight = 0, inertiaUp = 0, inertiaAt = 0;
  f32 positionRate = 10.0f;
  f32 maxAtAngle = -1.0f, maxRightAngle = -1.0f, maxUpAngle = -1.0f;
  u32 playerSelectable = 0;
  CZMPluginCameraManager* manager = nullptr;
  u32 smoothTransition = 0;
  u32 immediateOut = 0;
  NiPoint3 targetOffset{0.0f, 0.0f, 0.0f};
  f32 springDamping = 0.0f, moveThreshold = 0.0f, accelerationThreshold = 0.0f, acceleration = 10.0f;
  NiPoint3 angle{0.0f, 0.0f, 0.0f};
};
