/*
 * Builds pack images in memory and reads them back from a byte vector. MAVOPakBuild reserves the
 * header, appends the aligned entries while collecting their records, then writes the directory
 * and fills in the header last, because the directory's place is known only once the entries are
 * laid out. MAVOLzrEncode makes the bytes of a compressed or stored entry, and MAVOLzrExpand
 * undoes it. MAVOPakInspect walks the directory of a finished image and sorts its records into
 * usable, unnamed and cut off.
 */
#include "NiMain/Pak/MAVOPakBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "NiMain/Pak/MAVOFragmentedMemoryFile.h"
#include "NiMain/Pak/MAVOLzss.h"

namespace {
constexpr std::size_t kAlign = 32;
}

bool MAVOPakBuild(const std::vector<MAVOPakBuildEntry>& entries, std::vector<u8>* pack, std::string* error) {
  pack->assign(kMAVOPakHeaderSize, 0);
  std::vector<MAVOPakDirEntry> directory;
  directory.reserve(entries.size());
  for (const MAVOPakBuildEntry& entry : entries) {
    // The name field also holds the terminating zero, so a name of exactly kMAVOPakNameSize
    // characters is refused.
    if (entry.name.empty() || entry.name.size() >= kMAVOPakNameSize) {
      *error =
          "entry name '" + entry.name + "' does not fit in " + std::to_string(kMAVOPakNameSize - 1) + " characters";
      return false;
    }
    // Rounds up to the next multiple of 32: a size of 33 becomes 64, while 64 stays 64.
    pack->resize((pack->size() + kAlign - 1) / kAlign * kAlign, 0);
    MAVOPakDirEntry record;
    std::memcpy(record.name, entry.name.c_str(), entry.name.size() + 1);
    record.offset = u32(pack->size());
    record.size = u32(entry.bytes.size());
    pack->insert(pack->end(), entry.bytes.begin(), entry.bytes.end());
    // Checked after the append: the pack is now at least as long as the offset and the size
    // narrowed above, so a wrapped value cannot get past this test.
    if (pack->size() > 0xFFFFFFFFu) {
      *error = "pack larger than 4 GiB";
      return false;
    }
    directory.push_back(record);
  }
  pack->resize((pack->size() + kAlign - 1) / kAlign * kAlign, 0);
  const u64 dirOffset = pack->size();
  const u64 dirLength = u64(directory.size()) * kMAVOPakDirEntrySize;
  if (dirOffset + dirLength > 0xFFFFFFFFu) {
    *error = "pack larger than 4 GiB";
    return false;
  }
  pack->resize(std::size_t(dirOffset + dirLength), 0);
  for (std::size_t i = 0; i < directory.size(); ++i) {
    MAVOPakEncodeDirEntry(directory[i], pack->data() + dirOffset + i * kMAVOPakDirEntrySize);
  }
  std::memcpy(pack->data(), "PAK1", 4);
  MAVOWriteBE32(pack->data() + 4, u32(dirOffset));
  MAVOWriteBE32(pack->data() + 8, u32(dirLength));
  return true;
}

std::vector<u8> MAVOLzrEncode(const std::vector<u8>& bytes, bool forceStored) {
  MAVOLzrHeader header;
  header.expandedSize = u32(bytes.size());
  std::vector<u8> payload;
  if (forceStored) {
    header.method = kMAVOLzrMethodStored;
    payload = bytes;
  } else {
    // There is no fallback to stored: 16 literals take 18 payload bytes, so the result can be
    // longer than the input.
    header.method = kMAVOLzrMethodLzss;
    payload = MAVOLzssEncode(bytes.data(), bytes.size());
  }
  header.payloadLength = u32(payload.size());
  std::vector<u8> out(kMAVOLzrHeaderSize);
  MAVOLzrEncodeHeader(header, out.data());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

MAVOPakListing MAVOPakInspect(const std::vector<u8>& pack) {
  MAVOPakListing listing;
  if (pack.size() < kMAVOPakHeaderSize) return listing;
  const MAVOPakHeader header = MAVOPakDecodeHeader(pack.data());
  // A directory of 200 bytes gives 3 whole entries and 8 bytes of slack.
  listing.listed = header.dirLength / kMAVOPakDirEntrySize;
  listing.directorySlack = header.dirLength % kMAVOPakDirEntrySize;
  if (header.dirOffset > pack.size() || (header.dirOffset < kMAVOPakHeaderSize && header.dirLength != 0)) {
    return listing;
  }
  u64 end = u64(header.dirOffset) + header.dirLength;  // the furthest byte anything reaches
  for (u32 i = 0; i < listing.listed; ++i) {
    const u64 at = u64(header.dirOffset) + u64(i) * kMAVOPakDirEntrySize;
    // Leaving early keeps present below listed, which turns the result into kTruncated.
    if (at + kMAVOPakDirEntrySize > pack.size()) break;
    ++listing.present;
    const u8* raw = pack.data() + at;
    if (raw[0] == 0 || std::memchr(raw, 0, kMAVOPakNameSize) == nullptr) {
      ++listing.unnamed;
      continue;
    }
    MAVOPakDirEntry entry;
    if (!MAVOPakDecodeDirEntry(raw, pack.size(), &entry)) {
      if (listing.cutEntry.empty()) listing.cutEntry = entry.name;
      continue;
    }
    // Entries may lie before or after the directory and in any order, so the furthest end is kept.
    end = std::max<u64>(end, u64(entry.offset) + entry.size);
    listing.entries.push_back(entry);
  }
  listing.result = listing.present < listing.listed || !listing.cutEntry.empty() ? MAVOPakListing::kTruncated
                                                                                 : MAVOPakListing::kPack;
  // A cut directory can put end past the pack, where the unsigned subtraction would wrap.
  if (end < pack.size()) listing.trailing = pack.size() - end;
  return listing;
}

bool MAVOLzrExpand(const u8* entry, u32 size, std::vector<u8>* out) {
  MAVOLzrHeader header;
  if (!MAVOLzrDecodeHeader(entry, size, &header)) return false;
  const u8* payload = entry + kMAVOLzrHeaderSize;
  if (header.stored()) {
    out->assign(payload, payload + header.payloadLength);
    return true;
  }
  CMAVOFragmentedMemoryFile file(header.expandedSize);
  if (!file.IsComplete()) return false;
  // A corrupt payload yields fewer bytes than expandedSize; out is cut to what was produced and
  // the call still succeeds.
  const u32 produced = MAVOLzssDecode(payload, header.payloadLength, &file);
  out->resize(produced);
  file.ReadAt(out->data(), 0, produced);
  return true;
}

std::string MAVOPakEntryName(const std::string& path) {
  std::string name = path;
  for (char& c : name) {
    // The cast matters because toupper is undefined for the negative values a plain char can hold.
    c = char(std::toupper(static_cast<unsigned char>(c)));
    if (c == '\\') c = '/';
  }
  return name;
}
