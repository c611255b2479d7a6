// The room fog: a texture effect in fog-map mode projected onto the room's
// "fogdummy" node and onto the nodes `AttachOther` names, and the region
// measured from the room's "fogbox" geometry inside which the track's
// placed pieces are fogged too. All its work is done while its script is
// read; neither it nor its children take stage calls.
//
// `FogMap` needs the object's node (an NiNode, under which the effect
// hangs). A texture that does not load makes no effect (debug line). Only a
// node can hold an effect: a "fogdummy" or `AttachOther` object that is not
// one is refused with a debug line ("fogdummy" then counts as missing, and
// nothing is fogged). A "fogbox" that is not a geometry with vertices leaves
// the corners (0, 0, 0).
#pragma once

#include "NiMain/NiPoint3.h"
#include "NiMain/NiTextureEffect.h"
#include "engine/Game/mavokelgame.h"

class ZMFog : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords `FogMap`, `AttachOther` (once).
  static void RegisterWords();

  ZMFog(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMFog() override = default;

  // The `FogMap` steps for the named texture.
  void MakeFogMap(const char* textureName);
  // The fog effect also affects the named node of the world's scene.
  void AttachOther(const char* objectName);

  static int ScriptFogMap(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAttachOther(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // Set once "fogdummy" was found; null before.
  NiRefPtr<NiTextureEffect> fogEffect;
  NiRefPtr<NiAVObject> fogBox;
  // The fog box's corners in its model space.
  NiPoint3 upper;
  NiPoint3 lower;
};
