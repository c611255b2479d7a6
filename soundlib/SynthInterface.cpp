/*
 * The library's public calls for volume, output mode, effects and studios. They take the nested
 * interrupt mask, so the audio frame cannot change voices or mixer state halfway through, and then
 * mostly hand over to the voice, volume and mixer code. Effects are addressed by handle, studios
 * by index. The mask nests, so these calls may also be made with it already held.
 */
#include "soundlib/Synth.h"

#include "soundlib/SynthDSPVoice.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthStartObject.h"
#include "soundlib/SynthStream.h"
#include "soundlib/SynthVoice.h"
#include "soundlib/SynthVolume.h"

namespace {

using InterfaceCritical = SynthCriticalSection;

// The studio's records as an activation or a deactivation leaves them.
void ResetStudioRecords(u8 studio) {
  SynthMixerState& m = gSynthMixer;
  for (u32 bus = 0; bus < 2; ++bus) {
    m.auxParam[studio][bus] = nullptr;
    m.auxParamUser[studio][bus] = nullptr;
    m.auxChannel[studio][bus] = 255;
  }
}

}  // namespace

void SynthSetMasterVolume(u8 volume, u16 time, u8 selector) {
  const InterfaceCritical masked;
  SynthFadeGroups(volume, time, selector, kSynthFadeNone, kSynthNoOwner);
}

void SynthSetOutputMode(u32 mode) {
  // Indexed by mode: 0 is mono, 1 clears the word and 2 is surround. Higher modes are ignored.
  static constexpr u32 kWords[3] = {kSynthOutputMono, 0, kSynthOutputSurround};
  if (mode > 2) return;
  const InterfaceCritical masked;
  const u32 before = gSynthMixer.outputMode;
  gSynthMixer.outputMode = kWords[mode];
  SynthClearOutputModeWord();
  // Voices and streams are panned again only when the word really changed; setting the same mode
  // twice costs nothing more.
  if (gSynthMixer.outputMode == before) return;
  // Idle voices are marked as well, which saves testing each one.
  for (SynthVoice& v : gSynthVoices) v.flagsHigh |= kSynthPanUpdatePending;
  SynthStreamRepan();
}

u32 SynthStartEffect(u16 effect, u8 volume, u8 pan, u8 studio) {
  const InterfaceCritical masked;
  // The studio is checked before it indexes startFlags in the call below.
  if (gSynthConfig.initialised == 0 || studio >= kSynthStudios) return kSynthNoHandle;
  return SynthStartEffectVoice(effect, volume, pan, studio, gSynthMixer.startFlags[studio][1]);
}

u32 SynthSetController(u32 handle, u8 controller, u8 value) {
  const InterfaceCritical masked;
  return SynthHandleSetController(handle, controller, value);
}

u32 SynthSetController14(u32 handle, u8 controller, u16 value) {
  const InterfaceCritical masked;
  return SynthHandleSetController14(handle, controller, value);
}

u32 SynthStopEffect(u32 handle) {
  const InterfaceCritical masked;
  return SynthHandleKeyOff(handle);
}

u32 SynthCheckEffect(u32 handle) {
  const InterfaceCritical masked;
  // Gives back the caller's own handle while it still finds a voice, so the result can replace the
  // stored handle directly.
  return SynthLookupHandle(handle) != kSynthNoVoice ? handle : kSynthNoHandle;
}

u32 SynthCountActiveVoices() {
  const InterfaceCritical masked;
  u32 count = 0;
  // A voice counts once if it runs a macro, is reserved, or both.
  for (const SynthVoice& v : gSynthVoices) count += v.macro.data != nullptr || v.reserved != 0 ? 1 : 0;
  return count;
}

void SynthActivateStudio(u8 studio, u8 outputMode, u32 flags) {
  if (studio >= kSynthStudios) return;
  const InterfaceCritical masked;
  // The records are cleared before the output is set, so nothing from the studio's earlier use
  // carries over.
  ResetStudioRecords(studio);
  gSynthMixer.startFlags[studio][0] = gSynthMixer.startFlags[studio][1] = 0;
  SynthSetStudioOutput(studio, outputMode, flags);
}

void SynthDeactivateStudio(u8 studio) {
  if (studio >= kSynthStudios) return;
  // Inside the mask: the frame kills and relinks voices too.
  const InterfaceCritical masked;
  for (u32 i = 0; i < kSynthMaxVoices; ++i) {
    SynthVoice& v = gSynthVoices[i];
    if (v.studio != studio) continue;
    if (v.id != kSynthNoVoice) {
      // A voice with a handle of its own is ended through that handle; one without is killed by
      // index.
      if (v.ownHandle != nullptr) {
        SynthKillHandle(v.ownHandle->handle);
      } else {
        SynthKillVoice(static_cast<u8>(i));
      }
    } else if (SynthIsDSPVoiceBusy(static_cast<u8>(i)) != 0) {
      SynthUnlinkDSPVoice(static_cast<u8>(i));
    }
  }
  // The records and the output go last, after the voices have left the studio.
  ResetStudioRecords(studio);
  SynthClearStudioOutput(studio);
}

u32 SynthStudioAddInput(u8 studio, const u8* input) {
  const InterfaceCritical masked;
  return SynthAddStudioInput(studio, input);
}

u32 SynthStudioRemoveInput(u8 studio, const u8* input) {
  const InterfaceCritical masked;
  return SynthRemoveStudioInput(studio, input);
}
