// The car page's showroom over a scratch disc whose model files are written
// with the engine's stream: the view's slide-out and slide-in, the car
// arenas waited for, loaded and flushed, the car and motor models on the
// podium, and the disc-status callback that draws frames while an arena is
// read.
//
// Box set 1: car 1 (arena "rescar11": the shared cars file and car11.nif;
// model "car_red" with a "motor" node), car 2 ("rescar12": the shared cars
// file and car12.nif; model "car_blue", no "motor" node), car 3
// ("rescar13": the cars file; a script that builds no model) and car 4 (no
// arena; model "car_red").
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "NiMain/NiNode.h"
#include "NiMain/Pak/MAVOFile.h"
#include "NiSystem/Console/NiSystem.h"
#include "NiSystem/Console/nifile.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Gui/MAVOGUICamera.h"
#include "engine/ResManager/MAVOResourceInstanceNIF.h"
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageCar.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "platform/os/OSHost.h"
#include "tests/NiMain/NiStreamBytes.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using frontendtest::CTestPageHandler;
using frontendtest::FrontEndTest;

constexpr const char* kShowroomDatabase = R"(class CZMInfo{
  class CZMDataList{ name "boxsets"
    class CZMDataList{ id 1 datalist { 1, "", "cars\car11.kec" 2, "", "cars\car12.kec" 3, "", "cars\car13.kec"
                                       4, "", "cars\car14.kec" } } } }
class CZMGameStatus {
  class CZMDataList { name "completed races" }
  class CZMDataList { name "completed championships" } })";

// The probe runs its frames after the page's.
constexpr const char* kShowroomPages = R"(
class CZMPageCar { name "carh" }
class CMAVOISlider { name "SliderHandler_Car" }
class CMAVOKelGame { name "frontendguicarworld" node
  class CMAVOKelGame { name "showroompodium" node } }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "car_page" eventtarget "carh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "car_slider1" eventtarget "SliderHandler_Car" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUICamera { name "bigcarcam1" rectposition 300, 100, 200, 150 } }
    class CMAVOGUIPage { name "room_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "room_slider1" } } } }
class CTestPageHandler { name "probe" enablestage 1 }
)";

std::string ShowroomCarScript(int car, const char* arenaResources, const char* model) {
  std::string text = "ifdef initkec\n";
  if (arenaResources != nullptr) {
    text += "class CMAVOResourceArena { name \"rescar1" + std::to_string(car) + "\" deferloading " + arenaResources +
            " }\n";
  }
  text += "endif\nifdef carmodelonly\n";
  text += model;
  return text + "\nendif\n";
}

NiNode* ShowroomNode(const char* name, NiPoint3 at = NiPoint3(0.0f, 0.0f, 0.0f)) {
  auto* node = MAVO_NEW NiNode;
  node->SetName(name);
  node->SetTranslate(at);
  return node;
}

std::vector<u8> ShowroomSave(NiNode* root) {
  NiRefPtr<NiNode> held = root;
  return NiStreamBytesOf({root});
}

// "car_red": "body" and an empty "motor"; "car_blue": "body" only.
std::vector<u8> ShowroomCarsFile() {
  NiNode* root = ShowroomNode("cars");
  NiNode* red = ShowroomNode("car_red");
  red->AddChild(ShowroomNode("body"));
  red->AddChild(ShowroomNode("motor", NiPoint3(0.0f, 1.0f, 0.5f)));
  root->AddChild(red);
  NiNode* blue = ShowroomNode("car_blue");
  blue->AddChild(ShowroomNode("body"));
  root->AddChild(blue);
  return ShowroomSave(root);
}

// "motor1a" to "motor3a", each placed away from the origin.
std::vector<u8> ShowroomMotorsFile() {
  NiNode* root = ShowroomNode("motors");
  for (int k = 1; k <= 3; ++k) {
    const std::string name = "motor" + std::to_string(k) + "a";
    root->AddChild(ShowroomNode(name.c_str(), NiPoint3(f32(k), 2.0f, 3.0f)));
  }
  return ShowroomSave(root);
}

class ShowroomTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    fileStatus.emplace(MAVOFileStatusCallback);
    CZMContextLoading::ResetGlobals();
    frontendtest::WriteButtonScripts(disc);
    const char* shared = "res CMAVOResourceInstanceNIF \"data\\cars\\models\\cars.nif\"";
    const std::string own1 = std::string(shared) + " res CMAVOResourceInstanceNIF \"data\\cars\\models\\car11.nif\"";
    const std::string own2 = std::string(shared) + " res CMAVOResourceInstanceNIF \"data\\cars\\models\\car12.nif\"";
    const char* red = "class CMAVOKelGame { nifgroup \"data\\cars\\models\\cars.nif\", \"car_red\" }";
    const char* blue = "class CMAVOKelGame { nifgroup \"data\\cars\\models\\cars.nif\", \"car_blue\" }";
    disc.Write("cars/car11.kec", ShowroomCarScript(1, own1.c_str(), red));
    disc.Write("cars/car12.kec", ShowroomCarScript(2, own2.c_str(), blue));
    disc.Write("cars/car13.kec", ShowroomCarScript(3, shared, ""));
    disc.Write("cars/car14.kec", ShowroomCarScript(4, nullptr, red));
    disc.Write("data/cars/models/cars.nif", ShowroomCarsFile());
    disc.Write("data/cars/models/car11.nif", ShowroomSave(ShowroomNode("eleven")));
    disc.Write("data/cars/models/car12.nif", ShowroomSave(ShowroomNode("twelve")));
    disc.Write("data/cars/models/motors.nif", ShowroomMotorsFile());
    Read(kShowroomDatabase);
    CZMInfo::InitBoxSets();
    Read(kShowroomPages);
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
    page = Named<CZMPageCar>("carh");
    root->SetPlayerBoxSet(0, 1);
    ZMStatusSetup::SetVoltage(CZMGameStatus::Get(), 6);
  }
  void TearDown() override {
    CTestPageHandler::ms_onFrame = nullptr;
    fileStatus.reset();
    HostDvdClearInjectedStates();
    FrontEndTest::TearDown();
    // The arenas and the resources of this disc live under the resource
    // manager; the next test brings its own.
    CMAVOKel* manager = CMAVOResourceManager::Get();
    for (CMAVOKel* child = manager->First(); child != nullptr;) {
      CMAVOKel* next = manager->Next(child);
      const std::string name = child->name.c_str() != nullptr ? child->name.c_str() : "";
      if (name.rfind("rescar", 0) == 0 || name.rfind("DATA\\CARS", 0) == 0) delete child;
      child = next;
    }
    CZMContextLoading::ResetGlobals();
  }

  // Shows the car page and lets its slide-in end.
  void ShowPage() {
    SwitchPage("car_page", "car_slider1");
    Frames(8);
  }
  void Hover(u32 car) { SendGUIEvent(TextWithId("car_slider1", s32(10000 + car)), MAVO_GUI_POINTER_ENTERED); }
  // After a pointer move: the view's slide-out (three frames), then frames
  // until the showroom holds a model (at most n in all); the frames run, or
  // -1.
  int FramesUntilShown(int n = 40) {
    Frames(3);
    for (int k = 4; k <= n; ++k) {
      Frame();
      if (page->modelShown != 0) return k;
    }
    return -1;
  }
  CMAVOGUICamera* View() { return Named<CMAVOGUICamera>("bigcarcam1"); }
  CMAVOKelGame* Podium() { return Named<CMAVOKelGame>("showroompodium"); }
  // The names of the podium's scene children.
  std::vector<std::string> PodiumModels() {
    std::vector<std::string> names;
    auto* node = NiKindCast<NiNode>(Podium()->GetNode());
    for (u32 i = 0; node != nullptr && i < node->GetArrayCount(); ++i) {
      if (NiAVObject* child = node->GetAt(i)) names.push_back(child->GetName() != nullptr ? child->GetName() : "");
    }
    return names;
  }
  static CAMAVOResourceInstance* Resource(const char* name) {
    return static_cast<CAMAVOResourceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), CAMAVOResourceInstance::ms_classId, 1));
  }
  static u32 StateOf(const char* name) {
    CAMAVOResourceInstance* resource = Resource(name);
    return resource != nullptr ? resource->GetLoadState() : 0;
  }
  // Moves the clock on by at least the given seconds.
  static void Advance(f32 seconds) {
    const f32 until = NiGetCurrentTimeInSec() + seconds;
    while (NiGetCurrentTimeInSec() < until) HostWaitStep();
  }
  int ProbeFrames() { return Named<CTestPageHandler>("probe")->frames; }

  DiscRoot disc;
  CZMGUIRoot* root = nullptr;
  CZMPageCar* page = nullptr;
  // The disc-status listener as it was before the test.
  std::optional<zmtest::HooksGuard<MAVOFileStatusFn>> fileStatus;
};

constexpr const char* kCarsFile = "DATA\\CARS\\MODELS\\CARS.NIF";
constexpr const char* kCar11File = "DATA\\CARS\\MODELS\\CAR11.NIF";

TEST_F(ShowroomTest, QuickPointerMovesSlideOutOnceThenTheArenaIsWaitedForAndLoaded) {
  ShowPage();
  ASSERT_NE(TextWithId("car_slider1", 10003), nullptr);
  EXPECT_EQ(page->GetEnableStage(), MAVO_PRESTAGE1);
  Frames(4);  // a slide-out for the pointer's first car, if any, ends
  const int framesBefore = ProbeFrames();
  page->focusedCar = 0;
  Hover(1);
  CMAVOGUITransition* leaving = View()->transition;
  ASSERT_NE(leaving, nullptr);
  EXPECT_EQ(leaving->tag, CZMPageCar::kViewLeftTag);
  EXPECT_FLOAT_EQ(leaving->duration, 0.25f);
  EXPECT_FLOAT_EQ(leaving->toRectAlign.left, 640.0f);
  EXPECT_FLOAT_EQ(leaving->toRectAlign.right, 490.0f);
  Hover(3);
  Hover(2);
  EXPECT_EQ(View()->transition, leaving) << "no second slide-out while one runs";
  EXPECT_EQ(root->GetPlayerCar(0), 2u);

  // The slide-out ends (after the page's step of that frame): car 2's
  // arena becomes current, not yet loaded.
  Frames(3);
  ASSERT_EQ(page->carArena, CZMInfo::FindResCar(1, 2));
  EXPECT_EQ(page->arenaCar, 2u);
  EXPECT_EQ(page->waitFrames, 0u);
  EXPECT_NE(StateOf(kCarsFile), MAVO_RES_LOADED);

  // Twenty frames of waiting; the next one loads with the page's callback,
  // under which a drive problem only draws frames.
  Frames(20);
  EXPECT_EQ(page->waitFrames, 20u);
  EXPECT_EQ(page->carArena->mode, 2u);
  static std::vector<bool> s_callbackWasPages;
  s_callbackWasPages.clear();
  // Drawing a menu frame takes a retrace; each poll that finds the cover
  // open waits one, so the frames go on.
  CTestPageHandler::ms_onFrame = [](CTestPageHandler*) {
    s_callbackWasPages.push_back(MAVOFileStatusCallback == &CZMPageCar::LoadingCallback);
    if (!s_callbackWasPages.back()) return;
    // The page's step of this frame renewed its time and left at once.
    EXPECT_EQ(CZMPageCar::GetRegistered()->lastFrameTime, NiGetCurrentTicks());
    EXPECT_EQ(CZMPageCar::GetRegistered()->modelShown, 0u);
    HostWaitStep();
  };
  HostDvdInjectDriveStateAtOpen(DVD_STATE_COVER_OPEN, 1, 1100);
  const int probeBefore = ProbeFrames();
  Frame();
  EXPECT_EQ(page->waitFrames, 21u);
  EXPECT_EQ(page->carArena->mode, 1u);
  EXPECT_EQ(StateOf(kCarsFile), MAVO_RES_LOADED);
  EXPECT_EQ(page->modelShown, 1u);
  EXPECT_EQ(PodiumModels(), std::vector<std::string>{"car_blue"});
  EXPECT_EQ(MAVOFileStatusCallback, &CZMContextLoading::DrawLoadingScreen);
  // Menu frames went on while the cover was open (the outer frame's probe
  // is the last entry).
  ASSERT_GE(s_callbackWasPages.size(), 3u);
  EXPECT_EQ(ProbeFrames() - probeBefore, int(s_callbackWasPages.size()));
  for (size_t k = 0; k + 1 < s_callbackWasPages.size(); ++k) EXPECT_TRUE(s_callbackWasPages[k]) << k;
  EXPECT_GT(ProbeFrames(), framesBefore);

  // The view comes back in.
  ASSERT_NE(View()->transition, nullptr);
  EXPECT_EQ(View()->transition->tag, 0);
  EXPECT_FLOAT_EQ(View()->transition->toRectAlign.left, 150.0f);
  EXPECT_FLOAT_EQ(View()->transition->toRectAlign.right, 0.0f);
  EXPECT_TRUE(View()->IsVisible());
  EXPECT_STREQ(View()->GetTarget().c_str(), "carcam11");
}

TEST_F(ShowroomTest, ACarWhoseArenaIsCurrentOnlyRebuildsItsModel) {
  ShowPage();
  page->focusedCar = 0;
  Hover(1);
  ASSERT_GT(FramesUntilShown(), 20);
  ASSERT_EQ(PodiumModels(), std::vector<std::string>{"car_red"});

  // Away and back: the arena stays current and loaded.
  SwitchPage("room_page", "room_slider1");
  Frames(8);
  EXPECT_EQ(page->arenaCar, 0u);
  ShowPage();
  page->focusedCar = 0;
  Hover(1);
  Frames(3);
  EXPECT_EQ(page->modelShown, 0u);
  EXPECT_EQ(page->arenaCar, 1u);
  Frame();
  EXPECT_EQ(page->modelShown, 1u) << "no wait and no load";
  EXPECT_EQ(page->waitFrames, 0u);
  EXPECT_EQ(page->arenaCar, 1u);
  EXPECT_EQ(PodiumModels(), std::vector<std::string>{"car_red"});
}

TEST_F(ShowroomTest, SelectCarArenaByTheArenaOfTheNewCar) {
  struct Case {
    const char* what;
    u32 car;
    bool arena;
    u32 arenaCar;
    bool podiumCleared;
    u32 sharedState, ownState;  // of the cars file and car11.nif
  } cases[] = {
      {"the same arena", 1, true, 1, false, MAVO_RES_LOADED, MAVO_RES_LOADED},
      {"another arena sharing the cars file", 2, true, 2, true, MAVO_RES_LOADED, MAVO_RES_IDLE},
      {"no arena", 4, false, 1, true, MAVO_RES_IDLE, MAVO_RES_IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowPage();
    page->focusedCar = 0;
    Hover(1);
    ASSERT_GT(FramesUntilShown(), 0);
    Frames(3);  // the slide-in ends
    CMAVOResourceArena* old = page->carArena;
    ASSERT_EQ(old, CZMInfo::FindResCar(1, 1));
    page->waitFrames = 7;
    page->SelectCarArena(c.car, 1);
    EXPECT_EQ(page->modelShown, 0u);
    EXPECT_EQ(page->carArena, c.arena ? CZMInfo::FindResCar(1, c.car) : nullptr);
    EXPECT_EQ(page->arenaCar, c.arenaCar);
    EXPECT_EQ(page->waitFrames, c.car != 1 && c.arena ? 0u : 7u);
    EXPECT_EQ(PodiumModels().empty(), c.podiumCleared);
    EXPECT_EQ(StateOf(kCarsFile) & ~MAVO_RES_UNLOAD, c.sharedState);
    EXPECT_EQ(StateOf(kCar11File) & ~MAVO_RES_UNLOAD, c.ownState);
    Frame();
    EXPECT_EQ(View()->IsVisible(), c.arena);
    // Back to car 1 for the next case.
    page->SelectCarArena(1, 1);
    SwitchPage("room_page", "room_slider1");
    Frames(8);
  }
}

TEST_F(ShowroomTest, TheMotorOfTheVoltageSitsAtTheOriginOfTheMotorNode) {
  ShowPage();
  page->focusedCar = 0;
  Hover(1);
  ASSERT_GT(FramesUntilShown(), 0);
  struct Case {
    u32 voltage;
    const char* motor;  // null: none
  } cases[] = {{3, "motor1a"}, {6, "motor2a"}, {9, "motor3a"}, {0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voltage);
    ZMStatusSetup::SetVoltage(CZMGameStatus::Get(), c.voltage);
    page->modelShown = 0;
    Frame();
    ASSERT_EQ(page->modelShown, 1u);
    auto* socket = NiKindCast<NiNode>(Podium()->GetNode()->FindObjectByName("motor"));
    ASSERT_NE(socket, nullptr);
    ASSERT_EQ(socket->GetChildCount(), c.motor != nullptr ? 1u : 0u);
    if (c.motor == nullptr) continue;
    NiAVObject* motor = socket->GetAt(0);
    EXPECT_STREQ(motor->GetName(), c.motor);
    EXPECT_EQ(motor->GetTranslate(), NiPoint3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(motor->GetWorldTranslate(), NiPoint3(0.0f, 1.0f, 0.5f)) << "the motor node's place";
  }
}

TEST_F(ShowroomTest, MissingOrUnreadableFilesAndModelsStillShowWhatThereIs) {
  std::filesystem::remove(disc.dir() + "/data/cars/models/motors.nif");
  disc.Write("data/cars/models/car12.nif", std::string("not a model file"));
  ShowPage();
  page->focusedCar = 0;
  Hover(1);
  ASSERT_GT(FramesUntilShown(), 0);
  auto* socket = NiKindCast<NiNode>(Podium()->GetNode()->FindObjectByName("motor"));
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(socket->GetChildCount(), 0u);

  // An arena with an unreadable file still counts as loaded; a car model
  // without a "motor" node; a car script with no model.
  page->focusedCar = 0;
  Hover(2);
  ASSERT_GT(FramesUntilShown(), 0);
  EXPECT_EQ(page->carArena->IsLoaded(), 1);
  EXPECT_EQ(PodiumModels(), std::vector<std::string>{"car_blue"});
  Hover(3);
  ASSERT_GT(FramesUntilShown(), 0);
  EXPECT_TRUE(PodiumModels().empty());
}

TEST_F(ShowroomTest, MissingSceneObjectsEndTheStepWithoutAModel) {
  struct Case {
    const char* missing;
    bool built;
  } cases[] = {{"bigcarcam1", false}, {"showroompodium", false}, {"frontendguicarworld", true}};
  ShowPage();
  root->SetPlayerCar(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    CMAVOKel* object = Named<CMAVOKel>(c.missing);
    object->name = CMAVOString("gone");
    page->SelectCarArena(1, 1);
    EXPECT_EQ(FramesUntilShown(30) > 0, c.built);
    EXPECT_EQ(page->arenaCar, 1u);
    EXPECT_EQ(StateOf(kCarsFile), MAVO_RES_LOADED);
    object->name = CMAVOString(c.missing);
  }
}

TEST_F(ShowroomTest, TheCallbackDrawsOneFramePerSpacingThroughTheRegisteredPage) {
  ShowPage();
  EXPECT_EQ(CZMPageCar::GetRegistered(), page);
  page->lastFrameTime = NiGetCurrentTicks();
  const int before = ProbeFrames();
  CZMPageCar::LoadingCallback(nullptr);
  EXPECT_EQ(ProbeFrames(), before) << "less than 0.016 s since the page's frame";
  Advance(CZMPageCar::kCallbackFrameSeconds);
  const s64 now = NiGetCurrentTicks();
  CZMPageCar::LoadingCallback(nullptr);
  EXPECT_EQ(ProbeFrames(), before + 1);
  EXPECT_EQ(page->lastFrameTime, now) << "the frame's step renews the time";
  CZMPageCar::LoadingCallback(nullptr);
  EXPECT_EQ(ProbeFrames(), before + 1);

  // A file read from inside the drawn frame reads, and its reports do not
  // come back into the callback (which would draw a second frame).
  MAVOFileStatusCallback = &CZMPageCar::LoadingCallback;
  static std::vector<u8> s_read;
  static bool s_reading = false;
  s_read.clear();
  CTestPageHandler::ms_onFrame = [](CTestPageHandler*) {
    if (!s_read.empty() || s_reading) return;
    s_reading = true;
    CZMPageCar::GetRegistered()->lastFrameTime = 0;
    CMAVOFile file("cars\\car13.kec", 0);
    u8 bytes[8] = {};
    s_read.assign(bytes, bytes + file.Read(bytes, 8));
    s_reading = false;
  };
  Advance(1.0f);
  MAVOReportFileStatus("outer", 0, 0, 1000, kMAVOFileStatusOpen);
  EXPECT_EQ(std::string(s_read.begin(), s_read.end()), "ifdef in");
  EXPECT_EQ(ProbeFrames(), before + 2);
  CTestPageHandler::ms_onFrame = nullptr;

  // The page hidden puts the loading screen's callback back.
  SwitchPage("room_page", "room_slider1");
  Frames(8);
  EXPECT_EQ(MAVOFileStatusCallback, &CZMContextLoading::DrawLoadingScreen);
  EXPECT_EQ(page->arenaCar, 0u);

  // So does the page deleted while its callback is installed; the callback
  // then draws nothing.
  MAVOFileStatusCallback = &CZMPageCar::LoadingCallback;
  delete page;
  page = nullptr;
  EXPECT_EQ(CZMPageCar::GetRegistered(), nullptr);
  EXPECT_EQ(MAVOFileStatusCallback, &CZMContextLoading::DrawLoadingScreen);
  Advance(1.0f);
  const int after = ProbeFrames();
  CZMPageCar::LoadingCallback(nullptr);
  EXPECT_EQ(ProbeFrames(), after);
}

}  // namespace
