// Holds named sequences for the scene below its target, binds them to it by
// object names, carries the root motion that accumulating sequences build
// up across their loops, and on every update drives each sequence by its
// state. Sequences come from links in the same file or from sequence files
// named in the record, and are saved the same two ways.
#pragma once

#include "NiAnimation/NiSequence.h"
#include "NiMain/NiTStringMap.h"
#include "NiMain/NiTimeController.h"

class NiKeyframeManager : public NiTimeController {
  NiDeclareRTTI

      public : using SequenceMap = NiTStringMap<NiRefPtr<NiSequence>>;

  NiKeyframeManager();
  ~NiKeyframeManager() override;

  static NiObject* Create();

  // False when the sequence has an owner already, or binding was asked for
  // and fails (the sequence then keeps this manager as its owner). A
  // sequence of the same name is replaced.
  bool AddSequence(NiSequence* pkSequence, bool bBind);
  bool AddSequenceFromFile(const char* pcFileName, const char* pcName, u32 uiIndex, bool bBind);
  NiSequence* GetSequence(const char* pcName) const;
  const SequenceMap& GetSequences() const { return m_kSequences; }

  void GetAccumulatedTransform(NiMatrix3& kRotate, NiPoint3& kTranslate) const {
    kRotate = m_kAccumRotate;
    kTranslate = m_kAccumTranslate;
  }
  // Stores both; a rotation whose columns' squared lengths stray more than
  // 0.01 from the target's scale is re-orthonormalised.
  void SetAccumulatedTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate);
  // accumulated = accumulated x (rotate, translate).
  void ComposeAccumulatedTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate);
  f32 GetSumWeight() const { return m_fSumWeight; }
  void SetSumWeight(f32 fWeight) { m_fSumWeight = fWeight; }

  // Sequences with a file name are saved as file references while this is
  // on (the start-up value).
  static bool GetSaveByReference() { return ms_bSaveByReference; }
  static void SetSaveByReference(bool bOn) { ms_bSaveByReference = bOn; }

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void FixUpClone() override;
  void FinishLoading() override;
  void Start(f32) override {}
  void Stop() override {}
  void Update(f32 fTime) override;
  bool AnimatesTransform() const override { return true; }
  bool TargetIsValid() const override;

  // The target when it is a scene object.
  NiAVObject* GetSceneTarget() const;

 private:
  // An inline sequence of an old record, waiting for its links.
  struct PendingSequence {
    MAVO_ALLOC_OPERATORS
    char* m_pcName = nullptr;
    u32 m_uiRootIndex = 0;
    NiTArray<char*> m_kObjectNames{1, 1};
  };

  void BindAll();
  void FreePending();
  bool WritesAsLink(const NiSequence* pkSequence) const;
  template <class F>
  void ForEachSequence(F&& fnVisit) const;

  SequenceMap m_kSequences{37, true};
  NiMatrix3 m_kAccumRotate = NiMatrix3::kIdentity;
  NiPoint3 m_kAccumTranslate = NiPoint3::kZero;
  f32 m_fSumWeight = 0.0f;
  NiTArray<PendingSequence*> m_kPending{1, 1};

  static bool ms_bSaveByReference;
};
