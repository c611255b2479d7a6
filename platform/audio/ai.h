// Host stand-in for the console's audio interface: a DMA engine that plays
// blocks of 16-bit stereo samples (left, right, big-endian) at 32,000 Hz.
//
// At the start of every block the interface takes the block last programmed
// with AIInitDMA and raises the DMA callback at interrupt level, so the
// callback can program the block after it. A block that is not programmed
// again in time plays again; the interface never stalls.
#pragma once

#include "platform/os/types.h"

constexpr u32 AI_SAMPLE_RATE = 32000;

using AIDCallback = void (*)();

// Starts the interface (the stack is not used on the host). Calling it again
// does nothing.
void AIInit(u8* stack);
// Installs the DMA callback; returns the previous one.
AIDCallback AIRegisterDMACallback(AIDCallback callback);
// Programs the next block: a main-memory address (any view) and a length in
// bytes, a non-zero multiple of 32. A block outside the arena, or a length
// that is not such a multiple, is a program error.
void AIInitDMA(u32 address, u32 length);
// Starts playing: the programmed block is taken at once; its callback comes
// after this call returns.
void AIStartDMA();
