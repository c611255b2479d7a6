// The level-of-detail group: a world object whose node is an NiLODNode. The
// world objects created inside its block become its levels, the n-th one
// level n, each shown within the distance range that the `lod` line before
// it gave; `offset` sets the centre the distances are measured from.
#pragma once

#include "NiMain/NiLODNode.h"
#include "engine/Game/mavokelgame.h"

class CMAVOGameLOD : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOGameLOD(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGameLOD() override = default;

  void OnChildCreated(CMAVOKel* child) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // The group keeps its NiLODNode: the `node` line that its own write-back
  // begins with must read back into an equivalent group.
  void CreateNode() override;

  NiLODNode* GetLODNode() const { return NiKindCast<NiLODNode>(m_spNode); }

  static int ScriptLOD(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptOffset(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 m_iNextLevel = 0;
  f32 m_fNear = 0.0f;
  f32 m_fFar = 0.0f;
};
