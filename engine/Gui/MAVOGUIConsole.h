// The console: a polygon (its background) showing a stack of text lines that
// grows upward from its bottom edge, as a message log. Each added line is a
// child text made with the console's font, colour, clip and wrap settings;
// the settings apply to lines added afterwards. Once a frame, before the
// lines draw, the console stacks its text children from its bottom edge,
// newest lowest, lets a new line slide in from below when scrolling is on,
// and deletes lines that have moved wholly above its top. Children that are
// not texts keep their place and take no room in the stack.
//
// Every line of the GUI trace is added to every console.
//
// Script keywords (besides the polygon's): textcolour r, g, b, a; shadow
// x, y, r, g, b, a (stored; nothing draws it); wrap, clip and scroll (an
// integer each); font (a font name).
#pragma once

#include "engine/Gui/MAVOGUIPoly.h"

class CMAVOGUIText;

class CMAVOGUIConsole : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();
  // Adds the line to every console.
  static void AddLineToAll(const char* line);
  // Whether any console exists.
  static bool AnyConsole();

  CMAVOGUIConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGUIConsole() override = default;

  // Lays the lines out, then draws the background.
  int PreStage2(u32 argument) override;

  // Stacks, scrolls and prunes the lines.
  virtual void LayoutLines();
  // A new last child line holding the text; returns it.
  virtual CMAVOGUIText* AddLine(const char* text);
  // The font of later lines.
  virtual void SetFont(const char* name);
  // The colour of later lines.
  void SetTextColour(const NiColorRGBA& colour);

  static int ScriptTextColour(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptShadow(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptWrap(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptClip(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFont(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptScroll(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // Shared by all consoles: advances once for every line laid out while a
  // scroll offset remains; every fourth step lifts that console's stack by
  // one pixel.
  static inline u32 ms_scrollCounter = 0;

  CMAVOString fontName;
  NiColorRGBA shadowColour{0.0f, 0.0f, 0.0f, 1.0f};
  f32 shadowOffset[2] = {0.0f, 0.0f};
  NiColorRGBA textColour{1.0f, 1.0f, 1.0f, 1.0f};
  u32 scrollOffset = 0;  // pixels by which the lines sit below their resting place
  u32 scroll = 0;
  u32 clip = 1;
  u32 wrap = 0;

 private:
  // The width wrapping lines break at: the console's screen width in whole
  // pixels.
  u32 WrapWidth() const;
};
