/*
 * Answers whether two scene objects collide over a time span from up to three sources in a fixed
 * order: a self test of the first object, a walk down the children, and the contact of the two
 * bounding spheres. The constructor settles the sphere result, and ClassifyModes turns it and the
 * two modes into the flags that Answer and Walk obey. Nested questions go through the objects' own
 * collision operations, with temporary records for children. An answer of 1 is passed straight up
 * and ends the search.
 */
#include "NiMain/NiCollisionQuery.h"

#include "NiMain/NiNode.h"
#include "NiMain/NiTriBasedGeom.h"

namespace {
// The columns and rows of the decision tables.
enum ModeClass { kNone, kContinue, kNoVolume, kOther };

ModeClass ClassOf(u32 uiMode) {
  switch (uiMode) {
    case NiAVObject::PROPAGATE_NONE:
      return kNone;
    case NiAVObject::CONTINUE:
      return kContinue;
    case NiCollisionQuery::EFFECTIVE_NO_VOLUME:
      return kNoVolume;
    default:
      return kOther;
  }
}

// A stored mode that takes part in nothing.
constexpr u32 kCollisionQueryModeSkipped = 4;

// The temporary record of a child: not in a self test, bound test to do,
// the member's object and box-tree words kept.
NiCollisionMember ChildRecord(const NiCollisionMember& kRecord, NiAVObject* pkChild) {
  return NiCollisionMember{0, 2, kRecord.m_pkMember, pkChild, kRecord.ObbDepthLimit, kRecord.ObbSplitThreshold};
}
}  // namespace

u32 NiCollisionQuery::EffectiveMode(const NiAVObject* pkObject) {
  const u32 uiMode = pkObject->GetCollisionPropagation();
  if (uiMode == NiAVObject::USE_OBBS && pkObject->GetModelCollisionVolume() == nullptr) return EFFECTIVE_NO_VOLUME;
  return uiMode;
}

NiCollisionQuery::NiCollisionQuery(NiCollisionMember* pkFirst, NiCollisionMember* pkSecond, f32 fTime)
    : m_uiModeA(EffectiveMode(pkFirst->m_pkObject)),
      m_uiModeB(EffectiveMode(pkSecond->m_pkObject)),
      m_pkFirst(pkFirst),
      m_pkSecond(pkSecond),
      m_fTime(fTime) {
  if (pkFirst->m_uiBoundResult == 2) {
    m_uiBound = pkFirst->m_pkObject->TestBoundsCollision(pkSecond->m_pkObject, fTime) ? 1 : 0;
  } else {
    // A result handed down by the query that asked for this self test is
    // used once.
    m_uiBound = pkFirst->m_uiBoundResult != 0 ? 1 : 0;
    // The same first record is used again for the second object's children, and each of those
    // pairs needs a bound test of its own.
    pkFirst->m_uiBoundResult = 2;
  }
}

void NiCollisionQuery::ClassifyModes() {
  m_bSelfTest = m_bBoundContact = m_bDescendFirst = m_bDescendSecond = 0;
  const u32 uiH = m_uiBound;
  const u32 uiBIsNode = IsKindOf(m_pkSecond->m_pkObject, NiNode::ms_kRTTI) ? 1 : 0;
  const ModeClass eA = ClassOf(m_uiModeA);
  const ModeClass eB = ClassOf(m_uiModeB);

  // For example, two CONTINUE nodes with meeting spheres (uiH = 1) get m_bDescendFirst and
  // m_bSelfTest here. The self test then sets m_bDescendSecond and m_bBoundContact, so it walks
  // the second node's children before the spheres count as a contact, and the first node's
  // children follow after it.
  if (m_pkFirst->m_bInSelfTest == 0) {
    switch (eA) {
      case kNone:
        switch (eB) {
          case kNone:
            m_bBoundContact = uiH;
            break;
          case kContinue:
            m_bSelfTest = 1;
            m_bBoundContact = uiH;
            break;
          case kNoVolume:
            m_bSelfTest = uiBIsNode;
            break;
          case kOther:
            m_bSelfTest = uiH;
            break;
        }
        break;
      case kContinue:
        m_bDescendFirst = 1;
        m_bSelfTest = eB == kContinue ? 1 : eB == kOther ? uiH : (uiH & uiBIsNode);
        break;
      case kNoVolume:
        m_bDescendFirst = 1;
        m_bSelfTest = eB == kNone ? 0 : eB == kOther ? uiH : 1;
        break;
      case kOther:
        // For an object of this class the sphere result gates the descent: with the spheres apart
        // its children are not asked. A CONTINUE object or one without a volume descends either
        // way.
        m_bDescendFirst = uiH;
        m_bSelfTest = eB == kContinue ? 1 : 0;
        break;
    }
    return;
  }

  // In the self test: never again a self test, so the recursion ends.
  if (uiH == 0) {
    // Spheres that stay apart do not rule out the children of a CONTINUE object, so those are
    // still asked one by one.
    m_bDescendSecond = eB == kContinue ? 1 : 0;
    return;
  }
  switch (eA) {
    case kNone:
    case kContinue:
      m_bBoundContact = eB == kNone || eB == kContinue ? 1 : 0;
      m_bDescendSecond = eB != kNone ? 1 : 0;
      break;
    case kNoVolume:
      m_bDescendSecond = eB != kNone ? 1 : 0;
      break;
    case kOther:
      // The first object's children get fresh records with the self-test flag at 0, so they can
      // run self tests of their own.
      m_bDescendFirst = 1;
      break;
  }
}

int NiCollisionQuery::Test() { return Answer(true); }

int NiCollisionQuery::Find() { return Answer(false); }

int NiCollisionQuery::Answer(bool bReport) {
  ClassifyModes();
  NiAVObject* pkFirst = m_pkFirst->m_pkObject;
  NiAVObject* pkSecond = m_pkSecond->m_pkObject;
  if (m_bSelfTest != 0) {
    // The flag and the bound result travel in the shared record: a nested query reads the result
    // in its constructor and the flag in ClassifyModes. Without the flag it would choose a self
    // test again from the same inputs and recurse without end.
    m_pkFirst->m_bInSelfTest = 1;
    m_pkFirst->m_uiBoundResult = m_uiBound;
    const int iAnswer = bReport ? pkFirst->TestCollisions(m_fTime, m_pkFirst, m_pkSecond)
                                : pkFirst->FindCollisions(m_fTime, m_pkFirst, m_pkSecond);
    m_pkFirst->m_bInSelfTest = 0;
    // Whatever the object did with it, the handed-down result is spent.
    m_pkFirst->m_uiBoundResult = 2;
    if (iAnswer == 1) return 1;
  }
  if (Walk(bReport) == 1) return 1;
  if (m_uiBound == 0 || m_bBoundContact == 0) return 0;
  // For the yes/no form meeting spheres are enough; the reporting form goes on to work out time,
  // point and normals for the callbacks.
  if (!bReport) return 1;

  NiCollisionRecord kRecord;
  // The contact names both the object that was put into the group and the part that was hit; the
  // two differ once a walk has gone down.
  kRecord.m_pkObject0 = m_pkFirst->m_pkMember;
  kRecord.m_pkObject1 = m_pkSecond->m_pkMember;
  kRecord.m_pkPart0 = pkFirst;
  kRecord.m_pkPart1 = pkSecond;
  if (!pkFirst->FindBoundsCollision(pkSecond, m_fTime, kRecord.m_fTime, kRecord.m_kPoint, true, kRecord.m_kNormal0,
                                    kRecord.m_kNormal1)) {
    return 0;
  }
  return NiAVObject::InvokeCollisionCallbacks(kRecord) ? 1 : 0;
}

int NiCollisionQuery::Walk(bool bReport) {
  NiAVObject* pkFirst = m_pkFirst->m_pkObject;
  NiAVObject* pkSecond = m_pkSecond->m_pkObject;
  NiNode* pkFirstNode = NiKindCast<NiNode>(pkFirst);
  NiNode* pkSecondNode = NiKindCast<NiNode>(pkSecond);
  const f32 fTime = m_fTime;
  auto ask = [&](NiAVObject* pkObject, NiCollisionMember* pkRecord0, NiCollisionMember* pkRecord1) {
    const int iAnswer = bReport ? pkObject->TestCollisions(fTime, pkRecord0, pkRecord1)
                                : pkObject->FindCollisions(fTime, pkRecord0, pkRecord1);
    return iAnswer == 1;
  };

  if (m_bDescendFirst != 0 && pkFirstNode != nullptr) {
    for (u32 i = 0; i < pkFirstNode->GetArrayCount(); ++i) {
      NiAVObject* pkChild = pkFirstNode->GetAt(i);
      if (pkChild == nullptr || pkChild->GetCollisionPropagation() == kCollisionQueryModeSkipped) continue;
      // Working on a copy keeps the parent's record untouched by the nested query, which resets
      // the bound result and may raise the self-test flag.
      NiCollisionMember kChild = ChildRecord(*m_pkFirst, pkChild);
      if (ask(pkChild, &kChild, m_pkSecond)) return 1;
    }
  }
  if (m_bDescendSecond != 0 && pkSecondNode != nullptr) {
    for (u32 i = 0; i < pkSecondNode->GetArrayCount(); ++i) {
      NiAVObject* pkChild = pkSecondNode->GetAt(i);
      if (pkChild == nullptr || pkChild->GetCollisionPropagation() == kCollisionQueryModeSkipped) continue;
      if (!bReport && !IsKindOf(pkChild, NiNode::ms_kRTTI)) continue;
      NiCollisionMember kChild = ChildRecord(*m_pkSecond, pkChild);
      // This descent is chosen only inside a self test, and the first record goes on with its flag
      // still set, so the nested queries move down the second side without starting another self
      // test.
      if (ask(pkFirst, m_pkFirst, &kChild)) return 1;
    }
  }
  // Comes after both descents because ClassifyModes can ask for them while the spheres are apart.
  if (m_uiBound == 0) return 0;
  if (pkFirstNode == nullptr) return ask(pkFirst, m_pkFirst, m_pkSecond) ? 1 : 0;
  if (pkSecondNode == nullptr) {
    // The stored mode is read here, so USE_OBBS without a model volume stops too, although
    // m_uiModeA holds EFFECTIVE_NO_VOLUME for it.
    const u32 uiMode = pkFirst->GetCollisionPropagation();
    if (uiMode == NiAVObject::USE_TRIANGLES || uiMode == NiAVObject::USE_OBBS) return 0;
    return ask(pkSecond, m_pkSecond, m_pkFirst) ? 1 : 0;
  }

  // Both nodes: the triangle-geometry children of a side without a volume
  // answer for it, whatever their own modes.
  const bool bFirstNoVolume = m_uiModeA == EFFECTIVE_NO_VOLUME;
  const bool bSecondNoVolume = m_uiModeB == EFFECTIVE_NO_VOLUME;
  const bool bFirstPlain = m_uiModeA == NiAVObject::PROPAGATE_NONE || m_uiModeA == NiAVObject::CONTINUE;
  const bool bSecondPlain = m_uiModeB == NiAVObject::PROPAGATE_NONE || m_uiModeB == NiAVObject::CONTINUE;
  auto triChild = [](NiNode* pkNode, u32 i) {
    NiAVObject* pkChild = pkNode->GetAt(i);
    return IsKindOf(pkChild, NiTriBasedGeom::ms_kRTTI) ? pkChild : nullptr;
  };
  // Pairs the triangle children of both sides: 3 and 2 of them give up to 6 questions, fewer when
  // one answers 1.
  if (bFirstNoVolume && bSecondNoVolume) {
    for (u32 i = 0; i < pkFirstNode->GetArrayCount(); ++i) {
      NiAVObject* pkA = triChild(pkFirstNode, i);
      if (pkA == nullptr) continue;
      NiCollisionMember kA = ChildRecord(*m_pkFirst, pkA);
      for (u32 j = 0; j < pkSecondNode->GetArrayCount(); ++j) {
        NiAVObject* pkB = triChild(pkSecondNode, j);
        if (pkB == nullptr) continue;
        NiCollisionMember kB = ChildRecord(*m_pkSecond, pkB);
        if (ask(pkA, &kA, &kB)) return 1;
      }
    }
  } else if (bFirstNoVolume && bSecondPlain) {
    for (u32 i = 0; i < pkFirstNode->GetArrayCount(); ++i) {
      NiAVObject* pkA = triChild(pkFirstNode, i);
      if (pkA == nullptr) continue;
      NiCollisionMember kA = ChildRecord(*m_pkFirst, pkA);
      if (ask(pkA, &kA, m_pkSecond)) return 1;
    }
  } else if (bSecondNoVolume && bFirstPlain) {
    for (u32 j = 0; j < pkSecondNode->GetArrayCount(); ++j) {
      NiAVObject* pkB = triChild(pkSecondNode, j);
      if (pkB == nullptr) continue;
      NiCollisionMember kB = ChildRecord(*m_pkSecond, pkB);
      if (ask(pkB, &kB, m_pkFirst)) return 1;
    }
  }
  return 0;
}

int NiCollisionQuery::Run(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond, bool bReport) {
  // Checked before construction, because the constructor's initialisers already follow both
  // records to their objects.
  if (pkFirst == nullptr || pkSecond == nullptr || pkFirst->m_pkObject == nullptr || pkSecond->m_pkObject == nullptr) {
    return 0;
  }
  NiCollisionQuery kQuery(pkFirst, pkSecond, fTime);
  return bReport ? kQuery.Test() : kQuery.Find();
}
