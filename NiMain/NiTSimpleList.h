// A singly linked list whose first node lives inside its owner, so a list of
// one element costs no allocation. Items are pointers (not held) or counted
// references (each stored item holds one reference); a null item means
// "nothing" and is never stored.
#pragma once

#include <utility>

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

template <class T>
class NiTSimpleList {
 public:
  class Node {
   public:
    MAVO_ALLOC_OPERATORS
    const T& GetItem() const { return m_item; }
    Node* GetNext() const { return m_pNext; }

   private:
    friend class NiTSimpleList;
    T m_item = T();
    Node* m_pNext = nullptr;
  };

  NiTSimpleList() = default;
  ~NiTSimpleList() { RemoveAll(); }

  NiTSimpleList(const NiTSimpleList&) = delete;
  NiTSimpleList& operator=(const NiTSimpleList&) = delete;

  const Node* GetHead() const { return &m_first; }

  // The new item comes first; the old order follows.
  void AddHead(T item) {
    if (IsNull(item)) return;
    if (IsNull(m_first.m_item)) {
      m_first.m_item = std::move(item);
      return;
    }
    Node* node = new (__LINE__, "NiMain/NiTSimpleList") Node;
    if (node == nullptr) return;
    node->m_item = std::move(m_first.m_item);
    node->m_pNext = m_first.m_pNext;
    m_first.m_pNext = node;
    m_first.m_item = std::move(item);
  }

  void AddTail(T item) {
    if (IsNull(item)) return;
    Node* last = &m_first;
    while (last->m_pNext != nullptr) last = last->m_pNext;
    if (IsNull(last->m_item)) {
      last->m_item = std::move(item);
      return;
    }
    Node* node = new (__LINE__, "NiMain/NiTSimpleList") Node;
    if (node == nullptr) return;
    node->m_item = std::move(item);
    last->m_pNext = node;
  }

  // Removes the first node holding item (by identity).
  void Remove(const T& item) {
    if (IsNull(item) || IsEmpty()) return;
    if (m_first.m_item == item) {
      if (Node* second = m_first.m_pNext) {
        m_first.m_item = std::move(second->m_item);
        m_first.m_pNext = second->m_pNext;
        delete second;
      } else {
        m_first.m_item = T();
      }
      return;
    }
    for (Node* prev = &m_first; prev->m_pNext != nullptr; prev = prev->m_pNext) {
      Node* node = prev->m_pNext;
      if (node->m_item == item) {
        prev->m_pNext = node->m_pNext;
        delete node;
        return;
      }
    }
  }

  void RemoveAll() {
    Node* node = m_first.m_pNext;
    while (node != nullptr) {
      Node* next = node->m_pNext;
      delete node;
      node = next;
    }
    m_first.m_pNext = nullptr;
    m_first.m_item = T();
  }

  bool IsEmpty() const { return m_first.m_pNext == nullptr && IsNull(m_first.m_item); }

  bool Contains(const T& item) const {
    for (const Node* node = &m_first; node != nullptr; node = node->m_pNext) {
      if (node->m_item == item) return true;
    }
    return false;
  }

  u32 Count() const {
    u32 count = 0;
    for (const Node* node = &m_first; node != nullptr; node = node->m_pNext) {
      if (!IsNull(node->m_item)) ++count;
    }
    return count;
  }

 private:
  static bool IsNull(const T& item) { return item == T(); }

  Node m_first;
};
