// The front-end context: the player is in the menus. The front-end script
// makes it with the whole front-end GUI (its GUI root, pages and handlers)
// below it. Each frame it checks whether the pages have completed a race
// set-up; when they have, it fades to black for 2 s, turns the set-up into a
// race definition and starts the race (or the track editor), deletes the
// front end and has the frame walk delete it too. While cheat flag 3 is on
// it walks the menus by itself and starts a championship race.
//
// The race start and the editor launch are reached through the hooks
// below (the registrations of the race and of the editor screen fill them;
// tests put stand-ins); while the one a set-up needs is unset, a completed
// set-up is refused: the missing part is named once on the debug console,
// the selection and the mode are cleared, the screen fades back from black
// and the menus stay as they were.
#pragma once

#include "engine/Game/mavocontextgame.h"

class CZMGameDef;
class CZMGUIRoot;

struct ZMContextFrontEndHooks {
  // The race start (the definition and the level); unset: refused.
  void (*startRace)(CZMGameDef* definition, u32 level) = nullptr;
  // The editor launch (room and track names); unset: refused.
  void (*launchEditor)(const char* room, const char* track) = nullptr;
};
ZMContextFrontEndHooks& ZMGetContextFrontEndHooks();

class CZMContextFrontEnd : public CMAVOContextGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  enum : u32 { kStateNew = 0, kStateRunning = 2, kStateFadingOut = 3 };

  CZMContextFrontEnd(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMContextFrontEnd() override = default;

  // One frame: the demo walk, the fade and the start; 3 once the race or
  // the editor has started (the frame walk then deletes the context).
  int PreStage1(u32 argument) override;
  // Told when a page is shown and when the editor's test drive starts or
  // ends; does nothing.
  static void OnStateChange() {}
  // Whether a front-end context is fading out to start a race.
  static bool AnyFadingOut();

  u32 state = kStateNew;

  // The class of the loading context ("Loading Context"), deleted after
  // the start; 0 while not registered.
  static inline u32 ms_loadingContextClassId = 0;

  // The demo walk's state, kept across front-end instances: level,
  // voltage, box-set sequence index and the frame counter (reset whenever a
  // front-end context first updates).
  static inline u32 ms_walkLevel = 0;
  static inline u32 ms_walkVoltage = 3;
  static inline u32 ms_walkIndex = 0;
  static inline u32 ms_walkCount = 0;
  static constexpr u32 kBoxSetSequence[8] = {3, 5, 6, 1, 2, 4, 4, 4};
  // The box set at this index of the sequence; where the game database has
  // no such set (no cars in it), the next one of the sequence that it has,
  // so that the walk never starts a race with cars the disc lacks; the
  // named one when the database has none of them.
  static u32 WalkBoxSet(u32 index);

 private:
  void WalkStep(CZMGUIRoot* root);
  // Fills the definition from the database by mode, then from the set-up.
  void FillDefinition(CZMGUIRoot* root, CZMGameDef* definition, u32 level);
  // Clears the message box and the front end below this context.
  void ClearFrontEnd();
  void DeleteLoadingContext();
  // A set-up whose start is not available: back to the menus.
  int Refuse(CZMGUIRoot* root, const char* missing);
};
