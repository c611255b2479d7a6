/*
 * Switches a skinned model below a node between levels of detail by choosing which bones update
 * and which shapes are shown with which skin. Each level has a bone group and a set of shape and
 * skin pairs, and a separate list names all shapes the controller may hide. ApplyLevel does the
 * switching, and loading and cloning end by applying the stored level again. Reading is in two
 * steps: ReadFromStream makes placeholders and queues link ids, then ResolveLinks fills them in
 * the same order. The controller owns its lists and pairs, but not the bones and shapes they point
 * to.
 */
#include "NiAnimation/NiBoneLODController.h"

#include <type_traits>

#include "NiMain/NiGeometry.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiSkinInstance.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiBoneLODController, NiTimeController);

namespace {
// The lists start with room for one entry and double when full.
template <class T>
void Append(NiTArray<T>& kArray, T element) {
  // A full list of 4 gets room for 4 more, so the capacity runs 1, 2, 4, 8.
  if (kArray.GetSize() == kArray.GetAllocatedSize()) kArray.SetGrowBy(kArray.GetSize() != 0 ? kArray.GetSize() : 1);
  kArray.Add(element);
}

template <class T>
NiTArray<T>* NewList() {
  return MAVO_NEW NiTArray<T>(1, 1);
}

// Takes the empty slots out of a list, keeping the order of the rest.
template <class T>
void Compact(NiTArray<T>& kArray) {
  // In a list of A, empty, B, the B moves to slot 1 and slot 2 is then removed. Elements are never
  // freed here, so an owner must delete an entry before it empties the slot.
  u32 uiTo = 0;
  const u32 uiSize = kArray.GetSize();
  for (u32 i = 0; i < uiSize; ++i) {
    T element = kArray.GetAt(i);
    if (element == T()) continue;
    if (uiTo != i) kArray.SetAt(uiTo, element);
    ++uiTo;
  }
  // Removal runs from the end so that the indices still to be removed stay valid.
  for (u32 i = uiSize; i > uiTo; --i) kArray.RemoveAt(i - 1);
}

// The root counts as below itself. A null object or a null root gives false.
bool IsBelow(const NiAVObject* pkObject, const NiObjectNET* pkRoot) {
  if (pkRoot == nullptr) return false;
  for (const NiAVObject* p = pkObject; p != nullptr; p = p->GetParent()) {
    if (p == pkRoot) return true;
  }
  return false;
}

// Bytes of a count followed by that many link ids.
constexpr u64 kLinkBytes = 4;
}  // namespace

NiBoneLODController::NiBoneLODController() = default;

NiBoneLODController::~NiBoneLODController() { FreeLists(); }

NiObject* NiBoneLODController::Create() { return MAVO_NEW NiBoneLODController; }

// Deletes the groups, the sets and the pairs inside them; bones and shapes belong to others and
// are only forgotten.
void NiBoneLODController::FreeLists() {
  for (u32 i = 0; i < m_kBoneGroups.GetSize(); ++i) {
    MAVODelete(m_kBoneGroups.GetAt(i));
    m_kBoneGroups.SetAt(i, nullptr);
  }
  for (u32 i = 0; i < m_kSkinSets.GetSize(); ++i) {
    SkinSet* pkSet = m_kSkinSets.GetAt(i);
    if (pkSet == nullptr) continue;
    for (u32 j = 0; j < pkSet->GetSize(); ++j) MAVODelete(pkSet->GetAt(j));
    MAVODelete(pkSet);
    m_kSkinSets.SetAt(i, nullptr);
  }
  m_kBoneGroups.Resize(0);
  m_kSkinSets.Resize(0);
  m_kShapes.Resize(0);
}

bool NiBoneLODController::TargetIsValid() const { return IsKindOf(GetTarget(), NiNode::ms_kRTTI); }

// The controller takes ownership of the group and deletes the one it replaces.
void NiBoneLODController::SetBoneGroup(u32 uiLevel, BoneGroup* pkGroup) {
  MAVODelete(m_kBoneGroups.GetAt(uiLevel));
  m_kBoneGroups.SetAtAndGrow(uiLevel, pkGroup);
}

// Takes ownership of the set together with its pairs; the replaced set is deleted pair by pair
// first, since deleting the list alone would leave the pairs behind.
void NiBoneLODController::SetSkinSet(u32 uiLevel, SkinSet* pkSet) {
  if (SkinSet* pkOld = m_kSkinSets.GetAt(uiLevel)) {
    for (u32 j = 0; j < pkOld->GetSize(); ++j) MAVODelete(pkOld->GetAt(j));
    MAVODelete(pkOld);
  }
  m_kSkinSets.SetAtAndGrow(uiLevel, pkSet);
}

void NiBoneLODController::AddShape(NiGeometry* pkShape) { Append(m_kShapes, pkShape); }

// Level -1 turns selective update off for all listed bones and hides all listed shapes. Other
// levels must lie below m_uiNumLODs; a request out of range, or for the current level, changes
// nothing.
void NiBoneLODController::ApplyLevel(s32 iLevel) {
  if (m_uiNumLODs == 0 || iLevel == m_iLOD) return;
  if (iLevel != -1 && (iLevel < 0 || u32(iLevel) >= m_uiNumLODs)) return;
  for (u32 i = 0; i < m_kBoneGroups.GetSize(); ++i) {
    const BoneGroup* pkGroup = m_kBoneGroups.GetAt(i);
    if (pkGroup == nullptr) continue;
    // Lower levels keep more bones: level 0 updates every group, while level 2 of 4 updates groups
    // 2 and 3 and stops groups 0 and 1.
    const bool bSelective = iLevel != -1 && i >= u32(iLevel);
    for (u32 j = 0; j < pkGroup->GetSize(); ++j) {
      if (NiNode* pkBone = pkGroup->GetAt(j)) pkBone->SetSelectiveUpdate(bSelective);
    }
  }
  // Remembers the shapes that the new level shows, so that the sweep over m_kShapes below doesn't
  // hide them again.
  NiTMap<NiGeometry*, u32> kShown;
  if (iLevel != -1) {
    if (const SkinSet* pkSet = m_kSkinSets.GetAt(u32(iLevel))) {
      for (u32 j = 0; j < pkSet->GetSize(); ++j) {
        const SkinPair* pkPair = pkSet->GetAt(j);
        if (pkPair == nullptr || pkPair->m_pkShape == nullptr) continue;
        pkPair->m_pkShape->SetAppCulled(false);
        pkPair->m_pkShape->SetSelectiveUpdate(true);
        // The same shape can appear in several levels with a different skin in each, so the skin
        // is set on every switch.
        pkPair->m_pkShape->SetSkinInstance(pkPair->m_spSkinInstance);
        kShown.Insert(pkPair->m_pkShape, 1);
      }
    }
  }
  // Only shapes in this list get hidden. A shape that appears in a skin set but not here would
  // stay visible after its level is left.
  for (u32 i = 0; i < m_kShapes.GetSize(); ++i) {
    NiGeometry* pkShape = m_kShapes.GetAt(i);
    u32 uiShown = 0;
    if (pkShape == nullptr || kShown.Lookup(pkShape, uiShown)) continue;
    pkShape->SetAppCulled(true);
    pkShape->SetSelectiveUpdate(false);
  }
  m_iLOD = iLevel;
}

// Resetting to -1 first gets past the test for an unchanged level in ApplyLevel. If the stored
// level is out of range, for example 3 with 2 levels, ApplyLevel refuses it and the controller
// stays at -1.
void NiBoneLODController::ReapplyStoredLevel() {
  const s32 iLevel = m_iLOD;
  m_iLOD = -1;
  ApplyLevel(iLevel);
}

// Empties the slots that point to the object without compacting the lists, so ApplyLevel has to
// test bones, pair shapes and listed shapes for null. A pair stays in place with its skin but no
// shape.
void NiBoneLODController::ForgetObject(const NiAVObject* pkObject) {
  for (u32 i = 0; i < m_kBoneGroups.GetSize(); ++i) {
    BoneGroup* pkGroup = m_kBoneGroups.GetAt(i);
    for (u32 j = 0; pkGroup != nullptr && j < pkGroup->GetSize(); ++j) {
      if (pkGroup->GetAt(j) == pkObject) pkGroup->SetAt(j, nullptr);
    }
  }
  for (u32 i = 0; i < m_kSkinSets.GetSize(); ++i) {
    SkinSet* pkSet = m_kSkinSets.GetAt(i);
    for (u32 j = 0; pkSet != nullptr && j < pkSet->GetSize(); ++j) {
      SkinPair* pkPair = pkSet->GetAt(j);
      if (pkPair != nullptr && pkPair->m_pkShape == pkObject) pkPair->m_pkShape = nullptr;
    }
  }
  for (u32 i = 0; i < m_kShapes.GetSize(); ++i) {
    if (m_kShapes.GetAt(i) == pkObject) m_kShapes.SetAt(i, nullptr);
  }
}

// Keeps only objects in the target's subtree. Without a target every entry goes, yet the groups
// and sets themselves stay, because their index is the level number.
void NiBoneLODController::DropObjectsOutsideTarget() {
  const NiObjectNET* pkRoot = GetTarget();
  for (u32 i = 0; i < m_kBoneGroups.GetSize(); ++i) {
    BoneGroup* pkGroup = m_kBoneGroups.GetAt(i);
    if (pkGroup == nullptr) continue;
    for (u32 j = 0; j < pkGroup->GetSize(); ++j) {
      if (!IsBelow(pkGroup->GetAt(j), pkRoot)) pkGroup->SetAt(j, nullptr);
    }
    Compact(*pkGroup);
  }
  for (u32 i = 0; i < m_kSkinSets.GetSize(); ++i) {
    SkinSet* pkSet = m_kSkinSets.GetAt(i);
    if (pkSet == nullptr) continue;
    for (u32 j = 0; j < pkSet->GetSize(); ++j) {
      SkinPair* pkPair = pkSet->GetAt(j);
      if (pkPair != nullptr && !IsBelow(pkPair->m_pkShape, pkRoot)) {
        // The pair is deleted before its slot is emptied, as Compact only closes the gap.
        MAVODelete(pkPair);
        pkSet->SetAt(j, nullptr);
      }
    }
    Compact(*pkSet);
  }
  for (u32 i = 0; i < m_kShapes.GetSize(); ++i) {
    if (!IsBelow(m_kShapes.GetAt(i), pkRoot)) m_kShapes.SetAt(i, nullptr);
  }
  Compact(m_kShapes);
}

// The order matters: the objects outside the target must be gone before the level is applied, or
// the switch would change objects that don't belong to this model.
void NiBoneLODController::FinishLoading() {
  NiTimeController::FinishLoading();
  DropObjectsOutsideTarget();
  ReapplyStoredLevel();
}

// Copies the numbers only. The lists are filled by FixUpClone, which can look up the clones of the
// bones and shapes.
NiObject* NiBoneLODController::NewClone() {
  NiBoneLODController* pkClone = MAVO_NEW NiBoneLODController;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_iLOD = m_iLOD;
  pkClone->m_uiNumLODs = m_uiNumLODs;
  return pkClone;
}

// Runs on the original and fills the lists of its clone. It does nothing when no separate clone is
// found.
void NiBoneLODController::FixUpClone() {
  NiTimeController::FixUpClone();
  NiBoneLODController* pkClone = NiKindCast<NiBoneLODController>(FindClone(this));
  if (pkClone == nullptr || pkClone == this) return;
  // Gives the clone of an object, or the object itself when it has no clone of the right class, so
  // a list may go on pointing to an original outside the cloned part.
  auto CloneOf = [](auto* pkObject) {
    using T = std::remove_pointer_t<decltype(pkObject)>;
    NiObject* pkFound = FindClone(pkObject);
    T* pkCast = pkFound != nullptr ? NiKindCast<T>(pkFound) : nullptr;
    return pkCast != nullptr ? pkCast : pkObject;
  };
  // Shapes are appended below, so the clone's lists have to start empty.
  pkClone->FreeLists();
  for (u32 i = 0; i < m_kBoneGroups.GetSize(); ++i) {
    const BoneGroup* pkGroup = m_kBoneGroups.GetAt(i);
    BoneGroup* pkNew = pkGroup != nullptr ? NewList<NiNode*>() : nullptr;
    for (u32 j = 0; pkNew != nullptr && j < pkGroup->GetSize(); ++j) Append(*pkNew, CloneOf(pkGroup->GetAt(j)));
    pkClone->m_kBoneGroups.SetAtAndGrow(i, pkNew);
  }
  for (u32 i = 0; i < m_kSkinSets.GetSize(); ++i) {
    const SkinSet* pkSet = m_kSkinSets.GetAt(i);
    SkinSet* pkNew = pkSet != nullptr ? NewList<SkinPair*>() : nullptr;
    for (u32 j = 0; pkNew != nullptr && j < pkSet->GetSize(); ++j) {
      const SkinPair* pkPair = pkSet->GetAt(j);
      SkinPair* pkNewPair = pkPair != nullptr ? MAVO_NEW SkinPair : nullptr;
      if (pkNewPair == nullptr) continue;
      pkNewPair->m_pkShape = CloneOf(pkPair->m_pkShape);
      if (pkPair->m_spSkinInstance != nullptr) {
        // The skin is copied directly through NewClone instead of being looked up, so each new
        // pair gets a copy of its own.
        pkNewPair->m_spSkinInstance = NiKindCast<NiSkinInstance>(pkPair->m_spSkinInstance->NewClone());
      }
      Append(*pkNew, pkNewPair);
    }
    pkClone->m_kSkinSets.SetAtAndGrow(i, pkNew);
  }
  for (u32 i = 0; i < m_kShapes.GetSize(); ++i) pkClone->AddShape(CloneOf(m_kShapes.GetAt(i)));
  // The clone already carries the level number, but the level has to be applied for its own bones
  // and shapes to follow it.
  pkClone->ReapplyStoredLevel();
}

void NiBoneLODController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_iLOD);
  NiBinaryLoad(kStream, m_uiNumLODs);
  // Every count is checked against the bytes left before anything is made
  // for it; each entry then holds an empty placeholder while its link id
  // waits in the queue.
  u32 uiGroups = 0;
  NiBinaryLoad(kStream, uiGroups);
  // Each group takes at least the 4 bytes of its own count. The product is 64 bits wide because a
  // count of 1073741824 times 4 would wrap to 0 in 32 bits and pass the check.
  if (!kStream.CheckAvailable(u64(uiGroups) * 4)) return;
  for (u32 i = 0; i < uiGroups && !kStream.IsCutShort(); ++i) {
    u32 uiBones = 0;
    NiBinaryLoad(kStream, uiBones);
    if (!kStream.CheckAvailable(u64(uiBones) * kLinkBytes)) return;
    BoneGroup* pkGroup = NewList<NiNode*>();
    if (pkGroup == nullptr) {
      kStream.MarkCutShort();
      return;
    }
    for (u32 j = 0; j < uiBones; ++j) {
      Append(*pkGroup, static_cast<NiNode*>(nullptr));
      kStream.ReadLinkID();
    }
    SetBoneGroup(i, pkGroup);
  }
  u32 uiSets = 0;
  NiBinaryLoad(kStream, uiSets);
  if (!kStream.CheckAvailable(u64(uiSets) * 4)) return;
  for (u32 i = 0; i < uiSets && !kStream.IsCutShort(); ++i) {
    u32 uiPairs = 0;
    NiBinaryLoad(kStream, uiPairs);
    if (!kStream.CheckAvailable(u64(uiPairs) * 2 * kLinkBytes)) return;
    SkinSet* pkSet = NewList<SkinPair*>();
    if (pkSet == nullptr) {
      kStream.MarkCutShort();
      return;
    }
    // The set is handed over before it is filled, so an early return from the loop below leaves it
    // with an owner.
    SetSkinSet(i, pkSet);
    for (u32 j = 0; j < uiPairs; ++j) {
      SkinPair* pkPair = MAVO_NEW SkinPair;
      if (pkPair == nullptr) {
        kStream.MarkCutShort();
        return;
      }
      Append(*pkSet, pkPair);
      // The first id is the shape and the second the skin; ResolveLinks and WriteToStream keep to
      // the same order.
      kStream.ReadLinkID();
      kStream.ReadLinkID();
    }
  }
  u32 uiShapes = 0;
  NiBinaryLoad(kStream, uiShapes);
  if (!kStream.CheckAvailable(u64(uiShapes) * kLinkBytes)) return;
  for (u32 i = 0; i < uiShapes; ++i) {
    Append(m_kShapes, static_cast<NiGeometry*>(nullptr));
    kStream.ReadLinkID();
  }
}

// Takes one linked object for each id that ReadFromStream queued: bones, then pairs, then shapes.
// The lists must not change size between the two calls, and each list is compacted only after all
// its links have been taken.
void NiBoneLODController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  // Links of another class resolve to null and leave the lists.
  for (u32 i = 0; i < m_kBoneGroups.GetSize(); ++i) {
    BoneGroup* pkGroup = m_kBoneGroups.GetAt(i);
    if (pkGroup == nullptr) continue;
    for (u32 j = 0; j < pkGroup->GetSize(); ++j) pkGroup->SetAt(j, NiKindCast<NiNode>(kStream.GetNextLinkedObject()));
    Compact(*pkGroup);
  }
  for (u32 i = 0; i < m_kSkinSets.GetSize(); ++i) {
    SkinSet* pkSet = m_kSkinSets.GetAt(i);
    if (pkSet == nullptr) continue;
    for (u32 j = 0; j < pkSet->GetSize(); ++j) {
      SkinPair* pkPair = pkSet->GetAt(j);
      pkPair->m_pkShape = NiKindCast<NiGeometry>(kStream.GetNextLinkedObject());
      // The skin is taken from the queue even when the shape turned out null; otherwise every
      // later link would be off by one.
      pkPair->m_spSkinInstance = NiKindCast<NiSkinInstance>(kStream.GetNextLinkedObject());
      if (pkPair->m_pkShape == nullptr) {
        MAVODelete(pkPair);
        pkSet->SetAt(j, nullptr);
      }
    }
    Compact(*pkSet);
  }
  for (u32 i = 0; i < m_kShapes.GetSize(); ++i)
    m_kShapes.SetAt(i, NiKindCast<NiGeometry>(kStream.GetNextLinkedObject()));
  Compact(m_kShapes);
}

// The skins are registered from here because a shape carries only one skin at a time, and those of
// the other levels are held by the pairs.
bool NiBoneLODController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  for (u32 i = 0; i < m_kSkinSets.GetSize(); ++i) {
    const SkinSet* pkSet = m_kSkinSets.GetAt(i);
    for (u32 j = 0; pkSet != nullptr && j < pkSet->GetSize(); ++j) {
      const SkinPair* pkPair = pkSet->GetAt(j);
      if (pkPair != nullptr && pkPair->m_spSkinInstance != nullptr) pkPair->m_spSkinInstance->RegisterForSave(kStream);
    }
  }
  return true;
}

// Writes in the order that ReadFromStream expects. A null group or set is written as a count of 0
// and so comes back as an empty list; a null pair still writes two links, to match its place in
// the count.
void NiBoneLODController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  NiBinarySave(kStream, m_iLOD);
  NiBinarySave(kStream, m_uiNumLODs);
  NiBinarySave(kStream, m_kBoneGroups.GetSize());
  for (u32 i = 0; i < m_kBoneGroups.GetSize(); ++i) {
    const BoneGroup* pkGroup = m_kBoneGroups.GetAt(i);
    NiBinarySave(kStream, pkGroup != nullptr ? pkGroup->GetSize() : 0u);
    for (u32 j = 0; pkGroup != nullptr && j < pkGroup->GetSize(); ++j) kStream.WriteLinkID(pkGroup->GetAt(j));
  }
  NiBinarySave(kStream, m_kSkinSets.GetSize());
  for (u32 i = 0; i < m_kSkinSets.GetSize(); ++i) {
    const SkinSet* pkSet = m_kSkinSets.GetAt(i);
    NiBinarySave(kStream, pkSet != nullptr ? pkSet->GetSize() : 0u);
    for (u32 j = 0; pkSet != nullptr && j < pkSet->GetSize(); ++j) {
      const SkinPair* pkPair = pkSet->GetAt(j);
      kStream.WriteLinkID(pkPair != nullptr ? pkPair->m_pkShape : nullptr);
      kStream.WriteLinkID(pkPair != nullptr ? pkPair->m_spSkinInstance : nullptr);
    }
  }
  NiBinarySave(kStream, m_kShapes.GetSize());
  for (u32 i = 0; i < m_kShapes.GetSize(); ++i) kStream.WriteLinkID(m_kShapes.GetAt(i));
}

// Compares contents rather than addresses, and in order: the same bones listed in a different
// order make two controllers unequal.
bool NiBoneLODController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const NiBoneLODController* pkOther = static_cast<const NiBoneLODController*>(pkObject);
  if (m_iLOD != pkOther->m_iLOD || m_uiNumLODs != pkOther->m_uiNumLODs) return false;
  // Equal sizes are settled first, so the loops below can use one index for both controllers.
  if (m_kBoneGroups.GetSize() != pkOther->m_kBoneGroups.GetSize() ||
      m_kSkinSets.GetSize() != pkOther->m_kSkinSets.GetSize() || m_kShapes.GetSize() != pkOther->m_kShapes.GetSize()) {
    return false;
  }
  // Two nulls are equal and a null never equals an object; otherwise the objects compare
  // themselves.
  auto Same = [](const NiObject* pkA, const NiObject* pkB) {
    return pkA == nullptr || pkB == nullptr ? pkA == pkB : pkA->Equals(pkB);
  };
  for (u32 i = 0; i < m_kBoneGroups.GetSize(); ++i) {
    const BoneGroup* pkA = m_kBoneGroups.GetAt(i);
    const BoneGroup* pkB = pkOther->m_kBoneGroups.GetAt(i);
    if ((pkA == nullptr) != (pkB == nullptr)) return false;
    if (pkA == nullptr) continue;
    if (pkA->GetSize() != pkB->GetSize()) return false;
    for (u32 j = 0; j < pkA->GetSize(); ++j) {
      if (!Same(pkA->GetAt(j), pkB->GetAt(j))) return false;
    }
  }
  for (u32 i = 0; i < m_kSkinSets.GetSize(); ++i) {
    const SkinSet* pkA = m_kSkinSets.GetAt(i);
    const SkinSet* pkB = pkOther->m_kSkinSets.GetAt(i);
    if ((pkA == nullptr) != (pkB == nullptr)) return false;
    if (pkA == nullptr) continue;
    if (pkA->GetSize() != pkB->GetSize()) return false;
    for (u32 j = 0; j < pkA->GetSize(); ++j) {
      const SkinPair* pkPairA = pkA->GetAt(j);
      const SkinPair* pkPairB = pkB->GetAt(j);
      if (pkPairA == nullptr || pkPairB == nullptr) {
        if (pkPairA != pkPairB) return false;
        continue;
      }
      if (!Same(pkPairA->m_pkShape, pkPairB->m_pkShape) ||
          !Same(pkPairA->m_spSkinInstance, pkPairB->m_spSkinInstance)) {
        return false;
      }
    }
  }
  for (u32 i = 0; i < m_kShapes.GetSize(); ++i) {
    if (!Same(m_kShapes.GetAt(i), pkOther->m_kShapes.GetAt(i))) return false;
  }
  return true;
}

void NiBoneLODController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  pkStrings->Add(NiGetViewerHeaderString("NiBoneLODController"));
  pkStrings->Add(NiGetViewerString("m_iLOD", int(m_iLOD)));
  pkStrings->Add(NiGetViewerString("m_uiNumLODs", static_cast<unsigned int>(m_uiNumLODs)));
}
