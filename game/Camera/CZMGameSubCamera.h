// The view camera of a race: a game camera per player (ids 1000 + k, the
// split screen's viewports) with a camera manager as its child. It draws
// the whole race world and lets the cull plug-ins hide, for this view only,
// the objects that must not appear in it. It keeps the blur request of its
// current camera until the next draw; nothing draws the blur yet.
//
// Given rendertotexture it draws the world instead into a 128 x 128 texture
// shown as the base map of a named object of its parent's model, and only
// while that object is well inside one of the players' views.
//
// CZMCull, a plug-in under a world object, hides that object in the passes
// its mask names: bits 2, 4, 8 and 16 for the views 1000 to 1003.
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiRenderedTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Plugin/AMAVOPlugin.h"

class CMAVOGameWorld;

class CZMGameSubCamera : public CMAVOGameCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keyword (once).
  static void RegisterWords();

  // The own scene node becomes the engine camera's scene; the world is the
  // nearest enclosing game world.
  CZMGameSubCamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMGameSubCamera() override;

  int PreStage1(u32 argument) override { return RenderToTexture(argument); }
  // With a render texture: only switches pre-stage 1 on. Otherwise draws
  // the world with the cull plug-ins applied for this view and shown again
  // afterwards, then clears the blur request. Without a world or engine
  // camera nothing is drawn.
  void Render() override;
  // Draws the world into the render texture while the target object is
  // well inside some player's view; answers 0.
  int RenderToTexture(u32 argument);
  // Finds the named object of the parent's model and its texturing
  // property, and only then makes the texture and shows it as the base
  // map. Nothing once a texture exists.
  void SetRenderTarget(const char* objectName);
  // Stores the request (rectangle left, right, top, bottom) until the next
  // draw.
  void SetBlur(const f32 rectangle[4], s32 a, s32 b, f32 amount);

  static int ScriptRenderToTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiRefPtr<NiRenderedTexture> renderTexture;
  NiTexturingProperty* texturingProperty = nullptr;
  NiAVObject* targetObject = nullptr;
  f32 blurRectangle[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  u32 blurRequested = 0;
  s32 blurIntegers[2] = {0, 0};
  f32 blurAmount = 0.0f;
  NiRefPtr<NiNode> ownScene;
  CMAVOGameWorld* world = nullptr;
};

class CZMCull : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  // A new plug-in under the parent object, with both stage masks clear.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  enum : u32 { kPass1000 = 2, kPass1001 = 4, kPass1002 = 8, kPass1003 = 16 };

  CZMCull(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMCull() override;

  // Before a view is drawn: notes whether the parent's node was hidden
  // already, else hides it when the mask names the view's pass.
  void Cull(CMAVOKel* viewCamera);
  // The parent's node, or null.
  NiAVObject* ParentNode() const;

  u32 wasCulled = 0;
  u32 passMask = 0;
};
