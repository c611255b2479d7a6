/*
 * Loads, saves, compares, copies and lists a texturing property and the maps in its slot table,
 * and registers the loaders of the lighting and special node classes. A load runs in two passes:
 * ReadFromStream makes the maps and queues one link count for the table and one per slot, then
 * ResolveLinks takes those counts back in the same order and attaches the textures. A slot's
 * position gives its meaning, so empty slots are written and counted too. The copy, save, compare
 * and viewer paths treat slot 5 as a bump map through AsBumpMap. The property deletes its maps,
 * while textures are shared by reference count.
 */
#include "NiMain/NiTexturingProperty.h"

#include "NiMain/NiAmbientLight.h"
#include "NiMain/NiBSPNode.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiFltAnimationNode.h"
#include "NiMain/NiLODNode.h"
#include "NiMain/NiSortAdjustNode.h"
#include "NiMain/NiSpotLight.h"
#include "NiMain/NiTextureEffect.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTexturingProperty, NiProperty);

namespace {
constexpr u32 kVersionBumpSlot = 0x0303000D;      // 3.3.0.13: the bump slot is stored
constexpr u32 kVersionByteFlags = 0x04010000;     // 4.1.0.0: has-map flags in one byte
constexpr u32 kVersionNoMapPadding = 0x04010010;  // 4.1.0.16: no two dropped bytes after a map
// The six fixed slots, base to bump, plus the first decal slot.
constexpr u32 kInitialSlots = 7;

const char* const kSlotLabels[] = {"MultiTexture Decal Map", "MultiTexture Dark Map", "MultiTexture Detail Map",
                                   "MultiTexture Gloss Map", "MultiTexture Glow Map", "MultiTexture Bump Map"};
}  // namespace

// Indexed by the clamp value, so the order must follow ClampMode: the default clamp 3 gives
// "WRAP_S_WRAP_T". The filter names below follow FilterMode in the same way.
const char* const NiTexturingPropertyMap::kClampNames[kClampModeCount] = {"CLAMP_S_CLAMP_T", "CLAMP_S_WRAP_T",
                                                                          "WRAP_S_CLAMP_T", "WRAP_S_WRAP_T"};
const char* const NiTexturingPropertyMap::kFilterNames[kFilterModeCount] = {
    "FILTER_NEAREST",         "FILTER_BILERP",           "FILTER_TRILERP", "FILTER_NEAREST_MIPNEAREST",
    "FILTER_NEAREST_MIPLERP", "FILTER_BILERP_MIPNEAREST"};

// Maps.

void NiTexturingPropertyMap::LoadBinary(NiStream& kStream) {
  // The read order is the record layout and must stay in step with SaveBinary. The link id only
  // queues the texture; m_spTexture is filled later by the property's ResolveLinks.
  kStream.ReadLinkID();
  NiBinaryLoad(kStream, m_eClamp);
  NiBinaryLoad(kStream, m_eFilter);
  NiBinaryLoad(kStream, m_uiTexCoord);
  NiBinaryLoad(kStream, m_sL);
  NiBinaryLoad(kStream, m_sK);
  // Older records carry two more bytes here. They must be consumed, or every later read would
  // start two bytes early.
  if (kStream.GetVersion() < kVersionNoMapPadding) {
    u16 usDropped = 0;
    NiBinaryLoad(kStream, usDropped);
  }
}

void NiTexturingPropertyMap::SaveBinary(NiStream& kStream) {
  kStream.WriteLinkID(m_spTexture);
  NiBinarySave(kStream, m_eClamp);
  NiBinarySave(kStream, m_eFilter);
  NiBinarySave(kStream, m_uiTexCoord);
  NiBinarySave(kStream, m_sL);
  NiBinarySave(kStream, m_sK);
}

bool NiTexturingPropertyMap::operator==(const NiTexturingPropertyMap& kOther) const {
  // Equals cannot be called through a null texture, so that case is settled first. Otherwise the
  // texture's own Equals decides, not the pointer.
  if (m_spTexture == nullptr) {
    if (kOther.m_spTexture != nullptr) return false;
  } else if (!m_spTexture->Equals(kOther.m_spTexture)) {
    return false;
  }
  return m_eClamp == kOther.m_eClamp && m_eFilter == kOther.m_eFilter && m_uiTexCoord == kOther.m_uiTexCoord &&
         m_sL == kOther.m_sL && m_sK == kOther.m_sK;
}

// The shared map fields come first, so a bump record is a plain record with six floats added.
// Reading a slot with the wrong map type would shift everything after it by 24 bytes.
void NiTexturingPropertyBumpMap::LoadBinary(NiStream& kStream) {
  NiTexturingPropertyMap::LoadBinary(kStream);
  NiBinaryLoad(kStream, m_fLumaScale);
  NiBinaryLoad(kStream, m_fLumaOffset);
  NiBinaryLoad(kStream, m_fBumpMat00);
  NiBinaryLoad(kStream, m_fBumpMat01);
  NiBinaryLoad(kStream, m_fBumpMat10);
  NiBinaryLoad(kStream, m_fBumpMat11);
}

void NiTexturingPropertyBumpMap::SaveBinary(NiStream& kStream) {
  NiTexturingPropertyMap::SaveBinary(kStream);
  NiBinarySave(kStream, m_fLumaScale);
  NiBinarySave(kStream, m_fLumaOffset);
  NiBinarySave(kStream, m_fBumpMat00);
  NiBinarySave(kStream, m_fBumpMat01);
  NiBinarySave(kStream, m_fBumpMat10);
  NiBinarySave(kStream, m_fBumpMat11);
}

// The floats are compared exactly, with no tolerance. This operator is not virtual: comparing
// through the base type would ignore the six bump values.
bool NiTexturingPropertyBumpMap::operator==(const NiTexturingPropertyBumpMap& kOther) const {
  return NiTexturingPropertyMap::operator==(kOther) && m_fLumaScale == kOther.m_fLumaScale &&
         m_fLumaOffset == kOther.m_fLumaOffset && m_fBumpMat00 == kOther.m_fBumpMat00 &&
         m_fBumpMat01 == kOther.m_fBumpMat01 && m_fBumpMat10 == kOther.m_fBumpMat10 &&
         m_fBumpMat11 == kOther.m_fBumpMat11;
}

// The property.

NiTexturingProperty::NiTexturingProperty() {
  for (u32 i = 0; i < kInitialSlots; ++i) m_kMaps.SetAtAndGrow(i, nullptr);
}

NiTexturingProperty::~NiTexturingProperty() {
  // Deleting an empty slot's null does nothing. The virtual destructor lets bump maps be deleted
  // through the base pointer, and each map gives up its texture reference as it goes.
  for (u32 i = 0; i < m_kMaps.GetSize(); ++i) delete m_kMaps.GetAt(i);
}

NiTexture* NiTexturingProperty::AsTexture(NiObject* pkObject) { return NiKindCast<NiTexture>(pkObject); }

// Returns a copy, so changes to the result do not reach the map in the table.
NiTexturingPropertyBumpMap NiTexturingProperty::AsBumpMap(const NiTexturingPropertyMap& kMap) {
  if (const auto* pkBump = dynamic_cast<const NiTexturingPropertyBumpMap*>(&kMap)) return *pkBump;
  NiTexturingPropertyBumpMap kBump;
  // The cast selects the base class assignment, which fills only the shared fields and leaves the
  // six bump values at their defaults.
  static_cast<NiTexturingPropertyMap&>(kBump) = kMap;
  return kBump;
}

// Null when the slot is empty and also when it holds a plain map; unlike AsBumpMap, nothing is
// converted.
NiTexturingPropertyBumpMap* NiTexturingProperty::GetBumpMap() const {
  return dynamic_cast<NiTexturingPropertyBumpMap*>(m_kMaps.GetAt(BUMP_INDEX));
}

void NiTexturingProperty::SetMap(u32 uiSlot, NiTexturingPropertyMap* pkMap) {
  if (uiSlot < m_kMaps.GetAllocatedSize()) m_kMaps.SetAtAndGrow(uiSlot, pkMap);
  // A base map alone is not multi-texturing, so the base slot has no influence on the flag.
  if (uiSlot != BASE_INDEX) UpdateMultiTextureFlag(pkMap);
}

void NiTexturingProperty::UpdateMultiTextureFlag(const NiTexturingPropertyMap* pkMap) {
  // A map just stored settles the answer without a search. A null argument forces a full scan:
  // after clearing the dark slot while a glow map remains, the flag must stay 1.
  if (pkMap != nullptr) {
    m_bMultiTexture = 1;
    return;
  }
  m_bMultiTexture = 0;
  for (u32 i = 1; i < m_kMaps.GetSize(); ++i) {
    if (m_kMaps.GetAt(i) != nullptr) {
      m_bMultiTexture = 1;
      return;
    }
  }
}

void NiTexturingProperty::SetBaseMapTexture(NiTexture* pkTexture) {
  if (m_kMaps.GetAt(BASE_INDEX) == nullptr) SetMap(BASE_INDEX, MAVO_NEW NiTexturingPropertyMap);
  // An existing base map keeps its clamp, filter and coordinate set; only its texture changes. The
  // slot is read again because the allocation above can yield null.
  if (NiTexturingPropertyMap* pkMap = m_kMaps.GetAt(BASE_INDEX)) pkMap->m_spTexture = pkTexture;
}

void NiTexturingProperty::CopyMembersTo(NiTexturingProperty* pkClone) {
  NiProperty::CopyMembersTo(pkClone);
  pkClone->m_eApplyMode = m_eApplyMode;
  pkClone->m_uiDecalCount = m_uiDecalCount;
  pkClone->m_bMultiTexture = m_bMultiTexture;
  for (u32 i = 0; i < m_kMaps.GetSize(); ++i) {
    const NiTexturingPropertyMap* pkMap = m_kMaps.GetAt(i);
    if (pkMap == nullptr) continue;
    // Copying slot 5 as a plain map would cut off its bump values. A plain map found there becomes
    // a real bump map in the clone.
    NiTexturingPropertyMap* pkCopy = i == BUMP_INDEX ? MAVO_NEW NiTexturingPropertyBumpMap(AsBumpMap(*pkMap))
                                                     : MAVO_NEW NiTexturingPropertyMap(*pkMap);
    // The clone's table is new: whatever it held at the slot was empty.
    pkClone->m_kMaps.SetAtAndGrow(i, pkCopy);
  }
}

// Stream.

void NiTexturingProperty::ReadFromStream(NiStream& kStream) {
  NiProperty::ReadFromStream(kStream);
  const u32 uiVersion = kStream.GetVersion();
  NiBinaryLoad(kStream, m_eApplyMode);
  u32 uiCount = 0;
  NiBinaryLoad(kStream, uiCount);
  // Every entry takes at least its has-map flag: a count beyond what is
  // left to read fails the load before anything is made for it.
  const u32 uiFlagSize = uiVersion < kVersionByteFlags ? 4 : 1;
  // The product is taken in 64 bits: a count of 0x40000000 with four-byte flags would wrap to 0 in
  // 32 bits and pass the check. Returning here leaves the property's present maps untouched.
  if (!kStream.CheckAvailable(u64(uiCount) * uiFlagSize)) return;

  // A loaded property has only the maps of its record.
  for (u32 i = 0; i < m_kMaps.GetSize(); ++i) delete m_kMaps.RemoveAt(i);
  if (uiCount != m_kMaps.GetAllocatedSize()) m_kMaps.Resize(uiCount);

  // Old files have no bump slot: their entries from 5 on move up one slot
  // and an empty bump slot is inserted.
  const bool bInsertBump = uiVersion < kVersionBumpSlot;
  // With an old count of 7, entries 0 to 4 keep their slots, entries 5 and 6 go to slots 6 and 7,
  // and the table has 8 slots. A count of 5 or less never reaches the bump slot and stays as it
  // is.
  const u32 uiSlotCount = bInsertBump && uiCount > BUMP_INDEX ? uiCount + 1 : uiCount;
  kStream.QueueLinkCount(uiSlotCount);
  for (u32 i = 0; i < uiCount; ++i) {
    const u32 uiSlot = bInsertBump && i >= BUMP_INDEX ? i + 1 : i;
    // Queues the empty count of the inserted slot before that of entry 5, so that ResolveLinks
    // sees the counts in slot order.
    if (bInsertBump && i == BUMP_INDEX) kStream.QueueLinkCount(0);
    u32 uiHasMap = 0;
    if (uiFlagSize == 4) {
      NiBinaryLoad(kStream, uiHasMap);
    } else {
      u8 ucHasMap = 0;
      NiBinaryLoad(kStream, ucHasMap);
      uiHasMap = ucHasMap;
    }
    NiTexturingPropertyMap* pkMap = nullptr;
    if (uiHasMap != 0) {
      // Only files that store the bump slot have the longer bump record there, so the map type
      // must match the record about to be read.
      pkMap =
          uiSlot == BUMP_INDEX && !bInsertBump ? MAVO_NEW NiTexturingPropertyBumpMap : MAVO_NEW NiTexturingPropertyMap;
      if (pkMap == nullptr) {
        kStream.MarkCutShort();
        return;
      }
      pkMap->LoadBinary(kStream);
    }
    kStream.QueueLinkCount(pkMap != nullptr ? 1 : 0);
    m_kMaps.SetAtAndGrow(uiSlot, pkMap);
    if (pkMap != nullptr && m_kMaps.GetAt(uiSlot) != pkMap) {
      delete pkMap;  // the table could not grow to the slot
      kStream.MarkCutShort();
      return;
    }
  }
  // The maps went into the table without SetMap, so the flag is worked out here by a full scan.
  UpdateMultiTextureFlag(nullptr);
}

void NiTexturingProperty::ResolveLinks(NiStream& kStream) {
  NiProperty::ResolveLinks(kStream);
  const u32 uiSlotCount = kStream.GetNextLinkCount();
  m_uiDecalCount = 0;
  for (u32 i = 0; i < uiSlotCount; ++i) {
    if (kStream.GetNextLinkCount() == 0) continue;
    // The link is taken even if the slot turns out to hold no map; skipping it would hand this
    // texture to the next slot. A linked object that is not a texture leaves the map with none.
    NiTexture* pkTexture = AsTexture(kStream.GetNextLinkedObject());
    NiTexturingPropertyMap* pkMap = m_kMaps.GetAt(i);
    if (pkMap == nullptr) continue;
    pkMap->m_spTexture = pkTexture;
    // Slots from 6 up hold decals. The count is of maps, so a decal map whose texture is missing
    // still counts.
    if (i > BUMP_INDEX) ++m_uiDecalCount;
  }
}

bool NiTexturingProperty::RegisterForSave(NiStream& kStream) {
  if (!NiProperty::RegisterForSave(kStream)) return false;
  for (u32 i = 0; i < m_kMaps.GetSize(); ++i) {
    const NiTexturingPropertyMap* pkMap = m_kMaps.GetAt(i);
    // Textures must be registered here because SaveBinary later writes only their link ids.
    if (pkMap != nullptr && pkMap->m_spTexture != nullptr) pkMap->m_spTexture->RegisterForSave(kStream);
  }
  return true;
}

void NiTexturingProperty::WriteToStream(NiStream& kStream) {
  NiProperty::WriteToStream(kStream);
  NiBinarySave(kStream, m_eApplyMode);
  NiBinarySave(kStream, m_kMaps.GetSize());
  for (u32 i = 0; i < m_kMaps.GetSize(); ++i) {
    NiTexturingPropertyMap* pkMap = m_kMaps.GetAt(i);
    NiBinarySave(kStream, u8(pkMap != nullptr ? 1 : 0));
    if (pkMap == nullptr) continue;
    if (i == BUMP_INDEX) {
      // The reader makes a bump map for slot 5, so the six extra floats must be written even when
      // a plain map is stored there.
      AsBumpMap(*pkMap).SaveBinary(kStream);
    } else {
      pkMap->SaveBinary(kStream);
    }
  }
}

bool NiTexturingProperty::Equals(const NiObject* pkObject) const {
  if (!NiProperty::Equals(pkObject)) return false;
  // The cast relies on the base Equals having turned down objects of another type.
  const NiTexturingProperty* pkOther = static_cast<const NiTexturingProperty*>(pkObject);
  if (m_eApplyMode != pkOther->m_eApplyMode || m_kMaps.GetSize() != pkOther->m_kMaps.GetSize()) return false;
  for (u32 i = 0; i < m_kMaps.GetSize(); ++i) {
    const NiTexturingPropertyMap* pkA = m_kMaps.GetAt(i);
    const NiTexturingPropertyMap* pkB = pkOther->m_kMaps.GetAt(i);
    if (pkA == nullptr && pkB == nullptr) continue;
    if (pkA == nullptr || pkB == nullptr) return false;
    // Both sides are converted so that the bump values take part in the comparison.
    const bool bEqual = i == BUMP_INDEX ? AsBumpMap(*pkA) == AsBumpMap(*pkB) : *pkA == *pkB;
    if (!bEqual) return false;
  }
  return true;
}

void NiTexturingProperty::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiProperty::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTexturingProperty::ms_kRTTI.GetName()));
  for (u32 i = 0; i < m_kMaps.GetSize(); ++i) {
    const NiTexturingPropertyMap* pkMap = m_kMaps.GetAt(i);
    if (pkMap == nullptr) continue;
    // Slots after the bump slot share the first label; the slot number passed along tells them
    // apart.
    pkStrings->Add(NiGetViewerString(i <= BUMP_INDEX ? kSlotLabels[i] : kSlotLabels[BASE_INDEX], i));
    if (i == BUMP_INDEX) {
      const NiTexturingPropertyBumpMap kBump = AsBumpMap(*pkMap);
      pkStrings->Add(NiGetViewerString("m_fLumaScale", kBump.m_fLumaScale));
      pkStrings->Add(NiGetViewerString("m_fLumaOffset", kBump.m_fLumaOffset));
      pkStrings->Add(NiGetViewerString("m_fBumpMat00", kBump.m_fBumpMat00));
      pkStrings->Add(NiGetViewerString("m_fBumpMat01", kBump.m_fBumpMat01));
      pkStrings->Add(NiGetViewerString("m_fBumpMat10", kBump.m_fBumpMat10));
      pkStrings->Add(NiGetViewerString("m_fBumpMat11", kBump.m_fBumpMat11));
    }
    pkStrings->Add(NiGetViewerString("m_spTexture ", static_cast<const void*>(pkMap->m_spTexture.Get())));
    pkStrings->Add(GetEnumViewerString("m_eClamp ", pkMap->m_eClamp, NiTexturingPropertyMap::kClampNames,
                                       NiTexturingPropertyMap::kClampModeCount));
    pkStrings->Add(GetEnumViewerString("m_eFilter ", pkMap->m_eFilter, NiTexturingPropertyMap::kFilterNames,
                                       NiTexturingPropertyMap::kFilterModeCount));
    pkStrings->Add(NiGetViewerString("m_uiTexCoord ", pkMap->m_uiTexCoord));
    pkStrings->Add(NiGetViewerString("m_sL", pkMap->m_sL));
    pkStrings->Add(NiGetViewerString("m_sK", pkMap->m_sK));
  }
}

// Start-up registration of the lights, effects, texturing property and
// special nodes.

void NiRegisterLightingClasses() {
  // Each loader is filed under a class name, so the string must match the name that streams use
  // for the class.
  NiStream::AddLoader("NiAmbientLight", NiAmbientLight::Create);
  NiStream::AddLoader("NiDirectionalLight", NiDirectionalLight::Create);
  NiStream::AddLoader("NiPointLight", NiPointLight::Create);
  NiStream::AddLoader("NiSpotLight", NiSpotLight::Create);
  NiStream::AddLoader("NiTextureEffect", NiTextureEffect::Create);
  NiTexturingProperty::Register();
  NiStream::AddLoader("NiSwitchNode", NiSwitchNode::Create);
  NiStream::AddLoader("NiFltAnimationNode", NiFltAnimationNode::Create);
  NiStream::AddLoader("NiLODNode", NiLODNode::Create);
  NiStream::AddLoader("NiBillboardNode", NiBillboardNode::Create);
  NiStream::AddLoader("NiBSPNode", NiBSPNode::Create);
  NiStream::AddLoader("NiSortAdjustNode", NiSortAdjustNode::Create);
}
