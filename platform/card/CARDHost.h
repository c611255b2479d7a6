// Host-side controls of the memory-card layer: where the cards are kept,
// the geometry of new cards, and what tests do to a slot (pull the card, put
// in another device, damage the card, inject failures).
#pragma once

#include <string>

#include "platform/os/types.h"

// The card folder: one image per slot, "slot-a.card" and "slot-b.card". An
// empty folder keeps the cards in memory only, never saved (the default).
// Setting it forgets the cards and every injected failure; the next CARDInit
// loads them: slot A gets a freshly formatted card when its image does not
// exist (saved at once), slot B stays empty unless its image exists. An
// image that does not check out makes a broken card and is left as it is
// until the card is formatted. The first program to load a folder holds it
// (a lock on its "card.lock") until the folder is changed or the program
// ends; in any other program the folder is busy: a console line names it,
// both slots stay empty and no image is written. A lock that can be neither
// taken nor found busy (a link in its place) keeps nobody out: a console
// line says so, the images are read and the cards kept in memory only.
void HostCardSetFolder(const std::string& dir);
// The card folder of a windowed run: "zarmindale/card" under the user's data
// directory ($XDG_DATA_HOME, else ~/.local/share), or "./card" without a home.
std::string HostCardUserFolder();
// The image file of a slot, or "" when the cards are kept in memory.
std::string HostCardImagePath(s32 channel);

// Sector size and count of cards formatted from now on (8192 x 64 by
// default). False, and nothing changed, for a geometry the card cannot have.
bool HostCardSetNewCardGeometry(u32 sectorSize, u32 sectorCount);
// The console's own character encoding (0 or 1); a card formatted for the
// other one answers -13.
void HostCardSetSystemEncoding(u32 encoding);

// Slot controls. Removing unmounts; the card keeps its contents and its
// image, and inserting puts it back unmounted (a slot that never had a card
// gets a freshly formatted one).
void HostCardRemove(s32 channel);
void HostCardInsert(s32 channel);
void HostCardInsertOtherDevice(s32 channel);
// Marks the slot's card broken, or formatted for the other encoding, and
// saves it that way. Formatting clears both marks.
void HostCardMarkBroken(s32 channel);
void HostCardMarkOtherEncoding(s32 channel);

enum class HostCardCall {
  ProbeEx,
  Mount,
  Unmount,
  GetSectorSize,
  Check,
  Open,
  FastOpen,
  Close,
  GetStatus,
  SetStatus,
  Read,
  Write,
  Create,
  Delete,
  FastDelete,
  Rename,
  Format,
  FreeBlocks,
  Count,
};
// The next `count` calls of `call` on the slot answer `result` (busy, I/O
// error, fatal ...) and do nothing else. Injections of one call queue up.
void HostCardInjectResult(s32 channel, HostCardCall call, s32 result, int count);
// Counts this many of the card's free sectors as used.
void HostCardShrinkFreeSpace(s32 channel, u32 sectors);
// The next CARDWrite on the slot writes its first `bytes` bytes, and then
// the card is pulled: the bytes written stay, the write answers -3 and so
// does every call until the card is inserted again.
void HostCardPullDuringWrite(s32 channel, u32 bytes);
// Drops every injected result, free-space shrink and pending pull.
void HostCardClearInjections();
