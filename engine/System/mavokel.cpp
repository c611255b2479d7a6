/*
 * Keeps a tree of objects and runs the stage walks over it. An object can hang in two lists at
 * once, its parent's children and its class registration's instances, and class queries are
 * answered through the second. RunStage calls an object's handlers around the walk of its
 * children; results travel upwards, and the level above does the deleting. Destruction first cuts
 * references and list links in Detach, and only then does the base destructor delete the children.
 */
#include "engine/System/mavokel.h"

#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistration.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavotreeprefix.h"

using ChildList = MAVOList<CMAVOKelChildKind>;
using InstanceList = MAVOList<CMAVOKelInstanceKind>;
using ReferrerList = MAVOList<CMAVOKelReferrerKind>;
using OwnedReferenceList = MAVOList<CMAVOKelOwnedReferenceKind>;

// ---- Child list ------------------------------------------------------------

CMAVOKelChildList::CMAVOKelChildList() : m_flags(1) {}

// For a CMAVOKel this runs after its own destructor, so the object has already left its parent and
// its class when its children are deleted.
CMAVOKelChildList::~CMAVOKelChildList() { DeleteAllChildren(); }

CMAVOKel* CMAVOKelChildList::Next(CMAVOKel* child) { return ChildList::Next(this, child); }
CMAVOKel* CMAVOKelChildList::Prev(CMAVOKel* child) { return ChildList::Prev(this, child); }

void CMAVOKelChildList::MoveToFront(CMAVOKel* object) { ChildList::MoveToFront(this, object); }
void CMAVOKelChildList::MoveToBack(CMAVOKel* object) { ChildList::MoveToBack(this, object); }

void CMAVOKelChildList::DeleteAllChildren() {
  // Each child leaves this list as it dies.
  while (CMAVOKel* child = m_children.first) delete child;
}

// ---- Construction ----------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOKel)

void CMAVOKel::InitScript(CMAVOKelRegistration* registration) { registration->SetParentClassId(0); }

CMAVOKel::CMAVOKel(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : id(0), propagatestate(0), propagatestage(MAVO_ALLSTAGES), enablestage(MAVO_ALLSTAGES) {
  Attach(parent, registration);
}

CMAVOKel::~CMAVOKel() { Detach(); }

void CMAVOKel::Attach(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) {
  // Both heads are cleared without unlinking anything, so an object that still has referrers or
  // owned references must go through Detach before being attached again.
  m_referrers = {};
  m_ownedReferences = {};
  if (parent != nullptr) ChildList::AddLast(parent, this);
  if (registration != nullptr) InstanceList::AddLast(registration, this);
}

// Referrers are only unlinked, because they belong to the objects that created them, while the
// references this object owns are deleted. Children are not touched.
void CMAVOKel::Detach() {
  while (CMAVOKelReference* reference = m_referrers.first) RemoveReferrer(reference);
  DeleteOwnedReferences();
  ChildList::Remove(this);
  InstanceList::Remove(this);
}

// ---- Handlers and walks ----------------------------------------------------

int CMAVOKel::OnEvent(CAMAVOEvent*) { return 0; }

// The base handlers switch themselves off: a handler that a class does not
// override runs at most once until its bit is set again.
int CMAVOKel::PostStage1(u32) {
  enablestage &= MAVO_ALLSTAGES & ~MAVO_POSTSTAGE1;
  return MAVO_STAGE_CONTINUE;
}
int CMAVOKel::PostStage2(u32) {
  enablestage &= MAVO_ALLSTAGES & ~MAVO_POSTSTAGE2;
  return MAVO_STAGE_CONTINUE;
}
int CMAVOKel::PreStage1(u32) {
  enablestage &= MAVO_ALLSTAGES & ~MAVO_PRESTAGE1;
  return MAVO_STAGE_CONTINUE;
}
int CMAVOKel::PreStage2(u32) {
  enablestage &= MAVO_ALLSTAGES & ~MAVO_PRESTAGE2;
  return MAVO_STAGE_CONTINUE;
}

int CMAVOKel::RunStage1(u32 mask, u32 argument) {
  return RunStage(mask, argument, MAVO_PRESTAGE1, MAVO_POSTSTAGE1, &CMAVOKel::PreStage1, &CMAVOKel::PostStage1,
                  &CMAVOKel::RunStage1);
}

int CMAVOKel::RunStage2(u32 mask, u32 argument) {
  return RunStage(mask, argument, MAVO_PRESTAGE2, MAVO_POSTSTAGE2, &CMAVOKel::PreStage2, &CMAVOKel::PostStage2,
                  &CMAVOKel::RunStage2);
}

// Runs the pre handler, the children and the post handler in that order. A handler must not delete
// its own object but return MAVO_STAGE_DELETE, since the level above still reads the object's
// sibling link after the walk. For the object the walk started at, acting on that result is left
// to the outside caller.
int CMAVOKel::RunStage(u32 mask, u32 argument, u32 preBit, u32 postBit, Handler pre, Handler post, Walk walk) {
  // The own mask is read once: a handler that changes enablestage affects
  // the next walk, not this one.
  const u32 own = mask & enablestage;
  if (own & preBit) {
    const int r = (this->*pre)(argument);
    // This return also passes over the post handler; the parent sees an ordinary result and goes
    // on to the next sibling.
    if (r == MAVO_STAGE_SKIP_CHILDREN) return MAVO_STAGE_CONTINUE;
    if (r == MAVO_STAGE_DELETE || r == MAVO_STAGE_DELETE_AND_STOP) return r;
  }
  // The object's own enablestage plays no part here, so one with its handlers off still passes the
  // walk on. Either bit opens the children; the narrowed mask decides which handlers run there.
  if ((propagatestage & mask) & (preBit | postBit)) {
    CMAVOKel* child = m_children.first;
    while (child != nullptr) {
      // Both fields are read again for every child: a handler that changes
      // them affects the children still to come.
      const int c = (child->*walk)(mask & propagatestage, propagatestate != 0 ? propagatestate : argument);
      // The next sibling is read after the child's walk, so objects added
      // behind the last child during the walk are reached this frame.
      CMAVOKel* next = child->m_sibling.next;
      if (c == MAVO_STAGE_DELETE) {
        delete child;
      } else if (c == MAVO_STAGE_DELETE_AND_STOP) {
        // The result changes to MAVO_STAGE_STOPPED on the way up; handing back the child's own
        // result would make the level above delete this object as well.
        delete child;
        return MAVO_STAGE_STOPPED;
      } else if (c == MAVO_STAGE_STOPPED) {
        return MAVO_STAGE_STOPPED;
      }
      child = next;
    }
  }
  if (own & postBit) {
    const int r = (this->*post)(argument);
    if (r == MAVO_STAGE_DELETE || r == MAVO_STAGE_DELETE_AND_STOP) return r;
  }
  return MAVO_STAGE_CONTINUE;
}

// ---- Finders ---------------------------------------------------------------

CMAVOKel* CMAVOKel::FindByName(const CMAVOString& wanted) {
  // An empty name equals nothing, so unnamed objects never match and an empty wanted finds none.
  // The search goes depth first, each object before its children.
  if (name == wanted) return this;
  for (CMAVOKel* child = m_children.first; child != nullptr; child = child->m_sibling.next) {
    if (CMAVOKel* found = child->FindByName(wanted)) return found;
  }
  return nullptr;
}

CMAVOKel* CMAVOKel::FindById(s32 wanted) {
  // The constructor sets id to 0, so a search for 0 stops at the first object still at that value,
  // this one included.
  if (id == wanted) return this;
  for (CMAVOKel* child = m_children.first; child != nullptr; child = child->m_sibling.next) {
    if (CMAVOKel* found = child->FindById(wanted)) return found;
  }
  return nullptr;
}

CMAVOKel* CMAVOKel::FindChildByName(const CMAVOString& wanted) {
  for (CMAVOKel* child = m_children.first; child != nullptr; child = child->m_sibling.next) {
    if (child->name == wanted) return child;
  }
  return nullptr;
}

CMAVOKel* CMAVOKel::FindChildById(s32 wanted) {
  for (CMAVOKel* child = m_children.first; child != nullptr; child = child->m_sibling.next) {
    if (child->id == wanted) return child;
  }
  return nullptr;
}

CMAVOKel* CMAVOKel::FindChildByClassId(u32 classId) { return NextChildByClassId(nullptr, classId); }
CMAVOKel* CMAVOKel::FindChildByClass(u32 classId) { return NextChildByClass(nullptr, classId); }

namespace {

// The first object from the given one on (following siblings) of the exact
// class, or that is-a the class.
CMAVOKel* FirstOfClassFrom(CMAVOKel* object, u32 classId, bool derived) {
  for (; object != nullptr; object = object->GetNextSibling()) {
    if (derived ? object->IsA(classId) : object->GetClassId() == classId) return object;
  }
  return nullptr;
}

}  // namespace

// Feeding each result back in walks all matches. Fetch the next match before deleting the current
// one, as its sibling link is needed here.
CMAVOKel* CMAVOKel::NextChildByClassId(CMAVOKel* child, u32 classId) {
  return FirstOfClassFrom(Next(child), classId, false);
}
CMAVOKel* CMAVOKel::NextChildByClass(CMAVOKel* child, u32 classId) {
  return FirstOfClassFrom(Next(child), classId, true);
}
CMAVOKel* CMAVOKel::NextSiblingByClassId(u32 classId) { return FirstOfClassFrom(m_sibling.next, classId, false); }
CMAVOKel* CMAVOKel::NextSiblingByClass(u32 classId) { return FirstOfClassFrom(m_sibling.next, classId, true); }

// The search begins at the parent. In a chain root, A, B, C a call on C tests B, then A, and
// returns null on reaching the root without testing it.
CMAVOKel* CMAVOKel::FindAncestorByClass(u32 classId) {
  // An ancestor qualifies only while it has an object above it: the root,
  // whose parent is the object-system singleton, is never returned.
  CMAVOKelChildList* up = m_sibling.list;
  while (up != nullptr && up->IsObject()) {
    CMAVOKel* ancestor = static_cast<CMAVOKel*>(up);
    CMAVOKelChildList* above = ancestor->m_sibling.list;
    if (above == nullptr || !above->IsObject()) return nullptr;
    if (ancestor->IsA(classId)) return ancestor;
    up = above;
  }
  return nullptr;
}

CMAVOKel* CMAVOKel::ParentIfClass(u32 classId) {
  CMAVOKelChildList* parent = m_sibling.list;
  if (parent == nullptr || !parent->IsObject()) return nullptr;
  CMAVOKel* object = static_cast<CMAVOKel*>(parent);
  return object->IsA(classId) ? object : nullptr;
}

// ---- References ------------------------------------------------------------

CMAVOKelReference* CMAVOKel::CreateReference(CMAVOKel* target) {
  // The reference is built with this object as its owner and dies with it; with a null target it
  // joins no referrer list yet.
  CMAVOKelReference* reference = MAVO_NEW CMAVOKelReference(this);
  if (reference != nullptr && target != nullptr) target->AddReferrer(reference);
  return reference;
}

void CMAVOKel::AddReferrer(CMAVOKelReference* reference) {
  // A reference still pointing elsewhere leaves that target's list first.
  ReferrerList::MoveToBack(this, reference);
}

// Works from the reference alone, so it is taken out of whichever object's list it is in, not
// necessarily this one's.
void CMAVOKel::RemoveReferrer(CMAVOKelReference* reference) { ReferrerList::Remove(reference); }

CMAVOKelReference* CMAVOKel::NextReferrer(CMAVOKelReference* reference) { return ReferrerList::Next(this, reference); }
CMAVOKelReference* CMAVOKel::PrevReferrer(CMAVOKelReference* reference) { return ReferrerList::Prev(this, reference); }
CMAVOKelReference* CMAVOKel::NextOwnedReference(CMAVOKelReference* reference) {
  return OwnedReferenceList::Next(this, reference);
}
CMAVOKelReference* CMAVOKel::PrevOwnedReference(CMAVOKelReference* reference) {
  return OwnedReferenceList::Prev(this, reference);
}

void CMAVOKel::DeleteOwnedReferences() {
  // Each reference leaves both of its lists as it dies.
  while (CMAVOKelReference* reference = m_ownedReferences.first) delete reference;
}

// ---- Accessors -------------------------------------------------------------

const char* CMAVOKel::GetClassName() const {
  // The list the instance link belongs to is the class registration itself. An object in no such
  // list has a null class name, class id 0 and is-a nothing.
  CMAVOKelRegistration* registration = m_instance.list;
  return registration != nullptr ? registration->GetName() : nullptr;
}

u32 CMAVOKel::GetClassId() const {
  CMAVOKelRegistration* registration = m_instance.list;
  return registration != nullptr ? registration->GetClassId() : 0;
}

bool CMAVOKel::IsA(u32 classId) const {
  CMAVOKelRegistration* registration = m_instance.list;
  return registration != nullptr && registration->IsA(classId);
}

u32 CMAVOKel::StateIdA() {
  static const u32 value = CMAVOKelRegistrationManager::NewTypeId();
  return value;
}

u32 CMAVOKel::StateIdB() {
  static const u32 value = CMAVOKelRegistrationManager::NewTypeId();
  return value;
}

// ---- Dump ------------------------------------------------------------------

char* CMAVOKel::FormatDumpLine(char* buffer, u32 size, int depth) const {
  MAVOTreePrefix prefix(buffer, size);
  prefix.AddSegments(
      this, depth,
      [](const CMAVOKel* o) -> const CMAVOKel* {
        CMAVOKelChildList* parent = o->GetParent();
        return parent != nullptr && parent->IsObject() ? static_cast<const CMAVOKel*>(parent) : nullptr;
      },
      [](const CMAVOKel* o) { return o->GetNextSibling() != nullptr; });
  prefix.AddConnector(m_sibling.next != nullptr);
  const char* className = GetClassName();
  // The fallbacks are needed because c_str() is null for an empty name, and printf-style %s must
  // not be given a null pointer.
  prefix.Append("%s '%s' [%d:%d:%d]\n", className != nullptr ? className : "",
                name.c_str() != nullptr ? name.c_str() : "", enablestage, propagatestage, propagatestate);
  return buffer;
}

void CMAVOKel::Dump(int depth) {
  // The line is a debug aid: formatted and discarded.
  if (char* line = static_cast<char*>(MAVOAlloc(kMAVODumpLineSize, __LINE__, __FILE__))) {
    FormatDumpLine(line, kMAVODumpLineSize, depth);
    MAVOFree(line);
  }
  CMAVOKelChildIterator it(this);
  while (CMAVOKel* child = it.Next()) child->Dump(depth + 1);
}

// ---- Tree iterator ---------------------------------------------------------

CMAVOKel* CMAVOKelTreeIterator::Next() {
  if (m_start == nullptr) return nullptr;
  if (m_current == nullptr) {
    m_current = m_start;
    m_parent = m_start->GetParent();
    return m_current;
  }
  // The object returned last is read here, so it must still be alive and in the tree when Next is
  // called again.
  if (CMAVOKel* child = m_current->First()) {
    m_parent = m_current;
    m_current = child;
    return m_current;
  }
  // No children: the next sibling, climbing while there is none. The start
  // object's own siblings are never visited.
  while (m_current != m_start) {
    // For S with children A and B, and A1 under A, the order is S, A, A1, B. After A1 the loop
    // climbs to A and finds B; m_parent stays as it is, because siblings share it.
    if (CMAVOKel* sibling = m_current->GetNextSibling()) {
      m_current = sibling;
      return m_current;
    }
    if (m_parent == m_start) break;
    m_current = static_cast<CMAVOKel*>(m_parent);
    m_parent = m_current->GetParent();
  }
  m_current = nullptr;
  // m_start is cleared too, since a null m_current alone would begin the walk again.
  m_start = nullptr;
  return nullptr;
}
