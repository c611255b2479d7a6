// The engine's base object and the object tree.
//
// Every engine and game object is a CMAVOKel: a node of the object tree with
// a child list, a parent and siblings, its class registration, an id, a name,
// two stage masks and a forced argument for its children. Every frame the
// tree is walked twice from the root: stage 1 (update), then stage 2
// (render). At each object the walk calls the pre-stage handler, walks the
// children, then calls the post-stage handler; the object's masks decide
// which of these happen and the handlers' results steer the walk.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "engine/Mem/mavolist.h"
#include "engine/System/MAVOString.h"
#include "platform/os/types.h"

class CAMAVOEvent;
class CMAVOKel;
class CMAVOKelChildList;
class CMAVOKelReference;
class CMAVOKelRegistration;

// Stage-mask bits, the same in enablestage, propagatestage and the walk's
// mask.
enum : u32 {
  MAVO_PRESTAGE1 = 1,
  MAVO_POSTSTAGE1 = 2,
  MAVO_PRESTAGE2 = 4,
  MAVO_POSTSTAGE2 = 8,
  MAVO_ALLSTAGES = 15,
};

// Stage-handler results. Other values count as MAVO_STAGE_CONTINUE.
enum : int {
  MAVO_STAGE_CONTINUE = 0,
  MAVO_STAGE_DELETE = 1,         // the parent's walk deletes this object
  MAVO_STAGE_SKIP_CHILDREN = 2,  // pre-stage only: skip children and post-stage this time
  MAVO_STAGE_DELETE_AND_STOP = 3,
  MAVO_STAGE_STOPPED = 4,  // what a walk returns once the frame's walk was ended
};

// The list kinds an object takes part in.
struct CMAVOKelChildKind {
  using Owner = CMAVOKelChildList;
  using Element = CMAVOKel;
  static MAVOListRecord<CMAVOKel>& Record(CMAVOKelChildList* owner);
  static MAVOListLink<CMAVOKelChildList, CMAVOKel>& Link(CMAVOKel* element);
};
struct CMAVOKelInstanceKind {  // defined in mavokelregistration.h
  using Owner = CMAVOKelRegistration;
  using Element = CMAVOKel;
  static MAVOListRecord<CMAVOKel>& Record(CMAVOKelRegistration* owner);
  static MAVOListLink<CMAVOKelRegistration, CMAVOKel>& Link(CMAVOKel* element);
};
struct CMAVOKelReferrerKind {  // defined in mavokelreference.h
  using Owner = CMAVOKel;
  using Element = CMAVOKelReference;
  static MAVOListRecord<CMAVOKelReference>& Record(CMAVOKel* owner);
  static MAVOListLink<CMAVOKel, CMAVOKelReference>& Link(CMAVOKelReference* element);
};
struct CMAVOKelOwnedReferenceKind {  // defined in mavokelreference.h
  using Owner = CMAVOKel;
  using Element = CMAVOKelReference;
  static MAVOListRecord<CMAVOKelReference>& Record(CMAVOKel* owner);
  static MAVOListLink<CMAVOKel, CMAVOKelReference>& Link(CMAVOKelReference* element);
};

// Removal-safe iterator over the children of one object (or of the
// object-system singleton).
using CMAVOKelChildIterator = MAVOListIterator<CMAVOKelChildKind>;

// The children of an object, or of the object-system singleton. Flag bit 0
// marks an object: it is set on every CMAVOKel and clear on the singleton,
// so a climb up the parents knows where the objects end.
class CMAVOKelChildList {
 public:
  MAVO_ALLOC_OPERATORS

  CMAVOKelChildList();
  // Deletes all children.
  virtual ~CMAVOKelChildList();

  CMAVOKelChildList(const CMAVOKelChildList&) = delete;
  CMAVOKelChildList& operator=(const CMAVOKelChildList&) = delete;

  CMAVOKel* First() { return m_children.first; }
  CMAVOKel* Last() { return m_children.last; }
  CMAVOKel* Next(CMAVOKel* child);  // given null, the first child
  CMAVOKel* Prev(CMAVOKel* child);  // given null, the last child
  u32 Count() const { return m_children.count; }

  // Reparenting: takes the object out of its parent's list and makes it the
  // first or last child here.
  void MoveToFront(CMAVOKel* object);
  void MoveToBack(CMAVOKel* object);

  void DeleteAllChildren();

  u32 GetFlags() const { return m_flags; }
  bool IsObject() const { return (m_flags & 1) != 0; }

 protected:
  friend struct CMAVOKelChildKind;
  MAVOListRecord<CMAVOKel> m_children;
  u32 m_flags;
};

class CMAVOKel : public CMAVOKelChildList {
 public:
  // The class id given at registration; 0 until registered.
  static inline u32 ms_classId = 0;

  // Create function: one object under the parent with the registration of
  // CMAVOKel.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  // Script-initialisation: no parent class (top of the class tree).
  static void InitScript(CMAVOKelRegistration* registration);

  // The object becomes the parent's last child and its class's last
  // instance.
  CMAVOKel(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Leaves its referrers, deletes its owned references, leaves its parent
  // and its class, then (through the child-list base) deletes its children.
  ~CMAVOKel() override;

  virtual int OnEvent(CAMAVOEvent* event);
  virtual void Dump(int depth);
  virtual int PostStage1(u32 argument);
  virtual int PostStage2(u32 argument);
  virtual int PreStage1(u32 argument);
  virtual int PreStage2(u32 argument);
  // The walks of this object and its subtree; no class overrides them.
  virtual int RunStage1(u32 mask, u32 argument);
  virtual int RunStage2(u32 mask, u32 argument);

  void Attach(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  void Detach();

  // Finders. Names compare as strings do: an empty name matches nothing.
  CMAVOKel* FindByName(const CMAVOString& name);
  CMAVOKel* FindById(s32 id);
  CMAVOKel* FindChildByName(const CMAVOString& name);
  CMAVOKel* FindChildById(s32 id);
  CMAVOKel* FindChildByClassId(u32 classId);
  CMAVOKel* FindChildByClass(u32 classId);
  CMAVOKel* NextChildByClassId(CMAVOKel* child, u32 classId);
  CMAVOKel* NextChildByClass(CMAVOKel* child, u32 classId);
  CMAVOKel* NextSiblingByClassId(u32 classId);
  CMAVOKel* NextSiblingByClass(u32 classId);
  // Climbs from the parent; never returns the root.
  CMAVOKel* FindAncestorByClass(u32 classId);
  // The parent when it is an object of the class; null for the root.
  CMAVOKel* ParentIfClass(u32 classId);

  // Self-clearing references: those pointing at this object (referrers) and
  // those this object owns.
  CMAVOKelReference* CreateReference(CMAVOKel* target);
  void AddReferrer(CMAVOKelReference* reference);
  void RemoveReferrer(CMAVOKelReference* reference);
  CMAVOKelReference* FirstReferrer() { return m_referrers.first; }
  CMAVOKelReference* NextReferrer(CMAVOKelReference* reference);
  CMAVOKelReference* PrevReferrer(CMAVOKelReference* reference);
  u32 ReferrerCount() const { return m_referrers.count; }
  CMAVOKelReference* FirstOwnedReference() { return m_ownedReferences.first; }
  CMAVOKelReference* NextOwnedReference(CMAVOKelReference* reference);
  CMAVOKelReference* PrevOwnedReference(CMAVOKelReference* reference);
  u32 OwnedReferenceCount() const { return m_ownedReferences.count; }
  void DeleteOwnedReferences();

  const char* GetClassName() const;
  const CMAVOString& GetName() const { return name; }
  s32 GetId() const { return id; }
  u16 GetEnableStage() const { return enablestage; }
  void SetEnableStage(u16 mask) { enablestage = mask; }
  u32 GetClassId() const;
  // Whether the object's class is the given class or derives from it.
  bool IsA(u32 classId) const;

  CMAVOKelChildList* GetParent() const { return m_sibling.list; }
  CMAVOKel* GetNextSibling() const { return m_sibling.next; }
  CMAVOKel* GetPrevSibling() const { return m_sibling.prev; }
  CMAVOKelRegistration* GetRegistration() const { return m_instance.list; }

  // Process-wide state values, drawn once from the type-id counter; handed
  // down the tree as stage arguments.
  static u32 StateIdA();
  static u32 StateIdB();

  // The dump line of this object at the given depth ("|    " or five blanks
  // per ancestor below the dump's start, "|--" or "\--", then the class name,
  // name and masks), cut to fit the buffer. Returns the buffer.
  char* FormatDumpLine(char* buffer, u32 size, int depth) const;

 protected:
  friend struct CMAVOKelChildKind;
  friend struct CMAVOKelInstanceKind;
  friend struct CMAVOKelReferrerKind;
  friend struct CMAVOKelOwnedReferenceKind;

  MAVOListRecord<CMAVOKelReference> m_referrers;
  MAVOListRecord<CMAVOKelReference> m_ownedReferences;
  MAVOListLink<CMAVOKelChildList, CMAVOKel> m_sibling;      // parent, previous, next sibling
  MAVOListLink<CMAVOKelRegistration, CMAVOKel> m_instance;  // registration, previous, next instance

 public:
  s32 id;
  // When non-zero, the argument handed to the children's walks instead of
  // the one this object received.
  u32 propagatestate;
  u16 propagatestage;  // the stage mask handed on to the children
  u16 enablestage;     // which of this object's own handlers the walk calls
  CMAVOString name;

 private:
  using Handler = int (CMAVOKel::*)(u32);
  using Walk = int (CMAVOKel::*)(u32, u32);
  int RunStage(u32 mask, u32 argument, u32 preBit, u32 postBit, Handler pre, Handler post, Walk walk);
};

// Depth-first walk of a subtree: the start object, then every object below
// it in pre-order. Not removal-safe: the subtree must not change meanwhile.
class CMAVOKelTreeIterator {
 public:
  explicit CMAVOKelTreeIterator(CMAVOKel* start) : m_start(start) {}
  virtual ~CMAVOKelTreeIterator() = default;
  CMAVOKel* Next();

 private:
  CMAVOKel* m_current = nullptr;
  CMAVOKelChildList* m_parent = nullptr;
  CMAVOKel* m_start;
};

inline MAVOListRecord<CMAVOKel>& CMAVOKelChildKind::Record(CMAVOKelChildList* owner) { return owner->m_children; }
inline MAVOListLink<CMAVOKelChildList, CMAVOKel>& CMAVOKelChildKind::Link(CMAVOKel* element) {
  return element->m_sibling;
}
