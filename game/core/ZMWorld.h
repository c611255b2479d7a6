// The race world: the room's scene (a game world) plus an invisible
// collision model that the cars test against, and two holders that decide
// how deep the frame walk reaches into what the race build parks in them:
// objects under "worldrecursestage1only" get only the update walk, objects
// under "worldrecursenostages" are never walked. Cars, the start lights, the
// cameras and the track editor find it as the first CZMWorld.
#pragma once

#include "engine/Game/mavogameworld.h"

class CZMWorld : public CMAVOGameWorld {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The collisionNif keyword (once).
  static void RegisterWords();

  // Makes the two holders; only the pre-stage 2 handler is on.
  CZMWorld(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMWorld() override;

  int PostStage1(u32 argument) override;
  int PostStage2(u32 argument) override;
  // In the idle phase the whole scene is updated, its properties and
  // effects propagated and its bound recomputed; then the dynamic root's
  // update of the game world.
  int PreStage2(u32 argument) override;

  // Moves the object under the holder (as its last child).
  void AddToStage1Group(CMAVOKel* object);
  void AddToNoStageGroup(CMAVOKel* object);
  // The collision model's node; null without one.
  NiAVObject* GetCollisionRoot() const;
  // Called before a race starts and when the world goes; nothing to do.
  void TeardownHook() {}

  // Loads the collision model into a new hidden "Collision" child.
  void LoadCollision(const char* fileName);

  static int ScriptCollisionNif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  CMAVOKelGame* collision = nullptr;
  CMAVOKelGame* stage1Group = nullptr;
  CMAVOKelGame* noStageGroup = nullptr;
};
