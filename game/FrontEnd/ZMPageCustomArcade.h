// The custom arcade page's logic: with the "my tracks" race variant the
// player picks one track of every open track of every level for a single
// arcade race. Level 6 holds the player's own tracks: the user tracks on
// the memory card in slot A, named by a card path "MEM0:\" + the name. The
// chosen race is written into the set-up (level, race number, mode 1) and,
// for a card track, into race 0 of the user championship (id 6).
//
// Also the all-tracks list the custom championship page shares.
//
// No script keywords.
#pragma once

#include "engine/System/MAVOString.h"
#include "game/FrontEnd/ZMPageHandler.h"

class CMAVOGUIText;

// The card tracks listed on level 6: at most this many, ids 15601 up.
inline constexpr u32 kZMMaxCardTracks = 99;

// Fills the list item's "slider_slab" with one "scripts\gui\button_champ.kec"
// button per open track with a race in the database (levels 1 to the room
// count but 6) and per user track on the card (level 6): text 8888 "Room
// %d", text "trackid" "Track %d" (or the card track's name) with id 15000 +
// level * 100 + track and the right neighbour startItem; then the slider
// layout and selection 0. A missing list item or slab fills nothing.
void ZMFillAllTracksList(CZMPageHandler* page, const char* listName, const char* sliderName, const char* startItem,
                         const char* who);
// The names of the user tracks on the card in slot A, as the device's scan
// lists them (every save but the game's own and corrupt ones), at most
// kZMMaxCardTracks; none without a storage manager or a ready card.
u32 ZMCardTrackNames(CMAVOString* names, u32 capacity);
// Slides the all-tracks list's `rectalign` left edge between -160 (off)
// and 64 (on) for 0.5 s with the tag.
void ZMSlideAllTracksList(CZMPageHandler* page, const char* listName, const char* who, bool in, s32 tag);
// The entry's "trackid" text when it is a GUI text; null otherwise.
CMAVOGUIText* ZMTrackIdText(CMAVOKel* entry);
// "MEM0:\" + the text the entry's "trackid" text shows.
CMAVOString ZMUserTrackPath(const CMAVOGUIText* text);

class CZMPageCustomArcade : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageCustomArcade(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageCustomArcade() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

 private:
  // The selected entry's race into the set-up; nothing without an entry.
  void Start();
};
