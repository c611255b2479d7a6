// The debug console: a screen overlay that scripts set up and an event
// switches on and off. `CZMConsole` loads a font image and shows it as a
// screen texture on a camera of its own; `CZMConsoleControl` shows or hides
// the console named "console" in its subtree on every event it receives.
#pragma once

#include "NiMain/NiCamera.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiScreenTexture.h"
#include "NiMain/NiSourceTexture.h"
#include "engine/System/mavokelscript.h"

class CZMConsole : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords `font`, `enable` and `disable` (once).
  static void RegisterWords();

  // Becomes the console singleton.
  CZMConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMConsole() override;

  // The last console built; null when it has gone.
  static CZMConsole* Get() { return ms_instance; }

  // The console's camera draws with the display's current renderer: a
  // camera made before a later renderer line replaced the display's takes
  // the new one. Enable and Show do this first.
  void FollowDisplayRenderer();

  // Stores the flag; 0 takes the screen texture off the camera, non-zero
  // puts it into the camera's first empty screen-texture slot (taking it off
  // first when it is there). Nothing happens to a camera without a texture.
  void Show(u32 flag);

  // `font` file, six integers: the layout and the font's screen texture.
  // Answers false (nothing changed) when either of the first two integers
  // is 0, since the glyph counts divide by them.
  bool SetFont(const char* fileName, const s32 (&layout)[6]);
  // `enable`: the display if there is none, the console's camera once, a
  // new default image converter; enabled.
  void Enable();

  // The font layout: the six integers, the fixed first and last codes and
  // three fixed values, and the glyph counts across and down.
  s32 layout[6] = {};
  u32 firstCode = 33;
  u32 lastCode = 122;
  u32 fixedValues[3] = {12, 30, 20};
  s32 columns = 0;
  s32 rows = 0;
  NiRefPtr<NiScreenTexture> screenTexture;
  NiRefPtr<NiSourceTexture> fontTexture;
  u32 shown = 0;
  NiRefPtr<NiCamera> camera;
  u32 enabled = 0;

  static int ScriptFont(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptEnable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDisable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  static inline CZMConsole* ms_instance = nullptr;
};

class CZMConsoleControl : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMConsoleControl(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMConsoleControl() override = default;

  // Any event: shows the console named "console" in this subtree with the
  // show switch and inverts the switch; without such a console nothing
  // changes. Answers 1 (handled).
  int OnEvent(CAMAVOEvent* event) override;

  // The global show switch: 1 at program start, so the first event shows.
  static inline u32 ms_showSwitch = 1;
};
