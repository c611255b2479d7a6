/*
 * Owns the mounted packs and resolves a file name to an entry in one of them. FindEntry normalises
 * the name, builds its ".LZR" twin, gives nested packs a chance to be parsed, and then walks the
 * pack list several times with ever looser conditions. The first hit ends the search, so the order
 * of the walks is the order of preference.
 */
#include "NiMain/Pak/MAVOPakManager.h"

#include <cctype>
#include <cstring>

#include "NiMain/Pak/MAVOPakEntry.h"
#include "NiMain/Pak/MAVOPakFile.h"
#include "NiMain/Pak/MAVOPakFormat.h"

MAVOListRecord<CMAVOPakFile>& CMAVOPakListKind::Record(CMAVOPakManager* owner) { return owner->packs; }
MAVOListLink<CMAVOPakManager, CMAVOPakFile>& CMAVOPakListKind::Link(CMAVOPakFile* element) { return element->link; }

CMAVOPakManager* CMAVOPakManager::Instance() {
  static CMAVOPakManager instance;
  return &instance;
}

// Relies on each deletion taking the pack off the list, since the last one is asked for again on
// every turn.
CMAVOPakManager::~CMAVOPakManager() {
  while (CMAVOPakFile* pack = CMAVOPakList::Last(this)) delete pack;
}

bool CMAVOPakManager::NormaliseName(const char* src, char* dst, u32 dstSize) {
  if (src == nullptr || dstSize == 0) return false;
  const std::size_t n = strnlen(src, dstSize);
  if (n >= dstSize) {
    dst[0] = '\0';
    return false;
  }
  // Runs up to and including i == n, which copies the terminator too.
  for (std::size_t i = 0; i <= n; ++i) {
    const char c = char(std::toupper(static_cast<unsigned char>(src[i])));
    dst[i] = c == '\\' ? '/' : c;
  }
  return true;
}

CMAVOPakEntry* CMAVOPakManager::FindEntry(const char* name) {
  char plain[kMaxName];
  char compressed[kMaxName];
  if (!NormaliseName(name, plain, kMaxName)) return nullptr;
  const std::size_t n = std::strlen(plain);
  // The suffix takes 5 bytes with its terminator, so names of up to 255 characters go on, the
  // plain form included.
  if (n + sizeof(kMAVOLzrSuffix) > kMaxName) return nullptr;
  std::memcpy(compressed, plain, n);
  std::memcpy(compressed + n, kMAVOLzrSuffix, sizeof(kMAVOLzrSuffix));

  // One walk from the newest pack to the oldest over the packs accept()
  // lets through; an entry is taken when it exists and, if needOpen, holds
  // bytes of its own already.
  auto walk = [this](auto accept, const char* wanted, bool lzr, bool needOpen) -> CMAVOPakEntry* {
    for (CMAVOPakFile* pack = CMAVOPakList::Last(this); pack != nullptr; pack = CMAVOPakList::Prev(this, pack)) {
      if (!accept(pack)) continue;
      CMAVOPakEntry* entry = pack->FindEntry(wanted);
      if (entry == nullptr) continue;
      if (needOpen && !(entry->GetFlags() & CMAVOPakEntry::kFlagOwnsBytes)) continue;
      if (lzr) entry->SetFlags(CMAVOPakEntry::kFlagCompressed);
      return entry;
    }
    return nullptr;
  };
  auto inMemory = [](CMAVOPakFile* pack) { return pack->GetMode() == CMAVOPakFile::kModeMemory; };
  auto streamed = [](CMAVOPakFile* pack) { return pack->GetMode() == CMAVOPakFile::kModeStreamed; };
  auto any = [](CMAVOPakFile*) { return true; };

  CMAVOPakEntry* found = nullptr;
  if (std::strstr(plain, ".PAK") == nullptr) {
    for (CMAVOPakFile* pack = CMAVOPakList::Last(this); pack != nullptr; pack = CMAVOPakList::Prev(this, pack)) {
      // Done before the walks, so that entries of a pack whose container has just become ready can
      // be found by this same call.
      if (pack->GetMode() == CMAVOPakFile::kModeNone && pack->ContainerReady()) pack->ParseNestedDirectory();
    }
    // Each walk covers all packs before the next begins: an older pack in memory with A.NIF.LZR
    // beats a newer one in memory with plain A.NIF.
    if ((found = walk(inMemory, compressed, true, false)) != nullptr) return found;
    if ((found = walk(inMemory, plain, false, false)) != nullptr) return found;
    if ((found = walk(streamed, compressed, true, true)) != nullptr) return found;
    if ((found = walk(streamed, plain, false, true)) != nullptr) return found;
  }
  // Last resort: packs in any mode, and entries that hold no bytes of their own yet.
  if ((found = walk(any, compressed, true, false)) != nullptr) return found;
  return walk(any, plain, false, false);
}
