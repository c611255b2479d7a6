// The start-up context: brings the game from an empty object tree to the
// front end in its first frame. The object system makes the one instance
// before the first frame (its class is registered to be created at
// start-up); its pre-stage-1 handler compiles the start-up script compiled
// into the program, registers the built-in GUI skin images and fonts, builds
// the shared message box, creates the game status, shows the legal message
// for two hand-driven frames, creates the storage manager, mounts the two
// packs, runs the user and game start-up scripts, preloads what the front
// end needs, runs the front end's script (or what a hook puts in its place)
// and answers 1 (3 after the hook), so the walk deletes it. It ends with one summary line on the debug console.
#pragma once

#include "engine/Game/mavocontextgame.h"

class CMAVOResourceArena;
class CMAVOResourceInstanceTexture;
class CMAVOResourceManager;
struct ZMBuiltInImage;

// Steps that reach subsystems built later; an unset hook skips its step.
struct ZMStartUpHooks {
  // Installs the loading screen's drawing as the disc-status callback.
  void (*installLoadingScreen)() = nullptr;
  // Gives a GUI text item its font and text.
  void (*setText)(CMAVOKel* text, const char* font, const char* message) = nullptr;
  // Runs in place of the front end's script, once the start-up is done (the
  // program's race start from a definition file); the start-up then ends
  // this frame's update walk, as the front end does when it starts a race.
  // Unset: the front end's script runs.
  void (*inPlaceOfFrontEnd)() = nullptr;
};
ZMStartUpHooks& ZMGetStartUpHooks();

class CZMContextStartUp : public CMAVOContextGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Named "startup".
  CZMContextStartUp(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMContextStartUp() override = default;

  // The whole start-up; answers 1.
  int PreStage1(u32 argument) override;

  // With a scene script given to the program the start-up does nothing and
  // removes itself, so the script runs alone.
  static inline bool ms_skip = false;

  // The two packs live for the process once mounted; this unmounts them
  // and lets the next start-up mount again (program exit, tests).
  static void ReleasePacks();
  static bool PacksMounted();

  // Makes a texture resource under the manager from a built-in image (its
  // pixels handed over high byte first), named and held by the arena.
  static CMAVOResourceInstanceTexture* RegisterBuiltInImage(const ZMBuiltInImage& image, const char* name,
                                                            CMAVOResourceManager* manager, CMAVOResourceArena* arena);

  // What the last start-up did, as its summary line says.
  struct Summary {
    u32 width = 0, height = 0;
    bool dataPak = false, scriptsPak = false;
    bool userInit = false, gameInit = false, frontEnd = false;
    bool frontEndSkipped = false;  // something else ran in its place
    bool database = false, status = false;
    bool gui = false;
  };
  static const Summary& LastSummary();

  // The legal message and its font.
  static constexpr const char* kLegalText = "Licensed for this console";
  static constexpr const char* kLegalFont = "DATA\\GUI\\FONT\\FEMBLEM";
};

// The built-in images' names, in the order of kZMBuiltInImages, and the
// fonts' names, in the order of kZMBuiltInFonts.
extern const char* const kZMBuiltInImageNames[];
extern const char* const kZMBuiltInFontNames[];
