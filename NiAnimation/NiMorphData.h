// Morph targets: whole sets of vertex positions, each with a float key
// track giving its weight over time. In relative data target 0 is the base
// shape and the others are offsets added to it; otherwise every target is
// a whole shape and the result is their weighted sum.
#pragma once

#include "NiAnimation/NiKeyTrack.h"
#include "NiMain/NiPoint3.h"

class NiMorphData : public NiObject {
  NiDeclareRTTI

      public : class MorphTarget {
   public:
    MorphTarget() = default;
    ~MorphTarget();
    MorphTarget(const MorphTarget&) = delete;
    MorphTarget& operator=(const MorphTarget&) = delete;

    NiPoint3* GetVertices() const { return m_pkVertices; }
    // Frees the old vertices and takes the new array; the cached index
    // restarts.
    void ReplaceVertices(NiPoint3* pkVertices);
    NiAnimationKey* GetKeys(u32& uiNumKeys, NiAnimationKey::KeyType& eType) const {
      uiNumKeys = m_kKeys.m_uiNumKeys;
      eType = m_kKeys.m_eType;
      return m_kKeys.m_pkKeys;
    }
    u32 GetNumKeys() const { return m_kKeys.m_uiNumKeys; }
    // Frees the old keys, then takes the new ones; the cached index restarts.
    void ReplaceKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);
    // As above without freeing the old keys (range-end insertion has
    // disposed of them already).
    void SetKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);
    u32& LastIndex() { return m_uiLastIdx; }

   private:
    friend class NiMorphData;
    NiPoint3* m_pkVertices = nullptr;
    NiKeyTrack m_kKeys;
    u32 m_uiLastIdx = 0;
  };

  NiMorphData() = default;
  ~NiMorphData() override;

  static NiObject* Create();

  // Drops every target, then makes the given number of targets of the given
  // number of vertices, all at the origin and without keys. False (and no
  // targets) when the memory cannot be had.
  bool SetTargets(u32 uiNumTargets, u32 uiNumVertsPerTarget);
  u32 GetNumTargets() const { return m_uiNumTargets; }
  u32 GetNumVertsPerTarget() const { return m_uiNumVertsPerTarget; }
  MorphTarget* GetTarget(u32 uiIndex) const { return uiIndex < m_uiNumTargets ? &m_pkTargets[uiIndex] : nullptr; }
  bool GetRelativeTargets() const { return m_uiRelativeTargets != 0; }
  void SetRelativeTargets(bool bRelative) { m_uiRelativeTargets = bRelative ? 1 : 0; }

  // Controllers and their clones share the data: a clone is the object
  // itself.
  NiObject* NewClone() override { return this; }
  // Record: the two counts, the relative byte, then per target the key
  // count, the key type (0 without keys), the keys and the vertices. The
  // counts are checked against the bytes left before anything is made.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // Equal counts and flag, and per target equal keys and vertices.
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 private:
  u32 m_uiNumTargets = 0;
  u32 m_uiNumVertsPerTarget = 0;
  MorphTarget* m_pkTargets = nullptr;
  u32 m_uiRelativeTargets = 0;
};
