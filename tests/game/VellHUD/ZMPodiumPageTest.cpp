// The podium page over fixture podium scripts written to a disc folder: a
// scene ("podiumscene" from a model file with the spotlight group, the
// light target and the camera rig) with "pos1" and the game camera
// "goldcam", and the final page's GUI. A results page with rows gives the
// place and the cars. Every update is one frame at 60 a second.
#include "game/VellHUD/ZMPodiumPage.h"

#include <memory>
#include <string>
#include <vector>

#include "NiMain/NiAmbientLight.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiSpotLight.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiVertexColorProperty.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/Sound/MAVOSFXChannelConsole.h"
#include "engine/Sound/MAVOSoundManager.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMContextGame.h"
#include "game/VellHUD/ZMCredits.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/VellHUD/ZarminResults.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/FrontEnd/frontend_picture_support.h"
#include "tests/game/VellHUD/hud_test_support.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/SceneFiles.h"

namespace {

// A music plug-in that notes the tracks it is asked to play and its stops.
class PodiumMusicDouble : public CMAVOPluginMusic {
 public:
  // Registering under the music plug-in's own registration, not one of its own, lets the double
  // stand where a real CMAVOPluginMusic would.
  explicit PodiumMusicDouble(CMAVOKelChildList* parent)
      : CMAVOPluginMusic(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(CMAVOPluginMusic::ms_classId)) {}
  // Calls are kept in order, so comparing the whole vector proves which tracks were asked for, in
  // what order, and that no extra call came between.
  void PlayTrack(u32 index, u32 mode) override { plays.push_back({index, mode}); }
  int Stop() override {
    ++stops;
    return 1;
  }
  std::vector<std::pair<u32, u32>> plays;
  int stops = 0;
};

// The race build's trace lines.
std::vector<std::string>& PodiumTrace() {
  // The lines outlive any one case, so a case that traces must clear them first or it reads what
  // an earlier one left.
  static std::vector<std::string> lines;
  return lines;
}

// A sound manager that keeps the volumes it is given without starting the
// platform's sound: a started platform would stay started for the rest of
// the program's cases.
CMAVOSoundManager* PodiumSoundDouble(CMAVOKelChildList* parent) {
  const bool started = MAVOSFXChannelConsole::ms_soundStarted;
  // Create runs with the flag already true and so takes the platform's sound as started. The old
  // value goes back straight afterwards, which the fanfare case checks.
  MAVOSFXChannelConsole::ms_soundStarted = true;
  auto* sound = static_cast<CMAVOSoundManager*>(CMAVOSoundManager::Create(parent));
  MAVOSFXChannelConsole::ms_soundStarted = started;
  return sound;
}

// Hands back a bare pointer. The caller must pass it to a parent's AddChild or hold it in a
// NiRefPtr, which then owns the node.
NiNode* PodiumNode(const char* name, const NiPoint3& at = NiPoint3(0.0f, 0.0f, 0.0f)) {
  auto* node = MAVO_NEW NiNode;
  node->SetName(name);
  node->SetTranslate(at);
  return node;
}

// The angle is in radians, about the z axis.
NiMatrix3 PodiumTurn(f32 angle) {
  NiMatrix3 m;
  m.MakeZRotation(angle);
  return m;
}

// The podium model: "Spot01" holding a spot light, a plain node and a group
// with a point light; "cardummy"; the rig "Camera01" > "CamArm" > "CamHead",
// each placed and turned differently.
std::vector<u8> PodiumModel() {
  // The reference keeps the whole tree alive until it has been written out; on return only the
  // bytes are left.
  NiRefPtr<NiNode> root = PodiumNode("podium");
  NiNode* spots = PodiumNode("Spot01");
  spots->AddChild(MAVO_NEW NiSpotLight);
  spots->AddChild(PodiumNode("plain"));
  NiNode* group = PodiumNode("group");
  // This light hangs one level deeper than the spot, so finding it needs a search into Spot01's
  // child group and not just its direct children.
  group->AddChild(MAVO_NEW NiPointLight);
  spots->AddChild(group);
  root->AddChild(spots);
  root->AddChild(PodiumNode("cardummy"));
  // The three rig nodes have different offsets (1,2,3), (4,5,6), (7,8,9) and turns 0.25, 0.5,
  // 0.75, so a camera level driven from the wrong node shows up as a mismatch.
  NiNode* rig = PodiumNode("Camera01", NiPoint3(1.0f, 2.0f, 3.0f));
  rig->SetRotate(PodiumTurn(0.25f));
  NiNode* arm = PodiumNode("CamArm", NiPoint3(4.0f, 5.0f, 6.0f));
  arm->SetRotate(PodiumTurn(0.5f));
  NiNode* head = PodiumNode("CamHead", NiPoint3(7.0f, 8.0f, 9.0f));
  head->SetRotate(PodiumTurn(0.75f));
  arm->AddChild(head);
  rig->AddChild(arm);
  root->AddChild(rig);
  return zmtest::NifBytes(root);
}

// The podium script: a marker naming the file, the scene with "pos1" and
// the camera two levels under the scene node, and the final page.
std::string PodiumScript(const char* marker) {
  // The raw string opens with the quote that closes the marker's name. Only that name differs
  // between the scripts, so finding it under the page tells which file was compiled.
  return std::string("class CMAVOKelScript { name \"") + marker + R"(" }
class CMAVOGameWorld { name "podiumscene" nif "data\vellguigraphics\podium.nif"
  class CMAVOKelGame { name "pos1" node }
  class CMAVOKelGame { name "camholder" node class CMAVOGameCamera { name "goldcam" } } }
class CMAVOGUIRoot { name "PodiumGui" rectposition 0, 0, 640, 480
  class CMAVOGUI { name "FinalCongrats" visible 0
    class CMAVOGUIText { name "CongratulationsMessage" }
    class CMAVOGUIText { name "WinMessage" }
    class CMAVOGUIText { name "WinMessage2" }
    class CMAVOGUIText { name "podium_exit" id 100001 } } }
)";
}

// Sets up the disc files, message box and race world that a podium page needs. A case calls
// MakeResults, then MakePage, then steps the page with Update; Restart begins afresh within one
// case.
class PodiumTest : public hudtest::HUDTest {
 protected:
  void SetUp() override {
    HUDTest::SetUp();
    // The member outlives the object, so it is cleared along with the delete.
    delete car;
    car = nullptr;
    {
      CMAVOTempLocalHeap heap;
      // With the duration at zero, a later non-zero value can only come from a fade the case
      // itself caused.
      CZMFadeEffect::Get()->duration = 0.0f;
    }
    Read(R"(class CMAVOGUIRoot { name "message box gui" })");
    Read(kZMMessageBoxScript);
    Read(hudtest::ResultsGui());
    disc.Write("data/vellguigraphics/podium.nif", PodiumModel());
    // The two arrays pair up by index: place p uses entry p - 1, and place 4 the game-over entry.
    const char* const markers[4] = {"gold", "silver", "bronze", "gameover"};
    const char* const files[4] = {"vellpodium", "vellpodiumsilver", "vellpodiumbronze", "vellpodiumgameover"};
    for (int i = 0; i < 4; ++i) {
      disc.Write(std::string("data/vellguigraphics/") + files[i] + ".kec", PodiumScript(markers[i]));
    }
    // The "carmodel" node exists only when carmodelonly is defined while the script compiles, so
    // finding it on the podium proves the car was loaded as a model only.
    disc.Write("data/cars/scripts/podiumcar.kec",
               "ifdef carmodelonly class CMAVOKelGame { name \"carmodel\" node } endif");
    // Stands for the world that was raced in; the page's first update is expected to delete it.
    Read(R"(class CMAVOGameWorld { name "raceworld" node })", race);
  }
  void TearDown() override {
    CloseMessageBox();
    frontendtest::DeleteMessageBoxRoot();
    CZMFadeEffect::Get()->duration = 0.0f;
    // The cheat and the fader's duration are not part of the fixture, so they are reset here even
    // when a case stops early at a failed ASSERT.
    CZMGameStatus::SetCheat(3, 0);
    HUDTest::TearDown();
  }

  // A results page whose rows are cars 1..count in that order, the human
  // one at `humanRow`; the best human place is set as given.
  ZarminResults* MakeResults(u32 count, u32 humanRow, u8 place) {
    // The place and the human's row are independent: MakeResults(2, 1, 4) gives two rows with the
    // human second, yet a best place of 4.
    auto* results = static_cast<ZarminResults*>(CMAVOKelSystem::Get()->CreateObject(ZarminResults::ms_classId, holder));
    // With no stage enabled the results object serves as plain data, and the rows are filled by
    // hand below.
    results->SetEnableStage(0);
    results->rows = MAVO_NEW_ARRAY(ZarminResultRow, count);
    results->rowCount = count;
    for (u32 i = 0; i < count; ++i) {
      CZMCar* made = MakeCar(static_cast<s32>(i + 1), i == humanRow ? 1 : 0);
      // The name is upper case with backslashes, while the disc file was written in lower case
      // with slashes, so loading the car has to bridge both differences.
      made->scriptName = CMAVOString("DATA\\CARS\\SCRIPTS\\PODIUMCAR.KEC");
      results->rows[i].car = results->CreateReference(made);
      results->rows[i].human = i == humanRow;
    }
    results->bestHumanPlace = place;
    return results;
  }
  // Creating the page already has effects: the fanfare case sees the first track and the silenced
  // effects before any Update.
  CZMPodiumPage* MakePage() {
    page = static_cast<CZMPodiumPage*>(CMAVOKelSystem::Get()->CreateObject(CZMPodiumPage::ms_classId, race));
    return page;
  }
  // One update, as the frame walk runs it: a page that answers 1 is
  // deleted. Answers the page's result.
  int Update() {
    // The result is kept in a local because the page may be deleted before it is returned. After a
    // delete, page is null, so callers that go on must check it.
    const int result = page->RunStage1(MAVO_PRESTAGE1, race->phase);
    if (result == MAVO_STAGE_DELETE) {
      delete page;
      page = nullptr;
    }
    return result;
  }
  // Answers how many updates ran, 0 if the condition held at the start. The page is tested before
  // the condition because conditions read through it. A condition that is always false runs the
  // page to its deletion; the limit, about 67 seconds of frames, stops a page that never ends.
  template <class Condition>
  int UpdateUntil(Condition done, int limit = 4000) {
    int n = 0;
    while (page != nullptr && !done() && n < limit) {
      Update();
      ++n;
    }
    return n;
  }
  // The cast is unchecked, so the class id passed must belong to T.
  template <class T>
  T* Found(const char* objectName, u32 classId) {
    return static_cast<T*>(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(objectName), classId, 1));
  }
  CMAVOGUIText* PageText(const char* itemName) { return Found<CMAVOGUIText>(itemName, CMAVOGUIText::ms_classId); }
  // Needs a live page; a page without a scene, or a scene without a node, gives null.
  NiAVObject* SceneObject(const char* objectName) {
    CMAVOGameWorld* scene = page->GetScene();
    return scene != nullptr && scene->GetNode() != nullptr ? scene->GetNode()->FindObjectByName(objectName) : nullptr;
  }
  // The press that ends the page's wait: the in-race root's confirm.
  void Confirm() {
    // Only ever lowers the timer, so a page already running out is not prolonged. Nothing else
    // happens until the next update, where the page notices the change.
    if (page->timer > CZMPodiumPage::kRunOut) page->timer = CZMPodiumPage::kRunOut;
  }

  DiscRoot disc;
  CZMPodiumPage* page = nullptr;
};

TEST_F(PodiumTest, ThePlaceChoosesTheScriptAndPutsThePlayersCarOnThePodium) {
  struct Case {
    int place;  // 0: no results page
    const char* marker;
  };
  // The last case has no results page at all and must behave just like fourth place.
  for (const Case& c :
       {Case{1, "gold"}, Case{2, "silver"}, Case{3, "bronze"}, Case{4, "gameover"}, Case{0, "gameover"}}) {
    SCOPED_TRACE(c.place);
    Restart();
    // Rows are in finishing order from 0, so third place puts the human in row 2.
    ZarminResults* results =
        c.place != 0 ? MakeResults(4, static_cast<u32>(c.place - 1), static_cast<u8>(c.place)) : nullptr;
    MakePage();
    Update();
    EXPECT_NE(page->FindByName(CMAVOString(c.marker)), nullptr) << "the script compiled under the page";
    const u8 place = c.place != 0 ? static_cast<u8>(c.place) : 4;
    EXPECT_EQ(page->place, place);
    ASSERT_NE(page->GetScene(), nullptr);
    for (u32 slot = 0; slot < 3; ++slot) {
      CMAVOKelGame* onPodium = page->GetPodiumCar(slot);
      // Slots count from 0 and places from 1. Place 4 matches none of the three slots, so all must
      // be empty.
      if (slot + 1 != place) {
        EXPECT_EQ(onPodium, nullptr) << slot;
        continue;
      }
      ASSERT_NE(onPodium, nullptr);
      auto* pos1 = Found<CMAVOKelGame>("pos1", CMAVOKelGame::ms_classId);
      // The car hangs under "pos1" whichever place was taken, since each script is a scene of its
      // own for one car.
      EXPECT_EQ(onPodium->GetParent(), static_cast<CMAVOKelChildList*>(pos1));
      EXPECT_NE(onPodium->FindByName(CMAVOString("carmodel")), nullptr) << "the player's row's car model";
      ASSERT_NE(onPodium->GetNode(), nullptr);
      EXPECT_EQ(onPodium->GetNode()->GetScale(), 3.5f);
      EXPECT_FALSE(onPodium->GetNode()->GetAppCulled());
      EXPECT_EQ(onPodium->GetNode()->GetParent(), pos1->GetNode());
      EXPECT_NE(results, nullptr);
    }
    // The first update already takes one frame off the five seconds, leaving about 4.983, while
    // the game-over scene still has its whole half second after the same update.
    EXPECT_EQ(page->delay, place == 4 ? 0.5f : 5.0f - 1.0f / 60.0f);
    delete page;
    page = nullptr;
  }
}

TEST_F(PodiumTest, TheFirstUpdateFreesTheRaceSceneLightsTheCarAndFadesIn) {
  MakeResults(2, 0, 1);
  auto* world = Found<CMAVOGameWorld>("raceworld", CMAVOGameWorld::ms_classId);
  ASSERT_NE(world, nullptr);
  MakePage();
  PodiumTrace().clear();
  {
    const zmtest::HooksGuard<ZMRaceHooks> traced(ZMGetRaceHooks());
    // The lambda captures nothing and reaches its storage through PodiumTrace.
    ZMGetRaceHooks().raceBuildTrace = [](const char* line) { PodiumTrace().push_back(line); };
    Update();
  }
  EXPECT_EQ(Found<CMAVOGameWorld>("raceworld", CMAVOGameWorld::ms_classId), nullptr) << "the race world deleted";
  // The race's arenas flushed once as the scene goes and once more after
  // the race world is deleted.
  std::vector<std::string> flushed;
  for (const std::string& line : PodiumTrace()) {
    // The prefix is 12 characters long, so "flush arena cars" leaves "cars". Other trace lines are
    // passed over.
    if (line.rfind("flush arena ", 0) == 0) flushed.push_back(line.substr(12));
  }
  const std::vector<std::string> raceArenas = {"DEFAULT", "cars",         "track",         "room",          "cam",
                                               "fx",      "fx resources", "cam resources", "trackOTextures"};
  // The nine names must come in this order and then all over again, 18 in total; two flushes mixed
  // together would not match.
  std::vector<std::string> twice = raceArenas;
  twice.insert(twice.end(), raceArenas.begin(), raceArenas.end());
  EXPECT_EQ(flushed, twice);
  auto* target = NiKindCast<NiNode>(SceneObject("cardummy"));
  ASSERT_NE(target, nullptr);
  u32 spots = 0, points = 0, others = 0;
  for (const auto* entry = target->GetEffectList().GetHead(); entry != nullptr; entry = entry->GetNext()) {
    NiDynamicEffect* effect = entry->GetItem();
    // The spot test must come first: a NiSpotLight is also a NiPointLight, so the other order
    // would count the spot as a point light.
    if (NiKindCast<NiSpotLight>(effect) != nullptr) {
      ++spots;
    } else if (NiKindCast<NiPointLight>(effect) != nullptr) {
      ++points;
    } else {
      ++others;
    }
  }
  EXPECT_EQ(spots, 1u) << "the spot under Spot01";
  EXPECT_EQ(points, 1u) << "the point light of Spot01's group";
  EXPECT_EQ(others, 0u);
  // The ambient light: a child of the scene node that lights it.
  auto* sceneNode = NiKindCast<NiNode>(page->GetScene()->GetNode());
  NiAmbientLight* ambient = nullptr;
  for (u32 i = 0; i < sceneNode->GetArrayCount(); ++i) {
    if (auto* light = NiKindCast<NiAmbientLight>(sceneNode->GetAt(i))) ambient = light;
  }
  ASSERT_NE(ambient, nullptr);
  EXPECT_EQ(ambient->GetAmbientColor(), NiColor(1.0f, 1.0f, 1.0f));
  // Being a child of the node does not make a light shine on it; that is the affected-node list,
  // so it is checked separately.
  bool lightsScene = false;
  for (const auto* entry = ambient->GetAffectedNodeList().GetHead(); entry != nullptr; entry = entry->GetNext()) {
    lightsScene = lightsScene || entry->GetItem() == sceneNode;
  }
  EXPECT_TRUE(lightsScene);
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  EXPECT_TRUE(fader->IsFading());
  EXPECT_EQ(fader->duration, 1.0f) << "a second from black";
  EXPECT_EQ(fader->fromAlpha, 1.0f);
  // Alpha is the start plus the delta times the part of the fade that has run, so it goes from 1
  // through 0.5 at half a second to 0.
  EXPECT_EQ(fader->deltaAlpha, -1.0f);
}

TEST_F(PodiumTest, TheFinalPageWaitsForAPressThenThePageRunsOut) {
  struct Case {
    u32 raceType;
    u32 phaseAfter;
  };
  // The same walk is run for both race types because only the phase the race goes to at the end
  // differs.
  for (const Case& c : {Case{ZM_RACETYPE_ARCADE, CMAVOKel::StateIdA()},
                        Case{ZM_RACETYPE_CHAMPIONSHIP, CZMContextGame::StateNextRace()}}) {
    SCOPED_TRACE(c.raceType);
    Restart();
    race->raceDefinition->SetRaceType(c.raceType);
    MakeResults(2, 0, 1);
    MakePage();
    const int shown = UpdateUntil([&] { return page->messageId != 0; });
    EXPECT_NEAR(shown, 300, 1) << "five seconds";
    EXPECT_EQ(page->messageId, 100000);
    EXPECT_TRUE(Found<CMAVOGUI>("FinalCongrats", CMAVOGUI::ms_classId)->IsVisible());
    EXPECT_STREQ(PageText("CongratulationsMessage")->GetKey().c_str(), "podiumTitle1");
    EXPECT_STREQ(PageText("WinMessage")->GetKey().c_str(), "podiumMessage1");
    EXPECT_STREQ(PageText("WinMessage2")->GetKey().c_str(), "podiumMessage12");
    // The page waits: its timer does not run down on its own.
    for (int i = 0; i < 600; ++i) Update();
    // Ten seconds of frames have passed and the timer has not moved.
    EXPECT_EQ(page->timer, 25.0f);
    // Clears the fade-in's duration, so that the 1.5 below shows a new fade was started.
    CZMFadeEffect::Get()->duration = 0.0f;
    Confirm();
    Update();
    EXPECT_FALSE(Found<CMAVOGUI>("FinalCongrats", CMAVOGUI::ms_classId)->IsVisible());
    EXPECT_EQ(page->fadeOutStarted, 1);
    EXPECT_EQ(CZMFadeEffect::Get()->duration, 1.5f);
    EXPECT_EQ(CZMFadeEffect::Get()->deltaAlpha, 1.0f) << "to black";
    // The phase is read before the run-out, so the checks below prove that the page changed it and
    // that it did not hold the final value all along.
    const u32 racing = race->phase;
    // The 1 counts the update after Confirm, which is already part of the run-out: three seconds
    // at 60 a second is 180.
    const int runOut = 1 + UpdateUntil([] { return false; });
    EXPECT_EQ(page, nullptr) << "answered 1 and deleted";
    EXPECT_NEAR(runOut, 180, 2);
    EXPECT_NE(racing, c.phaseAfter);
    EXPECT_EQ(race->phase, c.phaseAfter);
  }
}

TEST_F(PodiumTest, APressDuringTheDelayOnlyShortensIt) {
  // Place 4 with only two rows: the best human place decides the scene, not the row.
  MakeResults(2, 1, 4);
  MakePage();
  Update();
  EXPECT_EQ(page->delay, 0.5f);
  // The 1 counts the update above; half a second at 60 a second is 30.
  const int gameOver = 1 + UpdateUntil([&] { return page->messageId != 0; });
  EXPECT_NEAR(gameOver, 30, 1) << "the game-over scene's half second";

  Restart();
  MakeResults(2, 0, 1);
  MakePage();
  for (int i = 0; i < 120; ++i) Update();
  Confirm();
  Update();
  // Two of the five seconds had gone, so about three were left; the press cuts them to half a
  // second.
  EXPECT_EQ(page->delay, 0.5f);
  // The press is used up: the timer is set to 20, well above the run-out value, and no fade out
  // starts. The final page therefore still needs a press of its own.
  EXPECT_EQ(page->timer, 20.0f);
  EXPECT_EQ(page->fadeOutStarted, 0);
  EXPECT_NEAR(UpdateUntil([&] { return page->messageId != 0; }), 30, 1);
  EXPECT_EQ(page->timer, 20.0f);
}

TEST_F(PodiumTest, TheDemoWalkTheExitButtonAndTheLastChampionshipLeaveTheirWay) {
  // The demo walk leaves after 60 updates.
  MakeResults(2, 0, 1);
  // Set before the page is made, so the page sees it from the start.
  CZMGameStatus::SetCheat(3, 1);
  MakePage();
  EXPECT_EQ(UpdateUntil([&] { return race->phase == CMAVOKel::StateIdA(); }), 62);
  // Switched off at once, as the rest of this case needs the ordinary walk.
  CZMGameStatus::SetCheat(3, 0);

  // The final page's exit button.
  Restart();
  MakeResults(2, 0, 1);
  MakePage();
  UpdateUntil([&] { return page->messageId != 0; });
  // The box is opened only so that the exit click can be seen to close it.
  OpenMessageBox("t", "m", "Yes", nullptr, nullptr, 0, 0, nullptr);
  // The stray click goes first because the exit click ends the race. A click from another item of
  // the same page must be answered 0.
  CMAVOGUIEvent stray(PageText("WinMessage"), MAVO_GUI_CLICK);
  EXPECT_EQ(page->OnEvent(&stray), 0);
  CMAVOGUIEvent click(PageText("podium_exit"), MAVO_GUI_CLICK);
  EXPECT_EQ(page->OnEvent(&click), 1);
  // No update runs in between: the event handler itself changes the phase.
  EXPECT_EQ(race->phase, CMAVOKel::StateIdA());
  EXPECT_FALSE(Found<CMAVOGUI>("message_box_general", CMAVOGUI::ms_classId)->IsVisible()) << "the box closed";

  // The game's last championship: the credits come when the timer runs out,
  // once, and the final page does not show again.
  Restart();
  race->raceDefinition->SetRaceType(ZM_RACETYPE_CHAMPIONSHIP);
  race->championshipId = 5;
  status->voltage = 9;
  disc.Write("data/vellguigraphics/credits_e.kec", "class CMAVOStringManager { name \"credits\" entry \"a\", \"A\" }");
  MakeResults(2, 0, 1);
  MakePage();
  UpdateUntil([&] { return page->messageId != 0; });
  Confirm();
  // No 1 is added here, since no separate update follows Confirm and the loop counts them all.
  const int runOut = UpdateUntil([&] { return page->FindChildByClass(CZMCredits::ms_classId) != nullptr; });
  ASSERT_NE(page, nullptr) << "the credits end the race, not the page";
  EXPECT_NEAR(runOut, 180, 2);
  EXPECT_NE(race->phase, CZMContextGame::StateNextRace());
  // Makes the page look as if its final message had not been shown yet; the two updates then give
  // it the chance to show it, or to make the credits, a second time.
  page->messageId = 0;
  Update();
  Update();
  EXPECT_EQ(hudtest::HUDTest::Count(CZMCredits::ms_classId), 1u) << "made once";
  EXPECT_EQ(page->messageId, 0) << "no final page over the credits";
}

TEST_F(PodiumTest, TheCameraRigDrivesTheGameCameraAndItsTwoAncestors) {
  MakeResults(2, 0, 1);
  MakePage();
  Update();
  auto* camera = Found<CMAVOGameCamera>("goldcam", CMAVOGameCamera::ms_classId);
  ASSERT_NE(camera, nullptr);
  NiAVObject* engineCamera = camera->GetCamera();
  ASSERT_NE(engineCamera, nullptr);
  struct Level {
    NiAVObject* driven;
    const char* from;
  };
  // Each pair compares local transforms, level by level: head to camera, arm to its parent, rig to
  // its grandparent.
  for (const Level& level : {Level{engineCamera, "CamHead"}, Level{engineCamera->GetParent(), "CamArm"},
                             Level{engineCamera->GetParent()->GetParent(), "Camera01"}}) {
    SCOPED_TRACE(level.from);
    NiAVObject* source = SceneObject(level.from);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(level.driven->GetTranslate(), source->GetTranslate());
    EXPECT_EQ(level.driven->GetRotate(), source->GetRotate());
  }

  // Without the rig's grandchild nothing is written; a camera hung without
  // a grandparent takes the two levels it has.
  Restart();
  MakeResults(2, 0, 1);
  MakePage();
  Update();
  auto* rig = NiKindCast<NiNode>(SceneObject("Camera01"));
  auto* arm = NiKindCast<NiNode>(SceneObject("CamArm"));
  ASSERT_NE(arm, nullptr);
  // The reference keeps the head alive while it is off the arm; without it, removing the child
  // could destroy the node that is put back below.
  NiRefPtr<NiAVObject> head = arm->GetAt(0);
  arm->RemoveChild(head);
  camera = Found<CMAVOGameCamera>("goldcam", CMAVOGameCamera::ms_classId);
  engineCamera = camera->GetCamera();
  const NiPoint3 before = engineCamera->GetTranslate();
  Update();
  EXPECT_EQ(engineCamera->GetTranslate(), before) << "no grandchild: the camera stays";
  arm->AddChild(head);
  NiRefPtr<NiNode> holderNode = engineCamera->GetParent()->GetParent();
  holderNode->RemoveChild(engineCamera->GetParent());
  // Zero serves as a mark: the rig stands at (1, 2, 3), so any write to this former grandparent
  // would show.
  holderNode->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
  Update();
  EXPECT_EQ(engineCamera->GetTranslate(), head->GetTranslate());
  EXPECT_EQ(engineCamera->GetParent()->GetTranslate(), arm->GetTranslate());
  EXPECT_EQ(holderNode->GetTranslate(), NiPoint3(0.0f, 0.0f, 0.0f)) << "no longer its grandparent";
  EXPECT_NE(rig->GetTranslate(), NiPoint3(0.0f, 0.0f, 0.0f));
}

TEST_F(PodiumTest, TheFanfarePlaysTheEffectsFallSilentAndBothComeBackWithThePage) {
  // An uncommon value set before the page exists, so that its return at the end can only come from
  // the status.
  status->effectsVolume = 0.7f;
  auto* sound = PodiumSoundDouble(holder);
  ASSERT_NE(sound, nullptr);
  EXPECT_FALSE(MAVOSFXChannelConsole::ms_soundStarted) << "the double leaves the platform's sound unstarted";
  auto* music = MAVO_NEW PodiumMusicDouble(holder);
  MakeResults(2, 0, 1);
  MakePage();
  EXPECT_EQ(sound->GetSFXVolume(), 0.0f) << "only the music is heard on the podium";
  // The first track is asked for when the page is made, the second at the second update, and the
  // third update adds nothing.
  EXPECT_EQ(music->plays, (std::vector<std::pair<u32, u32>>{{1, 1}}));
  EXPECT_EQ(music->GetEnableStage(), MAVO_PRESTAGE1);
  Update();
  EXPECT_EQ(music->plays.size(), 1u);
  Update();
  EXPECT_EQ(music->plays, (std::vector<std::pair<u32, u32>>{{1, 1}, {0, 1}}));
  Update();
  EXPECT_EQ(music->plays.size(), 2u);
  EXPECT_EQ(sound->GetSFXVolume(), 0.0f);
  EXPECT_EQ(music->stops, 0);
  // The page is deleted while both doubles still live, because its destruction stops the music and
  // restores the volume; the doubles go only afterwards.
  delete page;
  page = nullptr;
  EXPECT_EQ(music->stops, 1);
  EXPECT_EQ(sound->GetSFXVolume(), 0.7f) << "the status's effects volume back";
  delete music;
  delete sound;

  // Without sound objects nothing is asked of them.
  Restart();
  // There is nothing to compare here: the case passes if making, updating and deleting the page
  // run through without the two objects.
  MakeResults(2, 0, 1);
  MakePage();
  Update();
  Update();
  delete page;
  page = nullptr;
}

TEST_F(PodiumTest, AScriptWithoutTheSceneRunsThePageOutAtOnce) {
  // Replaces the first-place script from SetUp, the one that place 1 loads.
  disc.Write("data/vellguigraphics/vellpodium.kec", "class CMAVOKelScript { name \"noscene\" }");
  MakeResults(2, 0, 1);
  MakePage();
  testing::internal::CaptureStderr();
  Update();
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("makes no \"podiumscene\""), std::string::npos) << out;
  EXPECT_EQ(page->GetPodiumCar(0), nullptr);
  // The timer starts at the run-out value itself, so no delay, final page or press comes first.
  EXPECT_EQ(page->timer, 3.0f);
  CZMFadeEffect::Get()->duration = 0.0f;
  // The set-up update, three seconds of run-out and the update that leaves.
  const int runOut = 1 + UpdateUntil([] { return false; });
  EXPECT_EQ(page, nullptr);
  EXPECT_NEAR(runOut, 182, 1);
  EXPECT_EQ(race->phase, CMAVOKel::StateIdA());
}

// The final page as the player sees it: the podium scene through the
// camera rig, the player's car (a red square) on "pos1", and the page's
// panel over the lower part of the screen, drawn by the console renderer
// headless.
constexpr f32 kPodiumBackdrop[3] = {0.09f, 0.10f, 0.22f};
// This colour goes into the car's vertices and also into the probes, so the two cannot drift
// apart.
constexpr f32 kPodiumCar[3] = {0.80f, 0.10f, 0.10f};
constexpr f32 kPodiumPanel[3] = {0.10f, 0.12f, 0.30f};
constexpr f32 kPodiumPanelAlpha = 0.85f;

// A podium model with a plain rig: the camera 100 units back along -y,
// looking along +y at the scene's origin, where "pos1" stands.
std::vector<u8> PodiumPictureModel() {
  NiRefPtr<NiNode> root = PodiumNode("podium");
  NiNode* spots = PodiumNode("Spot01");
  spots->AddChild(MAVO_NEW NiSpotLight);
  root->AddChild(spots);
  root->AddChild(PodiumNode("cardummy"));
  NiNode* rig = PodiumNode("Camera01", NiPoint3(0.0f, -100.0f, 0.0f));
  NiNode* arm = PodiumNode("CamArm");
  NiNode* head = PodiumNode("CamHead");
  NiMatrix3 look;
  // The columns are the camera's view direction, up and right: along +y, +z up and +x to the
  // right, which faces the origin from y = -100.
  look.SetColumns(NiPoint3(0.0f, 1.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f), NiPoint3(1.0f, 0.0f, 0.0f));
  head->SetRotate(look);
  arm->AddChild(head);
  rig->AddChild(arm);
  root->AddChild(rig);
  return zmtest::NifBytes(root);
}

// The car: an unlit square 4 units across in the car colour, upright
// across the camera's view at the car's origin, drawn from both sides.
std::vector<u8> PodiumCarModel() {
  NiRefPtr<NiNode> root = PodiumNode("car");
  // The vertex, colour and index arrays become the shape's own when it is made, so nothing here
  // frees them.
  NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, 4);
  vertices[0] = NiPoint3(-2.0f, 0.0f, -2.0f);
  vertices[1] = NiPoint3(2.0f, 0.0f, -2.0f);
  vertices[2] = NiPoint3(2.0f, 0.0f, 2.0f);
  vertices[3] = NiPoint3(-2.0f, 0.0f, 2.0f);
  NiColorRGBA* colours = MAVO_NEW_ARRAY(NiColorRGBA, 4);
  for (int i = 0; i < 4; ++i) colours[i] = NiColorRGBA(kPodiumCar[0], kPodiumCar[1], kPodiumCar[2], 1.0f);
  u16* indices = MAVO_NEW_ARRAY(u16, 12);
  // Two triangles make the square and the other two repeat them with the opposite winding, so it
  // shows from both sides even with back faces culled.
  const u16 order[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  for (int i = 0; i < 12; ++i) indices[i] = order[i];
  auto* body = MAVO_NEW NiTriShape(4, vertices, nullptr, colours, nullptr, 4, indices);
  body->SetName("body");
  auto* vertexColor = MAVO_NEW NiVertexColorProperty;
  // Taking the emissive colour from the vertices, with emissive-only lighting, shows the red
  // unchanged whatever lights the page adds.
  vertexColor->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
  vertexColor->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  body->GetPropertyList().AddHead(vertexColor);
  root->AddChild(body);
  return zmtest::NifBytes(root);
}

// The background and panel colours repeat kPodiumBackdrop, kPodiumPanel and kPodiumPanelAlpha as
// text, so a change must be made in both places. "FinalCongrats" is an icon here, not a bare
// CMAVOGUI, so that it has a panel to draw.
const char* const kPodiumPictureScript =
    R"(class CMAVOGameWorld { name "podiumscene" nif "data\vellguigraphics\podium.nif"
  class CMAVOKelGame { name "pos1" node }
  class CMAVOKelGame { name "camholder" node class CMAVOGameCamera { name "goldcam" background 0.09, 0.10, 0.22 } } }
class CMAVOGUIRoot { name "PodiumGui" rectposition 0, 0, 640, 480 clear 0
  class CMAVOGUIAutoIcon { name "FinalCongrats" visible 0 rectposition 80, 312, 480, 144
                           colour 4, 0.10, 0.12, 0.30, 0.85 flag ignore_collision
    class CMAVOGUIText { name "CongratulationsMessage" rectposition 240, 12, 1, 1 font "data\gui\font\femblem"
                         normal 1.0, 1.0, 1.0, 1.0 }
    class CMAVOGUIText { name "WinMessage" rectposition 240, 52, 1, 1 font "data\gui\font\femblemsm" }
    class CMAVOGUIText { name "WinMessage2" rectposition 240, 76, 1, 1 font "data\gui\font\femblemsm" }
    class CMAVOGUIText { name "podium_exit" id 100001 rectposition 240, 110, 1, 1 font "data\gui\font\femblem"
                         text "Continue" } } }
)";

// Adds a renderer and drawable models to the podium fixture. Only the first-place script is
// replaced, so picture cases need a results page with place 1.
class PodiumPictureTest : public PodiumTest {
 protected:
  void SetUp() override {
    // The base goes first because the files written below overwrite its own.
    PodiumTest::SetUp();
    HostVISetTvFormat(VI_NTSC);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    CMAVONDLInterface::Get()->SetDisplayMode(640, 480, 0);
    disc.Write("data/vellguigraphics/podium.nif", PodiumPictureModel());
    disc.Write("data/vellguigraphics/vellpodium.kec", kPodiumPictureScript);
    disc.Write("data/cars/podiumcar.nif", PodiumCarModel());
    disc.Write("data/cars/scripts/podiumcar.kec",
               "ifdef carmodelonly class CMAVOKelGame { name \"carmodel\" nif \"data\\cars\\podiumcar.nif\" } endif");
  }
  void TearDown() override {
    // The page and its scene go before the renderer that drew them is released.
    if (page != nullptr) delete page;
    page = nullptr;
    frontendtest::ReleasePictureRenderer();
    PodiumTest::TearDown();
  }
};

TEST_F(PodiumPictureTest, TheFinalPageOverThePodiumSceneMatchesItsGoldenAndTheProbes) {
  ASSERT_NE(CMAVONDLInterface::Get()->renderer, nullptr);
  MakeResults(2, 0, 1);
  MakePage();
  UpdateUntil([&] { return page->messageId != 0; });
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->messageId, 100000);
  // The fade from black has long run its second: its icon goes.
  {
    CMAVOTempLocalHeap heap;
    CZMFadeEffect* fader = CZMFadeEffect::Get();
    ASSERT_NE(fader->GetIcon(), nullptr);
    delete fader->GetIcon();
    fader->duration = 0.0f;
  }
  auto* camera = Found<CMAVOGameCamera>("goldcam", CMAVOGameCamera::ms_classId);
  auto* gui = Found<CMAVOGUIRoot>("PodiumGui", CMAVOGUIRoot::ms_classId);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(gui, nullptr);
  CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
  for (int i = 0; i < 3; ++i) {
    ndl->WaitForRenderer();
    NiAVObject* sceneNode = page->GetScene()->GetNode();
    // The page has hung lights and a car into the scene, so properties and effects are passed down
    // the tree before it is updated and drawn.
    sceneNode->PropagateProperties();
    sceneNode->PropagateEffects();
    sceneNode->Update(0.0f);
    // The scene is drawn first and the GUI after it, so that the half-clear panel blends over the
    // picture.
    camera->Render();
    gui->RunStage1(MAVO_ALLSTAGES, race->phase);
    gui->RunStage2(MAVO_ALLSTAGES, race->phase);
    ndl->EndFrame();
  }
  const HostVIFrame frame = frontendtest::ShownFrame();
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);
  ExpectMatchesGolden("podium_final_page", RefImageOfFrame(frame));

  // Three bytes a pixel, rows of 640: (320, 200) starts at byte 384960. The size checks above must
  // hold first, or the index could run past the picture.
  auto At = [&frame](u32 x, u32 y) { return &frame.rgb[3 * (y * 640 + x)]; };
  // Each channel within the Y'CbCr round trip's few levels.
  auto ExpectNear = [&At](u32 x, u32 y, const f32* want, const char* what) {
    // The car's red of 0.80, for example, becomes 204 and may read from 196 to 212.
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(f32(At(x, y)[c]), want[c] * 255.0f, 8.0f) << what << ", channel " << c;
  };
  // The panel (80, 312, 480 x 144) over the backdrop and over the car.
  f32 overBackdrop[3], overCar[3];
  for (u32 c = 0; c < 3; ++c) {
    overBackdrop[c] = kPodiumPanel[c] * kPodiumPanelAlpha + kPodiumBackdrop[c] * (1 - kPodiumPanelAlpha);
    // In red the panel gives 0.085 + 0.12 = 0.205 over the car, about 52, and 0.085 + 0.0135 =
    // 0.0985 over the backdrop, about 25. That gap is wider than both tolerances together, so the
    // two probes cannot be mistaken for each other.
    overCar[c] = kPodiumPanel[c] * kPodiumPanelAlpha + kPodiumCar[c] * (1 - kPodiumPanelAlpha);
  }
  ExpectNear(40, 40, kPodiumBackdrop, "the backdrop");
  // The square is 4 units across, so 14 at the podium's scale.
  ExpectNear(320, 200, kPodiumCar, "the player's car on pos1, 3.5 times its size");
  ExpectNear(150, 200, kPodiumBackdrop, "beside the car");
  ExpectNear(100, 440, overBackdrop, "the final page's panel");
  // This point is inside both the panel and the car's square, while (100, 440) is in the panel but
  // beside the car.
  ExpectNear(250, 320, overCar, "the panel over the car");
}

}  // namespace
