/*
 * Reads all controller ports into one table of records, which PadPollStatus hands out by pointer,
 * and resets ports that report no controller.
 */
#include "engine/Controller/MAVOPadPoll.h"

namespace {

PADStatus s_records[PAD_MAX_CONTROLLERS];
u32 s_seenMask = 0;

}  // namespace

void PadPollInit(u32 mask, int recalibrate) {
  s_seenMask = mask;
  const u32 bits = mask != 0 ? mask & PAD_ALL_CHANNELS : PAD_ALL_CHANNELS;
  if (recalibrate != 0) {
    PADRecalibrate(bits);
  } else {
    PADReset(bits);
  }
}

void PadPollRead() {
  PADStatus fresh[PAD_MAX_CONTROLLERS];
  PADRead(fresh);
  PADClamp(fresh);
  u32 resetMask = 0;
  for (s32 c = 0; c < PAD_MAX_CONTROLLERS; ++c) {
    switch (fresh[c].err) {
      case PAD_ERR_NONE:
      case PAD_ERR_TRANSFER:
        s_seenMask |= PADChannelBit(c);
        break;
      case PAD_ERR_NO_CONTROLLER:
        resetMask |= PADChannelBit(c);
        break;
      default:
        break;
    }
  }
  // Only ports in the seen mask are reset: with 0 and 1 seen and 1 and 2 empty, port 1 alone is. A
  // zero seen mask limits nothing.
  if (s_seenMask != 0) resetMask &= s_seenMask;
  if (resetMask != 0) PADReset(resetMask);
  for (s32 c = 0; c < PAD_MAX_CONTROLLERS; ++c) {
    const s8 err = fresh[c].err;
    // A failed transfer keeps the previous buttons and sticks and changes only the error.
    if (err != PAD_ERR_TRANSFER) s_records[c] = fresh[c];
    s_records[c].err = err;
  }
}

int PadPollDiscard(u32* out) {
  if (out != nullptr) *out = 0;
  PADStatus dropped[PAD_MAX_CONTROLLERS];
  PADRead(dropped);
  PADClamp(dropped);
  return 0;
}

const PADStatus* PadPollStatus(u32 port) { return port < PAD_MAX_CONTROLLERS ? &s_records[port] : nullptr; }
