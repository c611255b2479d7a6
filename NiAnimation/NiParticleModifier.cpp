/*
 * Implements the linked chain that per-particle effects live in, and the streaming of particle
 * records. Apply and InitChain walk the chain from the member they are called on until a member
 * does not pass the call on. A member holds its successor by a counted pointer and its controller
 * by a plain one. Cloning, fix-up, registering and comparing also cover the rest of the chain: the
 * member called first runs the loop and marks each later member with an NiChainWalk, so that this
 * member handles only its own part and the calls do not nest along the chain.
 */
#include "NiAnimation/NiParticleModifier.h"

#include "NiAnimation/NiPSysController.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiParticleModifier, NiObject);

// Particle records.

void NiParticleRecord::ReadFromStream(NiStream& kStream) {
  m_kVelocity.ReadFromStream(kStream);
  m_kRotationAxis.ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fAge);
  NiBinaryLoad(kStream, m_fLifeSpan);
  NiBinaryLoad(kStream, m_fLastUpdate);
  NiBinaryLoad(kStream, m_usGeneration);
  NiBinaryLoad(kStream, m_usVertexID);
}

void NiParticleRecord::WriteToStream(NiStream& kStream) const {
  m_kVelocity.WriteToStream(kStream);
  m_kRotationAxis.WriteToStream(kStream);
  NiBinarySave(kStream, m_fAge);
  NiBinarySave(kStream, m_fLifeSpan);
  NiBinarySave(kStream, m_fLastUpdate);
  NiBinarySave(kStream, m_usGeneration);
  NiBinarySave(kStream, m_usVertexID);
}

void NiParticleRecord::CopyParticleFrom(const NiParticleRecord& kOther) {
  m_kVelocity = kOther.m_kVelocity;
  m_kRotationAxis = kOther.m_kRotationAxis;
  m_fAge = kOther.m_fAge;
  m_fLifeSpan = kOther.m_fLifeSpan;
  m_fLastUpdate = kOther.m_fLastUpdate;
  // m_usVertexID stays as it is, since it names the slot this record belongs to and not the
  // particle in it.
  m_usGeneration = kOther.m_usGeneration;
}

bool NiParticleRecord::operator==(const NiParticleRecord& kOther) const {
  return m_kVelocity == kOther.m_kVelocity && m_kRotationAxis == kOther.m_kRotationAxis && m_fAge == kOther.m_fAge &&
         m_fLifeSpan == kOther.m_fLifeSpan && m_fLastUpdate == kOther.m_fLastUpdate &&
         m_usGeneration == kOther.m_usGeneration && m_usVertexID == kOther.m_usVertexID;
}

// The chain.

NiParticleModifier::NiParticleModifier() = default;

// Releasing the links in a loop keeps a long chain from nesting one destructor call per member.
NiParticleModifier::~NiParticleModifier() { NiReleaseChain(m_spNext, &NiParticleModifier::m_spNext); }

NiRefPtr<NiParticleModifier>& NiParticleModifier::ChainOf(NiParticleSystemController& kController) const {
  return kController.m_spModifiers;
}

NiParticlesData* NiParticleModifier::TargetData() const {
  return m_pkController != nullptr ? m_pkController->TargetData() : nullptr;
}

void NiParticleModifier::SetNext(NiParticleModifier* pkNext) {
  // If A leads to B, then B.SetNext(A) leaves B without a next member. The walks here end only at
  // a null link, so a loop would keep them going forever.
  m_spNext = NiChainReaches<NiParticleModifier>(pkNext, this) ? nullptr : pkNext;
}

void NiParticleModifier::Attach(NiParticleSystemController* pkController) {
  m_pkController = pkController;
  if (pkController == nullptr) return;
  NiRefPtr<NiParticleModifier>& spHead = ChainOf(*pkController);
  // A second entry would make the chain loop back on itself.
  if (NiChainReaches<NiParticleModifier>(spHead, this)) return;
  // This member's own rest of chain, if any, is given up: it now leads
  // into the controller's chain.
  m_spNext = spHead;
  // This must follow the line above it: once the head is overwritten, the old chain can be reached
  // only through m_spNext.
  spHead = this;
}

void NiParticleModifier::Detach() {
  if (m_pkController == nullptr) return;
  NiRefPtr<NiParticleModifier>& spHead = ChainOf(*m_pkController);
  // The chain may hold the last reference to this member. The extra one keeps it alive while the
  // links are changed and m_spNext is still read.
  NiRefPtr<NiParticleModifier> spHold = this;
  if (spHead.Get() == this) {
    spHead = m_spNext;
    return;
  }
  for (NiParticleModifier* pkItem = spHead; pkItem != nullptr; pkItem = pkItem->m_spNext) {
    if (pkItem->m_spNext.Get() == this) {
      pkItem->m_spNext = m_spNext;
      return;
    }
  }
}

bool NiParticleModifier::Apply(NiParticleRecord& kRecord, f32 fTime) {
  for (NiParticleModifier* pkItem = this; pkItem != nullptr; pkItem = pkItem->m_spNext) {
    // Once a member has removed the particle, the record must not go to later members, so the walk
    // ends at once.
    if (!pkItem->ApplyOwn(kRecord, fTime)) return false;
    if (!pkItem->PassesOn()) break;
  }
  return true;
}

void NiParticleModifier::InitChain(NiParticleRecord& kRecord) {
  for (NiParticleModifier* pkItem = this; pkItem != nullptr; pkItem = pkItem->m_spNext) {
    pkItem->InitParticle(kRecord);
    if (!pkItem->PassesOn()) break;
  }
}

void NiParticleModifier::CopyMembersTo(NiParticleModifier* pkClone) {
  AddToCloneMap(this, pkClone);
  // The controller's clone is found only if it is already in the clone map, so a controller has to
  // be entered there before its modifiers are cloned. Otherwise the clone has no controller.
  pkClone->m_pkController = NiKindCast<NiParticleSystemController>(FindClone(m_pkController));
  pkClone->m_spNext = nullptr;
  if (NiChainWalk::OwnPartOnly(this)) return;
  NiParticleModifier* pkLast = pkClone;
  for (NiParticleModifier* pkItem = m_spNext; pkItem != nullptr && pkLast != nullptr; pkItem = pkItem->m_spNext) {
    NiChainWalk kWalk(pkItem);
    // The mark makes this NewClone come back without a tail, and the loop links the clones itself.
    // If a clone comes back null, pkLast turns null and the copied chain ends there.
    pkLast->m_spNext = NiKindCast<NiParticleModifier>(pkItem->NewClone());
    pkLast = pkLast->m_spNext;
  }
}

void NiParticleModifier::FixUpClone() {
  NiObject::FixUpClone();
  if (NiChainWalk::OwnPartOnly(this)) return;
  for (NiParticleModifier* pkItem = m_spNext; pkItem != nullptr; pkItem = pkItem->m_spNext) {
    NiChainWalk kWalk(pkItem);
    pkItem->FixUpClone();
  }
}

// Stream.

void NiParticleModifier::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  kStream.ReadLinkID();  // next
  kStream.ReadLinkID();  // controller
}

void NiParticleModifier::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  // The links come in the order their ids were read, next member first. Swapping these two lines
  // would cast each object to the wrong type and lose both links.
  SetNext(NiKindCast<NiParticleModifier>(kStream.GetNextLinkedObject()));
  m_pkController = NiKindCast<NiParticleSystemController>(kStream.GetNextLinkedObject());
}

bool NiParticleModifier::RegisterForSave(NiStream& kStream) {
  const bool bOwnPartOnly = NiChainWalk::OwnPartOnly(this);
  if (!NiObject::RegisterForSave(kStream)) return false;
  if (bOwnPartOnly) return true;
  for (NiParticleModifier* pkItem = m_spNext; pkItem != nullptr; pkItem = pkItem->m_spNext) {
    NiChainWalk kWalk(pkItem);
    if (!pkItem->RegisterForSave(kStream)) break;  // the rest is registered already
  }
  return true;
}

void NiParticleModifier::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  kStream.WriteLinkID(m_spNext);
  kStream.WriteLinkID(m_pkController);
}

bool NiParticleModifier::Equals(const NiObject* pkObject) const {
  const bool bOwnPartOnly = NiChainWalk::OwnPartOnly(this);
  if (!NiObject::Equals(pkObject)) return false;
  const NiParticleModifier* pkOther = static_cast<const NiParticleModifier*>(pkObject);
  // Only the presence of a controller is compared, so equal modifiers may belong to different
  // controllers.
  if ((m_pkController == nullptr) != (pkOther->m_pkController == nullptr)) return false;
  if (bOwnPartOnly) return true;
  const NiParticleModifier* pkTheirs = pkOther->m_spNext;
  for (const NiParticleModifier* pkMine = m_spNext; pkMine != nullptr; pkMine = pkMine->m_spNext) {
    if (pkTheirs == nullptr) return false;
    // Without the mark, Equals on this member would compare the whole rest of the chain again at
    // every step.
    NiChainWalk kWalk(pkMine);
    if (!pkMine->Equals(pkTheirs)) return false;
    pkTheirs = pkTheirs->m_spNext;
  }
  return true;
}
