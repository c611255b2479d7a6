// The game camera: a world object whose node holds an engine camera that
// renders the enclosing game world. It carries the frustum, the viewport on
// the screen (as fractions or in pixels), the clear colour and what to
// clear; in the render stage of every frame it clears its viewport, renders
// the scene and records how long that took.
//
// A camera made outside a world (or under a parent without a node) is
// inert: it has no node and no engine camera, writes no camera lines and
// never renders; so is one made before the display had a renderer.
#pragma once

#include "NiMain/NiColor.h"
#include "engine/Game/mavokelgame.h"
#include "engine/NDL/MAVONiCamera.h"

class CMAVOGameCamera : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;

  enum : s32 { kFitHorizontal = 0, kFitVertical = 1 };
  enum : s32 { kClearBackbuffer = 1, kClearStencil = 2, kClearZBuffer = 4 };

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table and the constants (once).
  static void RegisterWords();

  CMAVOGameCamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Takes the engine camera out of the node, then the world-object teardown.
  ~CMAVOGameCamera() override;

  // Renders; answers 0.
  int PreStage2(u32 argument) override;
  // The world-object lines, then the camera lines; answers 1.
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // Clears the viewport and renders the scene, timing it.
  virtual void Render();
  // The "frustum" line (fit axis and the current frustum), then the
  // "viewport" line; nothing without an engine camera or its renderer.
  virtual void WriteCamera(CMAVOKelScriptWriter* writer);

  // Refits the adjusted frustum extent to the viewport's share of the
  // screen; a viewport without width or height, or a display without a
  // size, leaves the frustum unchanged.
  void FitFrustumToViewport();
  // Stores the frustum with its near plane clamped; no fit.
  void SetFrustum(const NiCameraFrustum& frustum);

  // The keep-the-node rule: a camera that has its engine camera keeps its
  // node on a "node" line (the line its write-back begins with).
  void CreateNode() override;

  CMAVONiCamera* GetCamera() const { return m_spCamera; }
  s32 GetFitAxis() const { return m_iFitAxis; }
  s32 GetClearFlags() const { return m_iClearFlags; }
  f32 GetPixelRatioX() const { return m_fPixelRatioX; }
  const NiColor& GetBackground() const { return m_kBackground; }
  void SetBackground(const NiColor& colour) { m_kBackground = colour; }
  f32 GetRenderTime() const { return m_fRenderTime; }

  static int ScriptFrustum(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptViewport(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPixelViewport(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptBackground(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptClear(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPixelRatioX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 protected:
  s32 m_iFitAxis = kFitHorizontal;
  s32 m_iClearFlags = kClearBackbuffer | kClearStencil | kClearZBuffer;
  f32 m_fPixelRatioX = 1.0f;
  NiRefPtr<CMAVONiCamera> m_spCamera;
  NiColor m_kBackground{0.0f, 0.0f, 0.0f};
  f32 m_fRenderTime = 0.0f;
};
