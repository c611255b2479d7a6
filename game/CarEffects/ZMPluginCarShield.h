// The shield around a car: a cage of seven translucent, additively blended
// slices standing across the car's length (fourteen faces: each slice's
// front and back), with a bright band that sweeps from the nose to the
// tail, a slice every fourth frame. The faces are world objects of their
// own, put into the world on the first countdown or racing frame and moved
// onto the car's guide pin every frame while the car's shield shows;
// hidden while it does not. Countdown and race only: in other phases
// everything stays as it was.
//
// Script: tga "texture" builds the fourteen faces (once: a second line
// builds nothing). Without it the plug-in shows nothing.
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiRefPtr.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;
class CMAVOKelGame;
struct MAVOKelScriptMethod;

class ZMPluginCarShield : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  static constexpr u32 kSliceCount = 7;
  static constexpr u32 kFaceCount = 2 * kSliceCount;

  ZMPluginCarShield(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMPluginCarShield() override;

  // The answer is always 0 but for a plug-in outside a car (1: removed).
  int PreStage1(u32 phase) override;
  // A new hidden face (a world object child) of the slice at a (along the
  // car) and b (inset), its front or its back.
  virtual void AddShieldFace(const char* textureName, f32 a, f32 b, bool front);

  // Builds the fourteen faces, slice by slice, front then back; nothing
  // when faces exist.
  void Build(const char* textureName);
  // The alpha of a slice for the highlight (an even face index).
  static f32 SliceAlpha(u32 slice, s32 highlight);
  // The corners of a face, in vertex order.
  static void FaceCorners(f32 a, f32 b, bool front, NiPoint3 corners[4]);

  static int ReadTga(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  bool setUpDone = false;
  s32 highlight = 0;
  f32 frameAccumulator = 0.0f;
  // The faces' nodes, in the order they were added (face 2s the front
  // and 2s + 1 the back of slice s).
  NiRefPtr<NiNode> faces[kFaceCount];
  u32 faceCount = 0;

 private:
  // The world object that carries the face node, or null.
  CMAVOKelGame* FaceHolder(NiNode* face);
  bool AttachFaces();
};
