// A doubly linked list whose nodes come from the list's own pool. Appending
// takes a free node; when none is left the list allocates a block of as many
// nodes as its block size and chains them as the free nodes. Removing a node
// puts it back on the free chain. Blocks are freed only with the list, so a
// list that is filled and emptied frame after frame allocates nothing once
// its pool has grown. Items are plain values (pointers are not held).
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

template <class T>
class NiTList {
 public:
  MAVO_ALLOC_OPERATORS

  struct Node {
    T m_element;
    Node* m_pkNext;
    Node* m_pkPrev;
  };

  explicit NiTList(u32 uiBlockSize = 2) : m_uiBlockSize(uiBlockSize != 0 ? uiBlockSize : 1) {}
  ~NiTList() { FreeBlocks(); }

  NiTList(const NiTList&) = delete;
  NiTList& operator=(const NiTList&) = delete;

  u32 GetSize() const { return m_uiCount; }
  bool IsEmpty() const { return m_uiCount == 0; }
  Node* GetHead() const { return m_pkHead; }
  Node* GetTail() const { return m_pkTail; }
  u32 GetBlockSize() const { return m_uiBlockSize; }
  // Sets the size of the blocks allocated from now on.
  void SetBlockSize(u32 uiBlockSize) { m_uiBlockSize = uiBlockSize != 0 ? uiBlockSize : 1; }
  // How many blocks the pool has allocated.
  u32 GetBlockCount() const {
    u32 uiCount = 0;
    for (Block* pkBlock = m_pkBlocks; pkBlock != nullptr; pkBlock = pkBlock->m_pkNext) ++uiCount;
    return uiCount;
  }

  // Appends the element; answers its node, or null when no node could be
  // had (the list is then unchanged).
  Node* AddTail(const T& element) {
    Node* pkNode = TakeFreeNode();
    if (pkNode == nullptr) return nullptr;
    pkNode->m_element = element;
    pkNode->m_pkNext = nullptr;
    pkNode->m_pkPrev = m_pkTail;
    if (m_pkTail != nullptr) {
      m_pkTail->m_pkNext = pkNode;
    } else {
      m_pkHead = pkNode;
    }
    m_pkTail = pkNode;
    ++m_uiCount;
    return pkNode;
  }

  // Unlinks the node (one of this list's) and returns it to the free chain.
  void RemoveNode(Node* pkNode) {
    if (pkNode->m_pkPrev != nullptr) {
      pkNode->m_pkPrev->m_pkNext = pkNode->m_pkNext;
    } else {
      m_pkHead = pkNode->m_pkNext;
    }
    if (pkNode->m_pkNext != nullptr) {
      pkNode->m_pkNext->m_pkPrev = pkNode->m_pkPrev;
    } else {
      m_pkTail = pkNode->m_pkPrev;
    }
    pkNode->m_element = T();
    pkNode->m_pkPrev = nullptr;
    pkNode->m_pkNext = m_pkFree;
    m_pkFree = pkNode;
    --m_uiCount;
  }

  // The first node holding the element, or null.
  Node* FindNode(const T& element) const {
    for (Node* pkNode = m_pkHead; pkNode != nullptr; pkNode = pkNode->m_pkNext) {
      if (pkNode->m_element == element) return pkNode;
    }
    return nullptr;
  }

  // Removes the first node holding the element; false when there is none.
  bool Remove(const T& element) {
    Node* pkNode = FindNode(element);
    if (pkNode == nullptr) return false;
    RemoveNode(pkNode);
    return true;
  }

  // Every node back to the free chain; the blocks stay.
  void RemoveAll() {
    while (m_pkHead != nullptr) RemoveNode(m_pkHead);
  }

 private:
  struct Block {
    Block* m_pkNext;
    Node* m_pkNodes;
  };

  Node* TakeFreeNode() {
    if (m_pkFree == nullptr) {
      Block* pkBlock = static_cast<Block*>(MAVOAlloc(sizeof(Block), __LINE__, "NiMain/NiTList"));
      if (pkBlock == nullptr) return nullptr;
      pkBlock->m_pkNodes = MAVO_NEW_ARRAY(Node, m_uiBlockSize);
      if (pkBlock->m_pkNodes == nullptr) {
        MAVOFree(pkBlock);
        return nullptr;
      }
      for (u32 i = 0; i < m_uiBlockSize; ++i) {
        pkBlock->m_pkNodes[i].m_pkNext = i + 1 < m_uiBlockSize ? &pkBlock->m_pkNodes[i + 1] : nullptr;
        pkBlock->m_pkNodes[i].m_pkPrev = nullptr;
      }
      pkBlock->m_pkNext = m_pkBlocks;
      m_pkBlocks = pkBlock;
      m_pkFree = pkBlock->m_pkNodes;
    }
    Node* pkNode = m_pkFree;
    m_pkFree = pkNode->m_pkNext;
    return pkNode;
  }

  void FreeBlocks() {
    while (m_pkBlocks != nullptr) {
      Block* pkBlock = m_pkBlocks;
      m_pkBlocks = pkBlock->m_pkNext;
      MAVODeleteArray(pkBlock->m_pkNodes);
      MAVOFree(pkBlock);
    }
    m_pkHead = m_pkTail = m_pkFree = nullptr;
    m_uiCount = 0;
  }

  u32 m_uiCount = 0;
  Node* m_pkHead = nullptr;
  Node* m_pkTail = nullptr;
  Node* m_pkFree = nullptr;
  Block* m_pkBlocks = nullptr;
  u32 m_uiBlockSize;
};
