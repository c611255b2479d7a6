// Levels of detail for a skinned character's skeleton, placed on its root
// node. For each level it lists the bones that still take part in selective
// updates, the skinned shapes shown and the skin instance each of them binds
// with. The level stored in the file is applied once loading (or cloning)
// has finished; nothing changes it afterwards.
#pragma once

#include "NiMain/NiAVObjectWatcher.h"
#include "NiMain/NiTArray.h"
#include "NiMain/NiTimeController.h"

class NiGeometry;
class NiNode;
class NiSkinInstance;

class NiBoneLODController : public NiTimeController {
  NiDeclareRTTI

      public :
      // One shape of a level and the skin instance it takes there.
      struct SkinPair {
    MAVO_ALLOC_OPERATORS
    NiGeometry* m_pkShape = nullptr;
    NiRefPtr<NiSkinInstance> m_spSkinInstance;
  };
  using BoneGroup = NiTArray<NiNode*>;
  using SkinSet = NiTArray<SkinPair*>;

  NiBoneLODController();
  ~NiBoneLODController() override;

  static NiObject* Create();

  // Switches to a level (-1 for none); a controller without levels, the
  // current level and a level out of range change nothing.
  void ApplyLevel(s32 iLevel);

  s32 GetLOD() const { return m_iLOD; }
  // The level to apply when loading or cloning finishes.
  void SetLOD(s32 iLevel) { m_iLOD = iLevel; }
  u32 GetNumLODs() const { return m_uiNumLODs; }
  void SetNumLODs(u32 uiNumLODs) { m_uiNumLODs = uiNumLODs; }

  // Filling the lists (the loader and tests); a null group or set is an
  // empty one.
  void SetBoneGroup(u32 uiLevel, BoneGroup* pkGroup);
  void SetSkinSet(u32 uiLevel, SkinSet* pkSet);
  void AddShape(NiGeometry* pkShape);
  const NiTArray<BoneGroup*>& GetBoneGroups() const { return m_kBoneGroups; }
  const NiTArray<SkinSet*>& GetSkinSets() const { return m_kSkinSets; }
  const NiTArray<NiGeometry*>& GetShapes() const { return m_kShapes; }

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  // Drops the bones and shapes that are not below the target (the lists
  // hold them unreferenced), then applies the stored level.
  void FinishLoading() override;
  void FixUpClone() override;
  void Update(f32) override {}
  bool TargetIsValid() const override;

 private:
  friend class NiAVObjectWatch<NiBoneLODController>;
  // Empties the entries that name a scene object being destroyed.
  void ForgetObject(const NiAVObject* pkObject);
  void DropObjectsOutsideTarget();
  void ReapplyStoredLevel();
  void FreeLists();

  s32 m_iLOD = -1;
  u32 m_uiNumLODs = 0;
  NiTArray<BoneGroup*> m_kBoneGroups{1, 1};
  NiTArray<SkinSet*> m_kSkinSets{1, 1};
  NiTArray<NiGeometry*> m_kShapes{1, 1};
  NiAVObjectWatch<NiBoneLODController> m_kNodeWatch{this};
};
