// The in-race game context: the object that owns a race while it runs. Every
// update frame it advances the race's phase machine (idle, Start, Preview,
// Countdown, Go, Racing; Paused, Results, NextRace, BuildRace and exit are
// set from outside) and hands the phase, as it was before this frame's
// change, to every object below it as their stage argument. It ends every
// rendered frame, and on exit tears the race down and loads the front end
// again (or hands the track back to the editor after a test drive).
//
// Phase ids are drawn once from the registry's type-id counter: compare
// against the getters, never against constants. Idle and exit are the
// object system's state ids (CMAVOKel::StateIdB and StateIdA).
#pragma once

#include "engine/Game/mavocontextgame.h"

class CAMAVOEvent;
class CMAVOPadEvent;
class CZMCar;
class CZMGameDef;
class CZMWorld;
class NiAVObject;
class NiGeometry;
class NiNode;

// The track editor, which the race reaches at a test drive's end (its
// screen's registration fills these), and the program's traces; an unset
// hook skips its step, as a missing object does.
struct ZMRaceHooks {
  // The track editor: the classes of "Track Piece Editor" and of the editor
  // context "mainloop" (0 while not registered: no such object exists), the
  // hand-back of the track and the editor's end of a test drive.
  u32 pieceEditorClassId = 0;
  u32 editorContextClassId = 0;
  void (*returnTrackToEditor)(CMAVOKel* raceContext, CMAVOKel* editorContext) = nullptr;
  void (*endTestDrive)(CMAVOKel* pieceEditor) = nullptr;
  // A race's first frame after its build is running (before its objects
  // update): the program counts its pad script's and frame dump's race
  // frames from here.
  void (*raceFirstFrame)() = nullptr;
  // Called with one line per phase change ("race: frame 12 Start -> Preview
  // counter 5"): the program's --trace-race. Unset: no trace.
  void (*raceTrace)(const char* line) = nullptr;
  // Called with one line per step of a race build ("script NAME", "flush
  // arena NAME", "release arena NAME", "apply dictionary NAME", "move NAME",
  // "drop sorter", "install sorter", "phase idle" ...) and of the front
  // end's screens that the race start, the build and the race's end drive
  // ("draw loading", "fade loading 1 0 1", "progress scale 300", "fade black
  // 'ROOT' 1 0 2", "close message box"): tests. Unset: no trace.
  void (*raceBuildTrace)(const char* line) = nullptr;
};
ZMRaceHooks& ZMGetRaceHooks();

class CZMContextGame : public CMAVOContextGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Idle, counters 0; becomes the race context; pre-stage 1, pre-stage 2
  // and post-stage 2 on.
  CZMContextGame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // No race context afterwards.
  ~CZMContextGame() override;

  static CZMContextGame* Get() { return ms_instance; }

  // The phase ids, each drawn once on first use.
  static u32 StateStart();
  static u32 StatePreview();
  static u32 StateCountdown();
  static u32 StateGo();
  static u32 StateRacing();
  static u32 StatePaused();
  static u32 StateResults();
  static u32 StateNextRace();
  static u32 StateBuildRace();
  // "idle", "Start" ... "exit"; "?" for an id that is no phase.
  static const char* PhaseName(u32 phase);

  // The phase machine (pre-stage 1): answers 0, 2 (children and post-stage
  // skipped this frame) or 3 (the race is over: delete this context and
  // stop the frame's update walk).
  int Update(u32 argument);
  int PreStage1(u32 argument) override { return Update(argument); }
  // Ends the frame; answers 0.
  int PostRender(u32 argument);
  int PostStage2(u32 argument) override { return PostRender(argument); }

  // The front end's race start: the loading screen, the race context
  // script, the context's own copy of the definition, then the build.
  // A start that makes no race a player could drive (no race context, no
  // race world, no track, a car script that cannot be read) is given up:
  // one console line says why, what was made of the race goes, and the
  // front end comes back.
  static void StartRace(CZMGameDef* definition, u32 championship);
  static void AbandonStart(CZMContextGame* race, const char* why);
  // Set by a start given up, cleared by one that made a race.
  static inline bool ms_lastStartFailed = false;
  // Rebuilds the race from the race definition; leaves the phase idle.
  void BuildRace();
  // The track editor's test drive: a race context racing on the editor's
  // own world and track. The editor's objects are parked under
  // "dummybodgeroot", the world goes under the race context, and the key
  // map, the cars, the track objects and a full-screen camera join it.
  // Answers 0, with the editor's world untouched and the loading screen
  // gone, when there is no track manager or the race context script makes
  // no race context with a definition; else 1.
  static u32 BuildTestDrive(CZMGameDef* definition);
  // The end of a test drive: the race's objects in the world are deleted
  // and the parked ones put back in their order, and the world goes back
  // under the editor context. Without "dummybodgeroot" nothing is deleted
  // (everything in the world is the editor's then) and only the world is
  // handed back.
  static void ReturnTrackToEditor(CMAVOKel* editorContext);
  // Propagates the node's effects, then prepares the geometry under every
  // level-of-detail child but the last one of each LOD node below it.
  static void PrepareLODGeometry(NiAVObject* node);
  // Hangs every texture effect found through the object's nodes under the
  // world's node.
  static void CollectTextureEffects(NiAVObject* object, NiNode* worldNode);
  // Prepares one geometry for the renderer, unless a sphere-mapped
  // environment effect lies on it.
  static void PrepareGeometry(NiGeometry* geometry);
  // The time trial's ghost: a hidden copy of the first car under
  // "Light_Dummy" and the two recorders; an existing ghost and its
  // recorders are reused.
  void SetUpGhostCar();
  // The ghost-cars cheat: every human-driven car gets the ghost flag and
  // the ghost look.
  static void GhostHumanCars();
  // The ghost look at the head of the node's property list (a node that
  // has it already is left alone); the properties are propagated.
  static void GiveGhostLook(NiAVObject* node);
  // Flushes the race's resource arenas: every car's, then the named ones,
  // then releases the small-object allocator's empty chunks.
  static void FreeRaceResources();
  // Polls the resource manager until no load is in progress, the platform
  // pumps running before each poll in deterministic runs; the line (when
  // given) is printed with the poll count at the first 30 polls and every
  // hundredth. Gives up, with one console line, after its poll limit.
  static void WaitForLoads(const char* line);

  // The front end's screens, each a traced step; skipped while the front
  // end's classes are not registered. One frame of the loading screen, a
  // fade of its GUI, its status bar's progress scale (when the object is
  // the loading context), the screen fade of the fade effect (the root
  // name "" fades the screen), and the shared message box hidden.
  static void DrawLoadingScreen();
  static void FadeLoadingScreen(f32 from, f32 to, f32 duration);
  static void SetLoadingProgressScale(CMAVOKel* loading, f32 scale);
  static void FadeBlack(const char* rootName, f32 from, f32 to, f32 duration);
  static void HideMessageBox();
  // The race type of the race definition; 0 without one.
  u32 GetRaceType() const;

  // The race's pad events, sent by the dispatchers its key map aims at it
  // ("contextpause<n>" and the developer actions). While a fade runs, and
  // for anything but a pad event, nothing happens. A pad button quits a
  // demo race (the race GUI root's quit fade). A mapping event then acts
  // by its mapper: ids 10051-10054 are the pause buttons of players 1-4
  // (in Racing, Countdown or Paused, for a human car that has not driven
  // the race's laps: the pause, or the resume by the player who paused);
  // otherwise by the mapper's name (any other name does nothing):
  // "hidegui", "reloadcars", "reloadlevel", "exportniff",
  // "takescreenshot", "slowmotion", "performance", "skippreview" (also any
  // mapper of id 666) and "restartrace". Always answers 1.
  int OnEvent(CAMAVOEvent* event) override;

  // Pauses the race and opens the pause menu of "Zarmin HUD Root": the
  // menu's restart entry is hidden in a championship race and during the
  // countdown ("Resume" and "ToQuit" then lead to each other), shown
  // otherwise (both lead to "restart"); with the root, the phase is saved
  // (unless already Paused), game time stops and the phase becomes Paused.
  // Without the root only the menu's items are set. The pause button, the
  // controller checker and the HUD's pages call it; it does not touch the
  // players' dispatchers (see EnableOnlyPlayer).
  void Pause();
  // Resumes a paused race: every player's dispatchers on, game time runs,
  // the saved phase back, the pause menu hidden. Nothing unless Paused.
  void Resume();
  // The players' HUD controller and pause dispatchers ("HUD Controller<n>"
  // and "contextpause<n>", n 1-4): all eight switched on (enablestage 1),
  // or only those of player 1-4 on and the other six off, so that only
  // the player who paused drives the menu and can resume. Missing ones
  // are skipped.
  static void EnableAllPlayers();
  static void EnableOnlyPlayer(u32 player);
  // The pause mappers' ids: player n's is kPauseMapperBase + n.
  static constexpr s32 kPauseMapperBase = 10050;
  // A mapper of this id skips the preview whatever its name.
  static constexpr s32 kSkipPreviewMapperId = 666;
  // The GUI shown or hidden by "hidegui" (on at start).
  static inline u32 ms_guiVisible = 1;

  u32 phase;
  u32 counter = 0;
  // The frame start (in ticks, CMAVONDLInterface::GetFrameStartTicks) at
  // which the preview's or countdown's current second began.
  s64 phaseTimer = 0;
  u32 championshipId = 0;
  u32 raceNumber = 0;
  CZMGameDef* raceDefinition = nullptr;
  u32 savedPhase = 0;
  // The car ids the game cameras 1000 + k follow, filled as the cars are
  // made and placed.
  u32 playerTargets[4] = {0, 0, 0, 0};
  // The first car script of the last build that could not be read (empty
  // when every one was).
  CMAVOString unreadCarScript;
  // Clock time in ticks (NiGetCurrentTicks) at which the countdown began;
  // the demo race ends 60 s after it.
  s64 countdownStart = 0;
  // 1 once a build of this context found the skip-preview cheat on: the
  // build clears the cheat (it is not left over for a later start), and
  // the races of this context skip their previews.
  u32 skipPreview = 0;

 private:
  // The steps of leaving a race; answers 3.
  int LeaveRace();
  // The steps of the build that need the race world.
  void BuildTrack(CZMWorld* world);
  void BuildCars(CZMWorld* world);
  // Places the cars on the start grid (a test drive's cars by their grid
  // offsets alone); answers the number of human-driven cars.
  u32 PlaceCarsOnGrid();
  void SetUpCameras(CZMWorld* world, u32 humans);
  // Sets the phase; every change is traced once (NoteChange also catches
  // the phases set from outside).
  void SetPhase(u32 next);
  void NoteChange();
  // The steps of OnEvent: a pause mapper's press (true when it was one
  // that the phase and the player's car let through) and the named
  // actions.
  bool PauseButton(CMAVOPadEvent* event, s32 mapperId);
  void NamedAction(CMAVOPadEvent* event, const char* action, s32 mapperId);

  u32 m_tracedPhase;

  static inline CZMContextGame* ms_instance = nullptr;
};
