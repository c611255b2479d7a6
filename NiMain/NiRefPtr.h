// A counted reference to an NiRefCountedObject (or any class derived from
// it): holding a non-null object adds one to its count, letting go takes
// one away, and the last holder destroys the object.
#pragma once

#include <cstddef>
#include <utility>

#include "NiMain/NiRefCountedObject.h"

template <class T>
class NiRefPtr {
 public:
  NiRefPtr() = default;
  NiRefPtr(std::nullptr_t) {}
  NiRefPtr(T* object) : m_pObject(object) { Hold(); }
  NiRefPtr(const NiRefPtr& other) : m_pObject(other.m_pObject) { Hold(); }
  NiRefPtr(NiRefPtr&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
  template <class U>
  NiRefPtr(const NiRefPtr<U>& other) : m_pObject(other.Get()) {
    Hold();
  }
  ~NiRefPtr() { Release(); }

  NiRefPtr& operator=(T* object) {
    if (object != m_pObject) {
      // Take the new reference first: the old object may own the new one.
      T* old = m_pObject;
      m_pObject = object;
      Hold();
      if (old != nullptr) old->DecRefCount();
    }
    return *this;
  }
  NiRefPtr& operator=(const NiRefPtr& other) { return *this = other.m_pObject; }
  NiRefPtr& operator=(NiRefPtr&& other) noexcept {
    if (this != &other) {
      T* old = m_pObject;
      m_pObject = std::exchange(other.m_pObject, nullptr);
      if (old != nullptr) old->DecRefCount();
    }
    return *this;
  }

  // Takes source's object when it is non-null and differs from the current
  // one; a null source leaves the current object. The temporary is let go in
  // every case.
  void AssignNonNull(NiRefPtr&& source) {
    NiRefPtr temporary(std::move(source));
    if (temporary.m_pObject != nullptr && temporary.m_pObject != m_pObject) *this = temporary.m_pObject;
  }

  T* Get() const { return m_pObject; }
  T* operator->() const { return m_pObject; }
  T& operator*() const { return *m_pObject; }
  explicit operator bool() const { return m_pObject != nullptr; }
  operator T*() const { return m_pObject; }

  // Compared with another counted reference or a raw pointer of any type
  // whose pointers compare with T*: the templates match exactly, so neither
  // side is first converted to the other (which made the comparison
  // ambiguous, either way round, for some compilers).
  template <class U>
  requires requires(const T* p, const U* q) { p == q; }
  friend bool operator==(const NiRefPtr& a, const NiRefPtr<U>& b) { return a.m_pObject == b.Get(); }
  template <class U>
  requires requires(const T* p, const U* q) { p == q; }
  friend bool operator==(const NiRefPtr& a, U* b) { return a.m_pObject == b; }
  friend bool operator==(const NiRefPtr& a, std::nullptr_t) { return a.m_pObject == nullptr; }

 private:
  void Hold() {
    if (m_pObject != nullptr) m_pObject->IncRefCount();
  }
  void Release() {
    if (m_pObject != nullptr) std::exchange(m_pObject, nullptr)->DecRefCount();
  }

  T* m_pObject = nullptr;
};
