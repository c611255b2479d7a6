/*
 * Offers one reading interface over two sources, a pack entry or a loose disc file. The
 * constructor chooses once and sets at most one of entry and discFile; the other methods test
 * entry first. For an entry the position is kept here and handed to each ReadAt, while a disc file
 * keeps its own.
 */
#include "NiMain/Pak/MAVOFile.h"

#include "NiMain/Pak/MAVOPakEntry.h"
#include "NiMain/Pak/MAVOPakManager.h"
#include "NiSystem/Console/NiSystem.h"
#include "NiSystem/Console/nifile.h"
#include "platform/dvd/dvd.h"

namespace {
// When read progress was last considered for a report (program-wide).
f32 s_lastProgressCheck = 0.0f;
}  // namespace

CMAVOFile::CMAVOFile(const char* name, u32 mode) {
  DVDSetAutoFatalMessaging(1);
  CMAVOPakManager* manager = CMAVOPakManager::Instance();
  manager->FinishPendingLoad();

  char normalised[CMAVOPakManager::kMaxName];
  if (!CMAVOPakManager::NormaliseName(name, normalised, sizeof(normalised))) {
    // Too long for any pack or disc name: not found.
    MAVOReportFileStatus(name, 0, 0, 1000, kMAVOFileStatusOpen);
    // Neither source is set and good stays 0, so later reads, sizes and bytes left all give 0.
    return;
  }
  CMAVOPakEntry* found = manager->FindEntry(normalised);
  // An entry whose bytes cannot be had (corrupt, no memory) counts as not
  // found, and the disc is asked instead.
  if (found != nullptr && found->Open()) {
    entry = found;
    good = 1;
    MAVOReportFileStatus(entry->GetName(), position, entry->GetDataLength(), 1000, kMAVOFileStatusOpen);
    return;
  }
  // Slashes are changed only after the pack search, because FindEntry takes the name as
  // NormaliseName left it.
  for (char* p = normalised; *p != '\0'; ++p) {
    if (*p == '/') *p = '\\';
  }
  discFile = new NiFile(normalised, mode, NiFile::kDefaultBufferSize);
  good = discFile != nullptr && discFile->IsGood();
  MAVOReportFileStatus(normalised, 0, 0, 1000, kMAVOFileStatusOpen);
}

CMAVOFile::~CMAVOFile() {
  CMAVOPakManager::Instance()->FinishPendingLoad();
  if (entry != nullptr) {
    // entry is set only after a successful Open, so this Close pairs with it. The entry is not
    // deleted, unlike the NiFile.
    entry->Close();
  } else {
    delete discFile;
  }
}

u32 CMAVOFile::Read(void* dst, u32 n) {
  const f32 now = NiGetCurrentTimeInSec();
  // The time is shared by all files, so a report for one also delays the next report for the
  // others.
  if (now - s_lastProgressCheck > kProgressPeriod) {
    MAVOReportFileStatus(entry != nullptr ? entry->GetName() : nullptr, position, 0, n, kMAVOFileStatusRead);
    s_lastProgressCheck = now;
  }
  if (entry != nullptr) {
    const u32 got = entry->ReadAt(dst, position, n);
    position += got;
    return got;
  }
  return discFile != nullptr ? discFile->Read(dst, n) : 0;
}

void CMAVOFile::Seek(int offset, int whence) {
  if (entry != nullptr) {
    switch (whence) {
      case 0:
        position = u32(offset);
        break;
      case 1:
        // A negative offset works through unsigned wrap-around: position 100 with offset -20 gives
        // 80. Nothing is clamped here.
        position += u32(offset);
        break;
      case 2:
        position = entry->GetDataLength() + u32(offset);
        break;
      default:
        break;
    }
  } else if (discFile != nullptr) {
    discFile->Seek(offset, whence);
  }
}

u64 CMAVOFile::GetBytesLeft() {
  // Seek can place the position past the end, where the plain subtraction would wrap to a huge
  // value.
  if (entry != nullptr) return position < entry->GetDataLength() ? entry->GetDataLength() - position : 0;
  return discFile != nullptr ? discFile->GetBytesLeft() : 0;
}

u32 CMAVOFile::GetSize() {
  if (entry != nullptr) return entry->GetDataLength();
  return discFile != nullptr ? discFile->GetFileSize() : 0;
}
