// The in-race load page ("load_page_main"), the save page's mirror:
// showing the page starts a run that looks at the memory card in slot A and
// the save named by the page, asks through the shared message box (load,
// format, insert a card, try again), formats the card when the player
// agrees and reads "details.kec" of that save into the object system's
// root, where the game status read replaces the current one. A damaged save
// is reported and left alone; a failed read leaves the status as it was.
//
// No script keywords.
#pragma once

#include "game/LoadSave/ZMSave.h"

class ZMLoad : public ZMCardPageScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The name starts empty: the game's save.
  ZMLoad(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMLoad() override;

  // state values.
  enum : s32 {
    kNoSave = 2,
    kLoading = kWorking,
    kFound = 7,
    kLoaded = kDone,
    kDamaged = 9,
    kFailed = 10,
  };
  static constexpr const char* kPageName = "load_page_main";

 private:
  void Work() override;

  static inline s32 ms_pollCounter = kPollFrames;
};
