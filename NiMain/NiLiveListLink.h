// Membership of an object in the program-wide list of the live objects of
// its class, newest first: a member of the object, entered when the object
// is made and left when it goes. Nothing here holds a reference.
#pragma once

#include "engine/Mem/MAVONew.h"

template <class T>
class NiLiveListLink {
 public:
  explicit NiLiveListLink(T* pkOwner) : m_pkOwner(pkOwner), m_pkNext(ms_pkHead) {
    if (ms_pkHead != nullptr) ms_pkHead->m_pkPrev = this;
    ms_pkHead = this;
  }
  ~NiLiveListLink() {
    if (m_pkPrev != nullptr) {
      m_pkPrev->m_pkNext = m_pkNext;
    } else {
      ms_pkHead = m_pkNext;
    }
    if (m_pkNext != nullptr) m_pkNext->m_pkPrev = m_pkPrev;
  }
  NiLiveListLink(const NiLiveListLink&) = delete;
  NiLiveListLink& operator=(const NiLiveListLink&) = delete;

  // The newest live object, and the one made before this one.
  static T* GetHead() { return ms_pkHead != nullptr ? ms_pkHead->m_pkOwner : nullptr; }
  T* GetNext() const { return m_pkNext != nullptr ? m_pkNext->m_pkOwner : nullptr; }

 private:
  T* m_pkOwner;
  NiLiveListLink* m_pkPrev = nullptr;
  NiLiveListLink* m_pkNext;
  static inline NiLiveListLink* ms_pkHead = nullptr;
};

// A link of a chain that owns what follows it: destroying one object of the
// chain destroys the rest after it. The renderers' data on textures and
// blit sources are such chains, one object per renderer.
template <class T>
class NiOwnedChainLink {
 public:
  MAVO_ALLOC_OPERATORS

  NiOwnedChainLink() = default;
  virtual ~NiOwnedChainLink() { delete m_pkNext; }
  NiOwnedChainLink(const NiOwnedChainLink&) = delete;
  NiOwnedChainLink& operator=(const NiOwnedChainLink&) = delete;

  T* GetNext() const { return m_pkNext; }
  void SetNext(T* pkNext) { m_pkNext = pkNext; }

 private:
  T* m_pkNext = nullptr;
};
