/*
 * Keeps a list of object names and the keyframe controllers that animate them, in parallel arrays
 * sharing one index. A sequence is read from a stream or converted from the helper object of an
 * older one, then BindToScene matches its names to scene objects and fills a third array at the
 * same index, which DetachControllers later walks. Reading has two stages: ReadFromStream takes
 * names and link ids, and ResolveLinks fetches the linked objects in exactly that order.
 * ComputeLoopTransform derives from the root controller's keys the movement of one whole pass.
 */
#include "NiAnimation/NiSequence.h"

#include <cfloat>
#include <cstring>

#include "NiAnimation/NiEulerRotKey.h"
#include "NiAnimation/NiKeyframeManager.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiStringExtraData.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "NiSystem/Console/NiSystem.h"

NiImplementRTTI(NiSequence, NiObject);
NiImplementRTTI(NiSequenceStreamHelper, NiObjectNET);

namespace {
using K = NiAnimationKey;

// Null comes back both for a null text and for a failed allocation; otherwise the caller owns the
// copy and releases it with MAVOFree.
char* CopyText(const char* pcText) {
  if (pcText == nullptr) return nullptr;
  const std::size_t n = std::strlen(pcText) + 1;
  char* pcCopy = static_cast<char*>(MAVOAlloc(n, __LINE__, "NiAnimation/NiSequence"));
  if (pcCopy != nullptr) std::memcpy(pcCopy, pcText, n);
  return pcCopy;
}

// Two nulls are equal, but null differs from an empty text.
bool TextsEqual(const char* pcA, const char* pcB) {
  return pcA == nullptr || pcB == nullptr ? pcA == pcB : std::strcmp(pcA, pcB) == 0;
}

// Sequence files named inside other files: the names being loaded on this
// thread, innermost last.
constexpr u32 kMaxFileNesting = 4;
// The pointers are borrowed: CreateFromFile owns each text and frees it after taking its entry
// off.
thread_local const char* t_apcLoading[kMaxFileNesting];
thread_local u32 t_uiLoading = 0;

// Names that leave the data: absolute paths, drive letters and "..".
bool NamesFileInsideData(const char* pcName) {
  if (pcName == nullptr || pcName[0] == '\0' || pcName[0] == '/' || pcName[0] == '\\') return false;
  if (std::strchr(pcName, ':') != nullptr) return false;
  for (const char* p = pcName; *p != '\0'; ++p) {
    const bool bStart = p == pcName || p[-1] == '/' || p[-1] == '\\';
    // Two dots count only as a whole path component: "a/../b" is refused, while "a..b" and "..x"
    // pass. The tests run left to right, so none reads past the terminator.
    if (bStart && p[0] == '.' && p[1] == '.' && (p[2] == '\0' || p[2] == '/' || p[2] == '\\')) return false;
  }
  return true;
}
}  // namespace

// Expects a unit quaternion and gives the matrix for column vectors. A quarter turn about z (w = z
// = 0.7071) gives the rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
NiMatrix3 NiSequenceRotation(const NiQuaternion& q) {
  return NiMatrix3(
      1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y - q.z * q.w), 2.0f * (q.x * q.z + q.y * q.w),
      2.0f * (q.x * q.y + q.z * q.w), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z - q.x * q.w),
      2.0f * (q.x * q.z - q.y * q.w), 2.0f * (q.y * q.z + q.x * q.w), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
}

// Pose list.

void NiSequence::PoseList::Clear() {
  // The records go first, while the nodes can still be walked: the nodes live inside the blocks
  // deleted next.
  for (Node* pkNode = m_pkHead; pkNode != nullptr; pkNode = pkNode->m_pkNext) MAVODelete(pkNode->m_pkRecord);
  while (Block* pkBlock = m_pkBlocks) {
    m_pkBlocks = pkBlock->m_pkNext;
    MAVODelete(pkBlock);
  }
  m_uiCount = 0;
  m_pkHead = m_pkTail = m_pkFree = nullptr;
}

// Appends a snapshot of the object's rotation, translation and scale. A null object or a failed
// allocation adds no entry.
void NiSequence::PoseList::AddCurrent(NiAVObject* pkObject) {
  if (pkObject == nullptr) return;
  if (m_pkFree == nullptr) {
    Block* pkBlock = MAVO_NEW Block;
    if (pkBlock == nullptr) return;
    pkBlock->m_pkNext = m_pkBlocks;
    m_pkBlocks = pkBlock;
    // The first node leads to the second, so a later call can use that one without allocating
    // another block.
    pkBlock->m_akNodes[0].m_pkNext = &pkBlock->m_akNodes[1];
    m_pkFree = &pkBlock->m_akNodes[0];
  }
  // The record is allocated before a node leaves the free list, so a failure here loses no node.
  PoseRecord* pkRecord = MAVO_NEW PoseRecord;
  if (pkRecord == nullptr) return;
  pkRecord->m_pkObject = pkObject;
  pkRecord->m_kRotate = pkObject->GetRotate();
  pkRecord->m_kTranslate = pkObject->GetTranslate();
  pkRecord->m_fScale = pkObject->GetScale();
  Node* pkNode = m_pkFree;
  m_pkFree = pkNode->m_pkNext;
  pkNode->m_pkRecord = pkRecord;
  pkNode->m_pkNext = nullptr;
  pkNode->m_pkPrev = m_pkTail;
  if (m_pkTail != nullptr)
    m_pkTail->m_pkNext = pkNode;
  else
    m_pkHead = pkNode;
  m_pkTail = pkNode;
  ++m_uiCount;
}

// Sequence.

NiSequence::NiSequence(const char* pcName, u32 uiCapacity, u32 uiGrowBy)
    : m_pcName(CopyText(pcName)),
      m_kObjectNames(uiCapacity, uiGrowBy),
      m_kControllers(uiCapacity, uiGrowBy),
      m_kBoundObjects(uiCapacity, uiGrowBy) {}

// The names are plain owned copies and need freeing by hand, unlike the controllers, which are
// held by counted references.
NiSequence::~NiSequence() {
  MAVOFree(m_pcName);
  MAVOFree(m_pcFileName);
  for (u32 i = 0; i < m_kObjectNames.GetSize(); ++i) MAVOFree(m_kObjectNames.GetAt(i));
}

NiObject* NiSequence::Create() { return MAVO_NEW NiSequence; }

void NiSequence::SetName(const char* pcName) {
  // Copying before freeing lets a caller pass the sequence's own current name.
  char* pcCopy = CopyText(pcName);
  MAVOFree(m_pcName);
  m_pcName = pcCopy;
}

void NiSequence::SetFileName(const char* pcFileName) {
  char* pcCopy = CopyText(pcFileName);
  // The path is standardized in the copy, so the caller's text stays unchanged and Equals compares
  // paths in one form.
  if (pcCopy != nullptr) NiStandardizePath(pcCopy);
  MAVOFree(m_pcFileName);
  m_pcFileName = pcCopy;
}

// Name and controller go in at the same index, which is returned. The name is copied, so the
// caller keeps its own text.
u32 NiSequence::AddController(const char* pcObjectName, NiKeyframeController* pkController) {
  const u32 uiIndex = m_kObjectNames.GetSize();
  m_kObjectNames.SetAtAndGrow(uiIndex, CopyText(pcObjectName));
  m_kControllers.SetAtAndGrow(uiIndex, pkController);
  return uiIndex;
}

// A root index outside the list gives null, which ComputeLoopTransform takes as nothing to do.
NiKeyframeController* NiSequence::GetRootController() const {
  return m_uiRootIndex < m_kControllers.GetSize() ? m_kControllers.GetAt(m_uiRootIndex).Get() : nullptr;
}

NiRefPtr<NiSequence> NiSequence::CreateFromFile(const char* pcFileName, u32 uiIndex, const char* pcName) {
  if (!NamesFileInsideData(pcFileName) || t_uiLoading >= kMaxFileNesting) return nullptr;
  char* pcStandard = CopyText(pcFileName);
  if (pcStandard == nullptr) return nullptr;
  // Standardizing comes before the search below, so that different spellings of one path match.
  NiStandardizePath(pcStandard);
  // Stops files that name each other in a circle: if A loads B and B asks for A again, the inner
  // request finds A in the list and gives null. Case is ignored.
  for (u32 i = 0; i < t_uiLoading; ++i) {
    if (NiStricmp(t_apcLoading[i], pcStandard) == 0) {
      MAVOFree(pcStandard);
      return nullptr;
    }
  }
  // The name must be on the list before loading starts, because the load can come back into this
  // function on the same thread.
  t_apcLoading[t_uiLoading++] = pcStandard;
  NiRefPtr<NiSequence> spResult;
  {
    // The inner scope ends the stream before its name is taken off and freed. The counted
    // reference in spResult keeps the sequence alive beyond the stream.
    NiStream kStream;
    if (kStream.LoadFile(pcStandard)) {
      if (kStream.GetVersion() < NiStream::PackVersion("4.1.0.3")) {
        spResult = ConvertStreamHelper(kStream, uiIndex, pcName);
      } else if (uiIndex < kStream.GetObjectCount()) {
        spResult = NiKindCast<NiSequence>(kStream.GetObjectAt(uiIndex));
      }
      if (spResult != nullptr && pcName != nullptr) spResult->SetName(pcName);
    }
  }
  --t_uiLoading;
  MAVOFree(pcStandard);
  return spResult;
}

// Splits the helper's two chains into entries. With extra data "text keys, Hip, Arm" and
// controllers c0, c1, the entries are Hip with c0 and Arm with c1. The text keys are optional and
// are recognized only at the head of the chain.
NiRefPtr<NiSequence> NiSequence::ConvertStreamHelper(NiStream& kStream, u32 uiIndex, const char* pcName) {
  if (kStream.GetVersion() >= NiStream::PackVersion("4.1.0.3") || uiIndex >= kStream.GetObjectCount()) {
    return nullptr;
  }
  NiSequenceStreamHelper* pkHelper = NiKindCast<NiSequenceStreamHelper>(kStream.GetObjectAt(uiIndex));
  if (pkHelper == nullptr) return nullptr;
  NiRefPtr<NiSequence> spSequence = MAVO_NEW NiSequence(pcName != nullptr ? pcName : pkHelper->GetName(), 12, 12);
  if (spSequence == nullptr) return nullptr;
  NiRefPtr<NiExtraData> spExtra = pkHelper->GetExtraData();
  if (NiTextKeyExtraData* pkTextKeys = NiKindCast<NiTextKeyExtraData>(spExtra)) {
    spSequence->m_spTextKeys = pkTextKeys;
    // The next item is held by a local reference before the link is cut; otherwise cutting it
    // could release the rest of the chain. The cut keeps a stored item from holding its old
    // followers.
    NiRefPtr<NiExtraData> spNext = spExtra->GetNext();
    spExtra->SetNext(nullptr);
    spExtra = spNext;
  }
  NiRefPtr<NiTimeController> spController = pkHelper->GetControllers();
  // Pairs of an object's string and its keyframe controller; any other
  // class on either side ends the conversion with the pairs made so far.
  while (spExtra != nullptr && spController != nullptr) {
    NiStringExtraData* pkName = NiKindCast<NiStringExtraData>(spExtra);
    NiKeyframeController* pkController = NiKindCast<NiKeyframeController>(spController);
    if (pkName == nullptr || pkController == nullptr) break;
    spSequence->AddController(pkName->GetValue(), pkController);
    NiRefPtr<NiExtraData> spNextExtra = spExtra->GetNext();
    spExtra->SetNext(nullptr);
    spExtra = spNextExtra;
    // Controllers are unchained in the same way, so that each stands alone in the sequence.
    NiRefPtr<NiTimeController> spNextController = spController->GetNext();
    spController->SetNext(nullptr);
    spController = spNextController;
  }
  // The helper goes with the stream: the controllers it animated no longer
  // point at it.
  for (u32 i = 0; i < spSequence->GetCount(); ++i) {
    NiKeyframeController* pkController = spSequence->GetController(i);
    if (pkController != nullptr && pkController->GetTarget() == pkHelper) pkController->SetTarget(nullptr);
  }
  return spSequence;
}

// Walks the tree depth first, looking for one name at a time, so the names must be listed in the
// order of the walk. For names A, B and children B, A, the walk passes B while looking for A,
// binds A and ends false with uiIndex at 1. Start with uiIndex 0; after a failure it is the first
// unmatched name, and earlier bindings stay.
bool NiSequence::BindToScene(NiAVObject* pkObject, u32& uiIndex) {
  const u32 uiCount = m_kObjectNames.GetSize();
  // An index equal to the count means all names are matched, so an empty list succeeds at once; a
  // larger index fails.
  if (uiIndex >= uiCount) return uiIndex == uiCount;
  if (pkObject == nullptr) return false;
  const char* pcName = pkObject->GetName();
  // TextsEqual treats two nulls as equal, so the separate test keeps unnamed objects from matching
  // an entry without a name.
  if (pcName != nullptr && TextsEqual(pcName, m_kObjectNames.GetAt(uiIndex))) {
    m_kBoundObjects.SetAtAndGrow(uiIndex, pkObject);
    ++uiIndex;
  }
  if (uiIndex == uiCount) return true;
  if (NiNode* pkNode = NiKindCast<NiNode>(pkObject)) {
    for (u32 i = 0; i < pkNode->GetArrayCount(); ++i) {
      NiAVObject* pkChild = pkNode->GetAt(i);
      if (pkChild != nullptr && BindToScene(pkChild, uiIndex)) return true;
    }
  }
  return false;
}

// Finds the transform that carries the root's first key pose to its last. A channel without keys
// leaves its member as it was. Rotation has to come before translation, which uses it.
void NiSequence::ComputeLoopTransform() {
  NiKeyframeController* pkRoot = GetRootController();
  NiKeyframeData* pkData = pkRoot != nullptr ? pkRoot->GetKeyframeData() : nullptr;
  if (pkData == nullptr) return;
  u32 uiCount = 0;
  K::KeyType eType = K::KEY_BASE;

  f32 fScaleRatio = 1.0f;
  if (NiAnimationKey* pkKeys = pkData->GetScaleAnim(uiCount, eType); uiCount != 0) {
    const f32 fFirst = static_cast<const NiFloatContentKey*>(pkKeys)->m_fValue;
    const f32 fLast = static_cast<const NiFloatContentKey*>(K::GetKeyAt(pkKeys, uiCount - 1))->m_fValue;
    // A first scale of 0 has no ratio.
    if (fFirst != 0.0f) fScaleRatio = fLast / fFirst;
  }

  NiAnimationKey* pkRotKeys = pkData->GetRotAnim(uiCount, eType);
  if (uiCount != 0 && eType == K::KEY_EULER) {
    const NiEulerRotKey* pkEuler = static_cast<const NiEulerRotKey*>(pkRotKeys);
    // Each angle track has its own times, so the pass runs from the earliest first key to the
    // latest last key: tracks over 0 to 1 and 0.5 to 2 give 0 to 2. Empty tracks are skipped.
    f32 fMin = FLT_MAX;
    f32 fMax = -FLT_MAX;
    for (u32 a = 0; a < 3; ++a) {
      const u32 uiAngleKeys = pkEuler->m_auiNumKeys[a];
      if (uiAngleKeys == 0) continue;
      const f32 fFirst = pkEuler->m_apkKeys[a]->m_fTime;
      const f32 fLast = K::GetKeyAt(pkEuler->m_apkKeys[a], uiAngleKeys - 1)->m_fTime;
      if (fFirst < fMin) fMin = fFirst;
      if (fLast > fMax) fMax = fLast;
    }
    NiQuaternion q0;
    NiQuaternion q1;
    u32 uiLastIdx = 0;
    // Euler keys are evaluated at the time itself, so the poses at both ends are computed instead
    // of being read from a key.
    NiRotContentKey::InterpolateAtTime(q0, pkRotKeys, eType, uiCount, uiLastIdx, fMin);
    NiRotContentKey::InterpolateAtTime(q1, pkRotKeys, eType, uiCount, uiLastIdx, fMax);
    m_kLoopRotate = NiSequenceRotation(q1 * q0.Conjugate()).Scaled(fScaleRatio);
  } else if (uiCount != 0) {
    const NiQuaternion& q0 = static_cast<const NiRotContentKey*>(pkRotKeys)->m_kQuat;
    const NiQuaternion& q1 = static_cast<const NiRotContentKey*>(K::GetKeyAt(pkRotKeys, uiCount - 1))->m_kQuat;
    // For unit quaternions the conjugate is the inverse, so the product is the turn from first to
    // last: 30 to 120 degrees about z gives 90. The scale ratio is folded into the same matrix.
    m_kLoopRotate = NiSequenceRotation(q1 * q0.Conjugate()).Scaled(fScaleRatio);
  }

  if (NiAnimationKey* pkKeys = pkData->GetPosAnim(uiCount, eType); uiCount != 0) {
    const NiPoint3& kFirst = static_cast<const NiPosContentKey*>(pkKeys)->m_kPos;
    const NiPoint3& kLast = static_cast<const NiPosContentKey*>(K::GetKeyAt(pkKeys, uiCount - 1))->m_kPos;
    // Solves last = rotate * first + translate. With an identity rotation, (1, 0, 0) to (5, 0, 0)
    // gives (4, 0, 0).
    m_kLoopTranslate = kLast - m_kLoopRotate.TimesVector(kFirst);
  }
}

// Compares addresses without touching the object and empties each matching slot. The slots remain,
// so later indices still agree with the names and controllers.
void NiSequence::ForgetObject(const NiAVObject* pkObject) {
  for (u32 i = 0; i < m_kBoundObjects.GetSize(); ++i) {
    if (m_kBoundObjects.GetAt(i) == pkObject) m_kBoundObjects.SetAt(i, nullptr);
  }
}

void NiSequence::DetachControllers() {
  // A bound object is held by nobody here and may be gone: the controller
  // leaves the chain of the object it animates through its own target,
  // which is the bound object whenever it sits in that object's chain.
  for (u32 i = 0; i < m_kBoundObjects.GetSize(); ++i) {
    // The loop covers the slots BindToScene filled, including those ForgetObject has emptied, as
    // the bound object itself is not needed.
    if (NiKeyframeController* pkController = m_kControllers.GetAt(i)) pkController->SetTarget(nullptr);
  }
}

NiObject* NiSequence::NewClone() {
  NiSequence* pkClone = MAVO_NEW NiSequence(nullptr, 12, 12);
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

// Text keys are shared with the clone, while controllers are cloned one by one. Bound objects and
// the loop transform are not copied, so the clone has to be bound and computed for itself.
void NiSequence::CopyMembersTo(NiSequence* pkClone) {
  AddToCloneMap(this, pkClone);
  if (m_pcName != nullptr && cloneNameMode == 2) {
    const std::size_t n = std::strlen(m_pcName);
    // Two extra bytes hold the suffix character and the terminator: a four-letter name needs six.
    char* pcName = static_cast<char*>(MAVOAlloc(n + 2, __LINE__, "NiAnimation/NiSequence"));
    if (pcName != nullptr) {
      std::memcpy(pcName, m_pcName, n);
      pcName[n] = cloneNameSuffix;
      pcName[n + 1] = '\0';
    }
    MAVOFree(pkClone->m_pcName);
    pkClone->m_pcName = pcName;
  } else {
    pkClone->SetName(m_pcName);
  }
  if (m_pcFileName != nullptr) pkClone->SetFileName(m_pcFileName);
  pkClone->m_uiIndexInFile = m_uiIndexInFile;
  pkClone->m_spTextKeys = m_spTextKeys;
  pkClone->m_uiRootIndex = m_uiRootIndex;
  // The name mode is shared state: it is set to 1 while the controllers are cloned and must be put
  // back for the caller.
  const u32 uiSavedMode = cloneNameMode;
  cloneNameMode = 1;
  for (u32 i = 0; i < m_kObjectNames.GetSize(); ++i) {
    NiKeyframeController* pkController = m_kControllers.GetAt(i);
    NiKeyframeController* pkCloned =
        pkController != nullptr ? NiKindCast<NiKeyframeController>(pkController->NewClone()) : nullptr;
    // An entry whose controller is missing or could not be cloned still keeps its name, so the
    // copied root index stays in step.
    pkClone->AddController(m_kObjectNames.GetAt(i), pkCloned);
  }
  cloneNameMode = uiSavedMode;
}

void NiSequence::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  kStream.ReadString(m_pcName);
  NiBinaryLoad(kStream, m_uiRootIndex);
  // This id belongs to the text keys. It comes before the controllers' ids, and ResolveLinks
  // depends on that order.
  kStream.ReadLinkID();
  u32 uiCount = 0;
  NiBinaryLoad(kStream, uiCount);
  // Each entry holds at least a name length and a link id.
  if (!kStream.CheckAvailable(u64(uiCount) * 8)) return;
  for (u32 i = 0; i < uiCount && !kStream.IsCutShort(); ++i) {
    char* pcObjectName = nullptr;
    kStream.ReadString(pcObjectName);
    // The array takes over the text, which the destructor frees.
    m_kObjectNames.SetAtAndGrow(i, pcObjectName);
    kStream.ReadLinkID();
  }
}

// Takes one link for the text keys and then one per name. An object of another class becomes null
// but still uses up its link, so the following entries stay aligned.
void NiSequence::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  m_spTextKeys = NiKindCast<NiTextKeyExtraData>(kStream.GetNextLinkedObject());
  const u32 uiCount = m_kObjectNames.GetSize();
  if (uiCount > m_kControllers.GetAllocatedSize()) m_kControllers.Resize(uiCount);
  for (u32 i = 0; i < uiCount; ++i) {
    m_kControllers.SetAtAndGrow(i, NiKindCast<NiKeyframeController>(kStream.GetNextLinkedObject()));
  }
}

bool NiSequence::RegisterForSave(NiStream& kStream) {
  if (!NiObject::RegisterForSave(kStream)) return false;
  if (m_spTextKeys != nullptr) m_spTextKeys->RegisterForSave(kStream);
  for (u32 i = 0; i < m_kControllers.GetSize(); ++i) {
    if (NiKeyframeController* pkController = m_kControllers.GetAt(i)) pkController->RegisterForSave(kStream);
  }
  return true;
}

// Mirrors ReadFromStream field by field. The file name, the index in the file and the loop
// transform are not written.
void NiSequence::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  kStream.WriteString(m_pcName);
  NiBinarySave(kStream, m_uiRootIndex);
  kStream.WriteLinkID(m_spTextKeys);
  const u32 uiCount = m_kObjectNames.GetSize();
  NiBinarySave(kStream, uiCount);
  for (u32 i = 0; i < uiCount; ++i) {
    kStream.WriteString(m_kObjectNames.GetAt(i));
    kStream.WriteLinkID(m_kControllers.GetAt(i));
  }
}

// Compares text keys and controllers by content, not by address. Bound objects and the loop
// transform play no part.
bool NiSequence::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiSequence* pkOther = static_cast<const NiSequence*>(pkObject);
  if (!TextsEqual(m_pcName, pkOther->m_pcName) || !TextsEqual(m_pcFileName, pkOther->m_pcFileName)) return false;
  if (m_uiIndexInFile != pkOther->m_uiIndexInFile || m_uiRootIndex != pkOther->m_uiRootIndex) return false;
  if ((m_spTextKeys == nullptr) != (pkOther->m_spTextKeys == nullptr)) return false;
  if (m_spTextKeys != nullptr && !m_spTextKeys->Equals(pkOther->m_spTextKeys)) return false;
  // Equal sizes are required first, so the loop below can use one index for both sequences.
  if (m_kObjectNames.GetSize() != pkOther->m_kObjectNames.GetSize() ||
      m_kControllers.GetSize() != pkOther->m_kControllers.GetSize()) {
    return false;
  }
  for (u32 i = 0; i < m_kObjectNames.GetSize(); ++i) {
    if (!TextsEqual(m_kObjectNames.GetAt(i), pkOther->m_kObjectNames.GetAt(i))) return false;
    const NiKeyframeController* pkA = m_kControllers.GetAt(i);
    const NiKeyframeController* pkB = pkOther->m_kControllers.GetAt(i);
    // If either controller is null, the entries match only when both are.
    if (pkA == nullptr || pkB == nullptr ? pkA != pkB : !pkA->Equals(pkB)) return false;
  }
  return true;
}

// Stream helper.

NiObject* NiSequenceStreamHelper::Create() { return MAVO_NEW NiSequenceStreamHelper; }

// Copying is left wholly to CopyMembersTo; a failed allocation gives null.
NiObject* NiSequenceStreamHelper::NewClone() {
  NiSequenceStreamHelper* pkClone = MAVO_NEW NiSequenceStreamHelper;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}
