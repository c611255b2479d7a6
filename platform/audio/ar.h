// Host stand-in for the console's audio RAM: a host byte array addressed by
// 32-bit audio-RAM addresses. Its size is a host setting (HostARSetSize in
// AudioHost.h); the first bytes are reserved for the system.
#pragma once

#include "platform/os/types.h"

// Starts audio RAM and returns the base address (the block stack is kept for
// the caller's sake only). Calling it again returns the base.
u32 ARInit(u32* stack, u32 numEntries);
// The first address free for the program: a multiple of 32 past the
// reserved area.
u32 ARGetBaseAddress();
// Total bytes of audio RAM.
u32 ARGetSize();
