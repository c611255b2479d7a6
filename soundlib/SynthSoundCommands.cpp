/*
 * Carries out the macro commands that shape a voice's sound: sample start, pitch, volume, pan,
 * envelopes and controller routing. SynthExecuteSoundCommand picks a handler by opcode, and the
 * handlers take their operands from the one shared command in gSynthMacro, so that must be filled
 * in before the call. Results go into the voice as values and flags, or straight to its DSP voice.
 * Curves and envelopes come from tables looked up by id, and a missing or short table leaves the
 * volume or envelope unchanged. SynthInstallSoundHooks makes the dispatcher and some DSP voice
 * functions reachable through gSynthHooks.
 */
#include "soundlib/SynthSoundCommands.h"

#include "soundlib/SynthController.h"
#include "soundlib/SynthDSPVoice.h"
#include "soundlib/SynthDirectory.h"
#include "soundlib/SynthEnvelope.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthMacro.h"
#include "soundlib/SynthRouting.h"
#include "soundlib/SynthUtil.h"

// Indexed by a 7-bit controller value. The entries never fall, and their spacing widens from 10 at
// the bottom to 5000 near the top, giving fine control over short times.
const u32 SynthControllerTimeTable[128] = {
    0,      10,     20,     30,     40,     50,     60,     70,     80,     90,     100,    110,    110,
    120,    130,    140,    150,    160,    170,    190,    200,    220,    230,    250,    270,    290,
    310,    330,    350,    380,    410,    440,    470,    500,    540,    580,    620,    660,    710,
    760,    820,    880,    940,    1000,   1000,   1100,   1200,   1300,   1400,   1500,   1600,   1700,
    1800,   2000,   2100,   2300,   2400,   2600,   2800,   3000,   3200,   3500,   3700,   4000,   4300,
    4600,   4900,   5300,   5700,   6100,   6500,   7000,   7500,   8100,   8600,   9300,   9900,   10000,
    11000,  12000,  13000,  14000,  15000,  16000,  17000,  18000,  19000,  21000,  22000,  24000,  26000,
    28000,  30000,  32000,  34000,  37000,  39000,  42000,  45000,  49000,  50000,  55000,  60000,  65000,
    70000,  75000,  80000,  85000,  90000,  95000,  100000, 105000, 110000, 115000, 120000, 125000, 130000,
    135000, 140000, 145000, 150000, 155000, 160000, 165000, 170000, 175000, 180000,
    180000,  // the top value holds the longest time
};

namespace {

// Volumes and pans are 16.16 fixed point with a whole part from 0 to 127.
constexpr u32 kMaxVolume = 127u << 16;
constexpr u32 kCurveBytes = 128;
constexpr u32 kLinearEnvelopeBytes = 8;
// Two 32-bit times, 16-bit sustain and release, then two 32-bit sensitivities: 4 + 4 + 2 + 2 + 4 +
// 4 bytes.
constexpr u32 kDecibelEnvelopeBytes = 20;
// As a signed number this is the lowest 32-bit value; it is kept apart to mean that no scaling
// applies.
constexpr u32 kNoScaling = 0x80000000u;

const SynthMacroCommand& SoundCommandsC() { return gSynthMacro.command; }
u8 Index(const SynthVoice* v) { return SynthVoiceIndex(v); }

s64 SoundCommandsClamp(s64 value, s64 low, s64 high) { return value < low ? low : value > high ? high : value; }

// Table records are little-endian and are put together byte by byte, so neither alignment nor the
// host's byte order matters.
u16 ReadLE16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
u32 ReadLE32(const u8* p) { return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24; }

// A table of at least `bytes` bytes; a shorter record counts as missing.
const u8* FindTable(u16 id, u32 bytes) {
  u32 size = 0;
  const u8* table = SynthFindTable(id, &size);
  // Callers may read the requested number of bytes from a non-null result without further checks.
  return table != nullptr && size >= bytes ? table : nullptr;
}

// The time operand (b4b5, unit bit b6 bit 0) in clock units.
u32 TimeOperand(const SynthVoice* v) {
  u32 time = SoundCommandsC().B4B5();
  if ((SoundCommandsC().B6() & 1) != 0) {
    SynthMsToClock(&time);
  } else {
    SynthTicksToClock(&time, v->controllerSet, v->songSection);
  }
  return time;
}

// Semitones and cents to signed 8.8 semitones: the cents part goes the
// semitones' way.
s16 Depth(s8 semitones, s8 cents) {
  // 2 semitones and 50 cents give 512 + 128 = 640; -2 and 50 give -640. With semitones at 0 the
  // cents keep their own sign, so -50 gives -128.
  const s32 whole = semitones * 256;
  const s32 part = (cents * 256) / 100;
  return static_cast<s16>(semitones >= 0 ? whole + part : whole - part);
}

void FlagVolume(SynthVoice* v) { v->flagsHigh |= kSynthVolumeUpdatePending; }
void FlagPan(SynthVoice* v) { v->flagsHigh |= kSynthPanUpdatePending; }

void ScheduleState(SynthVoice* v) {
  if (gSynthHooks.scheduleVoiceState != nullptr) gSynthHooks.scheduleVoiceState(Index(v));
}

// ---- Sample and pitch ----------------------------------------------------------

void StartSample(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  const u16 sampleId = c.B1B2();
  SynthSampleDescription sample;
  // An unknown sample id ends the command before anything in the voice has changed.
  if (SynthFindSample(sampleId, &sample) < 0) return;
  // Only the whole part of the volume is used. It must not exceed 127, or the unsigned subtraction
  // below would wrap.
  const u64 volume = v->volume >> 16;
  u64 offset = 0;
  switch (c.B0()) {
    case 0:
      offset = c.w1;
      break;
    case 1:
      // The louder the voice, the nearer to the sample's start it begins; the next case does the
      // reverse. With 1000 as operand and volume 64, this gives 496 and the other gives 503.
      offset = u64{c.w1} * (127 - volume) / 127;
      break;
    case 2:
      offset = u64{c.w1} * volume / 127;
      break;
    default:
      break;
  }
  // An offset past the end is pulled back to the last position, and to 0 for an empty sample.
  if (offset >= sample.length) offset = sample.length > 0 ? sample.length - 1 : 0;
  sample.reserved = static_cast<u32>(offset);
  // The two flag arguments are 1 when no command has set an envelope or the modes for this voice,
  // so those commands take effect here only if they ran earlier. The priority sits in the top
  // byte, above the shifted-down age.
  SynthStartDSPVoice(Index(v), sampleId, &sample, (v->flagsLow & kSynthEnvelopeSet) == 0 ? 1 : 0,
                     u32{v->priority} << 24 | v->age >> 15, v->id, (v->flagsHigh & kSynthModesSet) == 0 ? 1 : 0,
                     v->delayOff);
  v->sampleWord = sample.rateAndKey;
  // All ones means that no target rate is set. SynthKeyFromRate is given only the voice, so the
  // sample's word is stored there first.
  if (v->targetRate != 0xFFFFFFFFu) SynthKeyFromRate(v);
  v->flagsLow |= kSynthSampleStartPending;
  ScheduleState(v);
}

// Depth is stored as a positive amount, and a negative one is expressed by starting half a period
// later, where the swing runs the other way.
void Vibrato(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  const s8 semitones = static_cast<s8>(c.B2());
  const s8 cents = static_cast<s8>(c.B1());
  const u32 period = TimeOperand(v);
  s32 depthSemitones = semitones;
  s32 depthCents = cents;
  u32 phase = 0;
  // With negative semitones the sign of the cents does not matter: -1 and 30 give the same as -1
  // and -30, a depth of 1 semitone and 30 cents.
  if (semitones < 0) {
    depthSemitones = -semitones;
    depthCents = cents < 0 ? -cents : cents;
    phase = period / 2;
  } else if (semitones == 0 && cents < 0) {
    depthCents = -cents;
    phase = period / 2;
  } else if (semitones > 0 && cents < 0) {
    // Borrows a semitone so that the cents become positive: 2 semitones and -30 cents are stored
    // as 1 and 70.
    depthSemitones = semitones - 1;
    depthCents = 100 + cents;
  }
  v->vibratoSemitones = static_cast<u8>(depthSemitones);
  v->vibratoCents = static_cast<u8>(depthCents);
  v->vibratoPhase = phase;
  v->vibratoPeriod = period;
  if ((c.B0() & 3) != 0) {
    v->flagsLow |= kSynthVibratoByModulation;
  } else {
    v->flagsLow &= ~kSynthVibratoByModulation;
  }
}

bool Sweep(SynthVoice* v, u32 which) {
  const SynthMacroCommand& c = SoundCommandsC();
  SynthPitchSweep& sweep = v->sweep[which];
  const s16 rate = static_cast<s16>(c.B0B1());
  // Negated in 32 bits, so -32768 has a valid magnitude. The conversion sees only the magnitude,
  // and the sign is put back on the step.
  const u32 magnitude = rate < 0 ? static_cast<u32>(-s32{rate}) : static_cast<u32>(rate);
  const s32 pitch = static_cast<s32>(SynthRateToPitch(magnitude) << 16);
  sweep.value = 0;
  sweep.reloadCount = c.B2();
  sweep.timeLeft = s32{c.B2()} << 16;
  sweep.step = rate < 0 ? -pitch : pitch;
  // c refers to this same command, so its operands have to be read before the word is cleared. The
  // result of the wait is passed on to the caller.
  gSynthMacro.command.w0 = 0;
  return SynthMacroWaitCommand(v);
}

void Portamento(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  // Mode and glide time are stored whatever B2 says, so even the command that turns portamento off
  // updates them.
  v->portamentoMode = c.B1();
  v->glideTime = TimeOperand(v);
  const bool hasChannel = v->channel != kSynthNoChannel;
  bool on = false;
  switch (c.B2()) {
    case 0:
      // Controller 65 is set along with the voice, so the change is seen by whatever reads that
      // channel. A voice without a channel changes only its own flag.
      if (hasChannel) SynthSetChannelController(65, v->channel, v->controllerSet, 0);
      v->flagsLow &= ~kSynthGlideActive;
      return;
    case 1:
      if (hasChannel) SynthSetChannelController(65, v->channel, v->controllerSet, 127);
      on = true;
      break;
    case 2:
      // The controller is read as 14 bits. A 7-bit value of 63 is 8064 and stays off, while 64 is
      // 8192 and counts as on.
      on = hasChannel && SynthGetChannelController(65, v->channel, v->controllerSet) >= 8065;
      break;
    default:
      return;
  }
  // A glide already active keeps its starting point; only the change from off to on sets one.
  if (!on || (v->flagsLow & kSynthGlideActive) != 0) return;
  if (gSynthHooks.setGlideStart != nullptr) gSynthHooks.setGlideStart(v);
  v->flagsLow |= kSynthGlideActive;
}

void Lfo(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  if (c.B2() > 1) return;  // only two oscillators exist
  SynthLFO& lfo = v->lfo[c.B2()];
  // The test looks at the old period, so it must come before the new one is stored: the phase
  // operand applies only to an oscillator that already had a period.
  if (lfo.period != 0) lfo.phase = c.B6B7();
  lfo.period = c.B0B1();
}

// ---- Volume, pan and envelopes ------------------------------------------------

// The volume mapped through a 128-byte curve, interpolating on the fraction.
u32 Curve(const u8* table, u32 volume) {
  const u32 i = volume >> 16;
  // The last point has no right-hand neighbour to interpolate towards.
  if (i >= 127) return u32{table[127]} << 16;
  // Signed, because a curve may fall. If points 10 and 11 hold 20 and 30, a volume of 10.5 gives
  // 25.
  const s32 difference = s32{table[i + 1]} - s32{table[i]};
  return static_cast<u32>(static_cast<s32>(u32{table[i]} << 16) + static_cast<s32>(volume & 0xFFFF) * difference);
}

u32 CurveIfAny(u32 volume) {
  // The id is split over two operand bytes, B7 being the high one; 0xFFFF asks for no curve.
  const u16 id = static_cast<u16>(SoundCommandsC().B7() << 8 | SoundCommandsC().B0());
  if (id == 0xFFFF) return volume;
  const u8* table = FindTable(id, kCurveBytes);
  return table != nullptr ? Curve(table, volume) : volume;
}

void ScaleVolume(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  // B6 chooses between the current volume and the one kept in volumeStart; scaling the latter
  // keeps repeated commands from compounding.
  const u64 base = c.B6() == 0 ? v->volume : v->volumeStart;
  // A factor of 127 keeps the volume whole. Volume 127 with factor 64 and offset 10 gives 64 + 10
  // = 74. The 64-bit product cannot overflow, and the limit is applied before the curve, whose
  // index must stay within 127.
  const u64 volume = base * c.B2() / 127 + (u64{c.B1()} << 16);
  v->volume = CurveIfAny(static_cast<u32>(volume > kMaxVolume ? kMaxVolume : volume));
  FlagVolume(v);
}

void ScaleVolume16(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  const u64 base = c.B0() == 0 ? v->volume : v->volumeStart;
  // The two shifts divide by 4096 in all, so 4096 leaves the volume as it is and 2048 halves it.
  // The lowest five bits are dropped on the way.
  const u64 volume = ((base >> 5) * c.B1B2()) >> 7;
  v->volume = static_cast<u32>(volume > kMaxVolume ? kMaxVolume : volume);
  FlagVolume(v);
}

void Fade(SynthVoice* v, bool fromSilence) {
  const SynthMacroCommand& c = SoundCommandsC();
  // The factor counts in 128ths here, unlike in ScaleVolume: volume 100 with factor 64 and no
  // offset fades to 50. The target is taken from the current volume, so this must precede the
  // reset to silence.
  const u64 target = ((u64{v->volume} * c.B2()) >> 7) + (u64{c.B1()} << 16);
  v->fadeTarget = CurveIfAny(static_cast<u32>(target > kMaxVolume ? kMaxVolume : target));
  u32 steps = SynthClockToMs(TimeOperand(v));
  // A time that rounds down to 0 ms still takes one step, which also keeps the division below
  // valid.
  if (steps == 0) steps = 1;
  if (fromSilence) v->volume = 0;
  v->fadeStart = v->volume;
  v->fadeSteps = steps;
  // The division drops the remainder: 100.0 (6553600) over 1000 steps moves 6553 a step, 600 units
  // short in total. The exact end value stays in fadeTarget.
  v->fadeStep = static_cast<s32>((s64{v->fadeTarget} - s64{v->fadeStart}) / steps);
  v->fading = 1;
}

void PanByKey(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  // B1 is the key that gets the pan in B0, and B2 is a signed slope in 128ths. Key 72 with centre
  // 60, slope 64 and pan 64 gives 64 + 6 = 70; a negative slope mirrors this.
  const s64 offset = ((s64{v->key} - c.B1()) * 65536 * static_cast<s8>(c.B2())) >> 7;
  v->pan = v->panTarget = static_cast<u32>(SoundCommandsClamp((s64{c.B0()} << 16) + offset, 0, kMaxVolume));
}

// Pan (or span) with a ramp of (s8)b7 over b0b1 ms.
void Ramp(SynthVoice* v, u32* value, u32* target, u32* time, s32* step) {
  const SynthMacroCommand& c = SoundCommandsC();
  // The width is signed. From 64 with a width of -64 over 100 ms the target is 0 and the step
  // -41943. With a time of 0 the step is the whole width, which avoids dividing by zero.
  const s32 width = s32{static_cast<s8>(c.B7())} * 65536;
  *value = u32{c.B2()} << 16;
  *target = static_cast<u32>(static_cast<s32>(*value) + width);
  *time = c.B0B1();
  *step = c.B0B1() != 0 ? width / c.B0B1() : width;
  FlagPan(v);
}

// Velocity and key scaling of a decibel envelope record.
void Scale(u32* time, u32 sensitivity, u8 by) {
  if (sensitivity == kNoScaling) return;
  // The sensitivity is signed, so it can shorten the time as well. A value of 64 with sensitivity
  // 1000 adds 500.
  const f32 scaled = static_cast<f32>(by) / 128.0f * static_cast<f32>(static_cast<s32>(sensitivity));
  *time += static_cast<u32>(static_cast<s32>(scaled));
}

SynthEnvelopeRecord ReadDecibelEnvelope(const SynthVoice* v, const u8* table) {
  SynthEnvelopeRecord r{ReadLE32(table),      ReadLE32(table + 4),  ReadLE16(table + 8),
                        ReadLE16(table + 10), ReadLE32(table + 12), ReadLE32(table + 16)};
  // Attack follows the volume and decay the key that the voice started with, so later changes to
  // either do not alter the envelope.
  Scale(&r.attack, r.velocityToAttack, v->startVolume);
  Scale(&r.decay, r.keyToDecay, v->startKey);
  return r;
}

void EnvelopeTable(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  // B0 tells the two record layouts apart, and the last argument passes that on to the DSP voice.
  // If the table is missing, the flag below is not set either.
  if (c.B0() == 0) {
    const u8* table = FindTable(c.B1B2(), kLinearEnvelopeBytes);
    if (table == nullptr) return;
    const SynthEnvelopeValues values{ReadLE16(table), ReadLE16(table + 2), ReadLE16(table + 4), ReadLE16(table + 6)};
    SynthSetDSPVoiceEnvelope(Index(v), &values, 0);
  } else {
    const u8* table = FindTable(c.B1B2(), kDecibelEnvelopeBytes);
    if (table == nullptr) return;
    const SynthEnvelopeRecord record = ReadDecibelEnvelope(v, table);
    SynthSetDSPVoiceEnvelope(Index(v), &record, 1);
  }
  // StartSample reads this flag to tell the DSP voice whether an envelope has been chosen.
  v->flagsLow |= kSynthEnvelopeSet;
}

void EnvelopeFromControllers(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  // Shifting the 14-bit controller value down to 7 bits keeps the index within the 128 entries of
  // the time table.
  auto value7 = [v](u8 controller) { return SynthGetChannelController(controller, v->channel, v->controllerSet) >> 7; };
  const f32 square = SynthSquareTable()[value7(c.B0())];
  // Sustain passes through the square table and is scaled to the 0 to 1023 index range that
  // PitchEnvelope also uses. The sensitivities are marked unused, as the times come from the
  // controllers as they are.
  const SynthEnvelopeRecord record{
      SynthControllerTimeTable[value7(c.B2())],
      SynthControllerTimeTable[value7(c.B1())],
      static_cast<u16>(kSynthFullDecibels - SynthAttenuation(static_cast<s32>(SynthFloatToU32(1023.0f * square)))),
      static_cast<u16>(SynthControllerTimeTable[value7(c.B7())]),
      kNoScaling,
      kNoScaling};
  SynthSetDSPVoiceEnvelope(Index(v), &record, 2);
  v->flagsLow |= kSynthEnvelopeSet;
}

void PitchEnvelope(SynthVoice* v) {
  const SynthMacroCommand& c = SoundCommandsC();
  const u8* table = FindTable(c.B1B2(), kDecibelEnvelopeBytes);
  if (table == nullptr) return;
  const SynthEnvelopeRecord record = ReadDecibelEnvelope(v, table);
  v->pitchEnvelopeDepth = Depth(static_cast<s8>(c.B7()), static_cast<s8>(c.B6()));
  SynthEnvelope& e = v->pitchEnvelope;
  // Clears whatever an earlier envelope had reached, so the new one begins afresh. The fields must
  // all be in place before SynthEnvelopeStart is called.
  e = SynthEnvelope{};
  e.mode = kSynthEnvelopeDecibel;
  e.linearAttack = 0;
  // Timecents are logarithmic, so the scaling already added to the record lengthens or shortens
  // the time by a ratio, not by a fixed number of milliseconds.
  e.attack = SynthTimecentsToMs(static_cast<s32>(record.attack));
  e.decay = SynthTimecentsToMs(static_cast<s32>(record.decay));
  // The record's sustain is four times finer than the attenuation index; 4096 would give 1024 and
  // is capped at 1023.
  const u32 index = record.sustain >> 2;
  e.sustain = static_cast<u16>(kSynthFullDecibels - SynthAttenuation(index > 1023 ? 1023 : index));
  e.release = record.release;
  SynthEnvelopeStart(&e);
  v->flagsHigh |= kSynthPitchEnvelopeRunning;
}

// ---- Routing ------------------------------------------------------------------

struct Destination {
  u8 list;
  u8 firstUseBit;  // low flag bit
};
// The rows are in opcode order from 0x40 to 0x4C, so moving one changes what an opcode does. The
// bits are all different, giving each list its own first-use mark.
constexpr Destination kDestinations[13] = {
    {kSynthRouteVolume, 19},     {kSynthRoutePan, 20},        {kSynthRouteBend, 21},     {kSynthRouteModulation, 22},
    {kSynthRouteSustain, 25},    {kSynthRoutePortamento, 24}, {kSynthRouteSendA, 23},    {kSynthRouteSpan, 26},
    {kSynthRoutePitchScale, 27}, {kSynthRouteTremolo, 28},    {kSynthRouteSendAPre, 29}, {kSynthRouteSendBPre, 30},
    {kSynthRouteSendB, 31},
};

// Appends the command's entry to the list; the first routing of a list since
// the voice started replaces what the list held.
void AddEntry(SynthRouting* list, u32* flags, u32 firstUse) {
  const SynthMacroCommand& c = SoundCommandsC();
  // B0B1 is a signed percentage turned into 16.16, and B5 adds 256ths of a percent in the same
  // direction. 50 and 64 give 32768 + 163 = 32931; -50 and 64 give -32931.
  s32 scale = static_cast<s32>((s64{static_cast<s16>(c.B0B1())} * 65536) / 100);
  const s32 fraction = (s32{static_cast<s8>(c.B5())} * 256) / 100;
  scale = scale >= 0 ? scale + fraction : scale - fraction;
  // Has to be read before the bit is set on the next line, or no routing would count as the first.
  const bool first = (*flags & firstUse) == 0;
  *flags |= firstUse;
  const bool variable = c.B6() != 0;
  // A variable source is limited to 32 numbers, while a controller keeps its full byte. For the
  // first routing, the combining operand B7 is replaced by 0.
  const u8 source = variable ? static_cast<u8>(c.B2() & 31) : c.B2();
  SynthAddRouting(list, source, static_cast<u32>(scale), first ? 0 : c.B7(), variable ? 1 : 0);
}

// The caller must have checked that the opcode is within 0x40 to 0x4C, since it indexes the table
// directly.
void Route(SynthVoice* v, u32 opcode) {
  const Destination& d = kDestinations[opcode - 0x40];
  AddEntry(&v->routing[d.list], &v->flagsLow, 1u << d.firstUseBit);
  v->routingDirty |= static_cast<u16>(1u << d.list);
}

void RouteStudioAux(SynthVoice* v, u32 opcode) {
  const u8 j = SoundCommandsC().B4();
  if (j > 3 || v->studio >= kSynthStudioRoutingStudios) return;  // four lists per bus, eight studios
  const u32 bus = opcode - 0x4D;
  // The list belongs to the studio and is shared, but the first-use bit is the voice's own. The
  // first such command of each new voice therefore replaces what earlier voices had routed there.
  // Bus 1 with list 2 uses bit 6.
  AddEntry(&gSynthControllers.studioRouting[bus][v->studio][j], &v->flagsHigh, 1u << (bus * 4 + j));
  SynthFlagChannelDirty(v->channel, v->controllerSet, kSynthAuxAllDirty | 1u << (bus * 4 + j));
}

}  // namespace

// Returns false for every command but the two sweeps, which hand back the result of their wait.
// Opcodes not handled here are ignored.
bool SynthExecuteSoundCommand(SynthVoice* v, u32 op) {
  const SynthMacroCommand& c = SoundCommandsC();
  switch (op) {
    case 0x10:
      StartSample(v);
      return false;
    case 0x11:
      SynthStopDSPVoice(Index(v));
      return false;
    case 0x12:
      v->flagsLow |= kSynthReleasePending;
      ScheduleState(v);
      return false;
    case 0x35:
      v->flagsLow |= kSynthBendFollow;
      return false;
    case 0x22:
      v->vibratoModulationDepth = Depth(static_cast<s8>(c.B2()), static_cast<s8>(c.B1()));
      return false;
    case 0x1C:
      Vibrato(v);
      return false;
    case 0x1D:
      return Sweep(v, 0);
    case 0x1E:
      return Sweep(v, 1);
    case 0x1B:
      Portamento(v);
      return false;
    case 0x33:
      v->bendRangeDown = c.B1();
      v->bendRangeUp = c.B2();
      return false;
    case 0x23:
      v->levelScale = c.B1B2();
      v->levelModulation = c.B6B7();
      v->tremoloSmoothing = 1.0f;
      return false;
    case 0x50:
      Lfo(v);
      return false;
    case 0x0D:
      ScaleVolume(v);
      return false;
    case 0x21:
      ScaleVolume16(v);
      return false;
    case 0x0F:
      Fade(v, false);
      return false;
    case 0x14:
      Fade(v, true);
      return false;
    case 0x0B:
      PanByKey(v);
      return false;
    case 0x0E:
      Ramp(v, &v->pan, &v->panTarget, &v->panTime, &v->panStep);
      return false;
    case 0x15:
      Ramp(v, &v->span, &v->spanTarget, &v->spanTime, &v->spanStep);
      return false;
    case 0x34:
      v->sendALevel = c.B2();
      v->sendAConstant = c.B1();
      return false;
    case 0x5A:
      // Both modes are passed on at once, and the flag lets a later StartSample tell the DSP voice
      // that they were chosen.
      SynthSetDSPVoiceModeA(Index(v), c.B2());
      SynthSetDSPVoiceModeB(Index(v), c.B1());
      v->flagsHigh |= kSynthModesSet;
      return false;
    case 0x58:
      v->panLaw = c.B2() != 0 ? 1 : 0;
      // The operand is inverted: a B1 of 0 switches the delay off. StartSample passes the setting
      // on, so it has to come before the start to count there.
      v->delayOff = c.B1() == 0 ? 1 : 0;
      return false;
    case 0x0C:
      EnvelopeTable(v);
      return false;
    case 0x16:
      EnvelopeFromControllers(v);
      return false;
    case 0x20:
      PitchEnvelope(v);
      return false;
    case 0x4D:
    case 0x4E:
      RouteStudioAux(v, op);
      return false;
    default:
      // The range check keeps Route inside its 13-row table.
      if (op >= 0x40 && op <= 0x4C) Route(v, op);
      return false;
  }
}

// Until this has run, these hooks do not lead here; running it again merely stores the same
// functions. The two lambdas only adapt result types, to a plain yes or no and to 32 bits.
void SynthInstallSoundHooks() {
  gSynthHooks.macroSoundCommand = SynthExecuteSoundCommand;
  gSynthHooks.stopDSPVoice = SynthStopDSPVoice;
  gSynthHooks.setDSPVoicePriority = SynthSetDSPVoicePriority;
  gSynthHooks.dspVoiceBusy = [](u8 voice) { return SynthIsDSPVoiceBusy(voice) != 0; };
  gSynthHooks.routedModulation = [](SynthVoice* voice) { return u32{SynthRoutedModulation(voice)}; };
}
