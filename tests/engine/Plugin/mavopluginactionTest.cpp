// The plugin action under a world object holding a small scene: how its
// steps spend game time, the values the timed steps apply, the control
// steps and events, targets that go away, bad step lines, and the block
// written back and read again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiPointLight.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Plugin/mavopluginaction.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "tests/engine/Game/frame_test_support.h"

namespace {

using gametest::Calls;
using gametest::Joined;
using gametest::Node;

constexpr f32 kActionDegrees = 3.14159265358979f / 180.0f;

// actionscene.nif: a root holding the node "box" (at (3, 4, 0), scale 2,
// with a material whose specular colour is (0.2, 0.3, 0.4) and an alpha
// property) and the point light "lamp" (ambient (0.1, 0.2, 0.3), specular
// (0.4, 0.5, 0.6)); other.nif: a root with another "box".
void AddActionScenes() {
  NiNode* box = Node("box");
  box->SetTranslate(NiPoint3(3.0f, 4.0f, 0.0f));
  box->SetScale(2.0f);
  NiMaterialProperty* material = MAVO_NEW NiMaterialProperty;
  material->SetSpecular(NiColor(0.2f, 0.3f, 0.4f));
  box->GetPropertyList().AddHead(material);
  box->GetPropertyList().AddHead(MAVO_NEW NiAlphaProperty);
  NiPointLight* lamp = MAVO_NEW NiPointLight;
  lamp->SetName("lamp");
  lamp->SetAmbientColor(NiColor(0.1f, 0.2f, 0.3f));
  lamp->SetSpecularColor(NiColor(0.4f, 0.5f, 0.6f));
  // Assigning under the name replaces an earlier entry, which is how a test gets scenes with new
  // properties by calling this again. The box of other.nif is given no place, so its x is 0.
  gametest::Scenes()["actionscene.nif"] = Node("scene", {box, lamp});
  gametest::Scenes()["other.nif"] = Node("other", {Node("box")});
}

class PluginActionTest : public gametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    AddActionScenes();
  }
  void TearDown() override {
    // The frame time sits on an interface the tests share; without this the next one would start
    // with the last time given here.
    CMAVONDLInterface::Get()->frameTime = 0.0f;
    FrameTest::TearDown();
  }

  // A world object "holder" with the scene and the plugin action "act"
  // holding the given lines.
  CMAVOPluginAction* MakeAction(const std::string& lines) {
    // The nif line comes before the plugin in the block, so the holder has its node when the steps
    // run. Act() then finds the plugin by name and gives null if the read made none.
    Read(R"(class CMAVOKelGame{ name "holder" nif "actionscene.nif" class CMAVOPluginAction{ name "act" )" + lines +
         " } }");
    return Act();
  }
  CMAVOPluginAction* Act() { return Named<CMAVOPluginAction>("act"); }
  // This looks under the holder's present node at each call, so after another nif line it finds
  // the new scene's object and not the earlier one.
  NiAVObject* Scene(const char* name) { return Named("holder")->GetNode()->FindObjectByName(name); }
  NiAVObject* Box() { return Scene("box"); }
  NiPointLight* Lamp() { return static_cast<NiPointLight*>(Scene("lamp")); }
  NiMaterialProperty* Material() {
    return static_cast<NiMaterialProperty*>(Box()->GetPropertyByType(NiProperty::MATERIAL));
  }
  NiAlphaProperty* Alpha() { return static_cast<NiAlphaProperty*>(Box()->GetPropertyByType(NiProperty::ALPHA)); }

  // One frame walk with the given game time.
  void Frame(f32 seconds) {
    // The plugin spends the time found here; 0 stands for a paused game.
    CMAVONDLInterface::Get()->frameTime = seconds;
    top->RunStage1(MAVO_ALLSTAGES, 0);
  }
  // The place of the current step in the list, or -1.
  static int CurrentIndex(CMAVOPluginAction* action) {
    int index = 0;
    for (CMAVOPluginActionStep* step = action->FirstStep(); step != nullptr; step = step->next, ++index) {
      if (step == action->GetCurrentStep()) return index;
    }
    return -1;
  }
  static void Send(CMAVOPluginAction* action, s32 number) {
    CMAVOGeneralEvent event(number);
    EXPECT_EQ(action->OnEvent(&event), 1);
  }
};

// The x angle of a rotation about x alone, in degrees.
f32 ActionXAngle(const NiMatrix3& m) {
  // For a turn about x, entry (2, 1) holds the sine up to its sign and (1, 1) the cosine. The fabs
  // makes the result run from 0 to 180 and hides the direction: -8 degrees reads as 8.
  return std::atan2(std::fabs(m.GetEntry(2, 1)), m.GetEntry(1, 1)) / kActionDegrees;
}

struct ActionTimingCase {
  const char* what;
  const char* lines;
  f32 frameTime;
  int frames;
  const char* trace;     // per frame: current step, elapsed time, the box's alpha-test reference
  const char* dispatch;  // the calls made
};

TEST_F(PluginActionTest, StepsSpendGameTimeInScriptOrder) {
  // Time left over by a step goes to the next: 0.4 s frames reach 1.2 s in frame 3, so the 1 s
  // step ends and step 1 begins at 0.2. A timed step ends only once the elapsed time passes its
  // duration, while a wait ends on reaching it: wait 2 is over at exactly 2.0 and leaves 0.00. A
  // list whose steps take no time is run through once a frame and not for ever, and its elapsed
  // time still grows: 0.25, 0.50, 0.75. Cases without a target leave the box's reference at 0.
  const ActionTimingCase cases[] = {
      {"steps of 1 s and 2 s at 0.4 s frames end in frames 3 and 8, each leaving 0.2 s",
       "alphatest linear, 1, 0, 1 alphatest linear, 2, 0, 1", 0.4f, 8,
       "0:0.40:0 0:0.80:0 1:0.20:0 1:0.60:0 1:1.00:0 1:1.40:0 1:1.80:0 0:0.20:0", ""},
      {"elapsed equal to the duration: shown at the end value, ended in the next frame",
       R"(target "box" alphatest linear, 1, 0, 1 loop)", 0.5f, 3, "1:0.50:127 1:1.00:255 2:0.50:255", ""},
      {"wait 2 after a step that left 0.5 s ends 1.5 s later", "alphatest linear, 1, 0, 1 wait 2 loop", 0.5f, 6,
       "0:0.50:0 0:1.00:0 1:0.50:0 1:1.00:0 1:1.50:0 2:0.00:0", ""},
      {"paused game: nothing advances", "alphatest linear, 1, 0, 1 alphatest linear, 2, 0, 1", 0.0f, 3,
       "0:0.00:0 0:0.00:0 0:0.00:0", ""},
      {"several short steps end in one frame",
       "alphatest linear, 0.1, 0, 1 alphatest linear, 0.1, 0, 1 alphatest linear, 0.1, 0, 1 wait 5", 1.0f, 2,
       "3:0.70:0 3:1.70:0", ""},
      {"target and trigger only: each step once a frame, back at the first",
       R"(target "" trigger "d" class CTestDispatcher{ name "d" })", 0.25f, 3, "0:0.25:0 0:0.50:0 0:0.75:0",
       "d dispatch|d dispatch|d dispatch"},
      {"durations 0 and wait 0 only: once a frame", R"(target "box" alphatest linear, 0, 0, 1 wait 0)", 0.25f, 2,
       "0:0.25:255 0:0.50:255", ""},
      {"negative duration: ends as 0 does, taking no time", "alphatest linear, -5, 0, 1 loop", 0.5f, 2,
       "1:0.50:0 1:1.00:0", ""},
      {"no steps: stays on and does nothing", "", 0.5f, 2, "-1:0.00:0 -1:0.00:0", ""},
  };
  for (const ActionTimingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Calls().clear();
    CMAVOPluginAction* action = MakeAction(c.lines);
    ASSERT_NE(action, nullptr);
    // The clones share the scene's alpha property, so the reference left by the case before would
    // show up in this trace.
    Alpha()->SetTestReference(0);
    std::string trace;
    for (int frame = 0; frame < c.frames; ++frame) {
      Frame(c.frameTime);
      char text[64];
      // Read after the walk, so an entry shows the step on which the frame came to rest. Two
      // decimals hide the rounding of sums such as 0.4 + 0.4 + 0.4 - 1.
      std::snprintf(text, sizeof text, "%s%d:%.2f:%u", trace.empty() ? "" : " ", CurrentIndex(action),
                    action->GetElapsedTime(), static_cast<unsigned>(Alpha()->GetTestReference()));
      trace += text;
    }
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(Joined(), c.dispatch);
    EXPECT_EQ(action->GetEnableStage(), MAVO_PRESTAGE1);
    delete Named("holder");
  }
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

// What the fixture reads of the scene after the frames.
struct ActionReading {
  NiAVObject* box;
  NiPointLight* lamp;
  NiMaterialProperty* material;
  NiAlphaProperty* alpha;
  u32 materialRevisions;  // since the first frame
  u32 lampRevisions;
};

struct ActionValueCase {
  const char* what;
  const char* lines;
  f32 frameTime;
  int frames;
  // A plain function pointer, so the lambdas in the table can capture nothing; what they need
  // comes in through ActionReading.
  std::vector<f32> (*read)(const ActionReading&);
  std::vector<f32> want;
};

std::vector<f32> ActionTranslate(const ActionReading& r) {
  const NiPoint3& p = r.box->GetTranslate();
  return {p.x, p.y, p.z};
}

TEST_F(PluginActionTest, TimedStepsApplyTheirValues) {
  // Z(90) X(10) Y(20), made of the single-axis rotations.
  NiMatrix3 z, x, y;
  z.MakeZRotation(90.0f * kActionDegrees);
  x.MakeXRotation(10.0f * kActionDegrees);
  y.MakeYRotation(20.0f * kActionDegrees);
  // The expected order is Z * X * Y. The r_z case names only that channel, yet x and y take their
  // from angles, 10 and 20, while z arrives at 90 after two frames of 0.5 s.
  const NiMatrix3 zxy = z * x * y;
  std::vector<f32> rotation;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) rotation.push_back(zxy.GetEntry(row, column));
  }
  // Here t is elapsed / duration. The sin curve starts slowly: at t 0.1 it gives 10 * (1 - cos 18
  // degrees) / 2 = 0.2447, where linear would give 1, and at t 0.5 the two meet at 5. The scale
  // from 1 to -3 is -1 at t 0.5 and is applied as 1. The alpha-test reference is the value times
  // 255, cut to a whole number: 127.5 becomes 127, and 510 keeps its low 8 bits, 254. A duration
  // of 0 gives the end value rather than 0 / 0.
  const ActionValueCase cases[] = {
      {"linear move along z, x and y untouched",
       R"(target "box" action linear, m_z, 2, 0,0,0, 0,0,0, 0,0,0, 0,0,10, 0, 0)",
       1.0f,
       1,
       ActionTranslate,
       {3.0f, 4.0f, 5.0f}},
      {"sin move at 1 s",
       R"(target "box" action sin, m_z, 2, 0,0,0, 0,0,0, 0,0,0, 0,0,10, 0, 0)",
       1.0f,
       1,
       ActionTranslate,
       {3.0f, 4.0f, 5.0f}},
      {"sin move at 0.2 s",
       R"(target "box" action sin, m_z, 2, 0,0,0, 0,0,0, 0,0,0, 0,0,10, 0, 0)",
       0.2f,
       1,
       ActionTranslate,
       {3.0f, 4.0f, 0.2447f}},
      {"r_z only: x and y at their start angles",
       R"(target "box" action linear, r_z, 1, 10,20,0, 0,0,90, 0,0,0, 0,0,0, 0, 0)", 0.5f, 2,
       [](const ActionReading& r) {
         std::vector<f32> out;
         for (int row = 0; row < 3; ++row) {
           for (int column = 0; column < 3; ++column) out.push_back(r.box->GetRotate().GetEntry(row, column));
         }
         return out;
       },
       rotation},
      {"s_xyz from 1 to -3 at t 0.5: the absolute value",
       R"(target "box" action linear, s_xyz, 2, 0,0,0, 0,0,0, 0,0,0, 0,0,0, 1, -3)",
       1.0f,
       1,
       [](const ActionReading& r) { return std::vector<f32>{r.box->GetScale()}; },
       {1.0f}},
      {"fade c_dif: diffuse only, one revision per update",
       R"(target "lamp" fade linear, c_dif, 2, 0,0,0, 1,1,1, 1,0,0, 0,0,1, 0,0,0, 1,1,1)",
       0.25f,
       2,
       [](const ActionReading& r) {
         // Two frames of 0.25 s in a 2 s fade make t 0.25, so red goes from 1 to 0.75 and blue
         // from 0 to 0.25. The line has ambient and specular values as well, but only c_dif is
         // named, so those two must stay as the scene set them.
         const NiColor& a = r.lamp->GetAmbientColor();
         const NiColor& d = r.lamp->GetDiffuseColor();
         const NiColor& s = r.lamp->GetSpecularColor();
         return std::vector<f32>{d.r, d.g, d.b, a.r, a.g, a.b, s.r, s.g, s.b, f32(r.lampRevisions)};
       },
       {0.75f, 0.0f, 0.25f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 2.0f}},
      {"material alpha from 1 to 0 at t 0.25",
       R"(target "box" material linear, 4, 1, 0)",
       1.0f,
       1,
       [](const ActionReading& r) {
         return std::vector<f32>{r.material->GetAlpha(), f32(r.materialRevisions)};
       },
       {0.75f, 1.0f}},
      {"materialcolor from white to black at t 0.5: specular untouched, three revisions",
       R"(target "box" materialcolor linear, 2, 1,1,1, 0,0,0)",
       1.0f,
       1,
       [](const ActionReading& r) {
         // Ambient, diffuse and emissive each raise the revision by 1 when set, hence the 3. The
         // specular colour is read to show that it is left alone.
         const NiColor& a = r.material->GetAmbient();
         const NiColor& d = r.material->GetDiffuse();
         const NiColor& e = r.material->GetEmissive();
         const NiColor& s = r.material->GetSpecular();
         return std::vector<f32>{a.r, a.g, a.b, d.r, d.g, d.b, e.r, e.g, e.b, s.r, s.g, s.b, f32(r.materialRevisions)};
       },
       {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.2f, 0.3f, 0.4f, 3.0f}},
      {"alphatest at t 0.5",
       R"(target "box" alphatest linear, 2, 0, 1)",
       1.0f,
       1,
       [](const ActionReading& r) { return std::vector<f32>{f32(r.alpha->GetTestReference())}; },
       {127.0f}},
      {"alphatest at its end",
       R"(target "box" alphatest linear, 2, 0, 1 loop)",
       1.0f,
       3,
       [](const ActionReading& r) { return std::vector<f32>{f32(r.alpha->GetTestReference())}; },
       {255.0f}},
      {"alphatest past 1: the low 8 bits",
       R"(target "box" alphatest linear, 1, 0, 2 loop)",
       1.0f,
       1,
       [](const ActionReading& r) { return std::vector<f32>{f32(r.alpha->GetTestReference())}; },
       {254.0f}},
      {"duration 0 at elapsed 0: the end value",
       R"(target "box" alphatest linear, 0, 0, 1)",
       0.0f,
       1,
       [](const ActionReading& r) { return std::vector<f32>{f32(r.alpha->GetTestReference())}; },
       {255.0f}},
  };
  for (const ActionValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakeAction(c.lines);
    // Taken before the first frame, so the differences below count only what the steps wrote; the
    // revisions themselves depend on how the scene was built.
    const u32 materialRevision = Material()->GetRevisionID();
    const u32 lampRevision = Lamp()->GetRevisionID();
    for (int frame = 0; frame < c.frames; ++frame) Frame(c.frameTime);
    const ActionReading reading = {Box(),
                                   Lamp(),
                                   Material(),
                                   Alpha(),
                                   Material()->GetRevisionID() - materialRevision,
                                   Lamp()->GetRevisionID() - lampRevision};
    const std::vector<f32> got = c.read(reading);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-4f) << "value " << i;
    delete Named("holder");
    // The scenes' properties are shared with the clones: a fresh set for
    // the next case.
    AddActionScenes();
  }
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

TEST_F(PluginActionTest, StopPauseLoopAndEventsControlTheSequence) {
  // stop switches off; action_start restarts at the first step.
  CMAVOPluginAction* action = MakeAction("alphatest linear, 1, 0, 1 stop");
  Frame(0.6f);
  // 0.6 + 0.6 = 1.2 s ends the 1 s step with 0.2 s left, and the same walk goes on to run stop.
  Frame(0.6f);
  EXPECT_EQ(action->GetEnableStage(), 0);
  EXPECT_EQ(CurrentIndex(action), 1);
  // Switched off, the plugin gets no time from the walk: the elapsed time stays at 0.2 and does
  // not become 0.8.
  Frame(0.6f);
  EXPECT_NEAR(action->GetElapsedTime(), 0.2f, 1e-5f);
  Send(action, CMAVOPluginAction::action_start);
  EXPECT_EQ(action->GetEnableStage(), MAVO_PRESTAGE1);
  Frame(0.6f);
  EXPECT_EQ(CurrentIndex(action), 0);
  // It is 0.6 and not 0.2 + 0.6: the start cleared the time left over.
  EXPECT_NEAR(action->GetElapsedTime(), 0.6f, 1e-5f);
  delete Named("holder");

  // action_stop in the middle of a move freezes the box; action_start
  // plays the move again from its start.
  action = MakeAction(R"(target "box" action linear, m_x, 2, 0,0,0, 0,0,0, 0,0,0, 10,0,0, 0, 0 loop)");
  Frame(0.5f);
  // A quarter of the 2 s gives 10 * 0.25 = 2.5. The box started at x 3, so the step sets the
  // position and does not add to it.
  EXPECT_NEAR(Box()->GetTranslate().x, 2.5f, 1e-5f);
  Send(action, CMAVOPluginAction::action_stop);
  Frame(0.5f);
  Frame(0.5f);
  EXPECT_NEAR(Box()->GetTranslate().x, 2.5f, 1e-5f);
  Send(action, CMAVOPluginAction::action_start);
  Frame(0.25f);
  // Played from the start, 0.25 s is t 0.125 and x 1.25; carried on from where it stopped, x would
  // be 3.75.
  EXPECT_NEAR(Box()->GetTranslate().x, 1.25f, 1e-5f);
  // The target survives a restart.
  EXPECT_EQ(action->GetTarget(), Box());

  // A pad event, or a general event of another number, changes nothing.
  Send(action, CMAVOPluginAction::action_stop);
  CMAVOPadEvent pad;
  EXPECT_EQ(action->OnEvent(&pad), 1);
  Send(action, 7);
  EXPECT_EQ(action->GetEnableStage(), 0);
  delete Named("holder");

  // pause switches off; loop rests with the plugin on.
  struct {
    const char* lines;
    u16 stage;
  } const rests[] = {{"pause", 0}, {"loop", MAVO_PRESTAGE1}};
  // Both lists hold a single step, so it stays current over two frames, and only the enable stage
  // tells pause from loop.
  for (const auto& rest : rests) {
    SCOPED_TRACE(rest.lines);
    action = MakeAction(rest.lines);
    Frame(0.5f);
    Frame(0.5f);
    EXPECT_EQ(action->GetEnableStage(), rest.stage);
    EXPECT_EQ(CurrentIndex(action), 0);
    delete Named("holder");
  }
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

TEST_F(PluginActionTest, TriggerThatStartsOrStopsItsOwnPluginLeavesTheRunThere) {
  // Stopped by its own dispatcher: the run ends there, the trigger stays
  // the current step.
  CMAVOPluginAction* action = MakeAction(
      R"(target "" trigger "self" loop class CMAVOGeneralDispatcher{ name "self" target "act" event action_stop })");
  Frame(0.5f);
  EXPECT_EQ(action->GetEnableStage(), 0);
  // Had the run gone on after the dispatch, the loop at index 2 would be the current step.
  EXPECT_EQ(CurrentIndex(action), 1);
  delete Named("holder");

  // Restarted: the first step runs next, with no elapsed time.
  action = MakeAction(R"(alphatest linear, 0.5, 0, 1 trigger "again" wait 10 )"
                      R"(class CMAVOGeneralDispatcher{ name "again" target "act" event action_start })");
  // The 0.5 s step leaves 0.5 s of this frame. The restart comes from inside the trigger, so the
  // run must not go on to wait 10, and the time left over is dropped instead of being given to the
  // first step.
  Frame(1.0f);
  EXPECT_EQ(action->GetEnableStage(), MAVO_PRESTAGE1);
  EXPECT_EQ(CurrentIndex(action), 0);
  EXPECT_EQ(action->GetElapsedTime(), 0.0f);
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

TEST_F(PluginActionTest, StepsOnTheWrongKindOfObjectChangeNothing) {
  // fade on a node that is no light: nothing changes, the time is spent.
  CMAVOPluginAction* action =
      MakeAction(R"(target "box" fade linear, c_amb|c_dif|c_spec, 1, 0,0,0, 0,0,0, 0,0,0, 0,0,0, 0,0,0, 0,0,0 loop)");
  const u32 revision = Material()->GetRevisionID();
  // The fade takes its 1 s of the 1.5 s though it has nothing to write, and the 0.5 s left goes to
  // the loop at index 2.
  Frame(1.5f);
  EXPECT_EQ(CurrentIndex(action), 2);
  EXPECT_NEAR(action->GetElapsedTime(), 0.5f, 1e-5f);
  EXPECT_EQ(Material()->GetRevisionID(), revision);
  EXPECT_EQ(Box()->GetScale(), 2.0f);
  delete Named("holder");

  // trigger passes over an object of that name that is no dispatcher and
  // fires the dispatcher of that name after it; a name nobody has does
  // nothing.
  Calls().clear();
  MakeAction(R"(trigger "d" trigger "nobody" loop class CMAVOKelScript{ name "d" } class CTestDispatcher{ name "d" })");
  Frame(0.5f);
  EXPECT_EQ(Joined(), "d dispatch");
  delete Named("holder");

  // target under a parent without a node, or no world object: no target.
  for (const char* script : {R"(class CMAVOKelGame{ name "holder" class CMAVOPluginAction{ name "act" target "" } })",
                             R"(class CMAVOKelScript{ name "holder" class CMAVOPluginAction{ name "act" target "" } })",
                             R"(class CMAVOKelGame{ name "holder" nif "actionscene.nif" )"
                             R"(class CMAVOPluginAction{ name "act" target "nothing" } })"}) {
    SCOPED_TRACE(script);
    Read(script);
    // A target set by hand beforehand gives the null check below its meaning: the target step has
    // to clear it, not merely leave an empty one empty. The reference held here keeps the node
    // alive after the plugin lets go of it.
    NiRefPtr<NiAVObject> stale = Node("stale");
    Act()->SetTarget(stale);
    Frame(0.5f);
    EXPECT_EQ(Act()->GetTarget(), nullptr);
    delete Named<CMAVOKel>("holder");
  }
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

TEST_F(PluginActionTest, NodeReplacedByTheParentsNifLineIsNeverWrittenThrough) {
  CMAVOPluginAction* action =
      MakeAction(R"(target "box" action linear, m_x, 4, 0,0,0, 0,0,0, 0,0,0, 8,0,0, 0, 0 loop)");
  Frame(1.0f);
  // A raw pointer. The nif line below takes the old box out of the scene, so the later reads
  // through held count on the plugin's target keeping it alive.
  NiAVObject* held = action->GetTarget();
  EXPECT_EQ(held, Box());
  Read(R"(nif "other.nif")", Named("holder"));
  NiAVObject* fresh = Box();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, held);
  // The action step does not look for "box" again. It carries on with the object the target step
  // found, from x 2 after 1 s to 8 * 2 / 4 = 4 after 2 s.
  Frame(1.0f);
  // The old box, out of the scene, moves on; the new one is untouched.
  EXPECT_NEAR(held->GetTranslate().x, 4.0f, 1e-5f);
  EXPECT_EQ(held->GetParent(), nullptr);
  EXPECT_EQ(fresh->GetTranslate().x, 0.0f);
  delete Named("holder");
}

TEST_F(PluginActionTest, BadStepLinesMakeNoStepAndAreReportedOnce) {
  struct {
    const char* line;
    const char* report;  // part of the one report
  } const cases[] = {
      {"action linear, m_z, 2, 0,0,0", "No comma seperator"},
      {"fade linear, c_dif", "No comma seperator"},
      {"material linear, 1, 0", "No comma seperator"},
      {"wait", "No value"},
      {"target", "No string"},
      {"alphatest linear, 1.0/0, 0, 1", "A finite duration"},
      {"materialcolor linear, 0.0/0, 1,1,1, 0,0,0", "A finite duration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    gametest::ErrorLog.clear();
    // The loop shows where the reader picks up again: a line cut short, such as a bare wait, must
    // not swallow the word after it. The two divisions by 0 are read as numbers, but an infinite
    // or NaN duration is refused.
    CMAVOPluginAction* action = MakeAction(std::string(c.line) + " loop");
    // Only the loop after the bad line is a step.
    ASSERT_EQ(action->GetStepCount(), 1u);
    EXPECT_NE(dynamic_cast<CMAVOPluginActionControl*>(action->FirstStep()), nullptr);
    ASSERT_EQ(gametest::ErrorLog.size(), 1u);
    EXPECT_NE(gametest::ErrorLog[0].find(c.report), std::string::npos) << gametest::ErrorLog[0];
    delete Named("holder");
  }
  // An unknown word is the reader's own error; wait -1 waits for ever.
  gametest::ErrorLog.clear();
  // A wait below 0 never ends, unlike the timed step of duration -5 in the timing test, which ends
  // at once.
  CMAVOPluginAction* action = MakeAction("wait -1");
  for (int frame = 0; frame < 3; ++frame) Frame(1000.0f);
  EXPECT_EQ(CurrentIndex(action), 0);
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

TEST_F(PluginActionTest, WrittenBlockReadsBackToTheSameSteps) {
  const char* const lines =
      R"(target "box" trigger "d" wait 3 action sin, r_x|m_y, 1.5, 1,2,3, 4,5,6, 7,8,9, 10,11,12, 0.25, -2 )"
      R"(fade linear, c_amb|c_spec, 0.3333333, 0.1,0.2,0.3, 0.4,0.5,0.6, 0.7,0.8,0.9, 1,0,1, 0,1,0, 0.5,0.5,0.5 )"
      R"(material sin, 2, 1, 0 materialcolor linear, 1, 1,1,1, 0.2,0.4,0.6 alphatest linear, 0.5, 0, 1 )"
      R"(pause loop stop class CMAVOGeneralDispatcher{ name "d" target "act" event action_stop })";
  CMAVOPluginAction* action = MakeAction(lines);
  ASSERT_EQ(action->GetStepCount(), 11u);
  const std::string written = Write(action);
  // Curve and channel names are written as numbers: sin as 2, r_x|m_y as 17, and linear as 1 in
  // the materialcolor line below. The reader has to take both forms, since this text is read back.
  const char* const want =
      "\n\nclass CMAVOPluginAction{\n"
      "\tname \"act\"\n"
      "\tenablestage 1\n"
      "\tpropagatestage 0\n"
      "\ttarget \"box\"\n"
      "\ttrigger \"d\"\n"
      "\twait 3\n"
      "\taction 2, 17, 1.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 0.25, -2.0\n";
  // With position 0, rfind can match only at the very start, so this checks that the text begins
  // with want.
  EXPECT_EQ(written.rfind(want, 0), 0u) << written;
  EXPECT_NE(written.find("\tmaterialcolor 1, 1.0, 1.0, 1.0, 1.0, 0.2, 0.4, 0.6\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\tpause \n\tloop \n\tstop \n\n\tclass CMAVOGeneralDispatcher{"), std::string::npos)
      << written;

  // Read back under a second world object: the same text, hence the same
  // steps with the same values, and the dispatcher as a child.
  Read(R"(class CMAVOKelGame{ name "copy" nif "actionscene.nif" )" + written + " }");
  auto* copy = static_cast<CMAVOPluginAction*>(Named("copy")->First());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetStepCount(), 11u);
  // Comparing the second writing with the first covers the fields that are not checked one by one
  // below.
  EXPECT_EQ(Write(copy), written);
  // FirstStep is index 0, three nexts reach the action at 3, and NextStep gives the fade at 4.
  auto* fade = dynamic_cast<CMAVOPluginActionFade*>(copy->NextStep(copy->FirstStep()->next->next->next));
  ASSERT_NE(fade, nullptr);
  // An exact compare: the written digits have to give back the same float, not one near it.
  EXPECT_EQ(fade->duration, 0.3333333f);
  EXPECT_EQ(fade->channels, MAVO_ACTION_C_AMB | MAVO_ACTION_C_SPEC);
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

// The step lines of the track objects' fixed up and down sequences.
struct ActionFixedCase {
  const char* node;
  const char* lines;
  std::vector<std::vector<f32>> moves;  // per action step: duration, x from, x to
};

TEST_F(PluginActionTest, TrackObjectSequencesBuildTheirSteps) {
  // The lines are spaced unevenly, some with no blank after a comma and some with several, and
  // must still give the same fields.
  const ActionFixedCase cases[] = {
      {"TO-BarrierTrack01object",
       "target \"TO-BarrierTrack01object\" \naction linear, r_x, 0.1,   0,0,0, 90,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n",
       {{0.1f, 0.0f, 90.0f}}},
      {"TO-BarrierTrack01object",
       "target \"TO-BarrierTrack01object\" \naction linear, r_x, 0.3,   90,0,0, -8,0,0, 0,0,0, 0,0,0, 0, 0 \n"
       "action linear, r_x, 0.05,   -8,0,0, 4,0,0, 0,0,0, 0,0,0, 0, 0 \naction linear, r_x, 0.05,   4,0,0, "
       "0,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n",
       {{0.3f, 90.0f, -8.0f}, {0.05f, -8.0f, 4.0f}, {0.05f, 4.0f, 0.0f}}},
      {"TO-JumpRamp01dummy",
       "target \"TO-JumpRamp01dummy\" \naction linear, r_x, 0.2,   0,0,0, 32,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n",
       {{0.2f, 0.0f, 32.0f}}},
      {"TO-JumpRamp01dummy",
       "target \"TO-JumpRamp01dummy\" \naction linear, r_x, 0.2,   32,0,0, 0,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n",
       {{0.2f, 32.0f, 0.0f}}},
      {"to-switchespaddle01",
       "target \"to-switchespaddle01\" \naction linear, r_x, 0.1,   0,0,0, -90,0,0, 0,0,0, 0,0,0, 0, 0 \n"
       "action linear, r_x, 0.1, -90,0,0,-180,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n",
       {{0.1f, 0.0f, -90.0f}, {0.1f, -90.0f, -180.0f}}},
      {"to-switchespaddle01",
       "target \"to-switchespaddle01\" \naction linear, r_x, 0.2, -180,0,0,-90,0,0, 0,0,0, 0,0,0, 0, 0 \n"
       "action linear, r_x, 0.2, -90,0,0,   0,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n",
       {{0.2f, -180.0f, -90.0f}, {0.2f, -90.0f, 0.0f}}},
  };
  for (const ActionFixedCase& c : cases) {
    SCOPED_TRACE(c.lines);
    gametest::Scenes()["trackobject.nif"] = Node("model", {Node(c.node)});
    Read(
        std::string(R"(class CMAVOKelGame{ name "holder" nif "trackobject.nif" class CMAVOPluginAction{ name "act" )") +
        c.lines + " } }");
    CMAVOPluginAction* action = Act();
    ASSERT_EQ(action->GetStepCount(), c.moves.size() + 2);
    auto* target = dynamic_cast<CMAVOPluginActionTarget*>(action->FirstStep());
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->name.c_str(), c.node);
    CMAVOPluginActionStep* step = target->next;
    for (const std::vector<f32>& move : c.moves) {
      auto* transform = dynamic_cast<CMAVOPluginActionTransform*>(step);
      ASSERT_NE(transform, nullptr);
      EXPECT_EQ(transform->curve, MAVO_ACTION_LINEAR);
      EXPECT_EQ(transform->channels, MAVO_ACTION_R_X);
      EXPECT_EQ(transform->duration, move[0]);
      EXPECT_EQ(transform->rotationFrom.x, move[1]);
      EXPECT_EQ(transform->rotationTo.x, move[2]);
      // The two scales that end an action line are 0 here. The lines name only r_x, so these are
      // stored but are not meant to shrink the object.
      EXPECT_EQ(transform->scaleTo, 0.0f);
      step = step->next;
    }
    auto* stop = dynamic_cast<CMAVOPluginActionControl*>(step);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->type, CMAVOPluginActionControl::kStop);
    // The walk has followed the next links from the head, so meeting LastStep here shows that both
    // ends of the list agree.
    EXPECT_EQ(action->LastStep(), stop);
    delete Named("holder");
  }

  // The obstacle's activate sequence at 0.25 s frames: 8.33 degrees
  // after frame 1; in frame 2 its three moves and its stop end at 0.
  gametest::Scenes()["trackobject.nif"] = Node("model", {Node("TO-BarrierTrack01object")});
  Read(std::string(R"(class CMAVOKelGame{ name "holder" nif "trackobject.nif" class CMAVOPluginAction{ name "act" )") +
       cases[1].lines + " } }");
  NiAVObject* barrier = Scene("TO-BarrierTrack01object");
  Frame(0.25f);
  // 0.25 s of the first move's 0.3 s is t 0.8333, and 90 - 98 * 0.8333 = 8.333.
  EXPECT_NEAR(ActionXAngle(barrier->GetRotate()), 8.333f, 1e-3f);
  EXPECT_EQ(Act()->GetEnableStage(), MAVO_PRESTAGE1);
  // The moves end at 0.3, 0.35 and 0.4 s, so this frame, reaching 0.5 s, finishes three steps and
  // comes to stop with 0.1 s over. A step that ends between two frames still has to write its end
  // value; otherwise the barrier would come to rest short of 0.
  Frame(0.25f);
  EXPECT_NEAR(ActionXAngle(barrier->GetRotate()), 0.0f, 1e-4f);
  EXPECT_EQ(Act()->GetEnableStage(), 0);
  EXPECT_EQ(CurrentIndex(Act()), 4);
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

TEST_F(PluginActionTest, StepListOperationsAndTeardown) {
  CMAVOPluginAction* action = MakeAction("loop wait 1 stop");
  CMAVOPluginActionStep* first = action->FirstStep();
  CMAVOPluginActionStep* last = action->LastStep();
  // Null stands for the place outside the list: the step after it is the first and the one before
  // it the last, so a walk in either direction can begin with null.
  EXPECT_EQ(action->NextStep(nullptr), first);
  EXPECT_EQ(action->PrevStep(nullptr), last);
  EXPECT_EQ(action->PrevStep(first), nullptr);
  EXPECT_EQ(action->NextStep(last), nullptr);
  // A step deleted on its own leaves its neighbours joined.
  delete first->next;
  EXPECT_EQ(action->GetStepCount(), 2u);
  EXPECT_EQ(first->next, last);
  EXPECT_EQ(last->previous, first);
  action->DeleteAllSteps();
  EXPECT_EQ(action->GetStepCount(), 0u);
  EXPECT_EQ(action->FirstStep(), nullptr);
  EXPECT_EQ(action->LastStep(), nullptr);
  // A plain plugin action starts switched on, with steps made by code.
  auto* made = static_cast<CMAVOPluginAction*>(CMAVOPluginAction::Create(top));
  EXPECT_EQ(made->GetEnableStage(), MAVO_PRESTAGE1);
  EXPECT_EQ(made->propagatestage, 0);
  // The constructor puts the step into the plugin's list, so the pointer need not be kept:
  // FirstStep finds it again on the next line.
  MAVO_NEW CMAVOPluginActionMaterialColor(made);
  auto* colour = static_cast<CMAVOPluginActionMaterialColor*>(made->FirstStep());
  EXPECT_EQ(colour->colourFrom.r, 1.0f);
  EXPECT_EQ(colour->colourTo.b, 1.0f);
  delete made;
}

}  // namespace
