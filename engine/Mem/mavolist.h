// Intrusive doubly linked lists with removal-safe iterators.
//
// The object system keeps its relations (children, class instances, the
// class tree, attachments, references, packs and their entries) in lists
// whose links live inside the elements. A list kind names who holds the list
// record (first, last, count), who the elements are, and where an element
// keeps its link record (the list it is in, previous, next):
//
//   struct MyKind {
//     using Owner = CMyOwner;
//     using Element = CMyElement;
//     static MAVOListRecord<Element>& Record(Owner* owner);
//     static MAVOListLink<Owner, Element>& Link(Element* element);
//   };
//
// MAVOList<MyKind> gives the list operations, MAVOListIterator<MyKind> the
// iterator. Every live iterator of a kind stands in one global chain for that
// kind; removing an element moves every iterator standing on it, so a walk
// survives the deletion or reparenting of any element, the current one
// included. Main thread only; nothing is locked and nothing is allocated.
#pragma once

#include "platform/os/types.h"

template <class Element>
struct MAVOListRecord {
  Element* first = nullptr;
  Element* last = nullptr;
  u32 count = 0;
};

template <class Owner, class Element>
struct MAVOListLink {
  Owner* list = nullptr;  // the owner whose list holds the element; null when in none
  Element* prev = nullptr;
  Element* next = nullptr;
};

template <class Kind>
class MAVOListIterator;

template <class Kind>
struct MAVOList {
  using Owner = typename Kind::Owner;
  using Element = typename Kind::Element;

  static Element* First(Owner* owner) { return Kind::Record(owner).first; }
  static Element* Last(Owner* owner) { return Kind::Record(owner).last; }
  static u32 Count(Owner* owner) { return Kind::Record(owner).count; }

  // The element after the given one, by the element's own links (an element
  // moved to another list continues there); given null, the first element.
  static Element* Next(Owner* owner, Element* element) {
    return element != nullptr ? Kind::Link(element).next : First(owner);
  }
  // The element before the given one; given null, the last element.
  static Element* Prev(Owner* owner, Element* element) {
    return element != nullptr ? Kind::Link(element).prev : Last(owner);
  }

  // The owner whose list holds the element, null when none.
  static Owner* ListOf(Element* element) { return Kind::Link(element).list; }

  static void AddFirst(Owner* owner, Element* element) {
    MAVOListRecord<Element>& record = Kind::Record(owner);
    MAVOListLink<Owner, Element>& link = Kind::Link(element);
    ++record.count;
    link.list = owner;
    link.prev = nullptr;
    link.next = record.first;
    if (record.first != nullptr) {
      Kind::Link(record.first).prev = element;
    } else {
      record.last = element;
    }
    record.first = element;
  }

  static void AddLast(Owner* owner, Element* element) {
    MAVOListRecord<Element>& record = Kind::Record(owner);
    MAVOListLink<Owner, Element>& link = Kind::Link(element);
    ++record.count;
    link.list = owner;
    link.next = nullptr;
    link.prev = record.last;
    if (record.last != nullptr) {
      Kind::Link(record.last).next = element;
    } else {
      record.first = element;
    }
    record.last = element;
  }

  // Takes the element out of the list that holds it. The iterators standing
  // on it are moved first, while its links still name its neighbours. An
  // element that is in no list is left alone.
  static void Remove(Element* element) {
    MAVOListLink<Owner, Element>& link = Kind::Link(element);
    Owner* owner = link.list;
    if (owner == nullptr) return;
    MAVOListIterator<Kind>::MoveOff(element);
    MAVOListRecord<Element>& record = Kind::Record(owner);
    --record.count;
    if (link.next != nullptr) {
      Kind::Link(link.next).prev = link.prev;
    } else {
      record.last = link.prev;
    }
    if (link.prev != nullptr) {
      Kind::Link(link.prev).next = link.next;
    } else {
      record.first = link.next;
    }
    link.list = nullptr;
    link.prev = nullptr;
    link.next = nullptr;
  }

  static void MoveToFront(Owner* owner, Element* element) {
    Remove(element);
    AddFirst(owner, element);
  }
  static void MoveToBack(Owner* owner, Element* element) {
    Remove(element);
    AddLast(owner, element);
  }
};

// Removal-safe iterator over one list. Made on the stack of the walk; it
// registers itself at the end of its kind's chain and leaves it when
// destroyed. The first forward step yields the first element, the first
// backward step the last. When the element last returned is removed, the next
// forward step yields its former successor and the next backward step its
// former predecessor.
template <class Kind>
class MAVOListIterator {
 public:
  using Owner = typename Kind::Owner;
  using Element = typename Kind::Element;

  // The chain holds the address of an iterator that usually lives on the
  // stack; the destructor takes it out again.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
  explicit MAVOListIterator(Owner* list) : m_list(list) {
    m_prevIterator = s_last;
    if (s_last != nullptr) {
      s_last->m_nextIterator = this;
    } else {
      s_first = this;
    }
    s_last = this;
  }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

  ~MAVOListIterator() {
    if (m_prevIterator != nullptr) {
      m_prevIterator->m_nextIterator = m_nextIterator;
    } else {
      s_first = m_nextIterator;
    }
    if (m_nextIterator != nullptr) {
      m_nextIterator->m_prevIterator = m_prevIterator;
    } else {
      s_last = m_prevIterator;
    }
  }

  MAVOListIterator(const MAVOListIterator&) = delete;
  MAVOListIterator& operator=(const MAVOListIterator&) = delete;

  // Forward step: the element after the forward cursor (the first when the
  // cursor is null); null at the end.
  Element* Next() {
    m_forward = MAVOList<Kind>::Next(m_list, m_forward);
    m_current = m_forward;
    m_backward = m_forward;
    return m_forward;
  }

  // Backward step: the element before the backward cursor (the last when the
  // cursor is null); null at the start.
  Element* Prev() {
    m_backward = MAVOList<Kind>::Prev(m_list, m_backward);
    m_current = m_backward;
    m_forward = m_backward;
    return m_backward;
  }

  // The element last returned; null after it was removed.
  Element* Current() const { return m_current; }

  // Moves every live iterator of this kind off an element that is about to
  // leave its list. Iterators are matched by element identity only.
  static void MoveOff(Element* element) {
    const MAVOListLink<Owner, Element>& link = Kind::Link(element);
    for (MAVOListIterator* it = s_first; it != nullptr; it = it->m_nextIterator) {
      if (it->m_backward == element) {
        it->m_backward = link.next;
        it->m_current = nullptr;
      }
      if (it->m_forward == element) {
        it->m_forward = link.prev;
        it->m_current = nullptr;
      }
    }
  }

  // The first and last live iterator of this kind (tests and debugging).
  static const MAVOListIterator* FirstLive() { return s_first; }
  static const MAVOListIterator* LastLive() { return s_last; }

 private:
  Element* m_current = nullptr;
  Element* m_backward = nullptr;
  Element* m_forward = nullptr;
  Owner* m_list;
  MAVOListIterator* m_prevIterator = nullptr;
  MAVOListIterator* m_nextIterator = nullptr;

  inline static MAVOListIterator* s_first = nullptr;
  inline static MAVOListIterator* s_last = nullptr;
};
