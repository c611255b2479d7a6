// The custom championship page's logic: with the "my tracks" race variant
// the player picks four races, in order, from the all-tracks list (the
// custom arcade page's list) into a second list, the chosen races. A click
// on a chosen race fades it out; once faded it is deleted in the next
// frame and the list closes the gap. The start button writes the four races
// into races 1 to 4 of the user championship (id 6) and sets level 6 and
// mode 2.
//
// No script keywords.
#pragma once

#include <vector>

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageCustomChamp : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Runs its per-frame stage from construction.
  CZMPageCustomChamp(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageCustomChamp() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  // Deletes the entries whose fade-out ended, restacks the list and keeps
  // the selection (or the pointer) on something that is still there.
  int PreStage1(u32 argument) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // The chosen races that still count: the list's entries whose fade-out
  // has not begun, in order.
  std::vector<CMAVOGUI*> ChosenRaces();

 private:
  // One entry that is fading out or has faded out (self-clearing).
  struct Leaving {
    CMAVOKelReference* entry = nullptr;
    bool faded = false;
  };

  void AddRace(CMAVOGUI* clicked);
  void RemoveSelectedRace();
  // The four races into the user championship; false unless four.
  bool Start();
  bool IsLeaving(const CMAVOKel* entry) const;
  CMAVOGUI* ChosenSlab();

  std::vector<Leaving> m_leaving;
};
