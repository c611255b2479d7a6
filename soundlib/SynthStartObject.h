// Starting sound objects: a macro (one voice), a keymap (one object per key)
// or a layer (several objects over key ranges), resolved down to macros,
// every voice of one start chained behind the handle the caller gets. And
// the operations on a handle: controller writes, key-off, and the copy of a
// voice's controllers.
//
// Object ids: bits 15-14 select macro (00), keymap (01) or layer (10); 11 is
// refused. Starts nest at most kSynthMaxStartDepth keymaps and layers deep.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthVoice.h"

constexpr u32 kSynthMaxStartDepth = 8;
constexpr u32 kSynthKeymapBytes = 128 * 8;
constexpr u32 kSynthLayerEntryBytes = 12;

// What a start hands down the object tree to the macro start.
struct SynthStartParams {
  u8 priority;
  u8 voiceLimit;
  u16 rootId;
  u8 key;  // bit 7: an effect start
  u8 volume;
  u8 pan;  // 128: behind the listener
  u8 channel;
  u8 controllerSet;
  u8 songSection;
  u16 startStep;
  u8 secondVolumeGroup;
  u8 volumeGroup;
  u8 studio;
  u8 studioFlag;
};

u32 SynthStartEffectVoice(u16 effect, u8 volume, u8 pan, u8 studio, u8 studioFlag);
u32 SynthStartObject(u16 object, u8 priority, u8 voiceLimit, u8 key, u8 volume, u8 pan, u8 channel, u8 controllerSet,
                     u8 songSection, u16 startStep, u8 secondVolumeGroup, u8 volumeGroup, s16 priorityOffset, u8 studio,
                     u8 studioFlag);
// newHandle 1: a handle of its own; 0: the first voice's id.
u32 SynthStartLayer(u16 layer, const SynthStartParams& params, u8 newHandle);
u32 SynthStartKeymap(u16 keymap, const SynthStartParams& params, u8 newHandle);
u32 SynthLegatoRetrigger(u8 key, u8 channel, u8 set, u8 newHandle, u8* busy);

u32 SynthHandleSetController(u32 handle, u8 controller, u8 value);
u32 SynthHandleSetController14(u32 handle, u8 controller, u16 value);
u32 SynthHandleKeyOff(u32 handle);
void SynthCopyVoiceControllers(SynthVoice* to, const SynthVoice* from);
