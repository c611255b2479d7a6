/*
 * Computes a sound channel's volume and pan from a position relative to the listener.
 */
#include "engine/Sound/AMAVOSFXChannel.h"

#include "engine/Sound/MAVOSFXChannelConsole.h"

namespace {

f32 Clamp(f32 value, f32 low, f32 high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

void CAMAVOSFXChannel::Compute3D(NiPoint3& position, f32* volumeOut, f32* panOut) const {
  position *= distanceFactor;
  const f32 distance = position.Length();
  // The height counts twice: a sound above or below is panned less.
  const NiPoint3 v(position.x, position.y, position.z + position.z);
  // A scaled position (3, 0, 2) becomes (3, 0, 4) of length 5, so the pan is 0.6.
  const f32 length = v.Length();
  const NiPoint3 n =
      length > 0.000001f ? NiPoint3(v.x / length, v.y / length, v.z / length) : NiPoint3(0.0f, 0.0f, 0.0f);
  *panOut = Clamp(n.x, -0.3f, 0.7f);
  f32 c = distance > maxRange ? maxRange : distance;
  if (c < minRange) c = minRange;
  // With a range of 1 to 11, distance 6 gives 0.5 and half volume; equal limits give 0 without
  // dividing.
  f32 f = c > minRange ? (c - minRange) / (maxRange - minRange) : 0.0f;
  f = Clamp(f, 0.0f, 1.0f);
  *volumeOut = Clamp(volume * MAVOSFXChannelConsole::ms_effectVolume * (1.0f - f), 0.0f, 1.0f);
}
