// The pad poller: the only code that reads the controller layer. It keeps
// one status record per port and a mask of the ports that ever delivered a
// status; a port that had a controller and lost it is reset every frame
// while it stays away, so a re-plugged controller is picked up again. A
// transfer error keeps the port's last good values.
#pragma once

#include "platform/pad/pad.h"

// Seen-port mask = mask; then PADRecalibrate (recalibrate non-zero) or
// PADReset with the mask's channel bits (all four when the mask is 0).
void PadPollInit(u32 mask, int recalibrate);
// Reads and clamps the four ports and updates the records.
void PadPollRead();
// One read whose result is dropped; the out word is set to 0. Returns 0.
int PadPollDiscard(u32* out);
// The record of a port 0-3 (null for another port).
const PADStatus* PadPollStatus(u32 port);
