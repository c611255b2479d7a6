// A named animation clip: keyframe controllers, each paired with the name of
// the scene object it animates, and the text keys that name points on its
// time line. A keyframe manager owns its sequences, binds them to the scene
// below its target by object names and drives them by their state: playing,
// blending from a pose, morphing into a partner or summing with one.
#pragma once

#include "NiAnimation/NiKeyframeController.h"
#include "NiAnimation/NiTextKeyExtraData.h"
#include "NiMain/NiAVObjectWatcher.h"
#include "NiMain/NiMatrix3.h"
#include "NiMain/NiObjectNET.h"
#include "NiMain/NiQuaternion.h"
#include "NiMain/NiTArray.h"

class NiAVObject;
class NiKeyframeManager;
class NiStream;

class NiSequence : public NiObject {
  NiDeclareRTTI

      public : enum State : s32 {
        INACTIVE = 0,
        ACTIVE = 1,
        BLEND_THEN_PLAY = 2,
        BLEND_THEN_STOP = 3,
        BLEND_SOURCE = 4,
        BLEND_FROM_PARTNER = 5,
        MORPH = 6,
        SUM = 8,
      };

  // One object's local transform as a blend recorded it.
  struct PoseRecord {
    MAVO_ALLOC_OPERATORS
    NiAVObject* m_pkObject = nullptr;
    NiMatrix3 m_kRotate;
    NiPoint3 m_kTranslate;
    f32 m_fScale = 1.0f;
  };

  // A doubly linked list of owned pose records whose nodes come from blocks
  // of two, reused until the list is cleared.
  class PoseList {
   public:
    struct Node {
      PoseRecord* m_pkRecord = nullptr;
      Node* m_pkNext = nullptr;
      Node* m_pkPrev = nullptr;
    };
    PoseList() = default;
    ~PoseList() { Clear(); }
    PoseList(const PoseList&) = delete;
    PoseList& operator=(const PoseList&) = delete;

    // Frees every record and every node block.
    void Clear();
    // Appends a record of the object's current local transform.
    void AddCurrent(NiAVObject* pkObject);
    u32 GetCount() const { return m_uiCount; }
    const Node* GetHead() const { return m_pkHead; }

   private:
    struct Block {
      MAVO_ALLOC_OPERATORS
      Node m_akNodes[2];
      Block* m_pkNext = nullptr;
    };
    u32 m_uiCount = 0;
    Node* m_pkHead = nullptr;
    Node* m_pkTail = nullptr;
    Node* m_pkFree = nullptr;
    Block* m_pkBlocks = nullptr;
  };

  static constexpr u32 kNoRoot = 0xFFFFFFFFu;

  explicit NiSequence(const char* pcName = nullptr, u32 uiCapacity = 12, u32 uiGrowBy = 12);
  ~NiSequence() override;

  static NiObject* Create();

  const char* GetName() const { return m_pcName; }
  void SetName(const char* pcName);
  const char* GetFileName() const { return m_pcFileName; }
  // Keeps a copy with its separators standardised.
  void SetFileName(const char* pcFileName);
  u32 GetIndexInFile() const { return m_uiIndexInFile; }
  void SetIndexInFile(u32 uiIndex) { m_uiIndexInFile = uiIndex; }

  // Appends the pair at the next index (a copy of the name, one reference
  // to the controller) and answers that index.
  u32 AddController(const char* pcObjectName, NiKeyframeController* pkController);
  u32 GetCount() const { return m_kObjectNames.GetSize(); }
  const char* GetObjectName(u32 i) const { return m_kObjectNames.GetAt(i); }
  NiKeyframeController* GetController(u32 i) const { return m_kControllers.GetAt(i); }
  NiAVObject* GetBoundObject(u32 i) const { return m_kBoundObjects.GetAt(i); }
  NiTextKeyExtraData* GetTextKeys() const { return m_spTextKeys; }
  void SetTextKeys(NiTextKeyExtraData* pkTextKeys) { m_spTextKeys = pkTextKeys; }
  u32 GetRootIndex() const { return m_uiRootIndex; }
  void SetRootIndex(u32 uiIndex) { m_uiRootIndex = uiIndex; }
  // The root controller, or null when the root index is not below the
  // controller count (an index from a file is not trusted).
  NiKeyframeController* GetRootController() const;

  NiKeyframeManager* GetOwner() const { return m_pkOwner; }
  void SetOwner(NiKeyframeManager* pkOwner) { m_pkOwner = pkOwner; }

  // The playback fields; only the playback itself moves them.
  s32 GetState() const { return m_iState; }
  void SetState(s32 iState) { m_iState = iState; }
  f32 GetBlendTime() const { return m_fBlendTime; }
  void SetBlendTime(f32 fTime) { m_fBlendTime = fTime; }
  NiSequence* GetPartner() const { return m_pkPartner; }
  void SetPartner(NiSequence* pkPartner) { m_pkPartner = pkPartner; }
  f32 GetTimeOffset() const { return m_fTimeOffset; }
  void SetTimeOffset(f32 fOffset) { m_fTimeOffset = fOffset; }
  bool GetAccumulateRoot() const { return m_uiAccumulateRoot != 0; }
  void SetAccumulateRoot(bool b) { m_uiAccumulateRoot = b ? 1 : 0; }
  bool GetRootFirstUpdate() const { return m_uiRootFirstUpdate != 0; }
  void SetRootFirstUpdate(bool b) { m_uiRootFirstUpdate = b ? 1 : 0; }
  f32 GetLastRootTime() const { return m_fLastRootTime; }
  void SetLastRootTime(f32 fTime) { m_fLastRootTime = fTime; }
  bool GetBlendPending() const { return m_uiBlendPending != 0; }
  void SetBlendPending(bool b) { m_uiBlendPending = b ? 1 : 0; }
  bool GetMatchedBlend() const { return m_uiMatchedBlend != 0; }
  void SetMatchedBlend(bool b) { m_uiMatchedBlend = b ? 1 : 0; }
  const NiMatrix3& GetLoopRotate() const { return m_kLoopRotate; }
  const NiPoint3& GetLoopTranslate() const { return m_kLoopTranslate; }
  void SetSavedRootTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate) {
    m_kSavedRootRotate = kRotate;
    m_kSavedRootTranslate = kTranslate;
  }
  const NiMatrix3& GetSavedRootRotate() const { return m_kSavedRootRotate; }
  const NiPoint3& GetSavedRootTranslate() const { return m_kSavedRootTranslate; }
  const PoseList& GetPoses() const { return m_kPoses; }

  // A sequence from a file: the top object at the index of a current file,
  // or one converted from an old file's stream helper. Names naming a file
  // outside the data (absolute, or with "..") are refused, and so is a file
  // that is already being loaded on this thread or nested too deep.
  static NiRefPtr<NiSequence> CreateFromFile(const char* pcFileName, u32 uiIndex, const char* pcName);
  static NiRefPtr<NiSequence> ConvertStreamHelper(NiStream& kStream, u32 uiIndex, const char* pcName);

  // Depth-first from the object, matching the object names in their order.
  bool BindToScene(NiAVObject* pkObject, u32& uiIndex);
  void ComputeLoopTransform();
  void DetachControllers();

  // Playback by state (called by the manager's update).
  void UpdateActive(f32 fTime);
  void UpdateControllers(f32 fTime);
  bool UpdateController(u32 uiIndex, f32 fTime);
  void UpdateBlend(f32 fTime);
  void UpdateMorph(f32 fTime);
  void UpdateSum(f32 fTime, f32 fWeight);
  f32 MorphTime(NiSequence* pkPartner, f32 fPartnerTime) const;
  void BlendPair(f32 fTime, f32 fPartnerTime, f32 fWeight);
  void SamplePose(f32 fTime);
  void CapturePose();
  void SampleMatchedPoses(NiSequence* pkPartner, f32 fTime, f32 fPartnerTime);
  void ApplyBlend(f32 fWeight);
  bool Deactivate(bool bKeep);

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

 private:
  friend class NiAVObjectWatch<NiSequence>;
  // Empties the bound entries that name a scene object being destroyed.
  void ForgetObject(const NiAVObject* pkObject);
  void CopyMembersTo(NiSequence* pkClone);
  // Updates controller i, with the manager's accumulated transform taken
  // from and put back into saved when i is the accumulated root.
  bool UpdateControllerWithRoot(u32 uiIndex, f32 fTime, NiMatrix3& kSavedRotate, NiPoint3& kSavedTranslate);
  NiAVObject* TargetOf(u32 uiIndex) const;

  char* m_pcName = nullptr;
  char* m_pcFileName = nullptr;
  u32 m_uiIndexInFile = 0;
  NiTArray<char*> m_kObjectNames;
  NiTArray<NiRefPtr<NiKeyframeController>> m_kControllers;
  NiTArray<NiAVObject*> m_kBoundObjects;
  PoseList m_kPoses;
  NiRefPtr<NiTextKeyExtraData> m_spTextKeys;
  u32 m_uiRootIndex = 0;
  NiKeyframeManager* m_pkOwner = nullptr;
  s32 m_iState = INACTIVE;
  f32 m_fBlendTime = 0.0f;
  NiSequence* m_pkPartner = nullptr;
  f32 m_fTimeOffset = 0.0f;
  u32 m_uiAccumulateRoot = 0;
  u32 m_uiRootFirstUpdate = 0;
  f32 m_fLastRootTime = -3.4028235e38f;
  u32 m_uiBlendPending = 0;
  u32 m_uiMatchedBlend = 0;
  NiMatrix3 m_kLoopRotate = NiMatrix3::kIdentity;
  NiPoint3 m_kLoopTranslate = NiPoint3::kZero;
  NiMatrix3 m_kSavedRootRotate = NiMatrix3::kIdentity;
  NiPoint3 m_kSavedRootTranslate = NiPoint3::kZero;
  NiAVObjectWatch<NiSequence> m_kNodeWatch{this};
};

// The rotation matrix of a quaternion as it stands (not normalised).
NiMatrix3 NiSequenceRotation(const NiQuaternion& q);

// The top object of old sequence files: its name is the sequence's, its
// extra data the text keys followed by one string per animated object, its
// controllers the keyframe controllers in the same order.
class NiSequenceStreamHelper : public NiObjectNET {
  NiDeclareRTTI

      public : static NiObject*
               Create();
  NiObject* NewClone() override;
};
