// The plugin base: a plugin starts switched off, with its children; a
// script's enablestage switches its handlers on.
#include <gtest/gtest.h>

#include "engine/Plugin/AMAVOPlugin.h"
#include "tests/engine/Game/frame_test_support.h"

namespace {

using gametest::Calls;
using gametest::FrameTest;
using gametest::Joined;

TEST_F(FrameTest, ScriptedPluginRunsNoHandlerUntilItsStagesAreSwitchedOn) {
  Read(R"(class CAMAVOPlugin{ name "p" class CTestDispatcher{ name "child" } })");
  CMAVOKel* plugin = top->FindByName(CMAVOString("p"));
  ASSERT_NE(plugin, nullptr);
  EXPECT_TRUE(plugin->IsA(CAMAVOPlugin::ms_classId));
  EXPECT_EQ(plugin->GetEnableStage(), 0);
  EXPECT_EQ(plugin->propagatestage, 0);
  for (int frame = 0; frame < 2; ++frame) {
    top->RunStage1(MAVO_ALLSTAGES, 0);
    top->RunStage2(MAVO_ALLSTAGES, 0);
  }
  EXPECT_EQ(Joined(), "");

  // enablestage 1 from a script: the plugin's default pre-stage-1 handler
  // runs in the next walk (and, as every default handler, switches its own
  // bit off); the children still take no part.
  Read("enablestage 1", plugin);
  EXPECT_EQ(plugin->GetEnableStage(), 1);
  top->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(plugin->GetEnableStage(), 0);
  EXPECT_EQ(Joined(), "");
  // propagatestage lets the children take part.
  Read("propagatestage 15", plugin);
  top->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(Joined(), "child pre1|child post1");
  EXPECT_TRUE(gametest::ErrorLog.empty());
}

}  // namespace
