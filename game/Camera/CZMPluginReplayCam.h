// The roadside replay camera: fixed to a point beside the track on the
// piece the car was on when it took over, watching the car pass. With the
// base's `replaycam` and `time` the manager hands the view back after the
// hold time.
#pragma once

#include "game/Camera/CZMPluginCamera.h"

class CMAVOKelReference;
class CZMTrackPieceInstance;

class CZMPluginReplayCam : public CZMPluginCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginReplayCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPluginReplayCam() override;

  // The base's update, then the camera step (again during a smooth
  // transition); without a car the view stays.
  int Update(u32 argument) override;
  // The track offset's point (across, along, height) on the piece; where
  // the camera is when it has no piece (or the piece has gone).
  void GetPosition(NiPoint3* result) override;
  void GetLookPoint(NiPoint3* look) override;
  // The piece the car is on, then the base's activation.
  void Activate(CZMPluginCamera* previous) override;

  // The piece, or null when there is none or it has gone.
  CZMTrackPieceInstance* GetPiece() const;

  static int ScriptRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackOffset(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // Self-clearing: a track rebuilt under the camera leaves it null.
  CMAVOKelReference* piece = nullptr;
  f32 range = 100.0f;  // stored; nothing reads it
  NiPoint3 trackOffset{2.0f, 0.0f, 0.0f};
};
