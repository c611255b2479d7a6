// The crash camera (a car's off-track camera): stays where the view was
// when it took over and turns to watch the car; its up vector is the up of
// the track piece the car is on.
#pragma once

#include "game/Camera/CZMPluginCamera.h"

class CZMPluginCrashCam : public CZMPluginCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPluginCrashCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  // The base's update, then the camera step (again during a smooth
  // transition); without a car the view stays.
  int Update(u32 argument) override;
  void GetPosition(NiPoint3* result) override;
  // Five units along the car's up axis from the car.
  void GetLookPoint(NiPoint3* look) override;
  // The up vector is column 2 of the car's piece's node; without a car or
  // piece the given one.
  void BuildLookFrame(const NiPoint3& from, const NiPoint3& look, const NiPoint3& upVector) override;
  // Fixed at the previous camera's position, then the base's activation
  // and a snap.
  void Activate(CZMPluginCamera* previous) override;

  // Column 2 of the node of the current piece of the camera's car (the
  // track's up there); false, and nothing written, without a car, piece or
  // node. The look-at camera shares it.
  static bool PieceUp(const CZMPluginCamera* camera, NiPoint3* pieceUp);

  NiPoint3 fixedPosition{0.0f, 0.0f, 0.0f};
};
