// The car's shadow: a textured, semi-transparent dark quad ("Shadow Poly")
// under the car. Every frame, in every phase, it follows the car's position
// and heading, stays flat when the body rolls, stretches along the car's
// motion, thins and fades with the height above the track and disappears
// when the car is airborne, off the slot, off the track or on a lane end.
// A knock-out switches it off (state word 0), the re-slot on again; while
// off it is hidden.
//
// Script: tif "texture" builds the quad, shrink N sets the height at which
// it has faded out (16); its first child (a world object block) carries it
// into the scene.
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTriShape.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;
struct MAVOKelScriptMethod;

class CZMPluginCarShadowPoly : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // The corners every frame's corners start from, shared by all shadows.
  static NiPoint3 ms_corners[4];

  CZMPluginCarShadowPoly(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Takes the shadow node out of its parent node.
  ~CZMPluginCarShadowPoly() override;

  // Builds the shadow node with the texture.
  void Build(const char* textureName);
  // Answers 1 (removed) when the parent is not a car, else 0.
  int PreStage1(u32 phase) override;

  static int ReadTif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ReadShrink(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  bool active = false;
  NiRefPtr<NiNode> shadowNode;
  NiRefPtr<NiTriShape> shadowShape;
  NiPoint3 previousStep{0.0f, 0.0f, 0.0f};
  s32 shrink = 16;
  f32 previousLane = 0.0f;
  bool attached = false;

 private:
  void Hide();
  void RecomputeCorners(f32 roll, const NiPoint3& step, f32 lane, s32 laneCount);
};
