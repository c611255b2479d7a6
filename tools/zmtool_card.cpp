// zmtool card: what a memory-card image holds.
//
//   zmtool card list IMAGE       one line per file: number, name, game and
//                                maker codes, length, the two comment lines,
//                                what a save scan makes of it, and whether
//                                its length word and checksum check out
//   zmtool card cat IMAGE NAME   the payload of the file NAME (the first of
//                                that name, whatever game it belongs to)
//
// A save file holds, at its data offset D, a checksum (the sum of the
// payload's whole big-endian words), the payload length L and the payload.
// Exit status: 0 when done, 1 for an image or file that cannot be read or
// does not check out, 2 for bad usage.
#include "tools/zmtool_card.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/card/CARDImage.h"
#include "platform/os/HostFile.h"

namespace {

constexpr char kSaveTitle[] = "Zarmin";  // a save's comment begins with this

u32 ReadBE32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }

// Printable text of a fixed field: up to its first zero, trailing spaces
// dropped, anything unprintable shown as '?'.
std::string Printable(const u8* bytes, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size && bytes[i] != 0; ++i) text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '?';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool LoadImage(const char* path, CardContents* card, FILE* err) {
  std::vector<u8> image;
  std::string reason;
  if (HostReadFile(path, &image, &reason) != HostFileStatus::Ok) {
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

// What a save scan of the file's own game makes of it.
std::string ScanDescription(const CardFile& file) {
  const u8* comment = Comment(file);
  const bool save = comment != nullptr && std::memcmp(comment, kSaveTitle, sizeof kSaveTitle - 1) == 0;
  if (file.name[0] == '~') {
    if (comment == nullptr) return "unfinished, deleted by a scan";
    return std::string("unfinished, renamed by a scan to \"") + (file.name + 1) + "\" (" +
           (save ? "ZarmindaleSave" : "Corrupt") + ")";
  }
  return save ? "ZarmindaleSave" : "Corrupt";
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

}  // namespace

int ZmToolCardRun(int argc, char** argv, FILE* out, FILE* err) {
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return List(argv[2], out, err);
  if (argc == 4 && std::strcmp(argv[1], "cat") == 0) return Cat(argv[2], argv[3], out, err);
  std::fprintf(err, "usage: zmtool card list IMAGE | cat IMAGE NAME\n");
  return 2;
}

int ZmToolCard(int argc, char** argv) { return ZmToolCardRun(argc, argv, stdout, stderr); }
