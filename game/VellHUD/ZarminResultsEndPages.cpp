// ZarminResults' pages that follow the results table: the free-for-all
// table of places, the congratulations and unlock pages of a championship
// and a special race, and the results phase that leads to the podium.
#include "game/VellHUD/ZarminResults.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMPodiumPage.h"
#include "game/VellHUD/ZarminResultsInternal.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMWorld.h"

using namespace ZarminResultsDetail;

const f32 ZarminResults::kPrizeLayout[4][4] = {
    {50.0f, 0.0f, 0.0f, 0.0f}, {30.0f, 70.0f, 0.0f, 0.0f}, {20.0f, 50.0f, 80.0f, 0.0f}, {13.0f, 37.5f, 62.5f, 87.0f}};

// ---- The pages that follow --------------------------------------------------------------------

// ---- The free-for-all table ------------------------------------------------------------------

namespace {

// The place columns' suffixes: first, second, third and fourth.
const char* const kPlaceSuffixes[4] = {"f", "s", "t", "fth"};

CMAVOGUI* TallyItem(u32 player, u32 place) {
  char itemName[16];
  std::snprintf(itemName, sizeof itemName, "p%u%s", player, kPlaceSuffixes[place - 1]);
  return FirstLiveGUI(itemName);
}

}  // namespace

int ZarminResults::UpdateFreeForAllResults() {
  if (endPageTimer != 0.0f) {
    endPageTimer = std::max(endPageTimer - FrameStep(), 0.0f);
    return 0;
  }
  switch (endPageState) {
    case 0: {
      ZarminResultsShow(FirstLiveGUI("ffaresults"), true);
      s8 highest = 0;
      for (s8 number : ffaPlaces) highest = std::max(highest, number);
      CZMGameStatus* status = CZMGameStatus::Get();
      for (u32 player = 1; player <= 4; ++player) {
        const s8 number = ffaPlaces[player - 1];
        if (number <= 0 || status == nullptr) continue;
        const u32 place = static_cast<u32>(highest - number + 1);
        // The counts are single bytes: they stop at their top.
        status->SetFreeForAllTally(player, place, std::min(status->GetFreeForAllTally(player, place) + 1, 127));
      }
      for (u32 player = 1; player <= 4; ++player) {
        for (u32 place = 1; place <= 4; ++place) {
          char count[16];
          std::snprintf(count, sizeof count, "%i", status != nullptr ? status->GetFreeForAllTally(player, place) : 0);
          ZarminResultsSetPlainText(TallyItem(player, place), count);
        }
      }
      ZarminResultsShow(FirstLiveGUI("FFAContinue"), false);
      const u32 humans = ZarminResultsCountLive(CZMPluginCarPCont::ms_classId, 1);
      if (humans < 4) {
        for (const char* item : {"p4f", "p4s", "p4t", "p4fth", "p3fth", "p2fth", "p1fth", "fourth", "P4"}) {
          ZarminResultsShow(FirstLiveGUI(item), false);
        }
      }
      if (humans < 3) {
        for (const char* item : {"p3f", "p3s", "p3t", "p2t", "p1t", "third", "P3"})
          ZarminResultsShow(FirstLiveGUI(item), false);
      }
      endPageState = 2;
      endPageTimer = kFreeForAllTableTime;
      break;
    }
    case 2:
      ZarminResultsShow(FirstLiveGUI("FFAContinue"), true);
      endPageState = 3;
      break;
    case 4:
      ZarminResultsShow(FirstLiveGUI("ffaresults"), false);
      OpenRetryQuitBox();
      endPageState = 5;
      break;
    default:
      break;
  }
  return 0;
}

// ---- The congratulations and unlock pages ------------------------------------------------------

namespace {

// The keys of game modes 1-4 when one becomes unlocked.
const char* const kModeUnlockedKeys[4] = {"special1unlocked", "special2unlocked", "special3unlocked",
                                          "specia41unlocked"};

// A text shown with the key made by the format and the numbers.
void ShowKeyed(const char* item, const char* format, u32 a = 0, u32 b = 0) {
  CMAVOGUIText* text = ZarminResultsAsText(FirstLiveGUI(item));
  if (text == nullptr) return;
  char key[32];
  std::snprintf(key, sizeof key, format, a, b);
  text->SetTextKey(key);
  text->SetVisible(true);
}

CMAVOGUI* PrizeIcon(u32 n) {
  char itemName[8];
  std::snprintf(itemName, sizeof itemName, "won%u", n);
  return FirstLiveGUI(itemName);
}

void HidePrizes() {
  ZarminResultsShow(FirstLiveGUI("WonCars"), false);
  for (u32 n = 1; n <= 4; ++n) ZarminResultsShow(PrizeIcon(n), false);
}

// A prize entry without a picture counts as no prize.
bool IsPrize(const CMAVOString& picture) {
  const char* name = picture.c_str();
  return name != nullptr && name[0] != '\0' && std::strcmp(name, "none") != 0;
}

// Prize picture n: the named picture under "Data\HUD\", or the locked one
// with the lock overlay (the icon's first child) shown. A picture that
// cannot be had leaves the icon's texture.
void ShowPrize(u32 n, const CMAVOString& picture, bool locked) {
  CMAVOGUI* icon = PrizeIcon(n);
  if (icon == nullptr) return;
  icon->SetVisible(true);
  std::string file = "Data\\HUD\\";
  file += locked ? "locked" : picture.c_str();
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (icon->IsA(CMAVOGUIPoly::ms_classId) && manager != nullptr && CMAVOResourceInstanceTexture::ms_classId != 0) {
    auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
        manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, file.c_str()));
    if (resource != nullptr && resource->GetTexture() != nullptr) {
      static_cast<CMAVOGUIPoly*>(icon)->SetTexture(resource->name.c_str());
    }
  }
  ZarminResultsShow(ZarminResultsAsGUI(icon->Next(nullptr)), locked);
}

// The first count pictures placed by the layout table, the rest hidden;
// without pictures "WonCars" goes too.
void LayOutPrizes(u32 count) {
  for (u32 n = 1; n <= 4; ++n) {
    CMAVOGUI* icon = PrizeIcon(n);
    if (icon == nullptr) continue;
    if (n > count) {
      icon->SetVisible(false);
      continue;
    }
    icon->rectpercent.left = ZarminResults::kPrizeLayout[count - 1][n - 1];
  }
  if (count == 0) ZarminResultsShow(FirstLiveGUI("WonCars"), false);
}

}  // namespace

void ZarminResults::LayOutCongratulations() {
  // The race's GUI root laid its tree out before this update: a page shown
  // or a text changed now would be drawn once where the hidden page last
  // stood (its title at the top left) before the next layout moved it.
  CMAVOGUI* page = FirstLiveGUI("congrats");
  if (page != nullptr && page->IsVisible()) Refresh(page);
}

void ZarminResults::OpenCongratulations() {
  ZarminResultsShow(FirstLiveGUI("results"), false);
  ZarminResultsShow(FirstLiveGUI("congrats"), true);
  ZarminResultsShow(FirstLiveGUI("hud_new"), false);
}

int ZarminResults::ShowSpecialRaceEnd(int won) {
  if (endPageState > 1) return 0;
  const u32 special = CZMGameStatus::Get() != nullptr ? CZMGameStatus::Get()->currentSpecialRace : 0;
  OpenCongratulations();
  ShowKeyed("RoomsWon", won != 0 ? "champ%iwin" : "champ%iloose", special);
  ShowKeyed("CurrentChamp", "champ%i", special);
  ZarminResultsShow(FirstLiveGUI("SpecialWon"), false);
  ZarminResultsShow(FirstLiveGUI("ChampsWon"), false);
  if (won != 0 && special == kCheatsSpecialRace && CZMGameStatus::GetCheat(kNameCheat) == 0) {
    ShowKeyed("SpecialWon", "cheatsUn");
    CZMGameStatus::SetCheat(kNameCheat, 1);
    CZMGameStatus::RecordSpecialCompleted(kCheatsSpecialRace);
    somethingNew = 1;
  }
  const CMAVOString first = CZMInfo::GetTrackCarWinner(1, 1, special);
  const CMAVOString second = CZMInfo::GetTrackCarWinner(2, 1, special);
  ZarminResultsShow(FirstLiveGUI("Congratulations"), won != 0);
  HidePrizes();
  if (CZMGameStatus::IsSpecialCompleted(special) != 0 ||
      CZMGameStatus::GetRaceBestPlace(kFinalChampionship, kFinalRace, kTopVoltage) != 0) {
    CZMGameStatus::RecordSpecialCompleted(special);
  } else {
    if (won == 0) ZarminResultsShow(FirstLiveGUI("Congratulations"), false);
    if (IsPrize(first)) {
      ZarminResultsShow(FirstLiveGUI("WonCars"), true);
      ShowPrize(1, first, won == 0);
      if (IsPrize(second)) {
        ShowPrize(2, second, won == 0);
        if (won != 0) somethingNew = 1;
      }
    }
    if (won != 0) CZMGameStatus::RecordSpecialCompleted(special);
    for (u32 n = 1; n <= 2; ++n) {
      if (CMAVOGUI* icon = PrizeIcon(n)) icon->rectpercent.left = kPrizeLayout[1][n - 1];
    }
    ZarminResultsShow(PrizeIcon(3), false);
    ZarminResultsShow(PrizeIcon(4), false);
  }
  endPageState = 2;
  endPageTimer = kCongratulationsTime;
  ZarminResultsShow(FirstLiveGUI("CongratsContinue"), false);
  LayOutCongratulations();
  return 0;
}

void ZarminResults::ShowChampionshipEnd() {
  CZMGameStatus* status = CZMGameStatus::Get();
  const CZMContextGame* context = GetContext();
  const u32 championship = context != nullptr ? context->championshipId : 0;
  const u32 voltage = status != nullptr ? status->voltage : 0;
  const bool unlockAll = CZMGameStatus::GetCheat(kUnlockAllCheat) != 0;
  bool unlocked = false;
  OpenCongratulations();
  ZarminResultsShow(FirstLiveGUI("Congratulations"), true);
  // The standings are sorted: the last human among the first four gives
  // the championship place.
  u32 standing = 1;
  for (u32 i = 0; i < 4 && i < rowCount; ++i) {
    if (rows[i].human != 0) standing = i + 1;
  }
  ShowKeyed("CurrentChamp", "champ%i", voltage);
  ZarminResultsShow(FirstLiveGUI("ChampsWon"), false);
  ZarminResultsShow(FirstLiveGUI("RoomsWon"), false);
  if (CZMGameStatus::GetChampionshipPlace(championship, voltage) != 1 && !unlockAll) {
    u32 modeLocked[4];
    for (u32 mode = 1; mode <= 4; ++mode) modeLocked[mode - 1] = CZMInfo::IsModeLocked(mode);
    CZMGameStatus::RecordChampionshipPlace(championship, standing, voltage);
    if (status != nullptr) status->unsavedChanges = 1;
    if (voltage != kTopVoltage && CZMInfo::IsVoltageLocked(voltage + 3) == 0) {
      ShowKeyed("ChampsWon", "champ%iu", voltage + 3);
      unlocked = true;
    } else if (voltage == kTopVoltage && championship == kFinalChampionship) {
      ShowKeyed("ChampsWon", "endgame");
    } else {
      ZarminResultsShow(FirstLiveGUI("ChampsWon"), false);
    }
    u32 roomVoltage = voltage;
    if (const u32 room = CZMInfo::GetNextRoom(championship, roomVoltage); room != 0) {
      ShowKeyed("RoomsWon", "roomu%i%i", room, roomVoltage);
      unlocked = true;
    } else {
      ZarminResultsShow(FirstLiveGUI("RoomsWon"), false);
    }
    ZarminResultsShow(FirstLiveGUI("SpecialWon"), false);
    for (u32 mode = 1; mode <= 4; ++mode) {
      if (CZMInfo::IsModeLocked(mode) == modeLocked[mode - 1]) continue;
      ShowKeyed("SpecialWon", kModeUnlockedKeys[mode - 1]);
      unlocked = true;
      break;
    }
  } else {
    ZarminResultsShow(FirstLiveGUI("SpecialWon"), false);
    ZarminResultsShow(FirstLiveGUI("ChampsWon"), false);
  }
  if (!unlockAll) {
    const bool final = voltage == kTopVoltage && championship == kFinalChampionship;
    // Only the races of this championship: places past its race count are
    // left from another run, and a 0 is a race not run.
    const u32 races = std::min(CZMInfo::GetChampionshipRaceCount(championship), 4u);
    u32 pictures = 0;
    for (u32 race = 1; race <= races; ++race) {
      const CMAVOString prize = CZMInfo::GetTrackCarWinner(race, championship, voltage);
      const u32 best = CZMGameStatus::GetRaceBestPlace(championship, race, voltage);
      const u32 place = status != nullptr ? status->GetRaceFlag(race - 1) : 0;
      const bool placed = place >= 1 && place <= 3;
      if ((best == 0 || best == 4) && !final && IsPrize(prize)) {
        ShowPrize(++pictures, prize, !placed);
        if (placed) unlocked = true;
      }
      if (place != 0) CZMGameStatus::RecordRaceResult(championship, race, place, voltage);
    }
    ZarminResultsShow(FirstLiveGUI("WonCars"), true);
    LayOutPrizes(pictures);
  }
  if (unlocked) {
    endPageState = 2;
    endPageTimer = kCongratulationsTime;
    ZarminResultsShow(FirstLiveGUI("CongratsContinue"), false);
    somethingNew = 1;
  } else {
    endPageState = 4;
    ZarminResultsShow(FirstLiveGUI("congrats"), false);
  }
}

int ZarminResults::UpdateEndPages() {
  if (endPageTimer != 0.0f) {
    endPageTimer = std::max(endPageTimer - FrameStep(), 0.0f);
    return MAVO_STAGE_CONTINUE;
  }
  CZMGameStatus* status = CZMGameStatus::Get();
  // Several players record no progress: the page alone, then on.
  if (CZMGameStatus::GetNumberOfPlayers() > 1 && endPageState == 1) {
    OpenCongratulations();
    endPageState = 4;
    return MAVO_STAGE_CONTINUE;
  }
  switch (endPageState) {
    case 1:
      ShowChampionshipEnd();
      break;
    case 2:
      ZarminResultsShow(FirstLiveGUI("CongratsContinue"), true);
      endPageState = 3;
      // The demonstration walk goes on by itself.
      if (CZMGameStatus::GetCheat(kDemoWalkCheat) != 0) {
        endPageState = 4;
        endPageTimer = kCongratulationsTime;
      }
      break;
    case 4:
      if (status != nullptr && status->autoSave != 0) {
        if (somethingNew != 0) status->unsavedChanges = 1;
        ZarminResultsShow(FirstLiveGUI("congrats"), false);
      }
      endPageState = 7;
      break;
    case 7:
      if (RaceType() == ZM_RACETYPE_SPECIAL) {
        OpenRetryQuitBox();
        ZarminResultsShow(FirstLiveGUI("congrats"), false);
        endPageState = 9;
      } else if (ZarminResultsCountLive(CZMPluginCarPCont::ms_classId, 1) > 1) {
        SetPhase(CMAVOKel::StateIdA());
        SetEnableStage(0);
        return MAVO_STAGE_SKIP_CHILDREN;
      } else {
        EnterResultsPhase(0);
        endPageState = 9;
      }
      break;
    default:
      break;
  }
  return MAVO_STAGE_CONTINUE;
}

void ZarminResults::EnterResultsPhase(int) {
  SetPhase(CZMContextGame::StateResults());
  for (u32 i = 0; i < rowCount; ++i) {
    if (rows[i].place < 1 || rows[i].place > 4) rows[i].place = 5;
  }
  SortRows(RaceType() == ZM_RACETYPE_CHAMPIONSHIP ? ComparePoints : ComparePlace);
  if (CZMWorld::ms_classId != 0) {
    if (CMAVOKel* world = CMAVOKelRegistrationManager::Get()->FindFirst(CZMWorld::ms_classId, 0)) {
      static_cast<CZMWorld*>(world)->ReleaseRoots();
    }
  }
  bestHumanPlace = 4;
  for (u32 i = 0; i < 3 && i < rowCount; ++i) {
    if (rows[i].human != 0) {
      bestHumanPlace = static_cast<u8>(i + 1);
      break;
    }
  }
  const u32 podium = CZMPodiumPage::ms_classId;
  if (podium == 0) {
    // Without a podium page nothing would take the race on from the results
    // phase: it leaves as Quit does, back to the front end.
    SetPhase(CMAVOKel::StateIdA());
    return;
  }
  if (CZMContextGame* context = GetContext()) CMAVOKelSystem::Get()->CreateObject(podium, context);
}
