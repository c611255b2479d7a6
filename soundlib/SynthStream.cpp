/*
 * Plays rings of samples by looping a DSP voice over an audio-RAM copy of each ring.
 * SynthStreamAllocate prepares a record and its block, and a start only takes a voice; the next
 * active service pass sets the DSP voice going. From then on each pass compares the play position
 * with the record's write position, asks the owner for the samples between them and uploads what
 * came. Stopping, or losing the voice, returns the record to the prepared state with its block
 * kept. SynthStreamInit has to run before streams are allocated, as it sets the empty links and
 * the service interval.
 */
#include "soundlib/SynthStream.h"

#include <cstring>

#include "soundlib/SynthARAM.h"
#include "soundlib/SynthDSPVoice.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthVoice.h"

SynthStreamTable gSynthStreams;

namespace {

constexpr u32 kStreamOutputRate = 32000;
constexpr u32 kAdpcmFrameSamples = 14;
constexpr u32 kAdpcmFrameBytes = 8;
constexpr u32 kCoefficientsAt = 8;
constexpr u32 kCoefficientBytes = 32;

SynthStreamTable& StreamT() { return gSynthStreams; }

u32 RecordsServed() { return gSynthConfig.maxVoices < kSynthStreams ? gSynthConfig.maxVoices : kSynthStreams; }

// A freed record keeps its old id, so the state has to be tested along with it.
SynthStreamRecord* Find(u32 id) {
  for (SynthStreamRecord& s : StreamT().records) {
    if (s.state != kSynthStreamFree && s.id == id) return &s;
  }
  return nullptr;
}

// Calls fn on the stream with that id and on every stream linked after it.
// A chain is never longer than the table, so a link back into it ends there.
template <typename Fn>
void ForChain(u32 id, Fn&& fn) {
  // An unlinked stream holds kSynthNoStream, an id that is never given out, so the lookup fails
  // and the walk ends.
  for (u32 walked = 0; walked < kSynthStreams; ++walked) {
    SynthStreamRecord* s = Find(id);
    if (s == nullptr) return;
    fn(*s);
    id = s->link;
  }
}

bool StreamIdInUse(u32 id) { return Find(id) != nullptr; }

// Outside these two states the voice field is kSynthNoStream, which StreamVoiceOf would cut down
// to 255; test this before using the voice.
bool HasVoice(const SynthStreamRecord& s) { return s.state == kSynthStreamStarting || s.state == kSynthStreamRunning; }

u8 StreamVoiceOf(const SynthStreamRecord& s) { return static_cast<u8>(s.voice); }

// Mono: centred, no span; stereo: the pan, no span; surround: both.
void EffectivePans(SynthStreamRecord& s) {
  const u32 mode = gSynthMixer.outputMode;
  s.pan = (mode & kSynthOutputMono) != 0 ? 64 : s.requestedPan;
  s.span = (mode & kSynthOutputSurround) != 0 ? s.requestedSpan : 0;
}

// Pan and span go out in 16.16 fixed point, volume and sends as fractions where 127 is 1.0.
void SendMix(const SynthStreamRecord& s) {
  SynthSetDSPVoiceMix(StreamVoiceOf(s), 0, u32{s.pan} << 16, u32{s.span} << 16, s.volume / 127.0f, s.sendA / 127.0f,
                      s.sendB / 127.0f);
}

void SendPitch(const SynthStreamRecord& s) {
  // 4096 is unity at 32000 Hz, so 48000 Hz gives 6144. The product needs 64 bits for high rates,
  // and the result is capped because the pitch is a 16-bit value: 512000 Hz would give 65536.
  const u64 pitch = u64{4096} * s.rate / kStreamOutputRate;
  SynthSetDSPVoicePitch(StreamVoiceOf(s), static_cast<u16>(pitch > 0xFFFF ? 0xFFFF : pitch));
}

void TakeCoefficients(SynthStreamRecord& s, const u8* coefficients) {
  std::memcpy(s.adpcmInfo + kCoefficientsAt, coefficients, kCoefficientBytes);
  SynthWrite16(s.adpcmInfo, 8);
}

bool Adpcm(const SynthStreamRecord& s) { return s.format == 1; }

// Rounds down to the start of the ADPCM frame holding the sample: sample 30 lies in frame 2, at
// byte 16.
u32 OffsetBytes(const SynthStreamRecord& s, u32 samples) {
  return Adpcm(s) ? kAdpcmFrameBytes * (samples / kAdpcmFrameSamples) : 2 * samples;
}
// Rounds up, so a partly used ADPCM frame is counted whole: 30 samples take 3 frames, 24 bytes.
u32 LengthBytes(const SynthStreamRecord& s, u32 samples) {
  return Adpcm(s) ? static_cast<u32>(kAdpcmFrameBytes * ((u64{samples} + kAdpcmFrameSamples - 1) / kAdpcmFrameSamples))
                  : 2 * samples;
}

// One stretch of the ring (in samples) to the same place of the block; a
// stretch outside the ring is refused.
void Upload(const SynthStreamRecord& s, u32 offset, u32 length) {
  // Comparing with the room left, rather than adding offset and length, keeps large arguments from
  // wrapping past the test.
  if (length == 0 || offset >= s.length || length > s.length - offset) return;
  SynthUploadStreamData(s.ring, OffsetBytes(s, offset), LengthBytes(s, length), s.block, nullptr, 0);
}

// The header byte of the ring's first frame, as the owner's last copy left
// it, becomes the voice's loop predictor/scale. The owner's copy has already
// synchronised with this thread, so a plain read stands for an uncached one.
void ReadPredictor(SynthStreamRecord& s) {
  s.predictor = s.ring[0];
  if (s.voice != kSynthNoStream && HasVoice(s)) SynthSetDSPVoicePredictor(StreamVoiceOf(s), s.predictor);
}

// Returns 0 only when no voice is free; a stream already starting or running counts as success.
// The DSP is left alone here, since StartDSP follows from the service.
u32 StartOne(SynthStreamRecord& s) {
  if (s.state != kSynthStreamPrepared) return 1;
  const s32 voice = SynthAllocateStreamVoice(s.priority);
  if (voice < 0) return 0;
  s.voice = static_cast<u32>(voice);
  s.write = 0;
  s.state = kSynthStreamStarting;
  return 1;
}

void StopOne(SynthStreamRecord& s) {
  if (!HasVoice(s)) return;
  SynthFreeStreamVoice(StreamVoiceOf(s));
  s.voice = kSynthNoStream;
  s.state = kSynthStreamPrepared;
}

void StartDSP(SynthStreamRecord& s) {
  const u8 voice = StreamVoiceOf(s);
  SynthSampleDescription d;
  d.rateAndKey = (s.rate & 0xFFFFFF) | 0x40000000u;
  d.address = SynthStreamBlockAddress(s.block);
  d.length = s.length;
  d.loopStart = 0;
  // The loop spans the whole ring, so the voice plays round it until it is stopped.
  d.loopLength = s.length;
  if (Adpcm(s)) {
    d.format = 4;
    d.adpcmInfo = s.adpcmInfo;
    d.adpcmInfoBytes = kSynthAdpcmInfoBytes;
    // The loop returns to sample 0, where playing also begins, so the same frame header serves
    // both entries.
    s.adpcmInfo[2] = s.adpcmInfo[3] = s.predictor;
  } else {
    d.format = 2;
  }
  SynthStartDSPVoice(voice, 0xFFFF, &d, 1, 0xFFFFFFFFu, gSynthVoices[voice].id, 1, 1);
  if (Adpcm(s)) SynthSetDSPVoicePredictor(voice, s.predictor);
  SendPitch(s);
  SendMix(s);
  SynthLinkDSPVoice(voice, s.studio);
  s.state = kSynthStreamRunning;
  // With kSynthStreamOwnerUploads set, filling audio RAM is left to the owner through
  // SynthStreamARAMUpdate.
  if ((s.flags & kSynthStreamOwnerUploads) == 0) Upload(s, 0, s.length);
}

// Asks the owner for the played part of the ring and moves the write
// position by what it supplied.
void Follow(SynthStreamRecord& s) {
  u32 p = SynthGetDSPVoicePosition(StreamVoiceOf(s));
  // Steps back to a frame start so the frame being played is not offered for refilling: position
  // 45 becomes 42.
  if (Adpcm(s)) p -= p % kAdpcmFrameSamples;
  if (p >= s.length) p %= s.length;
  const u32 w = s.write;
  // Equal positions are taken as nothing played, never as a whole ring played.
  if (p == w) return;
  u8* const at = s.ring + OffsetBytes(s, w);
  u32 offered = 0;
  u32 supplied = 0;
  // Three cases, for a ring of 1000: write 200 and play 800 offer one stretch of 600; write 800
  // and play 0 offer the tail of 200; write 800 and play 200 offer that tail plus 200 from the
  // ring's start.
  if (p > w) {
    offered = p - w;
    supplied = s.callback != nullptr ? s.callback(at, offered, nullptr, 0, s.user) : 0;
  } else if (p == 0) {
    offered = s.length - w;
    supplied = s.callback != nullptr ? s.callback(at, offered, nullptr, 0, s.user) : 0;
  } else {
    offered = s.length - w + p;
    supplied = s.callback != nullptr ? s.callback(at, s.length - w, s.ring, p, s.user) : 0;
  }
  // The callback may have stopped the stream; what it supplied then stays.
  if (supplied == 0 || s.state != kSynthStreamRunning) return;
  // The callback's count is held to what was offered, so the write position cannot overtake the
  // play position.
  if (supplied > offered) supplied = offered;
  // From write 800 in a ring of 1000, 400 supplied samples lead to 200. The 64-bit sum cannot
  // overflow before the modulo.
  s.write = static_cast<u32>((u64{w} + supplied) % s.length);
  if ((s.flags & kSynthStreamOwnerUploads) != 0) return;
  // Splits the upload at the ring's end: those 400 samples become 200 at 800 and 200 at 0. Without
  // a wrap the second length is 0, which Upload ignores.
  const u32 first = supplied < s.length - w ? supplied : s.length - w;
  Upload(s, w, first);
  Upload(s, 0, supplied - first);
  // A refill may have replaced the ring's first frame, and the voice needs that frame's new header
  // when it loops.
  if (Adpcm(s)) ReadPredictor(s);
}

}  // namespace

u32 SynthStreamRingBytes(u32 samples, bool adpcm) {
  const u64 bytes =
      adpcm ? kAdpcmFrameBytes * ((u64{samples} + kAdpcmFrameSamples - 1) / kAdpcmFrameSamples) : 2 * u64{samples};
  const u64 rounded = (bytes + 31) & ~u64{31};
  // The cap is the largest multiple of 32 that fits in 32 bits. Below it, 100 PCM samples take 200
  // bytes, rounded up to 224.
  return rounded > 0xFFFFFFE0u ? 0xFFFFFFE0u : static_cast<u32>(rounded);
}

u32 SynthStreamAllocate(u8 priority, u8* ring, u32 length, u32 rate, u8 volume, u8 pan, u8 span, u8 sendA, u8 sendB,
                        u8 studio, u32 flags, SynthStreamCallback callback, void* user, const u8* adpcmInfo) {
  const SynthCriticalSection masked;
  // A ring of 0 samples would leave the service dividing by its length.
  if (length == 0 || ring == nullptr) return kSynthNoStream;
  SynthStreamRecord* s = nullptr;
  for (SynthStreamRecord& r : StreamT().records) {
    if (r.state == kSynthStreamFree) {
      s = &r;
      break;
    }
  }
  if (s == nullptr) return kSynthNoStream;
  // Ids go on counting up rather than reusing the lowest free number, so an old id is not soon
  // given to another stream. After 0xFFFFFFFE the search restarts at 0 and steps over ids still in
  // use.
  u32 id = StreamT().idCounter == kSynthNoStream ? 0 : StreamT().idCounter;
  while (StreamIdInUse(id) || id == kSynthNoStream) ++id;
  StreamT().idCounter = id + 1;

  *s = SynthStreamRecord{};
  // The cleared record would link to id 0, which is a valid stream.
  s->link = kSynthNoStream;
  s->id = id;
  s->flags = flags;
  s->format = (flags & kSynthStreamADPCM) != 0 ? 1 : 0;
  s->ring = ring;
  s->length = length;
  s->bytes = SynthStreamRingBytes(length, s->format != 0);
  s->callback = callback;
  s->user = user;
  s->voice = kSynthNoStream;
  if (adpcmInfo != nullptr) TakeCoefficients(*s, adpcmInfo + kCoefficientsAt);
  s->rate = rate;
  s->priority = priority;
  s->volume = volume;
  s->requestedPan = pan;
  s->requestedSpan = span;
  s->sendA = sendA;
  s->sendB = sendB;
  s->studio = studio;
  EffectivePans(*s);
  // Must come before the automatic start, because StartOne takes a voice only for a prepared
  // stream.
  s->state = kSynthStreamPrepared;

  s->block = SynthAllocStreamBlock(s->bytes);
  if (s->block == kSynthNoStreamBlock) {
    s->state = kSynthStreamFree;
    return kSynthNoStream;
  }
  if ((flags & kSynthStreamNoAutoStart) == 0 && StartOne(*s) == 0) {
    // The block was the last one taken: it goes back rather than leaking.
    SynthFreeLastStreamBlock(s->block);
    s->state = kSynthStreamFree;
    return kSynthNoStream;
  }
  return id;
}

u32 SynthStreamStart(u32 id) {
  const SynthCriticalSection masked;
  u32 result = 0;
  // The result stays 0 when no record holds the id.
  ForChain(id, [&result](SynthStreamRecord& s) { result = StartOne(s); });
  return result;
}

void SynthStreamStop(u32 id) {
  const SynthCriticalSection masked;
  ForChain(id, StopOne);
}

void SynthStreamSetVolume(u32 id, u8 volume, u8 pan, u8 span, u8 sendA, u8 sendB) {
  const SynthCriticalSection masked;
  ForChain(id, [=](SynthStreamRecord& s) {
    s.volume = volume;
    s.requestedPan = pan;
    s.requestedSpan = span;
    s.sendA = sendA;
    s.sendB = sendB;
    EffectivePans(s);
    // A stream still starting needs no send: StartDSP passes on the stored values when it runs.
    // The same holds for the rate.
    if (s.state == kSynthStreamRunning) SendMix(s);
  });
}

void SynthStreamSetRate(u32 id, u32 rate) {
  const SynthCriticalSection masked;
  ForChain(id, [=](SynthStreamRecord& s) {
    s.rate = rate;
    if (s.state == kSynthStreamRunning) SendPitch(s);
  });
}

void SynthStreamSetADPCMInfo(u32 id, const u8* coefficients) {
  if (coefficients == nullptr) return;
  const SynthCriticalSection masked;
  ForChain(id, [=](SynthStreamRecord& s) { TakeCoefficients(s, coefficients); });
}

void SynthStreamARAMUpdate(u32 id, u32 offset1, u32 length1, u32 offset2, u32 length2) {
  const SynthCriticalSection masked;
  SynthStreamRecord* s = Find(id);
  if (s == nullptr) return;
  Upload(*s, offset1, length1);
  Upload(*s, offset2, length2);
  // The predictor is stored even without a voice, so a ring filled before the start gives StartDSP
  // the right header.
  if (Adpcm(*s)) ReadPredictor(*s);
}

void SynthStreamService() {
  // With a reload of 3, one call works and the next three only count down. A countdown of 0 after
  // initialisation makes the first call work.
  if (StreamT().countdown != 0) {
    --StreamT().countdown;
    return;
  }
  StreamT().countdown = StreamT().reload;
  for (u32 i = 0; i < RecordsServed(); ++i) {
    SynthStreamRecord& s = StreamT().records[i];
    // A stream started in this pass is first followed in the next one.
    if (s.state == kSynthStreamStarting) {
      StartDSP(s);
    } else if (s.state == kSynthStreamRunning) {
      Follow(s);
    }
  }
}

void SynthStreamRepan() {
  const SynthCriticalSection masked;
  for (u32 i = 0; i < RecordsServed(); ++i) {
    SynthStreamRecord& s = StreamT().records[i];
    if (s.state == kSynthStreamFree) continue;
    EffectivePans(s);
    if (HasVoice(s)) SendMix(s);
  }
}

void SynthStreamVoiceLost(u8 voice) {
  for (SynthStreamRecord& s : StreamT().records) {
    if (s.state == kSynthStreamFree || s.voice != voice || !HasVoice(s)) continue;
    // A voice taken but not yet started is given back too: left reserved it
    // would be lost to every later start.
    SynthFreeStreamVoice(voice);
    // The record is back in the prepared state before the callback runs, so the owner may start
    // the stream again from inside it.
    s.voice = kSynthNoStream;
    s.state = kSynthStreamPrepared;
    if (s.callback != nullptr) s.callback(nullptr, 0, nullptr, 0, s.user);
    return;
  }
}

// Resets the records without giving back voices or stream blocks, so it suits start-up, not
// stopping streams in play.
void SynthStreamInit() {
  for (SynthStreamRecord& s : StreamT().records) {
    s = SynthStreamRecord{};
    s.link = s.voice = kSynthNoStream;
  }
  StreamT().idCounter = 0;
  StreamT().countdown = 0;
  StreamT().reload = 3;
}

void SynthFrameHook() {}

void SynthInstallStreamHooks() {
  gSynthHooks.startStreams = SynthStreamInit;
  gSynthHooks.streamService = SynthStreamService;
  gSynthHooks.stopStreamOfVoice = SynthStreamVoiceLost;
}
