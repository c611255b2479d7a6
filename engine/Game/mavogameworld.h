// The game world: the world object at the root of a rendered scene. Its node
// ("Scene Root" when it comes from a NIF file) holds a static root and a
// dynamic root; world objects hang their nodes under one of them, and the
// world brings the dynamic root up to date, selectively, in every render
// stage before the cameras draw it.
#pragma once

#include "engine/Game/mavokelgame.h"

class CMAVOGameWorld : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOGameWorld(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Takes both roots out of the node, then the world-object teardown.
  ~CMAVOGameWorld() override;

  int PreStage2(u32 argument) override;

  void LoadNIF(const char* fileName) override;
  void LoadNIFObject(const char* fileName, const char* objectName) override;
  void CreateNode() override;

  // Takes both roots out of the node and drops the world's hold on them
  // (what the destructor does first); the world then draws nothing.
  void ReleaseRoots();

  NiNode* GetDynamicRoot() const { return m_spDynamicRoot; }
  NiNode* GetStaticRoot() const { return m_spStaticRoot; }

 private:
  // Finds or appends the two roots of the scene object and sets the dynamic
  // root up for selective updates.
  void FindRoots(NiNode* scene, bool directChildrenOnly);

  NiRefPtr<NiNode> m_spDynamicRoot;
  NiRefPtr<NiNode> m_spStaticRoot;
};
