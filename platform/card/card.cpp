// The memory-card layer: two slots of cards held in memory, each saved to
// its image file after every change when a card folder is set.
#include "platform/card/card.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/card/CARDHost.h"
#include "platform/card/CARDImage.h"
#include "platform/dvd/dvd.h"
#include "platform/os/HostFile.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace fs = std::filesystem;

namespace {

constexpr s32 kSlotCount = 2;
// Indexed by channel, so the order here decides which image belongs to which slot.
constexpr const char* kImageNames[kSlotCount] = {"slot-a.card", "slot-b.card"};
constexpr const char* kLockName = "card.lock";

// What the slot shows to the CARD calls. It is separate from whether a card object exists: a
// pulled card is Empty here while its contents are still kept.
enum class Content { Empty, Card, OtherDevice };

// One queued answer and the number of calls it still covers.
struct Injection {
  s32 result;
  int count;
};

// Whenever content is Card, the card pointer is set; LoadSlot and HostCardInsert keep this rule,
// and every call that has passed Gate dereferences the pointer because of it. The reverse does not
// hold.
struct Slot {
  Content content = Content::Empty;
  std::unique_ptr<CardContents> card;  // the slot's card, kept while it is pulled out
  bool mounted = false;
  u32 reservedSectors = 0;
  // -1 means that no pull is armed. 0 is a real value: the card leaves before a single byte is
  // written.
  s64 pullAfterBytes = -1;  // a pull armed for the next write
  std::deque<Injection> injections[size_t(HostCardCall::Count)];
};

// The one mutex guards every field. The public calls that touch the state take it, and the helpers
// taking a CardState or Slot expect it to be held already. It is not recursive, so a helper that
// called a public CARD function would deadlock.
struct CardState {
  std::mutex lock;
  bool initialised = false;
  std::string folder;       // empty: in memory only
  int lockFd = -1;          // the folder's lock, held while the folder is set
  bool folderBusy = false;  // another program holds the folder: no card, nothing saved
  bool memoryOnly = false;  // the folder's lock is unusable: images read, never saved
  u32 newSectorSize = kCardDefaultSectorSize;
  u32 newSectorCount = kCardDefaultSectors;
  u32 systemEncoding = 0;
  Slot slots[kSlotCount];
};

// Made on first use and never destroyed, so calls made while the program shuts down still find it.
// The lock's descriptor then stays open until the process ends.
CardState& State() {
  static CardState* const state = new CardState;
  return *state;
}

// Has to pass before a channel indexes the slots or the image names.
bool ValidChannel(s32 channel) { return channel >= 0 && channel < kSlotCount; }

// An empty path stands for cards kept in memory, and LoadSlot takes it as an image that does not
// exist. The channel must be valid.
std::string ImagePath(const CardState& state, s32 channel) {
  if (state.folder.empty()) return std::string();
  return (fs::path(state.folder) / kImageNames[channel]).string();
}

// ---- Image files ---------------------------------------------------------

// Replaces the image at `path` so that a crash or a full disc leaves either
// the old image or the new one: the new one is written whole to a temporary
// file beside it (never through a link left in its place), flushed, renamed
// over the old one, and the folder synced.
bool ReplaceImage(const std::string& path, const std::vector<u8>& bytes, std::string* reason) {
  // The error code form keeps a failure from throwing. It is not examined, since the write that
  // follows fails with its own reason if the folder is missing.
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  return HostReplaceFile(path, bytes.data(), bytes.size(), reason, true);
}

// One program per card folder: each writes the whole cards it holds, so a
// second one would erase what the first saved. The first to load the folder
// holds an exclusive lock on its "card.lock" until the folder changes or the
// program ends; a later one finds the folder busy and its slots empty. A
// lock that can be neither taken nor found busy (a link in its place, a
// folder that cannot hold it) cannot keep another program out: the cards
// are read from their images but kept in memory only.
void LockFolder(CardState& state) {
  // The outcome is decided once per folder. After a lock, a busy folder or an unusable lock
  // nothing is tried again until HostCardSetFolder clears it.
  if (state.folder.empty() || state.lockFd >= 0 || state.folderBusy || state.memoryOnly) return;
  std::string reason;
  switch (CardLockFolder(state.folder, &state.lockFd, &reason)) {
    case CardFolderLock::Taken:
      return;
    case CardFolderLock::Busy:
      state.folderBusy = true;
      OSReport("CARD: the card folder '%s' is in use by another program; its cards stay out of the slots\n",
               state.folder.c_str());
      return;
    case CardFolderLock::Unusable:
      state.memoryOnly = true;
      OSReport("CARD: the card folder '%s' cannot be locked (%s): its cards are kept in memory only, not saved\n",
               state.folder.c_str(), reason.c_str());
      return;
  }
}

void UnlockFolder(CardState& state) {
  // Closing the descriptor is what releases the lock.
  if (state.lockFd >= 0) ::close(state.lockFd);
  state.lockFd = -1;
  state.folderBusy = false;
  state.memoryOnly = false;
}

// Saves the slot's card when cards are kept in a folder.
bool SaveSlot(const CardState& state, s32 channel) {
  const Slot& slot = state.slots[channel];
  // A busy folder counts as a failed save, whereas the memory-only cases below count as a success
  // because there is nothing to write. ChangeAndSave turns the first into an I/O error and keeps
  // the change in the others.
  if (state.folderBusy) return false;
  if (state.folder.empty() || state.memoryOnly || slot.card == nullptr) return true;
  std::string reason;
  if (ReplaceImage(ImagePath(state, channel), CardImageEncode(*slot.card), &reason)) return true;
  OSReport("CARD: cannot save the card image '%s': %s\n", ImagePath(state, channel).c_str(), reason.c_str());
  return false;
}

// Applies `change` to the slot's card and saves it; when the save fails the
// card is put back as it was and the change answers -5.
template <typename Change>
s32 ChangeAndSave(CardState& state, s32 channel, Change&& change) {
  // Callers have passed Gate first, so the slot has a card. The change works on that card in
  // place, which means references taken to it before the call stay valid.
  Slot& slot = state.slots[channel];
  std::unique_ptr<CardContents> before;
  // The copy holds every file's bytes, so it is made only when a folder is set. Without a folder
  // SaveSlot cannot fail, and the missing copy is never needed below.
  if (!state.folder.empty()) before = std::make_unique<CardContents>(*slot.card);
  const s32 result = change(*slot.card);
  // This return neither saves nor restores, so a change that answers an error must not have
  // touched the card.
  if (result != CARD_RESULT_READY) return result;
  if (!SaveSlot(state, channel)) {
    *slot.card = std::move(*before);
    return CARD_RESULT_IO_ERROR;
  }
  return CARD_RESULT_READY;
}

void LoadSlot(CardState& state, s32 channel) {
  Slot& slot = state.slots[channel];
  // Clears the mount, queued injections, reserved sectors and an armed pull along with the old
  // card. Whatever a test sets up on a slot must therefore come after CARDInit.
  slot = Slot();
  const std::string path = ImagePath(state, channel);
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) {
    // Without an image only slot A goes on to get a new card; slot B stays empty.
    if (channel != CARD_SLOT_A) return;
    slot.card =
        std::make_unique<CardContents>(CardFormatted(state.newSectorSize, state.newSectorCount, state.systemEncoding));
    slot.content = Content::Card;
    // The result is not used: the new card stays in the slot even when its image could not be
    // written.
    SaveSlot(state, channel);
    return;
  }
  std::vector<u8> image;
  std::string reason;
  // The size limit keeps an oversized file from being read into memory whole.
  const bool read = HostReadFile(path, &image, &reason, kCardImageMaxBytes) == HostFileStatus::Ok;
  slot.card = std::make_unique<CardContents>();
  slot.content = Content::Card;
  // A failed read skips the decoder. Either failure ends with an empty card of the new-card
  // geometry marked broken, so the slot still holds something CARDFormat can work on. Nothing is
  // saved here, which leaves the image file as it was.
  if (!read || !CardImageDecode(image.data(), image.size(), slot.card.get(), &reason)) {
    if (reason.empty()) reason = "cannot be read";
    OSReport("CARD: the card image '%s' is broken: %s\n", path.c_str(), reason.c_str());
    *slot.card = CardFormatted(state.newSectorSize, state.newSectorCount, state.systemEncoding);
    slot.card->broken = true;
  }
}

// ---- Call gates ----------------------------------------------------------

enum class Need { Card, Mount, Usable };

// An injected result for the next call of `call` on a valid channel, or 0.
s32 TakeInjection(Slot& slot, HostCardCall call) {
  std::deque<Injection>& queue = slot.injections[size_t(call)];
  if (queue.empty()) return CARD_RESULT_READY;
  const s32 result = queue.front().result;
  // An entry queued with count 2 answers the first call and drops to 1, answers the second and is
  // removed; the third call reaches the next entry, or none.
  if (--queue.front().count <= 0) queue.pop_front();
  return result;
}

// What the slot lacks for a call that needs `need`.
s32 SlotGate(const CardState& state, const Slot& slot, Need need) {
  // The order of the tests decides which answer wins, and each need includes the ones before it.
  // An empty slot reports no card whatever else is true of it.
  if (slot.content == Content::Empty) return CARD_RESULT_NO_CARD;
  if (slot.content == Content::OtherDevice) return CARD_RESULT_WRONG_DEVICE;
  if (need == Need::Card) return CARD_RESULT_READY;
  // A card that is present but not mounted gives the same answer as an empty slot.
  if (!slot.mounted) return CARD_RESULT_NO_CARD;
  if (need == Need::Mount) return CARD_RESULT_READY;
  // Tested before the encoding, so a card with both marks answers broken until it is formatted.
  if (slot.card->broken) return CARD_RESULT_BROKEN;
  if (slot.card->encoding != state.systemEncoding) return CARD_RESULT_ENCODING;
  return CARD_RESULT_READY;
}

// The result a call on `channel` answers before doing anything: an injected
// result first, then whatever the slot lacks for the call.
s32 Gate(CardState& state, s32 channel, HostCardCall call, Need need) {
  // Comes before the slot is indexed. A call refused here uses up no injection.
  if (!state.initialised || !ValidChannel(channel)) return CARD_RESULT_FATAL_ERROR;
  Slot& slot = state.slots[channel];
  // Taken before the slot is looked at, so an injection is used up and answered even when the slot
  // is empty. An injected CARD_RESULT_READY lets the call go on as normal.
  const s32 injected = TakeInjection(slot, call);
  if (injected != CARD_RESULT_READY) return injected;
  return SlotGate(state, slot, need);
}

// A name a file can have: 1 to 32 bytes.
bool ValidName(const char* name) {
  if (name == nullptr) return false;
  // Reads at most 33 bytes: a name of 32 passes, and one of 33 or more is refused without looking
  // for its end.
  const std::size_t length = strnlen(name, CARD_FILENAME_MAX + 1);
  return length >= 1 && length <= CARD_FILENAME_MAX;
}

bool OfThisGame(const CardFile& file) {
  // Both codes are fixed-size fields without a terminator, so they are compared as raw bytes.
  const DVDDiskID* disc = DVDGetCurrentDiskID();
  return std::memcmp(file.gameCode, disc->gameName, sizeof file.gameCode) == 0 &&
         std::memcmp(file.makerCode, disc->company, sizeof file.makerCode) == 0;
}

// This game's file of that name, or -1.
s32 FindByName(const CardContents& card, const char* name) {
  // A null or overlong name simply finds nothing, so callers need no check of their own before
  // asking.
  if (!ValidName(name)) return -1;
  for (s32 i = 0; i < CARD_MAX_FILE; ++i) {
    const CardFile& file = card.files[i];
    // Name and game must both match. Files of different games can share a name on one card, and
    // neither game finds the other's.
    if (file.used && std::strncmp(file.name, name, CARD_FILENAME_MAX + 1) == 0 && OfThisGame(file)) return i;
  }
  return -1;
}

// -128 for a number outside the directory, -4 for a free entry.
s32 CheckNumber(const CardContents& card, s32 fileNumber) {
  // The range test must come first, as the next line indexes the directory with the number.
  if (fileNumber < 0 || fileNumber >= CARD_MAX_FILE) return CARD_RESULT_FATAL_ERROR;
  return card.files[fileNumber].used ? CARD_RESULT_READY : CARD_RESULT_NO_FILE;
}

// This is a snapshot. Reads and writes look the file up again by channel and number, so they still
// work after AllocateSectors has moved it, though the block stored here is then out of date. The
// block fits in 16 bits because a card has at most 4096 sectors.
void FillInfo(s32 channel, s32 fileNumber, const CardFile& file, CARDFileInfo* info) {
  info->channel = channel;
  info->fileNumber = fileNumber;
  info->offset = 0;
  info->length = u32(file.bytes.size());
  info->block = u16(file.block);
}

// Seconds for a file's time stamp: the OS clock in deterministic mode, so
// runs repeat exactly; otherwise the host's calendar time since 2000.
u32 StampTime() {
  // The division leaves whole seconds.
  if (HostGetClockMode() == HostClockMode::Deterministic) return u32(OSGetTime() / OS_TIMER_CLOCK);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const s64 sinceEpoch = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  constexpr s64 k2000 = 946684800;  // 2000-01-01 00:00:00 UTC in Unix seconds
  // A host clock set before 2000 gives 0 instead of wrapping to a huge stamp. A clock at 946684860
  // gives 60.
  return sinceEpoch > k2000 ? u32(sinceEpoch - k2000) : 0;
}

// The first run of `sectors` free sectors; the files are packed towards the
// start when the free sectors are enough but scattered.
u32 AllocateSectors(CardContents& card, u32 sectors) {
  // The caller must ask for at least one sector and must have checked that enough are free in
  // total, as CARDCreate does. Without that the packed position returned at the end could leave
  // the new file hanging over the end of the card.
  std::vector<bool> taken(card.sectorCount, false);
  for (const CardFile& file : card.files) {
    if (!file.used) continue;
    for (u32 s = 0; s < file.bytes.size() / card.sectorSize; ++s) taken[file.block + s] = true;
  }
  u32 run = 0;
  for (u32 s = 0; s < card.sectorCount; ++s) {
    run = taken[s] ? 0 : run + 1;
    // Here s is the last sector of the run, so the start is counted back from it: a run of 3 that
    // ends at sector 7 starts at 7 + 1 - 3 = 5.
    if (run == sectors) return s + 1 - sectors;
  }
  std::vector<CardFile*> order;
  for (CardFile& file : card.files) {
    if (file.used) order.push_back(&file);
  }
  // Files keep their order on the card while they close up. Only block numbers change, because the
  // bytes live in each CardFile and reach their new sectors when the image is encoded.
  std::sort(order.begin(), order.end(), [](const CardFile* a, const CardFile* b) { return a->block < b->block; });
  u32 next = 0;
  for (CardFile* file : order) {
    file->block = next;
    next += u32(file->bytes.size() / card.sectorSize);
  }
  // The first sector behind the packed files. On a card of 10 sectors with files at 2-3 and 6-7, a
  // request for 5 finds no run; the files move to 0 and 2, and 4 is returned, leaving sectors 4 to
  // 9 free.
  return next;
}

bool RangeInside(s32 length, s32 offset, u32 align, u32 fileLength) {
  // The signs are tested before the casts, and the sum is made in 64 bits so that it cannot wrap.
  // In a 16384-byte file, 8192 bytes from offset 8192 end exactly at the limit and pass; from
  // offset 16384 they are refused. A zero length is refused too.
  return length > 0 && offset >= 0 && u32(length) % align == 0 && u32(offset) % align == 0 &&
         u64(u32(offset)) + u32(length) <= fileLength;
}

}  // namespace

bool CardImageReplaceFile(const std::string& path, const std::vector<u8>& bytes, std::string* reason) {
  return ReplaceImage(path, bytes, reason);
}

CardFolderLock CardLockFolder(const std::string& dir, int* fd, std::string* reason) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string path = (fs::path(dir) / kLockName).string();
  // O_NOFOLLOW makes a link in the file's place fail with ELOOP. O_CLOEXEC closes the descriptor
  // in programs started from this one, which would otherwise keep the lock alive after it is
  // closed here.
  const int lock = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (lock < 0) {
    // Copied at once, because building the message may change errno.
    const int error = errno;
    *reason = "'" + path + "': " + (error == ELOOP ? std::string("a link is in its place") : std::strerror(error));
    return CardFolderLock::Unusable;
  }
  // LOCK_NB answers at once instead of waiting for the holder. The lock belongs to this opening of
  // the file, so a second opening finds it busy even within the same process.
  if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
    *fd = lock;
    return CardFolderLock::Taken;
  }
  // Saved before close, which can overwrite errno and so turn a busy folder into an unusable one.
  const int error = errno;
  ::close(lock);
  if (error == EWOULDBLOCK) return CardFolderLock::Busy;
  *reason = "'" + path + "': " + std::strerror(error);
  return CardFolderLock::Unusable;
}

// ---- CARD calls ----------------------------------------------------------

void CARDInit() {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Later calls keep the cards and mounts as they are; only HostCardSetFolder makes the next call
  // load again.
  if (state.initialised) return;
  // The lock has to be settled before any slot is loaded, because LoadSlot may already write a new
  // image for slot A.
  LockFolder(state);
  for (s32 channel = 0; channel < kSlotCount && !state.folderBusy; ++channel) LoadSlot(state, channel);
  // Set even when the folder is busy, so calls then answer that there is no card and not a fatal
  // error.
  state.initialised = true;
}

s32 CARDProbeEx(s32 channel, s32* memSize, s32* sectorSize) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Needs only a card in the slot, so it works before mounting and on a broken card.
  const s32 result = Gate(state, channel, HostCardCall::ProbeEx, Need::Card);
  if (result != CARD_RESULT_READY) return result;
  const CardContents& card = *state.slots[channel].card;
  // The product fits in s32, as a card is at most 64 MiB; the default card gives 524288.
  if (memSize != nullptr) *memSize = s32(card.sectorSize * card.sectorCount);
  if (sectorSize != nullptr) *sectorSize = s32(card.sectorSize);
  return CARD_RESULT_READY;
}

s32 CARDMount(s32 channel, void* /*workArea*/, CARDCallback /*detachCallback*/) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const s32 result = Gate(state, channel, HostCardCall::Mount, Need::Card);
  if (result != CARD_RESULT_READY) return result;
  // The card is mounted before it is judged. A broken card, or one in the other encoding, makes
  // this call answer an error and yet stays mounted, so that CARDUnmount and CARDGetSectorSize
  // still accept it.
  state.slots[channel].mounted = true;
  return SlotGate(state, state.slots[channel], Need::Usable);
}

s32 CARDUnmount(s32 channel) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const s32 result = Gate(state, channel, HostCardCall::Unmount, Need::Mount);
  if (result != CARD_RESULT_READY) return result;
  // Only the flag changes; the card stays in the slot and can be mounted again.
  state.slots[channel].mounted = false;
  return CARD_RESULT_READY;
}

s32 CARDGetSectorSize(s32 channel, u32* size) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const s32 result = Gate(state, channel, HostCardCall::GetSectorSize, Need::Mount);
  if (result != CARD_RESULT_READY) return result;
  if (size == nullptr) return CARD_RESULT_FATAL_ERROR;
  *size = state.slots[channel].card->sectorSize;
  return CARD_RESULT_READY;
}

s32 CARDCheck(s32 channel) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // The gate does all the work: it answers whether the card is mounted, unbroken and in the
  // system's encoding, and changes nothing on the card.
  return Gate(state, channel, HostCardCall::Check, Need::Usable);
}

s32 CARDOpen(s32 channel, const char* fileName, CARDFileInfo* fileInfo) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const s32 result = Gate(state, channel, HostCardCall::Open, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  if (fileInfo == nullptr) return CARD_RESULT_FATAL_ERROR;
  const CardContents& card = *state.slots[channel].card;
  // The search covers this game's files only, so a file of another game with the same name answers
  // as missing.
  const s32 number = FindByName(card, fileName);
  if (number < 0) return CARD_RESULT_NO_FILE;
  FillInfo(channel, number, card.files[number], fileInfo);
  return CARD_RESULT_READY;
}

s32 CARDFastOpen(s32 channel, s32 fileNumber, CARDFileInfo* fileInfo) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  s32 result = Gate(state, channel, HostCardCall::FastOpen, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  if (fileInfo == nullptr) return CARD_RESULT_FATAL_ERROR;
  const CardContents& card = *state.slots[channel].card;
  // Goes by number alone: unlike CARDOpen it does not compare the game codes, so it opens any used
  // entry.
  if ((result = CheckNumber(card, fileNumber)) != CARD_RESULT_READY) return result;
  FillInfo(channel, fileNumber, card.files[fileNumber], fileInfo);
  return CARD_RESULT_READY;
}

s32 CARDClose(CARDFileInfo* fileInfo) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (fileInfo == nullptr || !state.initialised || !ValidChannel(fileInfo->channel)) return CARD_RESULT_FATAL_ERROR;
  const Slot& slot = state.slots[fileInfo->channel];
  const s32 injected = TakeInjection(state.slots[fileInfo->channel], HostCardCall::Close);
  // An injected result leaves here before the record is touched, so the file stays open and can be
  // closed again.
  if (injected != CARD_RESULT_READY) return injected;
  // The file is closed even when the card has gone meanwhile.
  const s32 result = SlotGate(state, slot, Need::Mount);
  // With the channel at -1, a second close and any later read or write through this record answer
  // a fatal error.
  fileInfo->channel = -1;
  return result;
}

s32 CARDGetStatus(s32 channel, s32 fileNumber, CARDStat* stat) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  s32 result = Gate(state, channel, HostCardCall::GetStatus, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  const CardContents& card = *state.slots[channel].card;
  // The number is judged before the pointer, so a free entry answers no file even when stat is
  // null.
  if ((result = CheckNumber(card, fileNumber)) != CARD_RESULT_READY) return result;
  if (stat == nullptr) return CARD_RESULT_FATAL_ERROR;
  CardFillStatus(card.files[fileNumber], stat);
  return CARD_RESULT_READY;
}

s32 CARDSetStatus(s32 channel, s32 fileNumber, const CARDStat* stat) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  s32 result = Gate(state, channel, HostCardCall::SetStatus, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  if ((result = CheckNumber(*state.slots[channel].card, fileNumber)) != CARD_RESULT_READY) return result;
  if (stat == nullptr) return CARD_RESULT_FATAL_ERROR;
  // Only the banner, icon and comment fields are taken over. The name, length and codes in stat
  // are ignored, and its time is replaced by a new stamp, so writing back what CARDGetStatus gave
  // still changes the time.
  return ChangeAndSave(state, channel, [&](CardContents& card) {
    CardFile& file = card.files[fileNumber];
    file.bannerFormat = stat->bannerFormat;
    file.iconAddress = stat->iconAddress;
    file.iconFormats = stat->iconFormats;
    file.iconSpeeds = stat->iconSpeeds;
    file.commentAddress = stat->commentAddress;
    file.time = StampTime();
    return CARD_RESULT_READY;
  });
}

s32 CARDRead(CARDFileInfo* fileInfo, void* buffer, s32 length, s32 offset) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (fileInfo == nullptr) return CARD_RESULT_FATAL_ERROR;
  // Taken without a check, as Gate refuses any channel out of range, including the -1 that
  // CARDClose leaves.
  const s32 channel = fileInfo->channel;
  s32 result = Gate(state, channel, HostCardCall::Read, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  const CardContents& card = *state.slots[channel].card;
  if ((result = CheckNumber(card, fileInfo->fileNumber)) != CARD_RESULT_READY) return result;
  const CardFile& file = card.files[fileInfo->fileNumber];
  // The range is judged against the file's current size on the card, not the length stored in the
  // caller's record.
  if (buffer == nullptr || !RangeInside(length, offset, CARD_READ_ALIGN, u32(file.bytes.size())))
    return CARD_RESULT_FATAL_ERROR;
  std::memcpy(buffer, file.bytes.data() + offset, std::size_t(length));
  return CARD_RESULT_READY;
}

s32 CARDWrite(CARDFileInfo* fileInfo, const void* buffer, s32 length, s32 offset) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (fileInfo == nullptr) return CARD_RESULT_FATAL_ERROR;
  const s32 channel = fileInfo->channel;
  s32 result = Gate(state, channel, HostCardCall::Write, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = state.slots[channel];
  const s32 number = fileInfo->fileNumber;
  if ((result = CheckNumber(*slot.card, number)) != CARD_RESULT_READY) return result;
  const std::vector<u8>& bytes = slot.card->files[number].bytes;
  // A write must start on a sector and cover whole sectors, whereas CARDRead goes by
  // CARD_READ_ALIGN.
  if (buffer == nullptr || !RangeInside(length, offset, slot.card->sectorSize, u32(bytes.size())))
    return CARD_RESULT_FATAL_ERROR;
  const u8* source = static_cast<const u8*>(buffer);
  // Reached only after every check has passed, so a refused write leaves the pull armed for the
  // next one.
  if (slot.pullAfterBytes >= 0) {
    // The card leaves the slot part way through: what was written stays.
    const std::size_t written = std::min<std::size_t>(std::size_t(slot.pullAfterBytes), std::size_t(length));
    // Disarmed at once: one pull serves one write.
    slot.pullAfterBytes = -1;
    std::memcpy(slot.card->files[number].bytes.data() + offset, source, written);
    // ChangeAndSave would take the bytes back after a failed save, but here they must stay. The
    // answer is no card whether or not the image could be written. With 5000 bytes armed and a
    // write of 8192, the first 5000 are kept.
    SaveSlot(state, channel);
    // The card object stays in the slot, so HostCardInsert brings it back with the partial write
    // in it.
    slot.content = Content::Empty;
    slot.mounted = false;
    return CARD_RESULT_NO_CARD;
  }
  // The caller's buffer is copied during the call and is not needed afterwards.
  return ChangeAndSave(state, channel, [&](CardContents& card) {
    std::memcpy(card.files[number].bytes.data() + offset, source, std::size_t(length));
    return CARD_RESULT_READY;
  });
}

s32 CARDCreate(s32 channel, const char* fileName, u32 size, CARDFileInfo* fileInfo) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const s32 result = Gate(state, channel, HostCardCall::Create, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  if (fileInfo == nullptr) return CARD_RESULT_FATAL_ERROR;
  Slot& slot = state.slots[channel];
  const u32 sectorSize = slot.card->sectorSize;
  // A size of zero or one that is not whole sectors gets the same answer as a bad name. On
  // 8192-byte sectors, 16384 passes and 10000 does not.
  if (!ValidName(fileName) || size == 0 || size % sectorSize != 0) return CARD_RESULT_BAD_NAME;
  if (FindByName(*slot.card, fileName) >= 0) return CARD_RESULT_EXISTS;
  s32 number = 0;
  while (number < CARD_MAX_FILE && slot.card->files[number].used) ++number;
  // The lowest free entry becomes the file's number, so a number given up by a delete is used
  // again.
  if (number == CARD_MAX_FILE) return CARD_RESULT_NO_ENTRY;
  const u32 sectors = size / sectorSize;
  // Added in 64 bits, since a test may reserve any 32-bit number of sectors.
  const u64 taken = u64(slot.card->UsedSectors()) + slot.reservedSectors;
  // Compares totals, not runs: scattered free sectors are enough because AllocateSectors packs the
  // files when it has to.
  if (taken + sectors > slot.card->sectorCount) return CARD_RESULT_NO_SPACE;
  const s32 saved = ChangeAndSave(state, channel, [&](CardContents& card) {
    // This may move other files on the card. If the save then fails, ChangeAndSave restores the
    // whole card and so undoes those moves as well.
    const u32 block = AllocateSectors(card, sectors);
    CardFile& file = card.files[number];
    file = CardFile();
    file.used = true;
    // No terminator is copied; the zeros of the fresh entry supply it.
    std::memcpy(file.name, fileName, strnlen(fileName, CARD_FILENAME_MAX));
    const DVDDiskID* disc = DVDGetCurrentDiskID();
    std::memcpy(file.gameCode, disc->gameName, sizeof file.gameCode);
    std::memcpy(file.makerCode, disc->company, sizeof file.makerCode);
    file.time = StampTime();
    file.block = block;
    // A new file reads as zeros until it is written.
    file.bytes.assign(size, 0);
    return CARD_RESULT_READY;
  });
  if (saved != CARD_RESULT_READY) return saved;
  // Filled only once the save has succeeded, so a failed create leaves the caller's record
  // untouched.
  FillInfo(channel, number, slot.card->files[number], fileInfo);
  return CARD_RESULT_READY;
}

s32 CARDDelete(s32 channel, const char* fileName) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const s32 result = Gate(state, channel, HostCardCall::Delete, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  const s32 number = FindByName(*state.slots[channel].card, fileName);
  if (number < 0) return CARD_RESULT_NO_FILE;
  return ChangeAndSave(state, channel, [&](CardContents& card) {
    // An empty entry gives back both the number and the sectors. Other files keep their numbers
    // and blocks, so the gap stays until a later file fits it or forces a packing.
    card.files[number] = CardFile();
    return CARD_RESULT_READY;
  });
}

s32 CARDFastDelete(s32 channel, s32 fileNumber) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  s32 result = Gate(state, channel, HostCardCall::FastDelete, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  // Checks only that the entry is in use, not whose game it belongs to, so a file of any game can
  // be deleted by number.
  if ((result = CheckNumber(*state.slots[channel].card, fileNumber)) != CARD_RESULT_READY) return result;
  return ChangeAndSave(state, channel, [&](CardContents& card) {
    card.files[fileNumber] = CardFile();
    return CARD_RESULT_READY;
  });
}

s32 CARDRename(s32 channel, const char* oldName, const char* newName) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const s32 result = Gate(state, channel, HostCardCall::Rename, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  // The new name is judged before the old one is looked up, so a bad new name wins over a missing
  // file.
  if (!ValidName(newName)) return CARD_RESULT_BAD_NAME;
  const CardContents& card = *state.slots[channel].card;
  const s32 number = FindByName(card, oldName);
  if (number < 0) return CARD_RESULT_NO_FILE;
  const s32 other = FindByName(card, newName);
  // Renaming a file to its own name succeeds without writing the image.
  if (other == number) return CARD_RESULT_READY;
  if (other >= 0) return CARD_RESULT_EXISTS;
  return ChangeAndSave(state, channel, [&](CardContents& changed) {
    CardFile& file = changed.files[number];
    // Without the clearing a shorter name would keep the tail of the longer one: XY over ABCDEF
    // would become XYCDEF.
    std::memset(file.name, 0, sizeof file.name);
    std::memcpy(file.name, newName, strnlen(newName, CARD_FILENAME_MAX));
    return CARD_RESULT_READY;
  });
}

s32 CARDFormat(s32 channel) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Asks for a card only, because a broken, wrongly encoded or unmounted card must still be open
  // to formatting.
  const s32 result = Gate(state, channel, HostCardCall::Format, Need::Card);
  if (result != CARD_RESULT_READY) return result;
  const u32 encoding = state.systemEncoding;
  return ChangeAndSave(state, channel, [&](CardContents& card) {
    // The card keeps its own geometry, not the one set for new cards, and takes the system's
    // encoding. The mount flag belongs to the slot, so a mounted card stays mounted.
    card = CardFormatted(card.sectorSize, card.sectorCount, encoding);
    return CARD_RESULT_READY;
  });
}

s32 CARDFreeBlocks(s32 channel, s32* freeBytes, s32* freeFiles) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const s32 result = Gate(state, channel, HostCardCall::FreeBlocks, Need::Usable);
  if (result != CARD_RESULT_READY) return result;
  const Slot& slot = state.slots[channel];
  const CardContents& card = *slot.card;
  const u64 taken = u64(card.UsedSectors()) + slot.reservedSectors;
  // Kept from going below zero: 60 sectors used and 10 reserved on a card of 64 give 0, not a
  // wrapped number.
  const u64 freeSectors = taken < card.sectorCount ? card.sectorCount - taken : 0;
  s32 unused = 0;
  for (const CardFile& file : card.files) unused += file.used ? 0 : 1;
  if (freeBytes != nullptr) *freeBytes = s32(freeSectors * card.sectorSize);
  if (freeFiles != nullptr) *freeFiles = unused;
  return CARD_RESULT_READY;
}

// ---- Host controls -------------------------------------------------------

void HostCardSetFolder(const std::string& dir) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // The lock of the folder kept stays held; a busy folder is tried again.
  if (dir != state.folder) UnlockFolder(state);
  // Cleared even when the folder stays the same, so that the next CARDInit tries the lock again.
  // If the lock is already held, LockFolder sees its descriptor and keeps it.
  state.folderBusy = false;
  state.memoryOnly = false;
  state.folder = dir;
  // Until the next CARDInit, CARD calls answer a fatal error.
  state.initialised = false;
  for (Slot& slot : state.slots) slot = Slot();
}

std::string HostCardUserFolder() {
  // A relative path in the variable is ignored and the home directory is used instead.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
    return (fs::path(data) / "zarmindale" / "card").string();
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return (fs::path(home) / ".local" / "share" / "zarmindale" / "card").string();
  return "card";
}

std::string HostCardImagePath(s32 channel) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return ValidChannel(channel) ? ImagePath(state, channel) : std::string();
}

bool HostCardSetNewCardGeometry(u32 sectorSize, u32 sectorCount) {
  // A geometry that passes is used for cards made by LoadSlot and HostCardInsert; cards already in
  // the slots keep theirs, even through CARDFormat.
  if (!CardGeometryValid(sectorSize, sectorCount)) return false;
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.newSectorSize = sectorSize;
  state.newSectorCount = sectorCount;
  return true;
}

void HostCardSetSystemEncoding(u32 encoding) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Only the lowest bit counts, so 3 becomes 1. Cards already formatted are not converted and
  // answer the encoding error while they differ.
  state.systemEncoding = encoding & 1;
}

void HostCardRemove(s32 channel) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!ValidChannel(channel)) return;
  // The card pointer is left alone, which is what lets HostCardInsert bring the same contents
  // back.
  state.slots[channel].content = Content::Empty;
  state.slots[channel].mounted = false;
}

void HostCardInsert(s32 channel) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // With a busy folder the slots have to stay empty, so inserting does nothing.
  if (!ValidChannel(channel) || state.folderBusy) return;
  Slot& slot = state.slots[channel];
  slot.content = Content::Card;
  slot.mounted = false;
  // Only a slot without a card object gets a new one; a pulled card comes back as it was, marks
  // included.
  if (slot.card == nullptr) {
    slot.card =
        std::make_unique<CardContents>(CardFormatted(state.newSectorSize, state.newSectorCount, state.systemEncoding));
    SaveSlot(state, channel);
  }
}

void HostCardInsertOtherDevice(s32 channel) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!ValidChannel(channel)) return;
  // A card that was in the slot is kept behind the other device, and HostCardInsert shows it
  // again.
  state.slots[channel].content = Content::OtherDevice;
  state.slots[channel].mounted = false;
}

void HostCardMarkBroken(s32 channel) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Looks at the card object and not at what the slot shows, so a card that is pulled out can be
  // marked too.
  if (!ValidChannel(channel) || state.slots[channel].card == nullptr) return;
  state.slots[channel].card->broken = true;
  SaveSlot(state, channel);
}

void HostCardMarkOtherEncoding(s32 channel) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!ValidChannel(channel) || state.slots[channel].card == nullptr) return;
  // Flips the system's encoding as it is now, 0 to 1 or 1 to 0. If the system is later switched to
  // that encoding, the card counts as matching again.
  state.slots[channel].card->encoding = state.systemEncoding ^ 1;
  SaveSlot(state, channel);
}

void HostCardInjectResult(s32 channel, HostCardCall call, s32 result, int count) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // A count of zero or less must not be queued: TakeInjection reads the result before it counts
  // down, so such an entry would still answer one call.
  if (!ValidChannel(channel) || call >= HostCardCall::Count || count <= 0) return;
  state.slots[channel].injections[size_t(call)].push_back({result, count});
}

void HostCardShrinkFreeSpace(s32 channel, u32 sectors) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Replaces the earlier number instead of adding to it, so 0 gives the space back. The contents
  // of the card do not change; CARDCreate and CARDFreeBlocks merely count these sectors as taken.
  if (ValidChannel(channel)) state.slots[channel].reservedSectors = sectors;
}

void HostCardPullDuringWrite(s32 channel, u32 bytes) {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // The field is 64 bits wide, so even 0xFFFFFFFF stays positive and cannot be taken for the -1 of
  // no pull. A number beyond the write's length is cut to it, and the card is pulled after the
  // full write.
  if (ValidChannel(channel)) state.slots[channel].pullAfterBytes = s64(bytes);
}

void HostCardClearInjections() {
  CardState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Goes through both slots but leaves cards, mounts and the broken or encoding marks alone, as
  // those belong to the card and not to the injections.
  for (Slot& slot : state.slots) {
    for (std::deque<Injection>& queue : slot.injections) queue.clear();
    slot.reservedSectors = 0;
    slot.pullAfterBytes = -1;
  }
}
