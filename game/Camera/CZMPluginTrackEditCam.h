// The track editor's camera: orbits the middle of the piece the editor has
// selected. The editor gives it the piece's id, an offset from the middle
// (its second component is the distance) and two view angles; each frame
// the offset is turned by the angles about X and Z, added to the middle,
// and the view looks back at the middle with Z up.
//
// Script keyword: distance x, y, z (the offset).
#pragma once

#include "game/Camera/CZMPluginCamera.h"

class CZMPluginTrackEditCam : public CZMPluginCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginTrackEditCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  // The base's update, then the orbit about the piece's middle; while the
  // piece id names no piece the view stays. Answers 0.
  int Update(u32 argument) override;

  // The editor's settings; each answers 1.
  static int SetMode(CZMPluginTrackEditCam* camera, u32 pieceId);
  static int SetOffset(CZMPluginTrackEditCam* camera, const NiPoint3& offset);
  static int SetViewParams(CZMPluginTrackEditCam* camera, f32 angleX, f32 angleZ);

  // The middle of the piece: half way along lane 0, moved to 0.5 across,
  // in the space of the piece's parent node; false when there is no such
  // piece.
  static bool PieceMiddle(u32 pieceId, NiPoint3* middle);

  static int ScriptDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiPoint3 offset{0.0f, -30.0f, 0.0f};
  f32 viewAngleX = 0.0f;
  f32 viewAngleZ = 0.0f;
  u32 pieceId = 1;
};
