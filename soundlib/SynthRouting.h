// The routing evaluator: a routing list turned into one 14-bit value from
// its source controllers, the voice's thirteen cached routed parameters,
// and the studios' aux-bus parameters.
//
// Values are 14-bit, 0-16383; a bipolar value has its zero at 8192.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthVoice.h"

enum SynthRoutingList : u32 {
  kSynthRouteVolume = 0,
  kSynthRoutePan = 1,
  kSynthRouteSpan = 2,
  kSynthRouteBend = 3,
  kSynthRoutePitchScale = 4,
  kSynthRouteModulation = 5,
  kSynthRouteSustain = 6,
  kSynthRoutePortamento = 7,
  kSynthRouteSendAPre = 8,
  kSynthRouteSendA = 9,
  kSynthRouteSendBPre = 10,
  kSynthRouteSendB = 11,
  kSynthRouteTremolo = 12,
};
// Bit 31 of a channel's dirty word: every studio aux parameter.
constexpr u32 kSynthAuxAllDirty = 1u << 31;

// Evaluates the list with the voice (or none) on the channel and set, and
// stores the result in the list.
u16 SynthEvaluateRouting(SynthVoice* voice, SynthRouting* list, u8 channel, u8 set);

u16 SynthRoutedVolume(SynthVoice* voice);
u16 SynthRoutedPan(SynthVoice* voice);
u16 SynthRoutedSpan(SynthVoice* voice);
u16 SynthRoutedPitchBend(SynthVoice* voice);
u16 SynthRoutedPitchScale(SynthVoice* voice);
u16 SynthRoutedModulation(SynthVoice* voice);
u16 SynthRoutedSustain(SynthVoice* voice);
u16 SynthRoutedSendAPre(SynthVoice* voice);
u16 SynthRoutedSendA(SynthVoice* voice);
u16 SynthRoutedSendBPre(SynthVoice* voice);
u16 SynthRoutedSendB(SynthVoice* voice);
u16 SynthRoutedTremolo(SynthVoice* voice);

// Parameter j (0-3) of a studio's aux bus A or B, re-evaluated only when it
// is dirty on the channel the bus follows.
u16 SynthStudioAuxAParam(u8 studio, u32 j, u8 channel, u8 set);
u16 SynthStudioAuxBParam(u8 studio, u32 j, u8 channel, u8 set);
