// The engine's allocation interface: the tracked new operators, the macros
// that pass the source line and file, and the ways a block goes back to the
// allocator that owns it.
//
// Every engine block comes from one of the engine's allocators and carries a
// 12-byte header just before the caller's pointer naming the allocator that
// owns it and the size asked for. Freeing always returns the block to that
// owner, whatever allocator is current at the time. Caller pointers are
// 32-byte aligned. The C++ runtime's own global new and delete are left
// alone: a block is never freed by the side that did not make it.
//
// Allocating (the current allocator: a temporary heap while a
// CMAVOTempLocalHeap scope is open on this thread, else the small-object
// allocator):
//   CFoo* foo = MAVO_NEW CFoo(args);             // one object of a class with
//                                                // MAVO_ALLOC_OPERATORS, tracked
//   char* text = MAVO_NEW char[n];               // array of a trivial type
//   CBar* bars = MAVO_NEW_ARRAY(CBar, n);        // array of any type
//   CBaz* baz = MAVO_NEW_IN(allocator) CBaz;     // from a given allocator
//   void* raw = MAVOAlloc(n, __LINE__, __FILE__);
// Every form answers null when no memory can be had (and a raw request of 0
// bytes gives null). The operators are noexcept, so the compiler never
// constructs into a null block: `MAVO_NEW CFoo` simply yields null.
// Use MAVO_NEW_ARRAY, not MAVO_NEW T[n], for element types with a destructor:
// the language would put an element count in front of the elements.
//
// Freeing (null is ignored everywhere; never the runtime's plain delete on an
// engine block, unless the class carries MAVO_ALLOC_OPERATORS):
//   - A class whose root puts MAVO_ALLOC_OPERATORS in its body gets
//     class-level operators: `MAVO_NEW CFoo` and plain `new CFoo` allocate
//     from the engine, and `delete foo` (also through a base pointer, given a
//     virtual destructor) frees to the block's owner.
//   - An object built by hand in an engine block (placement new into
//     MAVOAlloc; MAVO_NEW refuses classes without the operators at compile
//     time): MAVODelete(foo). Arrays made with MAVO_NEW_ARRAY or
//     MAVO_NEW T[n]: MAVODeleteArray(arr) (the element count is read back
//     from the block header). Raw blocks: MAVOFree(p).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "platform/os/types.h"

class CMAVOAllocator;

// Raw engine blocks. MAVOAlloc serves from the current allocator,
// MAVOAllocIn from the given one; file and line go to the owner's tracker.
void* MAVOAlloc(std::size_t size, int line, const char* file) noexcept;
void* MAVOAllocIn(CMAVOAllocator* allocator, std::size_t size, int line, const char* file) noexcept;
// Gives the block back to the allocator named in its header.
void MAVOFree(void* p) noexcept;
// The size the block was asked for, from its header (0 for null).
u32 MAVOBlockSize(const void* p) noexcept;

// Tracked forms: current allocator, or the given one. A single object comes
// only from a class whose root carries MAVO_ALLOC_OPERATORS (the class's own
// operators are found first): any other would reach the deleted forms here
// and fail to compile, since a plain `delete` of it would hand an engine
// block to the runtime. Arrays of any type take the array forms.
void* operator new(std::size_t size, int line, const char* file) noexcept = delete;
void* operator new[](std::size_t size, int line, const char* file) noexcept;
void* operator new(std::size_t size, CMAVOAllocator* allocator, int line, const char* file) noexcept = delete;
void* operator new[](std::size_t size, CMAVOAllocator* allocator, int line, const char* file) noexcept;
// Matching forms the language calls only when a constructor throws (the
// engine throws nothing); they free to the block's owner.
void operator delete(void* p, int line, const char* file) noexcept;
void operator delete[](void* p, int line, const char* file) noexcept;
void operator delete(void* p, CMAVOAllocator* allocator, int line, const char* file) noexcept;
void operator delete[](void* p, CMAVOAllocator* allocator, int line, const char* file) noexcept;

#define MAVO_NEW new (__LINE__, __FILE__)
#define MAVO_NEW_IN(allocator) new ((allocator), __LINE__, __FILE__)
#define MAVO_NEW_ARRAY(T, count) MAVONewArray<T>((count), __LINE__, __FILE__)

// Class-level operators for engine class roots: engine allocation for every
// new-expression of the class and its subclasses, and delete back to the
// block's owner.
#define MAVO_ALLOC_OPERATORS                                                                                    \
  static void* operator new(std::size_t size) noexcept { return MAVOAlloc(size, 0, nullptr); }                  \
  static void* operator new(std::size_t size, int line, const char* file) noexcept {                            \
    return MAVOAlloc(size, line, file);                                                                         \
  }                                                                                                             \
  static void* operator new(std::size_t size, CMAVOAllocator* allocator, int line, const char* file) noexcept { \
    return MAVOAllocIn(allocator, size, line, file);                                                            \
  }                                                                                                             \
  static void* operator new(std::size_t, void* place) noexcept { return place; }                                \
  static void operator delete(void* p) noexcept { MAVOFree(p); }                                                \
  static void operator delete(void* p, int, const char*) noexcept { MAVOFree(p); }                              \
  static void operator delete(void* p, CMAVOAllocator*, int, const char*) noexcept { MAVOFree(p); }             \
  static void operator delete(void*, void*) noexcept {}

namespace MAVONewDetail {
template <class T>
void* MostDerived(T* p) noexcept {
  if constexpr (std::is_polymorphic_v<T>) {
    return const_cast<void*>(dynamic_cast<const volatile void*>(p));
  } else {
    return const_cast<void*>(static_cast<const volatile void*>(p));
  }
}
}  // namespace MAVONewDetail

// Destroys an engine object and frees its block to the owner.
template <class T>
void MAVODelete(T* p) noexcept {
  if (p == nullptr) return;
  void* block = MAVONewDetail::MostDerived(p);
  p->~T();
  MAVOFree(block);
}

// Array of count default-constructed elements, no count word in front, so
// the pointer stays 32-byte aligned; null when count is 0 or no memory.
template <class T>
T* MAVONewArray(std::size_t count, int line, const char* file) noexcept {
  if (count == 0) return nullptr;
  void* block = MAVOAlloc(count * sizeof(T), line, file);
  if (block == nullptr) return nullptr;
  T* elements = static_cast<T*>(block);
  for (std::size_t i = 0; i < count; ++i) ::new (static_cast<void*>(elements + i)) T();
  return elements;
}

// Destroys the elements (last first) and frees the array's block.
template <class T>
void MAVODeleteArray(T* p) noexcept {
  if (p == nullptr) return;
  if constexpr (!std::is_trivially_destructible_v<T>) {
    std::size_t count = MAVOBlockSize(p) / sizeof(T);
    while (count > 0) p[--count].~T();
  }
  // Array elements are exactly T: the array starts at p.
  MAVOFree(const_cast<void*>(static_cast<const volatile void*>(p)));
}
