// The free-flight plugin flying a world object with a pad device double:
// which flags switch what on, the turns (axis and angle from the
// normalised sticks), the moves along the node's own axes, the one-time
// slow-down of the L shoulder, the frame steps as the pace, and what it
// does without a node, an up reference's node, a pad or a second stick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Plugin/mavopluginfreeflight.h"
#include "tests/engine/Game/game_test_support.h"

namespace {

using gametest::CTestPadDevice;
using gametest::CTestPadManager;

enum : u32 { kFlyLeft = 0, kFlyRight = 1, kFlyUp = 2, kFlyDown = 3, kFlyL = 8, kFlyR = 9 };

class FreeFlightTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    while (CAMAVOPadManager* old = CAMAVOPadManager::Find()) delete old;
    manager = static_cast<CTestPadManager*>(CTestPadManager::Create(gametest::Root()));
    device = static_cast<CTestPadDevice*>(CTestPadDevice::Create(manager));
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->frameSteps = 1.0f;
    display->paused = 0;
    display->timeScale = 1.0f;
  }
  void TearDown() override {
    delete manager;
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->frameSteps = 0.0f;
    display->paused = 0;
    display->timeScale = 1.0f;
    GameTest::TearDown();
  }
  // Frames of the update walk, each with a new frame counter.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ++CMAVONDLInterface::Get()->frameCounter;
      top->RunStage1(MAVO_ALLSTAGES, 0);
    }
  }
  CMAVOPluginFreeFlight* Plugin() {
    auto* flown = Named("flown");
    return flown != nullptr ? static_cast<CMAVOPluginFreeFlight*>(flown->First()) : nullptr;
  }

  CTestPadManager* manager = nullptr;
  CTestPadDevice* device = nullptr;
};

// The rotation about the axis by the angle, times m.
NiMatrix3 Turned(const NiPoint3& axis, f32 angle, const NiMatrix3& m) {
  NiMatrix3 r;
  r.MakeRotation(angle, axis.x, axis.y, axis.z);
  return r * m;
}

::testing::AssertionResult SameMatrix(const NiMatrix3& a, const NiMatrix3& b) {
  for (int c = 0; c < 3; ++c) {
    const NiPoint3 ca = a.GetColumn(c), cb = b.GetColumn(c);
    if (std::fabs(ca.x - cb.x) > 1e-5f || std::fabs(ca.y - cb.y) > 1e-5f || std::fabs(ca.z - cb.z) > 1e-5f) {
      return ::testing::AssertionFailure() << "column " << c << " is (" << ca.x << ", " << ca.y << ", " << ca.z
                                           << "), expected (" << cb.x << ", " << cb.y << ", " << cb.z << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePoint(const NiPoint3& a, const NiPoint3& b) {
  if (std::fabs(a.x - b.x) <= 1e-5f && std::fabs(a.y - b.y) <= 1e-5f && std::fabs(a.z - b.z) <= 1e-5f) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

TEST_F(FreeFlightTest, FlagsSticksAndButtonsTurnAndMoveTheNode) {
  // The flown node starts turned (its columns are no world axes), 5 units
  // along x; "up" is an enclosing world object turned about x.
  constexpr int kUpAxis = -1;  // the turn's axis: (0, 0, 1) or the up reference's third column
  constexpr int kNoTurn = -2;  // no turn at all
  struct Case {
    const char* what;
    const char* lines;      // the plugin's keyword lines
    bool upReference;       // flown inside "up"
    std::vector<u32> held;  // inputs down this frame
    s32 cX, cY, mainX;      // C stick x, y and main stick x
    f32 steps;              // frame steps (f)
    u32 paused;
    f32 timeScale;
    int turnAxis;  // column of the node's starting rotation, kUpAxis or kNoTurn
    f32 angle;
    f32 move[3];  // the move in the node's starting columns
    bool stamped;
  } const cases[] = {
      {"no flags: nothing", "", false, {kFlyUp, kFlyR}, 59, 59, 78, 1, 0, 1, kNoTurn, 0, {0, 0, 0}, false},
      {"keycontroller with zeros: look and move",
       "keycontroller 0, 0, 0, 0, 0, 0",
       false,
       {kFlyUp},
       0,
       0,
       0,
       1,
       0,
       1,
       kUpAxis,
       0,
       {0, 1, 0},
       true},
      {"d-pad up: + second column", "padmove", false, {kFlyUp}, 0, 0, 0, 1, 0, 1, kNoTurn, 0, {0, 1, 0}, true},
      {"d-pad down and left", "padmove", false, {kFlyDown, kFlyLeft}, 0, 0, 0, 1, 0, 1, kNoTurn, 0, {-1, -1, 0}, true},
      {"up and right: diagonal", "padmove", false, {kFlyUp, kFlyRight}, 0, 0, 0, 1, 0, 1, kNoTurn, 0, {1, 1, 0}, true},
      {"R shoulder: third column", "padmove", false, {kFlyR}, 0, 0, 0, 1, 0, 1, kNoTurn, 0, {0, 0, 1}, true},
      {"flight speed and two frame steps",
       "padmove flightspeed 2.5",
       false,
       {kFlyUp},
       0,
       0,
       0,
       2,
       0,
       1,
       kNoTurn,
       0,
       {0, 5, 0},
       true},
      {"paused: flies on at the last steps", "padmove", false, {kFlyUp}, 0, 0, 0, 1, 1, 1, kNoTurn, 0, {0, 1, 0}, true},
      {"time scale 0.5: no slower", "padmove", false, {kFlyUp}, 0, 0, 0, 1, 0, 0.5f, kNoTurn, 0, {0, 1, 0}, true},
      {"pad look only: no moves", "padlook", false, {kFlyUp}, 0, 0, 0, 1, 0, 1, kUpAxis, 0, {0, 0, 0}, true},
      {"C stick x 59 about (0, 0, 1)", "padlook", false, {}, 59, 0, 0, 1, 0, 1, kUpAxis, 0.0464567f, {0, 0, 0}, true},
      {"C stick x 59 about the up reference's z",
       "padlook",
       true,
       {},
       59,
       0,
       0,
       1,
       0,
       1,
       kUpAxis,
       0.0464567f,
       {0, 0, 0},
       true},
      {"C stick y about the first column",
       "padlook lookspeed 2",
       false,
       {},
       0,
       -59,
       0,
       1,
       0,
       1,
       0,
       -0.0929134f,
       {0, 0, 0},
       true},
      {"main stick x 78 about the second column",
       "padlook",
       false,
       {},
       0,
       0,
       78,
       1,
       0,
       1,
       1,
       0.0614173f,
       {0, 0, 0},
       true},
      {"stick at rest: identity turn, stamped", "padlook", false, {}, 0, 0, 0, 1, 0, 1, kUpAxis, 0, {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string flown =
        std::string(R"(class CMAVOKelGame{ name "flown" node matrix 0,-1,0, 0.6,0,0.8, -0.8,0,0.6 )"
                    R"(position 5, 0, 0 class CMAVOPluginFreeFlight{ )") +
        c.lines + " } }";
    Read(c.upReference ? R"(class CMAVOKelGame{ name "up" node matrix 1,0,0, 0,0.6,-0.8, 0,0.8,0.6 )" + flown + " }"
                       : flown);
    ASSERT_TRUE(gametest::ErrorLog.empty()) << gametest::ErrorLog.front();
    for (u32 input : c.held) device->Hold(input);
    device->Stick(0, c.mainX, 0);
    device->Stick(1, c.cX, c.cY);
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->frameSteps = c.steps;
    display->paused = c.paused;
    display->timeScale = c.timeScale;
    CMAVOKelGame* object = Named("flown");
    NiAVObject* node = object->GetNode();
    const NiMatrix3 start = node->GetRotate();
    const NiPoint3 startAt = node->GetTranslate();
    NiPoint3 axis(0, 0, 1);
    if (c.upReference) axis = Named("up")->GetNode()->GetRotate().GetColumn(2);
    if (c.turnAxis >= 0) axis = start.GetColumn(c.turnAxis);

    Frames(1);
    EXPECT_TRUE(SameMatrix(node->GetRotate(), c.turnAxis == kNoTurn ? start : Turned(axis, c.angle, start)));
    const NiPoint3 expected =
        startAt + start.GetColumn(0) * c.move[0] + start.GetColumn(1) * c.move[1] + start.GetColumn(2) * c.move[2];
    EXPECT_TRUE(SamePoint(node->GetTranslate(), expected));
    EXPECT_EQ(object->GetFrameStamp() == display->frameCounter, c.stamped);

    top->DeleteAllChildren();
    for (u32 input : c.held) device->Release(input);
  }
}

TEST_F(FreeFlightTest, LShoulderPressSlowsBothSpeedsOnceAPress) {
  struct Case {
    const char* what;
    const char* lines;
    std::vector<bool> lDown;  // the L shoulder per frame
    f32 speed;                // both speeds afterwards
  } const cases[] = {
      {"held many frames: once", "padlook padmove", {true, true, true, true, true}, 0.25f},
      {"two presses", "padlook padmove", {true, true, false, true}, 0.0625f},
      {"pad look only: unchanged", "padlook", {true, false, true}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read(std::string(R"(class CMAVOKelGame{ name "flown" node class CMAVOPluginFreeFlight{ )") + c.lines + " } }");
    bool was = false;
    for (bool down : c.lDown) {
      if (down) {
        device->Hold(kFlyL, was);
      } else {
        device->Release(kFlyL);
      }
      was = down;
      Frames(1);
    }
    EXPECT_FLOAT_EQ(Plugin()->GetFlightSpeed(), c.speed);
    EXPECT_FLOAT_EQ(Plugin()->GetLookSpeed(), c.speed);
    top->DeleteAllChildren();
    device->Release(kFlyL);
  }
}

// What is missing makes the plugin skip a frame's step, never read past it.
TEST_F(FreeFlightTest, MissingNodePadOrSecondStickSkipsOnlyWhatNeedsThem) {
  device->Hold(kFlyUp);
  device->Stick(1, 59, 0);

  // A flown object without a node: nothing, and no crash.
  Read(R"(class CMAVOKelGame{ name "flown" class CMAVOPluginFreeFlight{ padlook padmove } })");
  Frames(2);
  EXPECT_EQ(Named("flown")->GetNode(), nullptr);
  top->DeleteAllChildren();

  // An up reference without a node counts as none: the turn is about z.
  Read(R"(class CMAVOKelGame{ name "up" class CMAVOKelGame{ name "flown" node )"
       R"(class CMAVOPluginFreeFlight{ padlook } } })");
  NiAVObject* node = Named("flown")->GetNode();
  Frames(1);
  EXPECT_TRUE(SameMatrix(node->GetRotate(), Turned(NiPoint3(0, 0, 1), 59.0f / 1270.0f, NiMatrix3::kIdentity)));
  top->DeleteAllChildren();

  // A device with one analogue record: no turns, the move still runs.
  device->SetAnalogueCount(1);
  Read(R"(class CMAVOKelGame{ name "flown" node class CMAVOPluginFreeFlight{ padlook padmove } })");
  node = Named("flown")->GetNode();
  Frames(1);
  EXPECT_TRUE(SameMatrix(node->GetRotate(), NiMatrix3::kIdentity));
  EXPECT_TRUE(SamePoint(node->GetTranslate(), NiPoint3(0, 1, 0)));
  device->SetAnalogueCount(2);

  // No pad device, then no manager: idle; with the device back it flies.
  delete device;
  Frames(1);
  delete manager;
  manager = nullptr;
  Frames(1);
  EXPECT_TRUE(SamePoint(node->GetTranslate(), NiPoint3(0, 1, 0)));
  manager = static_cast<CTestPadManager*>(CTestPadManager::Create(gametest::Root()));
  device = static_cast<CTestPadDevice*>(CTestPadDevice::Create(manager));
  device->Hold(kFlyUp);
  Frames(1);
  EXPECT_TRUE(SamePoint(node->GetTranslate(), NiPoint3(0, 2, 0)));
}

TEST_F(FreeFlightTest, KeywordsStoreKeysAndFlagsAndWriteNothingBack) {
  Read(R"(class CMAVOKelGame{ name "flown" node class CMAVOPluginFreeFlight{ name "ff" keymove 1, 2, 3, 4, 5, 6
       flightspeed 3 lookspeed 0.5 } })");
  CMAVOPluginFreeFlight* plugin = Plugin();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(std::vector<s32>(plugin->GetKeyCodes(), plugin->GetKeyCodes() + 6), (std::vector<s32>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(plugin->GetPadLook());
  EXPECT_FALSE(plugin->GetPadMove());
  EXPECT_FLOAT_EQ(plugin->GetFlightSpeed(), 3.0f);
  EXPECT_FLOAT_EQ(plugin->GetLookSpeed(), 0.5f);
  EXPECT_EQ(plugin->GetEnableStage(), MAVO_PRESTAGE1);
  const std::string text = Write(plugin);
  for (const char* word : {"keymove", "flightspeed", "lookspeed", "padlook"}) {
    EXPECT_EQ(text.find(word), std::string::npos) << text;
  }
  // A malformed line is reported by the reader.
  Read(R"(class CMAVOPluginFreeFlight{ flightspeed "fast" })");
  EXPECT_FALSE(gametest::ErrorLog.empty());
}

}  // namespace
