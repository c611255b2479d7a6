// The track editor's camera: orbits the middle of the piece the editor has
// selected. The editor gives it the piece's id, an offset from the middle
// (its second component is the distance) and two view angles; each frame
// the offset is turned by the angles about X and Z, added to the middle,
// and the view looks back at the middle with Z up.
//
// The view stays where the piece can be seen: never below the piece's
// middle (from there the piece's own body hides its lanes), and inside the
// room: a ray from just above the middle towards the camera stops at the
// first surface of the world's static scene (walls, floor, ceiling,
// furniture), and the camera stands a little short of it. Its first view,
// and a snapped one, looks at the piece at once; later ones turn to it.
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

  // The base's update, then the orbit about the piece's middle (turning to
  // it, but at once on the first update); while the piece id names no piece
  // the view stays. Answers 0.
  int Update(u32 argument) override;
  // The view at its place, looking at the middle, at once (the editor's
  // track was read anew: no turn from what the view showed before); the
  // view's node is brought up to date. Nothing without the piece.
  void Snap() override;

  // The editor's settings; each answers 1.
  static int SetMode(CZMPluginTrackEditCam* camera, u32 pieceId);
  static int SetOffset(CZMPluginTrackEditCam* camera, const NiPoint3& offset);
  static int SetViewParams(CZMPluginTrackEditCam* camera, f32 angleX, f32 angleZ);
  // Where the view stands for the wanted place: lifted to the middle's
  // height when below it, then pulled in along the line from just above
  // the middle to short of the first surface of the room (the world's
  // static scene) that lies before it.
  static NiPoint3 KeepInView(const NiPoint3& middle, const NiPoint3& wanted);
  // How far the view stays from a surface, and how far above the middle the
  // line of sight starts (above the piece's own surface).
  static constexpr f32 kSurfaceMargin = 4.0f;
  static constexpr f32 kSightLift = 1.0f;

  // The middle of the piece: half way along lane 0, moved to 0.5 across,
  // in the space of the piece's parent node; false when there is no such
  // piece.
  static bool PieceMiddle(u32 pieceId, NiPoint3* middle);

  static int ScriptDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiPoint3 offset{0.0f, -30.0f, 0.0f};
  f32 viewAngleX = 0.0f;
  f32 viewAngleZ = 0.0f;
  u32 pieceId = 1;
  // Set until the first view was snapped.
  u32 snapPending = 1;
  // How far from the middle the view stood at its last update (0 before
  // one): short of the offset's length where the room ends first.
  f32 shownDistance = 0.0f;

 private:
  // Where the view stands (kept in view) and the middle it looks at; the
  // distance shown is kept. False without the piece.
  bool WantedView(NiPoint3* from, NiPoint3* middle);
  // The view's node brought up to date now: the editor's screen draws the
  // view before the world updates its nodes.
  void UpdateViewNode();
};
