// Host-side controls of the disc layer: the data root, the disc id, and drive
// states injected by tests.
#pragma once

#include <string>

#include "platform/os/types.h"

// The host directory that stands for the disc. Set before DVDInit; may be
// changed later (tests), which forgets every entry number handed out.
void HostDvdSetRoot(const std::string& dir);
const std::string& HostDvdGetRoot();

// Game and maker codes reported by DVDGetCurrentDiskID.
void HostDvdSetDiskId(const char gameName[4], const char company[2]);

// For the next `polls` polls of the drive (DVDGetDriveStatus, and
// DVDGetCommandBlockStatus of a busy read) the drive reports `state` and
// pending reads do not progress. States queue up in the order injected.
void HostDvdInjectDriveState(s32 state, int polls);
// The same, armed to start when the `openNumber`-th file (counted from 1
// over every successful open since this call) is opened. Cleared with the
// injected states.
void HostDvdInjectDriveStateAtOpen(s32 state, u32 openNumber, int polls);
void HostDvdClearInjectedStates();

// Whether the disc-error screen was switched on by DVDSetAutoFatalMessaging.
bool HostDvdAutoFatalMessaging();
