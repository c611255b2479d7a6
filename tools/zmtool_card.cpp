// zmtool card: what a memory-card image holds.
//
//   zmtool card list IMAGE       one line per file: number, name, game and
//                                maker codes, length, the two comment lines,
//                                what a save scan makes of it, and whether
//                                its length word and checksum check out
//   zmtool card cat IMAGE NAME   the payload of the file NAME (the first of
//                                that name, whatever game it belongs to)
//   zmtool card put IMAGE SAVE FILE
//                                writes FILE's text as the game's save SAVE
//                                ("ZarmindaleSave" is "details.kec", any other
//                                name a card file of that name), replacing
//                                one there; a missing IMAGE is made freshly
//                                formatted. The file is laid out as the game
//                                lays out its saves, with the running
//                                program's game and maker codes, but no
//                                banner or icon. It holds the card folder's
//                                lock while it reads and replaces the image,
//                                so a game using the folder keeps it out.
//
// A save file holds, at its data offset D, a checksum (the sum of the
// payload's whole big-endian words), the payload length L and the payload.
// Exit status: 0 when done, 1 for an image or file that cannot be read or
// does not check out, 2 for bad usage.
#include "tools/zmtool_card.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/card/CARDImage.h"
#include "platform/dvd/dvd.h"
#include "platform/os/HostFile.h"

namespace {

constexpr char kSaveTitle[] = "Zarmin";  // a save's comment begins with this

u32 ReadBE32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }

// Printable text of a fixed field: up to its first zero, trailing spaces
// dropped, anything unprintable shown as '?'.
std::string Printable(const u8* bytes, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size && bytes[i] != 0; ++i)
    text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '?';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool LoadImage(const char* path, CardContents* card, FILE* err) {
  std::vector<u8> image;
  std::string reason;
  if (HostReadFile(path, &image, &reason, kCardImageMaxBytes) != HostFileStatus::Ok) {
    std::fprintf(err, "zmtool card: %s\n", HostFileMessage(path, reason).c_str());
    return false;
  }
  if (!CardImageDecode(image.data(), image.size(), card, &reason)) {
    std::fprintf(err, "zmtool card: '%s' is not a readable card image (%s)\n", path,
                 reason.empty() ? "read error" : reason.c_str());
    return false;
  }
  return true;
}

// The 64-byte comment, when its address lies inside the file.
const u8* Comment(const CardFile& file) {
  const std::size_t length = file.bytes.size();
  if (length < CARD_COMMENT_SIZE || file.commentAddress > length - CARD_COMMENT_SIZE) return nullptr;
  return file.bytes.data() + file.commentAddress;
}

struct Payload {
  bool lengthOk = false;
  bool checksumOk = false;
  u32 offset = 0;  // of the payload in the file
  u32 length = 0;
};

// The checksum and length words at the data offset, checked against the
// file: the payload must lie inside it.
Payload FindPayload(const CardFile& file) {
  CARDStat stat;
  CardFillStatus(file, &stat);
  Payload payload;
  const u64 length = file.bytes.size();
  const u64 data = stat.dataOffset;
  if (data + 8 > length) return payload;
  const u8* words = file.bytes.data() + data;
  payload.offset = u32(data + 8);
  payload.length = ReadBE32(words + 4);
  payload.lengthOk = payload.length > 0 && payload.length <= length - data - 8;
  if (!payload.lengthOk) return payload;
  u32 sum = 0;
  for (u32 i = 0; i < payload.length / 4; ++i) sum += ReadBE32(file.bytes.data() + payload.offset + 4 * i);
  payload.checksumOk = sum == ReadBE32(words);
  return payload;
}

// What a save scan of the file's own game names it, as the card device
// does: a file whose comment starts with the title is a save, the game's
// own ("ZarmindaleSave") when it is "details.kec", else the save of its own
// name; any other comment makes it "Corrupt".
std::string SaveDescription(const std::string& name, const u8* comment) {
  if (comment == nullptr || std::memcmp(comment, kSaveTitle, sizeof kSaveTitle - 1) != 0) return "Corrupt";
  return name == "details.kec" ? "ZarmindaleSave" : name;
}

std::string ScanDescription(const CardFile& file) {
  const u8* comment = Comment(file);
  const std::string name = Printable(reinterpret_cast<const u8*>(file.name), CARD_FILENAME_MAX);
  if (file.name[0] == '~') {
    if (comment == nullptr) return "unfinished, deleted by a scan";
    return "unfinished, renamed by a scan to \"" + name.substr(1) + "\" (" + SaveDescription(name.substr(1), comment) +
           ")";
  }
  return SaveDescription(name, comment);
}

int List(const char* path, FILE* out, FILE* err) {
  CardContents card;
  if (!LoadImage(path, &card, err)) return 1;
  std::fprintf(out, "%u sectors of %u bytes, %u free, encoding %u%s\n", card.sectorCount, card.sectorSize,
               card.sectorCount - card.UsedSectors(), card.encoding, card.broken ? ", marked broken" : "");
  for (s32 i = 0; i < CARD_MAX_FILE; ++i) {
    const CardFile& file = card.files[i];
    if (!file.used) continue;
    const u8* comment = Comment(file);
    const std::string line1 = comment != nullptr ? "\"" + Printable(comment, 32) + "\"" : "-";
    const std::string line2 = comment != nullptr ? "\"" + Printable(comment + 32, 32) + "\"" : "-";
    const Payload payload = FindPayload(file);
    std::fprintf(out, "%3d  \"%s\"  %s %s  %zu bytes  %s %s  %s  length %s  checksum %s\n", i,
                 Printable(reinterpret_cast<const u8*>(file.name), CARD_FILENAME_MAX).c_str(),
                 Printable(file.gameCode, 4).c_str(), Printable(file.makerCode, 2).c_str(), file.bytes.size(),
                 line1.c_str(), line2.c_str(), ScanDescription(file).c_str(), payload.lengthOk ? "ok" : "bad",
                 payload.checksumOk ? "ok" : "bad");
  }
  return 0;
}

int Cat(const char* path, const char* name, FILE* out, FILE* err) {
  CardContents card;
  if (!LoadImage(path, &card, err)) return 1;
  for (const CardFile& file : card.files) {
    if (!file.used || std::strncmp(file.name, name, CARD_FILENAME_MAX + 1) != 0) continue;
    const Payload payload = FindPayload(file);
    if (!payload.lengthOk) {
      std::fprintf(err, "zmtool card: the length word of '%s' does not check out\n", name);
      return 1;
    }
    std::fwrite(file.bytes.data() + payload.offset, 1, payload.length, out);
    if (!payload.checksumOk) {
      std::fprintf(err, "zmtool card: the checksum of '%s' does not check out\n", name);
      return 1;
    }
    return 0;
  }
  std::fprintf(err, "zmtool card: no file '%s' on '%s'\n", name, path);
  return 1;
}

// The card file a save name stands for, as the game names it; false for a
// name the game cannot save under.
bool SaveFileName(const char* save, std::string* file) {
  const std::size_t length = std::strlen(save);
  if (std::strcmp(save, "ZarmindaleSave") == 0) {
    *file = "details.kec";
    return true;
  }
  if (length == 0 || length > 31 || save[0] == '~' || std::strcmp(save, "details.kec") == 0) return false;
  *file = save;
  return true;
}

void WriteBE32(u8* p, u32 v) {
  p[0] = u8(v >> 24);
  p[1] = u8(v >> 16);
  p[2] = u8(v >> 8);
  p[3] = u8(v);
}

// Puts the save into the image; the caller holds the card folder's lock.
int PutLocked(const char* path, const std::string& fileName, const std::vector<u8>& text, const char* textPath,
              FILE* err) {
  // A card image that does not exist yet is made freshly formatted; any
  // other image must read.
  CardContents card;
  std::error_code noFile;
  if (std::filesystem::exists(path, noFile) || noFile) {
    if (!LoadImage(path, &card, err)) return 1;
  } else {
    card = CardFormatted(kCardDefaultSectorSize, kCardDefaultSectors, 0);
  }
  // The game's layout: the comment at 0, no banner or icon, then the
  // checksum, the length word and the text; the length the game gives a
  // save of that size.
  CardFile file;
  file.used = true;
  std::memcpy(file.name, fileName.c_str(), fileName.size());
  const DVDDiskID* disc = DVDGetCurrentDiskID();
  std::memcpy(file.gameCode, disc->gameName, sizeof file.gameCode);
  std::memcpy(file.makerCode, disc->company, sizeof file.makerCode);
  file.commentAddress = 0;
  file.iconAddress = CARD_COMMENT_SIZE;
  CARDStat stat;
  CardFillStatus(file, &stat);
  const u64 sectors = (u64(text.size()) + 8 + 24000 + card.sectorSize - 1) / card.sectorSize;
  const u64 size = sectors * card.sectorSize;
  if (u64(stat.dataOffset) + 8 + text.size() > size || text.size() > 0xFFFFFFFFu) {
    std::fprintf(err, "zmtool card: '%s' is too large for a save\n", textPath);
    return 1;
  }
  file.bytes.assign(size, 0);
  static constexpr char kComment[] = "Zarmindale                      Save";
  std::memcpy(file.bytes.data(), kComment, sizeof kComment - 1);
  u8* data = file.bytes.data() + stat.dataOffset;
  std::memcpy(data + 8, text.data(), text.size());
  u32 sum = 0;
  for (std::size_t i = 0; i < text.size() / 4; ++i) sum += ReadBE32(data + 8 + 4 * i);
  WriteBE32(data, sum);
  WriteBE32(data + 4, u32(text.size()));

  // Replaces a file of that name, then takes the first free entry and the
  // first run of free sectors.
  for (CardFile& old : card.files) {
    if (old.used && std::strncmp(old.name, file.name, CARD_FILENAME_MAX + 1) == 0) old = CardFile();
  }
  std::vector<bool> taken(card.sectorCount, false);
  for (const CardFile& used : card.files) {
    if (!used.used) continue;
    for (u32 s = 0; s < used.bytes.size() / card.sectorSize; ++s) taken[used.block + s] = true;
  }
  u64 run = 0;
  s64 block = -1;
  for (u32 s = 0; s < card.sectorCount && block < 0; ++s) {
    run = taken[s] ? 0 : run + 1;
    if (run == sectors) block = s64(s + 1 - sectors);
  }
  CardFile* entry = nullptr;
  for (CardFile& candidate : card.files) {
    if (!candidate.used) {
      entry = &candidate;
      break;
    }
  }
  if (block < 0 || entry == nullptr) {
    std::fprintf(err, "zmtool card: no room for '%s' on '%s'\n", fileName.c_str(), path);
    return 1;
  }
  file.block = u32(block);
  *entry = std::move(file);
  if (std::string reason; !CardImageReplaceFile(path, CardImageEncode(card), &reason)) {
    std::fprintf(err, "zmtool card: cannot write '%s': %s\n", path, reason.c_str());
    return 1;
  }
  return 0;
}

int Put(const char* path, const char* save, const char* textPath, FILE* err) {
  std::string fileName;
  if (!SaveFileName(save, &fileName)) {
    std::fprintf(err, "zmtool card: '%s' cannot be a save name\n", save);
    return 2;
  }
  std::vector<u8> text;
  std::string reason;
  // A save's text must fit the largest card.
  if (HostReadFile(textPath, &text, &reason, kCardMaxBytes) != HostFileStatus::Ok) {
    std::fprintf(err, "zmtool card: %s\n", HostFileMessage(textPath, reason).c_str());
    return 1;
  }
  if (text.empty()) {
    std::fprintf(err, "zmtool card: '%s' holds no text\n", textPath);
    return 1;
  }
  // The image is read, changed and replaced under the lock of the folder it
  // lies in (a link's file is replaced beside itself), as the game saves: a
  // game holding the folder would write its own cards over it.
  std::string image;
  if (HostResolveWrite(path, &image, &reason) == HostWriteKind::Refused) {
    std::fprintf(err, "zmtool card: cannot write '%s': %s\n", path, reason.c_str());
    return 1;
  }
  std::string folder = std::filesystem::path(image).parent_path().string();
  if (folder.empty()) folder = ".";
  int lock = -1;
  switch (CardLockFolder(folder, &lock, &reason)) {
    case CardFolderLock::Taken:
      break;
    case CardFolderLock::Busy:
      std::fprintf(err, "zmtool card: card folder '%s' in use by another program\n", folder.c_str());
      return 1;
    case CardFolderLock::Unusable:
      std::fprintf(err, "zmtool card: the card folder '%s' cannot be locked: %s\n", folder.c_str(), reason.c_str());
      return 1;
  }
  const int status = PutLocked(path, fileName, text, textPath, err);
  ::close(lock);
  return status;
}

}  // namespace

int ZmToolCardRun(int argc, char** argv, FILE* out, FILE* err) {
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return List(argv[2], out, err);
  if (argc == 4 && std::strcmp(argv[1], "cat") == 0) return Cat(argv[2], argv[3], out, err);
  if (argc == 5 && std::strcmp(argv[1], "put") == 0) return Put(argv[2], argv[3], argv[4], err);
  std::fprintf(err, "usage: zmtool card list IMAGE | cat IMAGE NAME | put IMAGE SAVE FILE\n");
  return 2;
}

int ZmToolCard(int argc, char** argv) { return ZmToolCardRun(argc, argv, stdout, stderr); }
