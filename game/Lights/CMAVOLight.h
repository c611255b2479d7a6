// The light objects: script objects whose node is a 3-D engine light. The
// base holds the keywords every light shares (the colours, the dimmer and
// the scene-light flag); the point light adds its attenuation. A light
// lights its parent's node when the parent is a world object whose node is
// an NiNode, and with `SceneLight` also the race world's node. Lights take
// no stage calls (their children are still walked).
//
// The colour, dimmer and attenuation lines act through the engine light's
// setters, so each counts as a change for renderers. A light without an
// engine light (the bare base and the spot light) reads them and ignores
// them. Non-finite values and negative attenuation terms are script errors:
// the line is ignored and the light keeps its values.
#pragma once

#include "NiMain/NiLight.h"
#include "engine/Game/mavokelgame.h"

class CMAVOLight : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords `Ambient`, `Diffuse`, `Specular`, `Multiplier`, `SceneLight`
  // (once).
  static void RegisterWords();

  // No stage calls; the scene-light flag 0.
  CMAVOLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOLight() override = default;

  // Writes nothing; answers 1 so that the children are written.
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // The engine light, or null for a light without one.
  NiLight* GetLight() const;
  // Non-zero: the flag becomes 1 and the light also lights the node of the
  // race world with id 1 (when there is one and both have nodes). Zero: the
  // flag becomes 0 and the light lights no node at all.
  void SetSceneLight(u32 on);
  // Lights again the nodes the light lit when it was made: its parent's node
  // (a world object's NiNode) and, as a scene light, the world's.
  void RelightOwnNodes();

  static int ScriptAmbient(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDiffuse(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSpecular(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMultiplier(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSceneLight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // Reads a value list of the line; false (after a script error) when one
  // of them is not finite.
  static bool ReadFiniteValues(CMAVOCacheKelScriptCreator* reader, f32* values, u32 count);

  // 0 or 1.
  u32 sceneLight = 0;

 protected:
  // Makes the engine light the node (stamped) and lights the parent's node
  // when the parent is a world object whose node is an NiNode.
  void TakeLight(NiLight* light);
  // The lines every written light shares: `name`, then the three colours
  // and the dimmer; for a light whose node is no longer its engine light,
  // `name` and the line that made the node instead.
  void WriteNameAndColours(CMAVOKelScriptWriter* writer);
  void WriteSceneLight(CMAVOKelScriptWriter* writer);
  // `update`, after the light's placement: a light hangs under no scene
  // node, so nothing else brings its world transform (the direction a
  // directional light shines in, where a point light stands) up to the
  // `position` and `matrix` just read; without it a saved room would be lit
  // from the origin along x.
  void WriteUpdate(CMAVOKelScriptWriter* writer);
};
