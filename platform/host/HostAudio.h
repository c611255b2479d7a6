// Sound out of the host's speakers: the audio interface's blocks played on
// the default SDL audio device (32,000 Hz stereo 16-bit; SDL converts to what
// the device wants). The device's queue paces the audio thread in real mode.
#pragma once

// Opens the device and routes the blocks to it. False, with one line on the
// debug console, when no device opens: the program then runs without sound.
bool HostAudioOpenDevice();
void HostAudioCloseDevice();
