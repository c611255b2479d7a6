// Sound-effect resources: a name turned into the effect number of the
// sound-name table (-1 when the table has no such name).
#pragma once

#include "engine/ResManager/MAVOResourceManager.h"

class CMAVOResourceInstanceSFX : public CAMAVOResourceInstance {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOResourceInstanceSFX(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Hands a found number back to the sound manager.
  ~CMAVOResourceInstanceSFX() override;

  // Nothing to free; the state stays.
  void Unload() override {}
  void Load(const char* name) override;
  s32 GetSoundId() const { return soundNumber; }

  s32 soundNumber = -1;
};
