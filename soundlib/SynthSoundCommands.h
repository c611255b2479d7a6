// The macro commands that set the sound of a voice: the sample and its
// pitch, volume, pan and envelopes, and the routing of controllers to the
// voice's parameters.
#pragma once

#include "platform/os/types.h"
#include "soundlib/SynthVoice.h"

// Milliseconds by 7-bit controller value: the envelope times of 0x16.
extern const u32 SynthControllerTimeTable[128];

// Executes the sound command in gSynthMacro.command; true when the voice
// stops running for this step.
bool SynthExecuteSoundCommand(SynthVoice* voice, u32 opcode);
// Points the core's hooks at the sound layer: the sound commands, the DSP
// voice records and the routed modulation.
void SynthInstallSoundHooks();
