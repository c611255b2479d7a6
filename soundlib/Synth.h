// The sound library as the engine calls it: start-up, group activation,
// master volume and output mode, sound effects by number with their
// controllers, and the studio operations. Every entry point masks the
// audio frame out while it touches the library's state.
//
// Start-up, in this order: SynthSetAllocHooks, SynthInit (64, 0, 64, 1, 0,
// 0x800000), the music streams (SynthStreamAllocate, SynthStream.h),
// SynthPushGroup, SynthSetMasterVolume (127, 0, 255), SynthSetOutputMode (1).
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthGroup.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthStream.h"

// volume 0-127; time in ms (0: at once); selector: a volume group, or 250-255
// for groups by kind (255: the song slots and the effects).
void SynthSetMasterVolume(u8 volume, u16 time, u8 selector);
// 0 mono, 1 stereo, 2 surround; other values change nothing.
void SynthSetOutputMode(u32 mode);

// Volume or pan 255: the effect entry's own. A handle, or -1.
u32 SynthStartEffect(u16 effect, u8 volume, u8 pan, u8 studio);
// 1 when a voice of the handle took the value, else 0.
u32 SynthSetController(u32 handle, u8 controller, u8 value);
u32 SynthSetController14(u32 handle, u8 controller, u16 value);
// Key-off to every voice of the handle; 1 when one was reached.
u32 SynthStopEffect(u32 handle);
// The handle while a voice of it lives, else -1.
u32 SynthCheckEffect(u32 handle);
// Voices running a macro or held by a stream.
u32 SynthCountActiveVoices();

void SynthActivateStudio(u8 studio, u8 outputMode, u32 flags);
void SynthDeactivateStudio(u8 studio);
// input: gains left, right and surround (0-127) and the source studio.
u32 SynthStudioAddInput(u8 studio, const u8* input);
u32 SynthStudioRemoveInput(u8 studio, const u8* input);
