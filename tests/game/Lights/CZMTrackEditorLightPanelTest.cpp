// The track editor's light panel: its rows on the light being edited, the
// choice of light, renaming, applying and saving the room's lights.
#include "game/Lights/CZMTrackEditorLightPanel.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NiMain/NiNode.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiRefPtr.h"
#include "engine/Gui/MAVOCompBar.h"
#include "engine/Gui/MAVOCompTextEntry.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIText.h"
#include "game/Lights/CMAVODirectionalLight.h"
#include "game/Lights/CMAVOPointLight.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "tests/game/SceneEffects/effects_test_support.h"

namespace {

using effectstest::EffectsTest;

// A point light, a directional light and an ambient light lighting the
// world, and the lamp's model object.
constexpr char kLights[] = R"(
class CMAVOPointLight{ name "Lamp" Diffuse 0.5, 0.25, 0.125 Quadratic 0.004 SceneLight 1 position 5.0, 6.0, 7.0 }
class CMAVODirectionalLight{ name "Sun" Ambient 0.25, 0.25, 0.25 SceneLight 1 }
class CMAVOAmbientLight{ name "Fill" Ambient 0.5, 0.5, 0.5 SceneLight 1 }
class CMAVOKelGame{ name "Lamp" }
)";

constexpr char kPanel[] = R"(
class CZMTrackEditorLightPanel{ title "Lights"
  textentry 4096, "Name"
  slider 9216, 0, 255, "Ambient red"
  slider 9217, 0, 255, "Ambient green"
  slider 9218, 0, 255, "Ambient blue"
  slider 9219, 0, 255, "Red"
  slider 9220, 0, 255, "Green"
  slider 9221, 0, 255, "Blue"
  slider 9222, 0, 16, "Dimmer"
  slider 9223, 0, 1000, "Fall-off"
  button 8205, "Next light"
  button 8206, "Apply"
  button 8207, "Save"
}
)";

class LightPanelTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    MakeWorld();
    Read(kLights, world);
    Read(kPanel);
    panel = Last<CZMTrackEditorLightPanel>();
    ASSERT_NE(panel, nullptr);
  }

 public:
  CMAVOLight* LightNamed(const char* lightName) {
    return static_cast<CMAVOLight*>(world->FindByName(CMAVOString(lightName)));
  }
  CMAVOGUI* Row(s32 id) { return static_cast<CMAVOGUI*>(panel->FindById(id)); }
  int Send(s32 rowId, s32 code) {
    CMAVOGUI* row = Row(rowId);
    EXPECT_NE(row, nullptr) << rowId;
    CMAVOGUIEvent event(row, code);
    return panel->OnEvent(&event);
  }
  // The slider moved to the value, as a drag leaves it.
  void Slide(s32 rowId, f32 value) {
    auto* bar = static_cast<CMAVOCompBar*>(Row(rowId));
    ASSERT_TRUE(bar->IsA(CMAVOCompBar::ms_classId));
    bar->position = value;
    Send(rowId, MAVO_GUI_DRAG);
  }
  std::string Edited() {
    CMAVOLight* light = panel->GetLight();
    return light != nullptr && light->name.c_str() != nullptr ? light->name.c_str() : "";
  }
  std::string Output() const { return disc.dir() + "/out"; }
  static std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  CZMTrackEditorLightPanel* panel = nullptr;
};

std::vector<f32> Rgb(const NiColor& c) { return {c.r, c.g, c.b}; }

TEST_F(LightPanelTest, SlidersSetTheColoursDimmerAndFallOffOfAPointLight) {
  ASSERT_EQ(Edited(), "Lamp");
  auto* lamp = static_cast<CMAVOPointLight*>(LightNamed("Lamp"));
  NiPointLight* light = lamp->GetPointLight();
  u32 revision = light->GetRevisionID();
  Slide(9219, 255.0f);
  EXPECT_EQ(Rgb(light->GetDiffuseColor()), (std::vector<f32>{0.99609375f, 0.25f, 0.125f}));
  EXPECT_EQ(light->GetRevisionID(), revision + 1);
  Slide(9221, 64.0f);
  EXPECT_EQ(Rgb(light->GetDiffuseColor()), (std::vector<f32>{0.99609375f, 0.25f, 0.25f}));
  Slide(9222, 8.0f);
  EXPECT_EQ(light->GetDimmer(), 2.0f);
  revision = light->GetRevisionID();
  Slide(9223, 160.96f);
  EXPECT_EQ(light->GetConstantAttenuation(), 0.0f);
  EXPECT_EQ(light->GetLinearAttenuation(), 0.0f);
  EXPECT_EQ(light->GetQuadraticAttenuation(), 160.96f / 160960.0f);
  EXPECT_EQ(light->GetRevisionID(), revision + 3);
  // Not directional: every ambient row turns the ambient black.
  light->SetAmbientColor(NiColor(0.5f, 0.5f, 0.5f));
  Slide(9216, 200.0f);
  EXPECT_EQ(Rgb(light->GetAmbientColor()), (std::vector<f32>{0.0f, 0.0f, 0.0f}));
}

// The pads' left and right on a slider: the slider steps half a page and
// the panel applies it; a move that reached another row, and up or down,
// change nothing.
TEST_F(LightPanelTest, APadStepOfASliderActsAsADragDoes) {
  NiLight* light = LightNamed("Lamp")->GetLight();
  auto* red = static_cast<CMAVOCompBar*>(Row(9219));
  auto navigate = [&](u32 direction, CMAVOKel* reached) {
    CMAVOGUIEvent event(red, MAVO_GUI_NAVIGATED);
    event.parameter = static_cast<s32>(direction);
    event.firstObject = red;
    event.secondObject = reached;
    CMAVOGUI::SendEvent(red, red, &event);
  };
  const struct {
    u32 direction;
    CMAVOKel* reached;
    f32 diffuseRed;
  } steps[] = {
      {MAVO_GUI_RIGHT, nullptr, 5.0f / 256.0f}, {MAVO_GUI_RIGHT, nullptr, 10.0f / 256.0f},
      {MAVO_GUI_LEFT, nullptr, 5.0f / 256.0f},  {MAVO_GUI_LEFT, red, 5.0f / 256.0f},
      {MAVO_GUI_DOWN, nullptr, 5.0f / 256.0f},  {MAVO_GUI_LEFT, nullptr, 0.0f},
  };
  for (const auto& step : steps) {
    navigate(step.direction, step.reached);
    EXPECT_EQ(light->GetDiffuseColor().r, step.diffuseRed) << step.direction;
    EXPECT_EQ(light->GetDiffuseColor().g, 0.25f);
  }
}

// Shown, the sliders stand at the light's values (within their ranges),
// so that a first step moves from there; choosing another light moves
// them to its values.
TEST_F(LightPanelTest, TheSlidersStandAtTheValuesOfTheLightShown) {
  auto positions = [&] {
    std::vector<f32> out;
    for (s32 id = 9216; id <= 9223; ++id) out.push_back(static_cast<CMAVOCompBar*>(Row(id))->position);
    return out;
  };
  panel->ShowLightValues();
  // The lamp: white ambient (1.0 * 256 held at the top, 255), its diffuse,
  // dimmer 1.0 and quadratic fall-off 0.004.
  EXPECT_EQ(positions(), (std::vector<f32>{255.0f, 255.0f, 255.0f, 128.0f, 64.0f, 32.0f, 4.0f, 0.004f * 160960.0f}));
  NiLight* lamp = LightNamed("Lamp")->GetLight();
  auto* red = static_cast<CMAVOCompBar*>(Row(9219));
  CMAVOGUIEvent step(red, MAVO_GUI_NAVIGATED);
  step.parameter = static_cast<s32>(MAVO_GUI_RIGHT);
  step.firstObject = red;
  CMAVOGUI::SendEvent(red, red, &step);
  EXPECT_EQ(lamp->GetDiffuseColor().r, 133.0f / 256.0f);

  Send(8205, MAVO_GUI_CLICK);
  ASSERT_EQ(Edited(), "Sun");
  EXPECT_EQ(positions(), (std::vector<f32>{64.0f, 64.0f, 64.0f, 255.0f, 255.0f, 255.0f, 4.0f, 0.0f}));
}

TEST_F(LightPanelTest, ADirectionalLightTakesItsAmbientRowsButNoFallOff) {
  Send(8205, MAVO_GUI_CLICK);
  ASSERT_EQ(Edited(), "Sun");
  NiLight* light = LightNamed("Sun")->GetLight();
  const u32 revision = light->GetRevisionID();
  Slide(9223, 500.0f);
  EXPECT_EQ(light->GetRevisionID(), revision);
  Slide(9217, 128.0f);
  EXPECT_EQ(Rgb(light->GetAmbientColor()), (std::vector<f32>{0.25f, 0.5f, 0.25f}));
  // The button steps through the lights and round to the first.
  Send(8205, 4);
  EXPECT_EQ(Edited(), "Fill");
  Send(8205, MAVO_GUI_CLICK);
  EXPECT_EQ(Edited(), "Lamp");
}

TEST_F(LightPanelTest, TheNameRowRenamesTheLightAndItsModel) {
  auto* entry = static_cast<CMAVOCompTextEntry*>(Row(4096));
  ASSERT_TRUE(entry->IsA(CMAVOCompTextEntry::ms_classId));
  CMAVOKel* model = top->FindByName(CMAVOString("Lamp"));
  ASSERT_NE(model, nullptr);
  entry->text->SetText("");
  Send(4096, 2);
  EXPECT_EQ(Edited(), "Lamp");
  entry->text->SetText("Lamp2");
  Send(4096, MAVO_GUI_CLICK);
  EXPECT_EQ(Edited(), "Lamp") << "only the entry's own event";
  Send(4096, 2);
  EXPECT_EQ(Edited(), "Lamp2");
  EXPECT_STREQ(model->name.c_str(), "Lamp2");
}

TEST_F(LightPanelTest, APanelWhoseLightHasGoneEditsNothingUntilAnotherIsChosen) {
  ASSERT_EQ(Edited(), "Lamp");
  delete LightNamed("Lamp");
  EXPECT_EQ(panel->GetLight(), nullptr);
  Slide(9219, 255.0f);
  EXPECT_EQ(Rgb(LightNamed("Sun")->GetLight()->GetDiffuseColor()), (std::vector<f32>{1.0f, 1.0f, 1.0f}));
  Send(8205, MAVO_GUI_CLICK);
  EXPECT_EQ(Edited(), "Sun");
}

// Apply takes every light off the nodes the pieces gave it (the pieces then
// choose again) and leaves it lighting the room it was made in: the lights
// here are scene lights under the world, so they light the world's node.
TEST_F(LightPanelTest, ApplyTakesTheLightsOffThePiecesAndKeepsTheRoomLitOnlyWhileTheEditorRuns) {
  NiNode* worldNode = Scene();
  ASSERT_NE(worldNode, nullptr);
  NiRefPtr<NiNode> pieceNode(MAVO_NEW NiNode);
  for (const char* lightName : {"Lamp", "Sun", "Fill"}) {
    LightNamed(lightName)->GetLight()->AttachAffectedNode(pieceNode);
  }
  Send(8206, MAVO_GUI_CLICK);
  for (const char* lightName : {"Lamp", "Sun", "Fill"}) {
    ASSERT_EQ(LightNamed(lightName)->GetLight()->GetAffectedNodeList().Count(), 2u) << lightName << ": no editor";
  }
  Make<CMAVOPieceEditor>();
  Send(8206, MAVO_GUI_CLICK);
  for (const char* lightName : {"Lamp", "Sun", "Fill"}) {
    const auto& lit = LightNamed(lightName)->GetLight()->GetAffectedNodeList();
    EXPECT_EQ(lit.Count(), 1u) << lightName;
    EXPECT_TRUE(lit.Contains(worldNode)) << lightName;
    EXPECT_FALSE(lit.Contains(pieceNode.Get())) << lightName;
  }
}

TEST_F(LightPanelTest, SavingWritesOnlyTheLightsWhichReadBackTheSame) {
  ASSERT_TRUE(panel->SaveLights("data\\rooms\\basement\\basement.kec", Output().c_str()));
  const std::string text = FileText(Output() + "/data/rooms/basement/basementlighting.kec");
  std::vector<std::string> classes;
  for (std::size_t at = text.find("class "); at != std::string::npos; at = text.find("class ", at + 1)) {
    classes.push_back(text.substr(at + 6, text.find('{', at) - at - 6));
  }
  EXPECT_EQ(classes, (std::vector<std::string>{"CMAVOPointLight", "CMAVODirectionalLight", "CMAVOAmbientLight"}))
      << text;
  // Under a fresh world the lights come back with the same keys.
  Read("class CZMWorld{ id 2 node }");
  CZMWorld* fresh = Last<CZMWorld>();
  Read(text, fresh);
  CMAVOKel* copy = fresh->FindChildByClass(CMAVOLight::ms_classId);
  for (CMAVOKel* light = world->FindChildByClass(CMAVOLight::ms_classId); light != nullptr;
       light = world->NextChildByClass(light, CMAVOLight::ms_classId)) {
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Write(copy), Write(light));
    copy = fresh->NextChildByClass(copy, CMAVOLight::ms_classId);
  }
  EXPECT_EQ(copy, nullptr);
}

// A light whose `node` replaced its engine light is saved with that line
// and no colours, so it reads back as it was, not as a new white light
// (lighting/roundtrip-light-with-node-saved-empty.kec): saved, read back
// into a new world, saved again, byte for byte.
TEST_F(EffectsTest, ALightWithANodeOfItsOwnSavesTheSameBytesAfterReadingBack) {
  const std::string file = disc.dir() + "/out/roomlighting.kec";
  const auto save = [&] {
    Read(kPanel);
    EXPECT_TRUE(Last<CZMTrackEditorLightPanel>()->SaveLights("room.kec", (disc.dir() + "/out").c_str()));
    delete Last<CZMTrackEditorLightPanel>();
    return LightPanelTest::FileText(file);
  };
  MakeWorld();
  Read(
      "class CMAVOPointLight\n{\n    name \"lamp\"\n    node\n    Diffuse 0.2, 0.2, 0.2\n    SceneLight 1\n"
      "    update\n}\n",
      world);
  const std::string first = save();
  EXPECT_EQ(
      first,
      "\n\nclass CMAVOPointLight{\n\tname \"lamp\"\n\tnode \n\tSceneLight 1\n\tposition 0.0, 0.0, 0.0\n\tupdate \n}");
  delete world;
  MakeWorld();
  Read(first, world);
  auto* light = Last<CMAVOLight>(world);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetLight(), nullptr);
  EXPECT_EQ(save(), first);
}

// A light panel placed inside a light (alone, and in a world) made the
// save of the room's lights write without end
// (lighting/light-panel-under-light-hang.kec,
// lighting/world-light-panel-zmtool-write-hang.kec): the save stops at
// once, with one line, and writes no file.
TEST_F(EffectsTest, APanelInsideALightEndsTheSaveAtOnceWithOneLine) {
  const struct {
    const char* what;
    const char* script;
    bool inWorld;  // read into world 1, not beside it
  } cases[] = {
      {"alone", "class CMAVOPointLight\n{\n    name \"lamp\"\n    class CZMTrackEditorLightPanel\n    {\n    }\n}\n",
       true},
      {"in a world",
       "class CZMWorld\n{\n    id 1\n    class CMAVOPointLight\n    {\n        name \"lamp\"\n"
       "        class CZMTrackEditorLightPanel\n        {\n        }\n    }\n}\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.inWorld) MakeWorld();
    Read(c.script, c.inWorld ? world : top);
    CMAVOKelInstanceIterator panels(CZMTrackEditorLightPanel::ms_classId, 0);
    auto* panel = static_cast<CZMTrackEditorLightPanel*>(panels.Next());
    ASSERT_NE(panel, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(panel->SaveLights("room.kec", (disc.dir() + "/out").c_str()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Light panel: " + disc.dir() +
                        "/out/roomlighting.kec could not be written: CZMTrackEditorLightPanel \"\" would be written "
                        "inside itself\n");
    EXPECT_FALSE(std::filesystem::exists(disc.dir() + "/out"));
    delete Last<CZMWorld>();
    world = nullptr;
  }
}

TEST_F(LightPanelTest, NothingIsWrittenForAShortOrEscapingNameOrWithoutAFolder) {
  struct Case {
    const char* room;
    const char* file;  // "" for none
  };
  for (const Case& c : {Case{"a.k", ""}, Case{"", ""}, Case{"data\\..\\..\\x.kec", ""}, Case{"/etc/x.kec", ""},
                        Case{"room.kec", "roomlighting.kec"}}) {
    EXPECT_EQ(CZMTrackEditorLightPanel::LightingFileName(c.room), c.file) << c.room;
  }
  EXPECT_FALSE(panel->SaveLights("a.k", Output().c_str()));
  EXPECT_FALSE(panel->SaveLights("data\\rooms\\x.kec", nullptr));
  EXPECT_FALSE(std::filesystem::exists(Output()));
  // A folder that cannot be made is reported, not announced as saved.
  std::ofstream(disc.dir() + "/file") << "x";
  EXPECT_FALSE(panel->SaveLights("data\\rooms\\x.kec", (disc.dir() + "/file").c_str()));
}

}  // namespace
