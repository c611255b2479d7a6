// The car page's logic: each time the page is shown it lists the cars of
// player 1's box set in "car_slider1" (locked cars with the locked button,
// id 0 and no target). The car under the pointer becomes player 1's car; a
// click on an open car stores it and leads on: to the room page by the
// button's target, or, with user tracks, to the custom arcade or custom
// championship page.
//
// Beside the list the showroom shows the car under the pointer: the GUI
// camera view "bigcarcam1" renders "carcam11", a camera of the small scene
// "frontendguicarworld", whose podium "showroompodium" holds the car's
// model with the motor of the chosen voltage fitted into its "motor" node.
// When the pointer enters another car the view slides out; once it has
// left, that car's resource arena ("rescar" + box set + car) becomes the
// current one and the old one is flushed. Every frame the page waits up to
// 20 frames for the arena to be loaded by somebody else, then starts the
// loading itself with LoadingCallback as the disc-status callback, which
// keeps the menus drawn (one frame of the object tree at most every 0.016
// s) while the files are read. Once the arena is loaded the model is built
// and the view slides back in.
//
// One car page at a time is registered (the newest); the callback draws
// through it and does nothing without one.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CMAVOResourceArena;
struct MAVOFileStatus;
class NiAVObject;

class CZMPageCar : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Becomes the registered car page.
  CZMPageCar(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Stops being the registered page (when it still is), and puts the
  // loading screen's callback back when the showroom's is still installed.
  ~CZMPageCar() override;

  int OnEvent(CAMAVOEvent* event) override;
  // The showroom's step, every frame while the page is shown.
  int PreStage1(u32 argument) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // Makes the arena of that car the current one; a different arena than
  // before flushes the old one (keeping what the new one shares) and takes
  // the old car's model off the podium.
  void SelectCarArena(u32 car, u32 boxSet);
  // The disc-status callback while the page loads a car arena.
  static void LoadingCallback(MAVOFileStatus* status);
  // The registered car page, or null.
  static CZMPageCar* GetRegistered() { return ms_registered; }

  // Frames the showroom waits for an arena before it loads it itself, and
  // the least time between two frames drawn by the callback.
  static constexpr u32 kLoadWaitFrames = 20;
  static constexpr f32 kCallbackFrameSeconds = 0.016f;
  // The tag of the view's slide-out; its end selects the new car's arena.
  static constexpr s32 kViewLeftTag = 2;

  u32 waitFrames = 0;                      // frames waited for the car arena to be loaded
  u8 focusedCar = 0;                       // car whose button the pointer last entered
  s64 lastFrameTime = 0;                   // the clock's ticks at the page's last frame
  u32 modelShown = 0;                      // the showroom holds the arena car's model
  CMAVOResourceArena* carArena = nullptr;  // not owned
  u32 arenaCar = 0;                        // car number of the car arena

 private:
  // Steps 4 on of the showroom (the re-entry flag held by the caller).
  void RunShowroom();
  // Builds the car and motor models under the podium; false when the view
  // or the podium is missing (nothing built).
  bool BuildModel();
  // Fits the motor of the game status's voltage into the model's "motor"
  // node, when both are there.
  static void FitMotor(NiAVObject* model);
  // Slides the view to the given `rectalign` left and right ends.
  void SlideView(f32 left, f32 right, f32 seconds, s32 tag);

  static inline CZMPageCar* ms_registered = nullptr;
  // Set while the showroom step runs: the frames drawn by the loading
  // callback come back into PreStage1 and must not enter it again.
  static inline bool ms_stepRunning = false;
};
