/*
 * Keeps a set of animation sequences under their names and, on each update, runs every sequence by
 * the method that fits its state. AddSequence is the common way in for sequences from files,
 * links, older inline records and clones; it sets the owner and sorts out a name already taken.
 * Loading and cloning add sequences unbound, and BindAll ties them to the scene target later.
 * Saving writes each sequence either as a link or as a reference to the file it came from, and one
 * shared test picks the form.
 */
#include "NiAnimation/NiKeyframeManager.h"

#include <cmath>

#include "NiMain/NiAVObject.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiKeyframeManager, NiTimeController);

// When set, a sequence that has a file name is saved as that name and an index; when cleared, all
// sequences are saved as links.
bool NiKeyframeManager::ms_bSaveByReference = true;

namespace {
// Files from this version on hold the sequences as links or file entries;
// older ones hold them inline.
u32 LinkFormVersion() { return NiStream::PackVersion("4.1.0.3"); }
// The map's key for a sequence without a name.
const char* KeyOf(const NiSequence* pkSequence) {
  // Sequences without a name share one key, so the manager holds at most one of them.
  return pkSequence->GetName() != nullptr ? pkSequence->GetName() : "";
}
}  // namespace

NiKeyframeManager::NiKeyframeManager() = default;

NiKeyframeManager::~NiKeyframeManager() {
  // The sequences may outlive the map in other hands: they no longer belong
  // to this manager, nor partner the sequences (blend sources) it held.
  ForEachSequence([this](NiSequence* pkSequence) {
    if (pkSequence->GetOwner() == this) pkSequence->SetOwner(nullptr);
    pkSequence->SetPartner(nullptr);
  });
  // Entries are still waiting here if loading stopped before ResolveLinks could use them.
  FreePending();
}

NiObject* NiKeyframeManager::Create() { return MAVO_NEW NiKeyframeManager; }

// Visits sequences in bucket order, not in the order they were added. The visitor must not insert
// into or remove from the map, since the walk follows the items' own next pointers.
template <class F>
void NiKeyframeManager::ForEachSequence(F&& fnVisit) const {
  for (u32 b = 0; b < m_kSequences.GetBucketCount(); ++b) {
    for (const SequenceMap::Item* pkItem = m_kSequences.GetBucket(b); pkItem != nullptr; pkItem = pkItem->m_pNext) {
      if (pkItem->m_val != nullptr) fnVisit(pkItem->m_val.Get());
    }
  }
}

NiAVObject* NiKeyframeManager::GetSceneTarget() const { return NiKindCast<NiAVObject>(GetTarget()); }

bool NiKeyframeManager::TargetIsValid() const { return GetSceneTarget() != nullptr; }

NiSequence* NiKeyframeManager::GetSequence(const char* pcName) const {
  NiRefPtr<NiSequence> spSequence;
  // The local reference is dropped on return, so the pointer stays valid only as long as the map
  // or another holder keeps the sequence.
  return pcName != nullptr && m_kSequences.Lookup(pcName, spSequence) ? spSequence.Get() : nullptr;
}

// Refuses null and any sequence that already has an owner, this manager included. With bBind set,
// a sequence that cannot be bound is handed back without an owner and the map is unchanged.
bool NiKeyframeManager::AddSequence(NiSequence* pkSequence, bool bBind) {
  if (pkSequence == nullptr || pkSequence->GetOwner() != nullptr) return false;
  pkSequence->SetOwner(this);
  if (bBind) {
    pkSequence->ComputeLoopTransform();
    u32 uiIndex = 0;
    if (!pkSequence->BindToScene(GetSceneTarget(), uiIndex)) {
      // Not added: the sequence names no owner that could die before it.
      pkSequence->SetOwner(nullptr);
      return false;
    }
  }
  NiRefPtr<NiSequence> spHold = pkSequence;
  // All use of the old sequence comes before the insert, because overwriting the map entry may
  // release the last reference to it.
  if (NiSequence* pkOld = GetSequence(KeyOf(pkSequence)); pkOld != nullptr && pkOld != pkSequence) {
    // The replaced sequence leaves: nobody keeps pointing at it.
    ForEachSequence([pkOld](NiSequence* pkOther) {
      if (pkOther->GetPartner() == pkOld) pkOther->SetPartner(nullptr);
    });
    if (pkOld->GetOwner() == this) pkOld->SetOwner(nullptr);
  }
  m_kSequences.Insert(KeyOf(pkSequence), spHold);
  return true;
}

bool NiKeyframeManager::AddSequenceFromFile(const char* pcFileName, const char* pcName, u32 uiIndex, bool bBind) {
  NiRefPtr<NiSequence> spSequence = NiSequence::CreateFromFile(pcFileName, uiIndex, pcName);
  if (spSequence == nullptr) return false;
  // The name must be set before AddSequence, which uses it as the map key. The file name and index
  // are kept so that WriteToStream can refer back to the file.
  if (pcName != nullptr) spSequence->SetName(pcName);
  spSequence->SetFileName(pcFileName);
  spSequence->SetIndexInFile(uiIndex);
  return AddSequence(spSequence, bBind);
}

void NiKeyframeManager::SetAccumulatedTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate) {
  m_kAccumRotate = kRotate;
  m_kAccumTranslate = kTranslate;
  const NiAVObject* pkTarget = GetSceneTarget();
  const f32 fScale = pkTarget != nullptr ? pkTarget->GetScale() : 1.0f;
  for (int c = 0; c < 3; ++c) {
    if (std::fabs(m_kAccumRotate.GetColumn(c).SqrLength() - fScale) > 0.01f) {
      m_kAccumRotate.Reorthonormalize();
      break;
    }
  }
}

// The step is given in the accumulated frame, so its translation is turned by the old rotation
// before it is added. If that rotation takes x to y and the old translation is (1, 0, 0), a step
// of (2, 0, 0) gives (1, 2, 0). Both arguments are computed before either member is overwritten.
void NiKeyframeManager::ComposeAccumulatedTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate) {
  SetAccumulatedTransform(m_kAccumRotate * kRotate, m_kAccumRotate.TimesVector(kTranslate) + m_kAccumTranslate);
}

void NiKeyframeManager::Update(f32 fTime) {
  for (u32 b = 0; b < m_kSequences.GetBucketCount(); ++b) {
    for (const SequenceMap::Item* pkItem = m_kSequences.GetBucket(b); pkItem != nullptr; pkItem = pkItem->m_pNext) {
      // The counted reference keeps the sequence alive during its own update.
      NiRefPtr<NiSequence> spSequence = pkItem->m_val;
      if (spSequence == nullptr) continue;
      // The state is read once per call, so a sequence that changes state while updating is
      // handled by its new state from the next call on.
      switch (spSequence->GetState()) {
        case NiSequence::ACTIVE:
          spSequence->UpdateActive(fTime);
          break;
        case NiSequence::BLEND_THEN_PLAY:
        case NiSequence::BLEND_THEN_STOP:
        case NiSequence::BLEND_FROM_PARTNER:
          spSequence->UpdateBlend(fTime);
          break;
        case NiSequence::MORPH:
          spSequence->UpdateMorph(fTime);
          break;
        case NiSequence::SUM:
          // The weight is the manager's, so all summed sequences share it.
          spSequence->UpdateSum(fTime, m_fSumWeight);
          break;
        default:
          break;
      }
    }
  }
}

void NiKeyframeManager::BindAll() {
  NiAVObject* pkTarget = GetSceneTarget();
  ForEachSequence([pkTarget](NiSequence* pkSequence) {
    pkSequence->ComputeLoopTransform();
    u32 uiIndex = 0;
    // The result is not used: a sequence that cannot be bound stays in the map, unlike in
    // AddSequence. The index starts at 0 for each sequence.
    pkSequence->BindToScene(pkTarget, uiIndex);
  });
}

void NiKeyframeManager::FinishLoading() {
  NiTimeController::FinishLoading();
  // The sequences were added unbound while the stream was being read and linked, so they are bound
  // here.
  BindAll();
}

// Frees the strings each entry owns before the entry itself. Emptying the array at the end makes a
// second call harmless, as the one in the destructor is after a normal load.
void NiKeyframeManager::FreePending() {
  for (u32 i = 0; i < m_kPending.GetSize(); ++i) {
    PendingSequence* pkEntry = m_kPending.GetAt(i);
    if (pkEntry == nullptr) continue;
    MAVOFree(pkEntry->m_pcName);
    for (u32 j = 0; j < pkEntry->m_kObjectNames.GetSize(); ++j) MAVOFree(pkEntry->m_kObjectNames.GetAt(j));
    MAVODelete(pkEntry);
  }
  m_kPending.Resize(0);
}

// Reads three kinds of entry. A flag other than 0 means a name, a file name and an index; a flag
// of 0 means a bare link id in newer files and a whole inline sequence in older ones. Inline
// entries wait in m_kPending, because their linked objects are not available until ResolveLinks.
void NiKeyframeManager::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  const bool bLinkForm = kStream.GetVersion() >= LinkFormVersion();
  u32 uiCount = 0;
  // The count is tested against the data left before the loop trusts it: 3 entries need at least
  // 15 bytes. The product is taken in 64 bits, since 0x40000000 * 5 would wrap to 0x40000000 in
  // 32.
  NiBinaryLoad(kStream, uiCount);
  // Every entry holds at least its flag and a word.
  if (!kStream.CheckAvailable(u64(uiCount) * 5)) return;
  u32 uiLinks = 0;
  for (u32 i = 0; i < uiCount && !kStream.IsCutShort(); ++i) {
    u8 ucFromFile = 0;
    NiBinaryLoad(kStream, ucFromFile);
    char* pcName = nullptr;
    // A link entry in the newer form has no name here; AddSequence later takes the name from the
    // linked sequence.
    if (!bLinkForm || ucFromFile != 0) kStream.ReadString(pcName);
    if (ucFromFile != 0) {
      char* pcFileName = nullptr;
      u32 uiIndex = 0;
      kStream.ReadString(pcFileName);
      NiBinaryLoad(kStream, uiIndex);
      // A file that cannot be loaded (or may not be) leaves the entry out.
      if (!kStream.IsCutShort()) AddSequenceFromFile(pcFileName, pcName, uiIndex, false);
      MAVOFree(pcFileName);
      MAVOFree(pcName);
    } else if (bLinkForm) {
      kStream.ReadLinkID();
      ++uiLinks;
    } else {
      PendingSequence* pkEntry = MAVO_NEW PendingSequence;
      if (pkEntry == nullptr) {
        MAVOFree(pcName);
        kStream.MarkCutShort();
        return;
      }
      // The entry owns the name from here on. It joins the list before the rest is read, so that
      // FreePending also finds a half-read entry.
      pkEntry->m_pcName = pcName;
      m_kPending.Add(pkEntry);
      NiBinaryLoad(kStream, pkEntry->m_uiRootIndex);
      // This is the link to the text keys; ResolveLinks takes it before the controllers of the
      // same entry.
      kStream.ReadLinkID();
      u32 uiControllers = 0;
      NiBinaryLoad(kStream, uiControllers);
      if (!kStream.CheckAvailable(u64(uiControllers) * 8)) return;
      for (u32 j = 0; j < uiControllers && !kStream.IsCutShort(); ++j) {
        char* pcObjectName = nullptr;
        kStream.ReadString(pcObjectName);
        // One name is stored for each controller link, so the number of names tells ResolveLinks
        // how many links to take.
        pkEntry->m_kObjectNames.SetAtAndGrow(j, pcObjectName);
        kStream.ReadLinkID();
      }
    }
  }
  // Counts links only: of 5 entries with 2 from files, 3 are queued.
  if (bLinkForm) kStream.QueueLinkCount(uiLinks);
}

void NiKeyframeManager::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  if (kStream.GetVersion() >= LinkFormVersion()) {
    const u32 uiLinks = kStream.GetNextLinkCount();
    // A link that gives no sequence is still taken from the stream, and AddSequence then turns the
    // null away.
    for (u32 i = 0; i < uiLinks; ++i) AddSequence(NiKindCast<NiSequence>(kStream.GetNextLinkedObject()), false);
    return;
  }
  for (u32 i = 0; i < m_kPending.GetSize(); ++i) {
    const PendingSequence* pkEntry = m_kPending.GetAt(i);
    if (pkEntry == nullptr) continue;
    NiRefPtr<NiSequence> spSequence = MAVO_NEW NiSequence(pkEntry->m_pcName, 12, 12);
    NiRefPtr<NiTextKeyExtraData> spTextKeys = NiKindCast<NiTextKeyExtraData>(kStream.GetNextLinkedObject());
    if (spSequence == nullptr) {
      // The controller links are taken even without a sequence to hold them, so that the next
      // entry starts at its own links.
      for (u32 j = 0; j < pkEntry->m_kObjectNames.GetSize(); ++j) kStream.GetNextLinkedObject();
      continue;
    }
    spSequence->SetRootIndex(pkEntry->m_uiRootIndex);
    spSequence->SetTextKeys(spTextKeys);
    for (u32 j = 0; j < pkEntry->m_kObjectNames.GetSize(); ++j) {
      spSequence->AddController(pkEntry->m_kObjectNames.GetAt(j),
                                NiKindCast<NiKeyframeController>(kStream.GetNextLinkedObject()));
    }
    AddSequence(spSequence, false);
  }
  FreePending();
}

// RegisterForSave and WriteToStream must both ask this. If they disagreed, a link id could be
// written for a sequence that was not registered.
bool NiKeyframeManager::WritesAsLink(const NiSequence* pkSequence) const {
  return !ms_bSaveByReference || pkSequence->GetFileName() == nullptr;
}

bool NiKeyframeManager::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  ForEachSequence([this, &kStream](NiSequence* pkSequence) {
    if (WritesAsLink(pkSequence)) pkSequence->RegisterForSave(kStream);
  });
  return true;
}

void NiKeyframeManager::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  u32 uiCount = 0;
  // Counts through the same filter as the loop below, which skips empty map values, so the count
  // matches the entries written.
  ForEachSequence([&uiCount](NiSequence*) { ++uiCount; });
  NiBinarySave(kStream, uiCount);
  for (u32 b = 0; b < m_kSequences.GetBucketCount(); ++b) {
    for (const SequenceMap::Item* pkItem = m_kSequences.GetBucket(b); pkItem != nullptr; pkItem = pkItem->m_pNext) {
      const NiSequence* pkSequence = pkItem->m_val;
      if (pkSequence == nullptr) continue;
      if (WritesAsLink(pkSequence)) {
        // The flag byte is what ReadFromStream branches on. Only the newer layout is written;
        // there is no writer for inline sequences.
        NiBinarySave(kStream, u8(0));
        kStream.WriteLinkID(pkSequence);
      } else {
        NiBinarySave(kStream, u8(1));
        kStream.WriteString(pkItem->m_key);
        kStream.WriteString(pkSequence->GetFileName());
        NiBinarySave(kStream, pkSequence->GetIndexInFile());
      }
    }
  }
}

bool NiKeyframeManager::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const NiKeyframeManager* pkOther = static_cast<const NiKeyframeManager*>(pkObject);
  if (m_kSequences.GetCount() != pkOther->m_kSequences.GetCount()) return false;
  NiTArray<NiSequence*> kMine(12, 12);
  NiTArray<NiSequence*> kTheirs(12, 12);
  // The sequences are gathered in map order and compared position by position. The sizes are
  // checked again because empty map values count in GetCount but not in the lists.
  ForEachSequence([&kMine](NiSequence* pkSequence) { kMine.Add(pkSequence); });
  pkOther->ForEachSequence([&kTheirs](NiSequence* pkSequence) { kTheirs.Add(pkSequence); });
  if (kMine.GetSize() != kTheirs.GetSize()) return false;
  for (u32 i = 0; i < kMine.GetSize(); ++i) {
    if (!kMine.GetAt(i)->Equals(kTheirs.GetAt(i))) return false;
  }
  return true;
}

NiObject* NiKeyframeManager::NewClone() {
  NiKeyframeManager* pkClone = MAVO_NEW NiKeyframeManager;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_fSumWeight = m_fSumWeight;
  ForEachSequence([pkClone](NiSequence* pkSequence) {
    // The reference holds the copy until the map takes its own, and releases it if AddSequence
    // refuses it.
    NiRefPtr<NiObject> spCloned = pkSequence->NewClone();
    pkClone->AddSequence(NiKindCast<NiSequence>(spCloned), false);
  });
  return pkClone;
}

// Binding the copied sequences waits until the base class has done its part of the fix-up, since
// BindAll works on the clone's own target.
void NiKeyframeManager::FixUpClone() {
  NiTimeController::FixUpClone();
  NiKeyframeManager* pkClone = NiKindCast<NiKeyframeManager>(FindClone(this));
  if (pkClone != nullptr && pkClone != this) pkClone->BindAll();
}
