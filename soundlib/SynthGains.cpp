/*
 * Turns a voice's pan, span, volume and two sends into nine channel gains, three for each bus. Pan
 * and span become positions from 0 to 2, which small tables turn into left, right, front and back
 * factors, while the volume and the sends go through a 129-entry level curve. Each gain is the
 * product of one level and such factors, and a surround-input studio then has four of them
 * replaced.
 */
#include "soundlib/SynthGains.h"

#include "soundlib/SynthEnvelope.h"

// Entry 128 repeats the full level of entry 127, so interpolating at exactly 127 still has a next
// entry to read. A level of 0.5 looks up 63.5, halfway between 0.20701 and 0.21418, and gives
// about 0.2106.
const f32 SynthLevelCurveL[kSynthLevelCurveEntries] = {
    0.00000f, 0.00003f, 0.00015f, 0.00040f, 0.00070f, 0.00113f, 0.00165f, 0.00223f, 0.00293f, 0.00372f, 0.00461f,
    0.00558f, 0.00665f, 0.00784f, 0.00913f, 0.01050f, 0.01196f, 0.01355f, 0.01520f, 0.01700f, 0.01886f, 0.02084f,
    0.02292f, 0.02512f, 0.02741f, 0.02982f, 0.03232f, 0.03494f, 0.03766f, 0.04047f, 0.04343f, 0.04648f, 0.04962f,
    0.05289f, 0.05628f, 0.05979f, 0.06339f, 0.06711f, 0.07096f, 0.07492f, 0.07898f, 0.08316f, 0.08747f, 0.09192f,
    0.09647f, 0.10114f, 0.10593f, 0.11084f, 0.11588f, 0.12104f, 0.12635f, 0.13175f, 0.13730f, 0.14298f, 0.14878f,
    0.15473f, 0.16077f, 0.16700f, 0.17332f, 0.17978f, 0.18641f, 0.19312f, 0.20002f, 0.20701f, 0.21418f, 0.22147f,
    0.22892f, 0.23649f, 0.24421f, 0.25208f, 0.26008f, 0.26826f, 0.27656f, 0.28501f, 0.29365f, 0.30241f, 0.31132f,
    0.32038f, 0.32960f, 0.33900f, 0.34852f, 0.35823f, 0.36808f, 0.37809f, 0.38829f, 0.39863f, 0.40913f, 0.41981f,
    0.43065f, 0.44166f, 0.45286f, 0.46422f, 0.47575f, 0.48744f, 0.49931f, 0.51140f, 0.52361f, 0.53603f, 0.54863f,
    0.56142f, 0.57439f, 0.58754f, 0.60088f, 0.61440f, 0.62813f, 0.64202f, 0.65615f, 0.67043f, 0.68493f, 0.69964f,
    0.71453f, 0.72964f, 0.74493f, 0.76043f, 0.77615f, 0.79208f, 0.80819f, 0.82455f, 0.84109f, 0.85785f, 0.87484f,
    0.89206f, 0.90945f, 0.92712f, 0.94501f, 0.96307f, 0.98141f, 1.00000f, 1.00000f,
};

// Curve Q is (i / 127)^2 with entries 127 and 128 both 1.0: the square table.
const f32* SynthLevelCurveQ() { return SynthSquareTable(); }

namespace {

constexpr f32 kSurround = 0.7079f;
// Indexed by a position of 0 to 2; the fourth entry serves the read of the next entry at exactly
// 2.
constexpr f32 kPosition[4] = {0.0f, 0.7079f, 1.0f, 1.0f};
constexpr f32 kRear[4] = {0.575f, 0.7079f, 1.0f, 1.0f};

// Linear interpolation in a table of `count` entries; x >= 0, clamped to the
// last entry.
f32 Interpolate(const f32* table, u32 count, f32 x) {
  // Written as a negation so that a NaN also takes the first entry instead of reaching the integer
  // cast.
  if (!(x > 0.0f)) return table[0];
  if (x >= static_cast<f32>(count - 1)) return table[count - 1];
  const u32 i = static_cast<u32>(x);
  const f32 f = x - static_cast<f32>(i);
  return table[i] * (1.0f - f) + table[i + 1] * f;
}

f32 Position(f32 x) { return Interpolate(kPosition, 4, x); }
f32 Rear(f32 x) { return Interpolate(kRear, 4, x); }

// 0..2 from a 16.16 pan or span: values 0 and 1 give 0, 64 gives 1.
f32 Spread(u32 value) {
  const u32 above = value > 0x10000 ? value - 0x10000 : 0;
  return static_cast<f32>(above) / static_cast<f32>(63 * 65536);
}

}  // namespace

void SynthComputeGains(u8 panLaw, f32 gains[kSynthGainCount], u32 pan, u32 span, u32 delayMode, u32 surroundInput,
                       f32 volume, f32 sendA, f32 sendB) {
  // Full span gives d = 2, so front becomes 0 and back 1, and the main bus keeps only its surround
  // gain.
  if (pan == kSynthPanBehind) {
    pan = 0;
    span = 0x7F0000;
  }
  f32 x = Spread(pan);
  const f32 d = Spread(span);
  const f32 x0 = x;
  // Pulls the pan towards the centre: 2 becomes 1.76604 and 0 becomes 0.23396, so the far side
  // drops to about 0.166 instead of 0.
  if (delayMode != 0) x = 1.0f + 0.76604f * (x - 1.0f);
  const f32* curve = panLaw != 0 ? SynthLevelCurveQ() : SynthLevelCurveL;
  auto level = [curve](f32 l) { return Interpolate(curve, kSynthLevelCurveEntries, 127.0f * l); };
  const f32 front = Position(2.0f - d);
  const f32 left = Position(2.0f - x);
  const f32 right = Position(x);
  const f32 back = Position(d);
  const f32 levels[3] = {level(volume), level(sendA), level(sendB)};
  for (u32 bus = 0; bus < 3; ++bus) {
    const f32 c = levels[bus];
    gains[bus * 3 + 0] = c * front * left;
    gains[bus * 3 + 1] = c * front * right;
    gains[bus * 3 + 2] = kSurround * c * back;
  }
  // The main volume's rear pair takes over bus B's left and right gains, so sendB has no effect
  // here. It uses x0, the pan before narrowing, and Rear never goes below 0.575, so pan alone
  // cannot mute either side.
  if (surroundInput != 0) {
    gains[2] = 0.0f;
    gains[6] = levels[0] * back * Rear(2.0f - x0);
    gains[7] = levels[0] * back * Rear(x0);
    gains[8] = 0.0f;
  }
}
