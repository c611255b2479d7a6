// The place indicator over the car directly ahead: in a race with a single
// human player, one of four textures (places 1 to 4) floats a little above
// the screen position of the car one place ahead of the player, while that
// car is close (nearer than `distance`) and well inside the view. A chosen
// car stays chosen for `buffer` + 1 frames before the choice is made again,
// unless it leaves the window or the distance sooner. After every idle,
// preview or countdown frame the indicator waits 100 frames.
//
// It finds the player's car and camera by itself (the last game camera
// whose id is not 300) and stays idle while more than one human player
// races. The camera, the player's car and the chosen car are held through
// self-clearing references: a race rebuilt under a living indicator (the
// next race of a championship, a restart) clears them; a cleared camera or
// player car sends the indicator back to its set-up, a cleared chosen car
// is none. It draws in its own pre-stage 2, under the fixed screen camera;
// a place without its polygon (no `tga` line, or a short one) draws
// nothing.
//
// Script: tga "p1", "p2", "p3", "p4"; distance D; buffer F; startPause N.
#pragma once

#include "NiMain/NiRefPtr.h"
#include "NiMain/NiScreenPolygon.h"
#include "engine/Plugin/AMAVOPlugin.h"

class CMAVOCacheKelScriptCreator;
class CMAVOGameCamera;
class CMAVOKelReference;
class CZMCar;
struct MAVOKelScriptMethod;

class CZMPluginScreenCarPosition : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginScreenCarPosition(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPluginScreenCarPosition() override;

  // Reset, set-up, start pause, then search or hold. Answers 0.
  int PreStage1(u32 phase) override;
  // Draws the first shown polygon under the fixed screen camera. Answers 0.
  int PreStage2(u32 phase) override;

  // Makes indicator polygon `place` (0-3) with the texture.
  void ReadTextures(u32 place, const char* textureName);
  // The texture, the white material and the alpha property of a polygon.
  void SetUpPolygonProperties(NiScreenPolygon* polygon, const char* textureName);

  NiScreenPolygon* Polygon(u32 place) const;
  bool& Shown(u32 place);
  CMAVOGameCamera* GetCamera() const;
  CZMCar* GetPlayerCar() const;
  CZMCar* GetChosenCar() const;

  static int ScriptTga(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptBuffer(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptStartPause(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  bool setUpDone = false;
  NiRefPtr<NiScreenPolygon> polygon0;
  CMAVOKelReference* camera = nullptr;     // self-clearing
  CMAVOKelReference* playerCar = nullptr;  // self-clearing
  bool shown0 = false;
  f32 distance = 100.0f;
  NiRefPtr<NiScreenPolygon> polygon1;
  NiRefPtr<NiScreenPolygon> polygon2;
  NiRefPtr<NiScreenPolygon> polygon3;
  bool shown1 = false;
  bool shown2 = false;
  bool shown3 = false;
  f32 holdCounter = 0.0f;
  CMAVOKelReference* chosenCar = nullptr;  // self-clearing
  s32 chosenPlace = 0;
  f32 buffer = 15.0f;
  s32 startPause = 100;

 private:
  bool SetUp();
  void HideAll();
  // The car's screen point, raised by 0.1, when it lies strictly inside the
  // window 0.05 .. 0.95 and nearer the player's car than the distance.
  bool Project(CZMCar* car, f32* x, f32* y);
  void PlaceOver(u32 place, f32 x, f32 y);
};
