// The file every consumer opens: a pack entry when a mounted pack holds the
// name, else the loose disc file of that name.
#pragma once

#include "NiSystem/Console/NiByteStream.h"
#include "platform/os/types.h"

class CMAVOPakEntry;
class NiFile;

class CMAVOFile : public NiByteStream {
 public:
  // The period of read-progress reports, in seconds.
  static constexpr f32 kProgressPeriod = 0.016f;

  // Opens name; reports the open (kind 2) to the disc-status callback.
  CMAVOFile(const char* name, u32 mode);
  ~CMAVOFile() override;

  CMAVOFile(const CMAVOFile&) = delete;
  CMAVOFile& operator=(const CMAVOFile&) = delete;

  BOOL IsGood() override { return good; }
  u32 Read(void* dst, u32 n) override;
  u32 Write(const void*, u32) override { return 0; }
  // On an entry, whence 2 places the position at the entry's length plus
  // offset; on a disc file NiFile's own rule applies.
  virtual void Seek(int offset, int whence);
  u32 GetSize();
  u64 GetBytesLeft() override;

  CMAVOPakEntry* GetEntry() const { return entry; }
  NiFile* GetDiscFile() const { return discFile; }
  u32 GetPosition() const { return position; }

 private:
  CMAVOPakEntry* entry = nullptr;
  u32 good = 0;
  u32 position = 0;
  NiFile* discFile = nullptr;
};
