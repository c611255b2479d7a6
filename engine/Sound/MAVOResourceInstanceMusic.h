// Music resources: loading one starts the track (unless music plays) and
// keeps the music id.
#pragma once

#include "engine/ResManager/MAVOResourceManager.h"

class CMAVOResourceInstanceMusic : public CAMAVOResourceInstance {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOResourceInstanceMusic(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOResourceInstanceMusic() override;

  // Nothing to free; the state stays.
  void Unload() override {}
  void Load(const char* name) override;
  s32 GetMusicId() const { return musicId; }

  s32 musicId = -1;
};
