// The in-race save page ("save_page_main"): showing the page starts a run
// that looks at the memory card in slot A and the save named by the page,
// asks through the shared message box (create, overwrite, format, insert a
// card, try again), formats the card when the player agrees and writes the
// game status as "details.kec" into that save. A run ends only on a
// question the player answered: a full card, a card pulled or refused
// during the write, or a damaged save each leave the save on the card and
// the game status as they were and ask again.
//
// The page's events reach it as the page's event target; it polls the card
// once a second while running and steps formatting and saving in its
// pre-stage 1.
//
// Script keyword: PolyName <string>: the save's name (blank: the game's
// save, "ZarmindaleSave").
//
// Also the steps the in-race load page shares.
#pragma once

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

class CMAVOGUI;

// A card question of a page's state: the message key and the yes and no
// keys ("" leaves a button out), and what yes leads to (a state, the card
// check again with ZMCardPageScript::kAskAgain, or nothing more with
// ZMCardPageScript::kNotStarted); the title is always "Warning".
struct ZMCardQuestion {
  s32 state;
  const char* message;
  const char* yes;
  const char* no;
  s32 afterYes;
};
// Opens the question of the state from the table, or from the questions
// every card page asks alike (no card, unformatted, formatting), the owner
// getting its clicks: the yes id (no is that id + 1), or 0 without a box.
s32 ZMAskCardQuestion(const ZMCardQuestion* table, u32 count, s32 state, CMAVOKel* owner);

// What the card check found for a save name.
enum class ZMCardFinding : s32 {
  kNoCard,       // no card, or one that cannot be used as it is
  kUnformatted,  // unformatted, of the other encoding, or broken: formatting helps
  kSave,         // the save is there
  kNoSave,       // a usable card without that save
  kDamaged,      // the save is there but damaged
  kUnreadable,   // a usable card whose saves could not be listed
  kCount
};
// How a card page talks: its page, its questions and the state each card
// finding asks (by ZMCardFinding).
struct ZMCardPageRules {
  const char* pageName;
  const ZMCardQuestion* questions;
  u32 questionCount;
  s32 findingStates[static_cast<s32>(ZMCardFinding::kCount)];
};
// Polls the card now and, when it is mounted, lists its saves and selects
// the named one (which becomes the card's current save name).
ZMCardFinding ZMCheckCardFor(const char* saveName);
// The name a page's save goes by: a blank name (empty or spaces) stands for
// the game's save.
const char* ZMCardSaveName(const CMAVOString& name);
// Whether the item is the page of that name or inside it.
bool ZMItemOnPage(const CMAVOGUI* item, const char* pageName);
// Counts a frame of a running page on the counter; every 60th frame polls
// the card.
void ZMCountCardPoll(s32* counter);
// The format step: polls the card; one that formatting helps is formatted
// (the reset button held off meanwhile). True when the page goes on with
// the card, false when the card is not usable and the card check must run.
bool ZMFormatCardStep();

// The dialogue both in-race card pages run over their page "pageName":
// page shown starts a run with the card check; while running, back leaves
// (not while a box without buttons is up) and the box's answers go on; the
// card is polled once a second, a name finished in the name entry is taken,
// and the format step and the page's own write or read run in pre-stage 1.
class ZMCardPageScript : public CMAVOKelScript {
 public:
  // The states both pages number alike.
  enum : s32 { kNotStarted = 0, kNoCard = 1, kUnformatted = 4, kFormatting = 5, kWorking = 6, kDone = 8 };
  // A yes that runs the card check again.
  static constexpr s32 kAskAgain = -1;
  // The name before one is given, and after the page closed.
  static constexpr const char* kNoName = "          ";
  // Frames between two card polls while running.
  static constexpr s32 kPollFrames = 60;

  // 0 while idle and on back, else 1.
  int OnEvent(CAMAVOEvent* event) override;
  // 0.
  int PreStage1(u32 argument) override;

  CMAVOString name;
  s32 idle = 1;
  s32 state = kNotStarted;
  // The yes id of the open question; 0 when none is open.
  s32 yesId = 0;

 protected:
  // Pre-stage 1 only. The counter is shared by the pages of a class.
  ZMCardPageScript(CMAVOKelChildList* parent, CMAVOKelRegistration* registration, const ZMCardPageRules& rules,
                   s32* pollCounter);

  // What yes in a state leads to, from its question (kNotStarted without one).
  s32 AfterYes(s32 fromState) const;
  // The question of what the card check found.
  s32 StateFor(ZMCardFinding finding) const { return m_rules.findingStates[static_cast<s32>(finding)]; }
  // The write or read of the working state, with the card usable or not.
  virtual void Work() = 0;

  void Ask(s32 newState);
  // The card check's question.
  void CheckCard();
  const char* CardName() const { return ZMCardSaveName(name); }

 private:
  // Idle again, the name forgotten.
  void Stop();

  const ZMCardPageRules& m_rules;
  s32* m_pollCounter;
};

class ZMSave : public ZMCardPageScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  static int ScriptPolyName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  ZMSave(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMSave() override;

  // state values.
  enum : s32 {
    kOverwrite = 2,
    kSaving = kWorking,
    kCreate = 7,
    kSaved = kDone,
    kFailed = 9,
    kNoRoom = 10,
  };
  static constexpr const char* kPageName = "save_page_main";

 private:
  void Work() override;

  static inline s32 ms_pollCounter = kPollFrames;
};
