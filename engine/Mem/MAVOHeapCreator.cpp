#include "engine/Mem/MAVOHeapCreator.h"

namespace {
void* TakeBlock(u32 size) { return new (__LINE__, "engine/Mem/MAVOHeapCreator") unsigned char[size]; }
}  // namespace

// The tracker member is not built yet when the base is: the base only keeps
// its address, and nothing is tracked before the constructor returns.
CMAVOHeapCreator::CMAVOHeapCreator(u32 size) : CMAVOHeapAllocator(TakeBlock(size), size, &ownTracker) {}

CMAVOHeapCreator::~CMAVOHeapCreator() { MAVOFree(block); }
