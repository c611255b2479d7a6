// The GUI camera view: shows a game camera's scene inside the item's screen
// rectangle. Every drawn frame it finds the game camera named by its target
// (once, then through a self-clearing reference), sets the camera's viewport
// to the rectangle, fits and renders it, and hands the renderer back to the
// GUI's screen camera. Where the rectangle reaches past the display the
// frustum is cut in proportion, so the part shown does not squeeze. Without
// a target, or while it cannot be found, the item draws as a plain polygon.
//
// Script keyword: target (the game camera's object name).
#pragma once

#include "engine/Gui/MAVOGUIPoly.h"

class CMAVOGameCamera;

class CMAVOGUICamera : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOGUICamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGUICamera() override = default;

  int PreStage2(u32 argument) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // Stores the name and drops the reference, so the next frame looks the
  // new name up.
  void SetTarget(const char* name);
  const CMAVOString& GetTarget() const { return target; }

  static int ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  // Renders the camera into the rectangle (cut at the display edges);
  // false when the cut leaves nothing to draw.
  bool RenderView(CMAVOGameCamera* camera);

  CMAVOString target;
};
