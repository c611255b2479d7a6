// The shared message box and the track editor's load-track page.
//
// The shared message box: one yes/no/other question with a title and a
// message, shown over whatever screen is up. The box is the auto icon
// "message_box_general" inside the GUI root "message box gui", both built
// once by a GUI script; opening moves the box under the current GUI root
// and fills its texts and buttons, its clicks go to an owner object, and
// closing parks it again under the program's root. An answer arrives as a
// click on the yes, no or other text, whose ids are the returned yes id,
// yes id + 1 and yes id + 2 in the game's script.
//
// The box's parts are looked up inside the box; a part that is missing, or
// of another class, skips the step that uses it and is named once on the
// debug console.
#pragma once

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"
#include "platform/os/types.h"

class CMAVOKel;

// Shows the box with the title and message keys and up to three buttons
// (an empty or null key leaves its button out; the third only with all
// three keys), the small font for the yes or no label when its flag is set,
// and the owner (or null) receiving the box's clicks. Answers the yes
// text's id, or 0 when there is no box.
s32 OpenMessageBox(const char* titleKey, const char* messageKey, const char* yesKey, const char* noKey, CMAVOKel* owner,
                   int yesSmallFont, int noSmallFont, const char* otherKey);
// Hides the box and parks it under the program's root.
void CloseMessageBox();
// Moves "message box gui" under the target as its last child and the box
// under "message box gui" (the loading screens draw it themselves).
void AttachMessageBox(CMAVOKel* target);

// ---- The load-track page --------------------------------------------------------------

class CMAVOKelReference;
class CZMTrackManager;
struct CMAVOKelScriptCardRules;

// The classes a user track on the memory card may create: placed pieces,
// pick-ups, paddles and lane-attribute dispatchers. Valid after
// registration.
const CMAVOKelScriptCardRules* ZMUserTrackCardRules();

// The track editor's load page ("trackpage"): lists the user tracks on the
// memory card in slot A as buttons of the slab of "car_slider1" (label ids
// 10000 + entry), asks "Are you sure you want to load this track?" and reads
// the chosen track into the target track manager. The editor sets the
// target, clears `done` and sets `openRequest`; the page opens on its next
// event and sets `done` when it closes, with `result` 1 for a track read,
// 0 for none.
//
// What the player built is never lost to the card: the target's track is
// kept as text before it is cleared and read back when the card read fails
// or brings no start piece (result 0, `trackRestored` set, the page open on
// its message); the chosen entry is kept by name, so a card swapped before
// the Yes lists the card again and clears nothing.
//
// No script keywords.
class ZMLoadTrack : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  ZMLoadTrack(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMLoadTrack() override;

  int OnEvent(CAMAVOEvent* event) override;
  // First frame only: a page requested before it opens and lists.
  int PreStage1(u32 argument) override;

  // Refills the list from the card and chooses the page's text.
  void BuildTrackList();

  CZMTrackManager* TargetTrack() const;
  void SetTargetTrack(CZMTrackManager* track);

  // Page states.
  enum : s32 { kIdle = 0, kNoCard = 1, kNoTracks = 2, kSelecting = 3, kConfirming = 4 };
  // Item ids.
  enum : s32 { kFirstEntryId = 10000, kLastEntryId = 10100, kYesId = 20101, kNoId = 20102, kLabelId = 8888 };
  static constexpr const char* kPageName = "trackpage";
  static constexpr const char* kTextName = "load_track_text";
  static constexpr const char* kListName = "car_slider1";
  static constexpr const char* kSliderName = "trackloadingslider";
  static constexpr const char* kNoItemName = "load_no";
  static constexpr const char* kButtonScript = "scripts\\gui\\button_normal.kec";
  static constexpr const char* kSelectText = "Please select the track you want to load";
  static constexpr const char* kConfirmText = "Are you sure you want to load this track?";
  static constexpr const char* kNoTracksText =
      "No Tracks available on this memory card.  Please insert one and select yes to try again or no to cancel";
  static constexpr const char* kNoCardText = "messagem12";
  static constexpr const char* kFailedText =
      "This track could not be loaded.  Please select yes to try again or no to cancel";

  s32 done = 1;
  s32 openRequest = 0;
  s32 result = 2;
  s32 selectedEntry = 0;
  s32 pageState = kIdle;
  // The chosen entry's name, which the Yes looks for on the card.
  CMAVOString selectedName;
  // Set when a failed read put the target's old track back; the editor
  // takes the track up again and clears it.
  u32 trackRestored = 0;

 private:
  // The Yes in the confirming state.
  void LoadChosenTrack();
  // Reads the chosen track from the card into the target: true when it
  // was read and holds a start piece.
  bool ReadTrack(CZMTrackManager* target);
  void Close(s32 withResult);
  void SetText(const char* key);
  void Focus(const char* itemName);

  // Self-clearing: a track manager deleted meanwhile reads as none.
  CMAVOKelReference* m_target = nullptr;
};
