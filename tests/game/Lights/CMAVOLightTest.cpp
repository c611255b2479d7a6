/*
 * Checks the light classes from script text through to the engine light and back to text. The
 * first group of tests reads small scripts and inspects the engine light behind the script object:
 * its kind, colours, attenuation, revision number and the nodes it affects. The second group
 * writes lights out, compares the exact text and reads that text into a fresh holder to compare
 * the two lights. Both groups reduce a light to a short string of numbers, so that one table row
 * can state everything expected of it. The last test changes the process's numeric locale and must
 * put it back before it ends.
 */
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "NiMain/NiAmbientLight.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiPointLight.h"
#include "game/Lights/CMAVOAmbientLight.h"
#include "game/Lights/CMAVODirectionalLight.h"
#include "game/Lights/CMAVOLight.h"
#include "game/Lights/CMAVOPointLight.h"
#include "game/Lights/CMAVOSpotLight.h"
#include "tests/game/SceneEffects/effects_test_support.h"

namespace {

using effectstest::EffectsTest;
using effectstest::ErrorLog;

// Tells whether the light affects the node; a null node gives false. The cast to NiNode is
// unchecked, so pass only nodes that really are NiNodes, not geometry.
bool LightsNode(NiLight* light, NiAVObject* node) {
  return node != nullptr && light->GetAffectedNodeList().Contains(static_cast<NiNode*>(node));
}

// Gives the three terms in the order constant, linear, quadratic. The %g format keeps six
// significant digits and drops trailing zeros, so the float 0.3 prints as "0.3" and 0.00004 as
// "4e-05"; the expected strings in the tables rely on that form.
std::string Attenuation(const NiPointLight* p) {
  char text[96];
  std::snprintf(text, sizeof text, "%g %g %g", double(p->GetConstantAttenuation()), double(p->GetLinearAttenuation()),
                double(p->GetQuadraticAttenuation()));
  return text;
}

class CMAVOLightTest : public EffectsTest {};

// Reads each class with an empty body and checks its defaults. The bare light and the spot light
// have no node at all, which the table states as an empty kind.
TEST_F(CMAVOLightTest, EachClassMakesItsEngineLight) {
  const struct {
    const char* className;
    const char* nodeKind;  // "" for no node
  } rows[] = {
      {"CMAVOLight", ""},
      {"CMAVOAmbientLight", "NiAmbientLight"},
      {"CMAVODirectionalLight", "NiDirectionalLight"},
      {"CMAVOPointLight", "NiPointLight"},
      {"CMAVOSpotLight", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    Read(std::string("class ") + row.className + "{ }");
    auto* light = Last<CMAVOLight>();
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->GetClassName(), row.className);
    EXPECT_EQ(light->GetEnableStage(), 0u);
    EXPECT_EQ(light->sceneLight, 0u);
    NiAVObject* node = light->GetNode();
    EXPECT_EQ(node != nullptr ? node->GetTypeRecord()->GetName() : "", std::string(row.nodeKind));
  }
  auto* point = Last<CMAVOPointLight>();
  ASSERT_NE(point, nullptr);
  // A point light that is given no attenuation line starts with linear 1 and the other two terms
  // 0; the keyword tables below take this as their starting point.
  EXPECT_EQ(Attenuation(point->GetPointLight()), "0 1 0");

  // This light is made by code instead of by a script, so the rotation checked here comes from its
  // creation and not from a line that was read.
  auto* sun = static_cast<CMAVODirectionalLight*>(CMAVODirectionalLight::Create(top));
  // The rows of the rotation a new directional light starts with. Its first column, 0.4854,
  // -0.4998, -0.7174, is where the x axis ends up, and so the direction expected further down.
  const f32 rows3[3][3] = {{0.4854f, 0.7174f, 0.4998f}, {-0.4998f, 0.6967f, -0.5146f}, {-0.7174f, 0.0f, 0.6967f}};
  const NiMatrix3& rotation = sun->GetNode()->GetRotate();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rotation.GetEntry(r, c), rows3[r][c], 1e-4f) << r << "," << c;
  }
  // The engine direction (1, 0, 0) turned by the rotation.
  sun->GetNode()->Update(0.0f, true);
  // The world direction follows the world transform, which is why the node is updated first.
  const NiPoint3 direction = static_cast<NiDirectionalLight*>(sun->GetNode())->GetWorldDirection();
  EXPECT_NEAR(direction.x, 0.4854f, 1e-4f);
  EXPECT_NEAR(direction.y, -0.4998f, 1e-4f);
  EXPECT_NEAR(direction.z, -0.7174f, 1e-4f);
}

// Tries three light classes under four kinds of parent. Only a parent whose node can hold children
// is lit; a geometry node, a missing node and a parent that is no game object each leave the
// affected list empty.
TEST_F(CMAVOLightTest, ALightLightsItsParentsNodeOnlyWhenThatIsANode) {
  auto* withNode = Make<CMAVOKelGame>();
  withNode->CreateNode();
  auto* leaf = Make<CMAVOKelGame>();
  // A geometry is a scene object but not an NiNode, so this parent has a node and still offers
  // nothing for a light to affect.
  leaf->SetNode(effectstest::Box("leaf", NiPoint3(0, 0, 0), NiPoint3(1, 1, 1)));
  auto* noNode = Make<CMAVOKelGame>();
  auto* script = CMAVOKelScript::Create(top);
  const struct {
    const char* name;
    CMAVOKel* parent;
    bool lit;
  } parents[] = {
      {"game object with a node", withNode, true},
      {"game object whose node is a geometry", leaf, false},
      {"game object without a node", noNode, false},
      {"plain script object", script, false},
  };
  for (const auto& parent : parents) {
    for (u32 classId :
         {CMAVOAmbientLight::ms_classId, CMAVODirectionalLight::ms_classId, CMAVOPointLight::ms_classId}) {
      SCOPED_TRACE(std::string(parent.name) + " / " +
                   CMAVOKelRegistrationManager::Get()->GetRegistration(classId)->GetName());
      auto* light = static_cast<CMAVOLight*>(CMAVOKelSystem::Get()->CreateObject(classId, parent.parent));
      // The engine light must exist under every parent, lit or not: a parent without a usable node
      // costs the light its target, not its engine object.
      NiLight* engineLight = light->GetLight();
      ASSERT_NE(engineLight, nullptr);
      EXPECT_EQ(engineLight->GetAffectedNodeList().Count(), parent.lit ? 1u : 0u);
      if (parent.lit) {
        EXPECT_TRUE(LightsNode(engineLight, withNode->GetNode()));
      }
      // Lights are not hung into the scene by their class.
      EXPECT_EQ(engineLight->GetParent(), nullptr);
    }
  }
}

// The settings of a light as one line: ambient, diffuse, specular, dimmer
// and (point lights) the attenuation.
std::string Settings(CMAVOLight* light) {
  // A light without an engine light gives the fixed text "no light", so callers can compare bare
  // and spot lights without testing for null first.
  NiLight* l = light->GetLight();
  if (l == nullptr) return "no light";
  char text[256];
  const NiColor& a = l->GetAmbientColor();
  const NiColor& d = l->GetDiffuseColor();
  const NiColor& s = l->GetSpecularColor();
  std::snprintf(text, sizeof text, "A %g %g %g D %g %g %g S %g %g %g M %g", double(a.r), double(a.g), double(a.b),
                double(d.r), double(d.g), double(d.b), double(s.r), double(s.g), double(s.b), double(l->GetDimmer()));
  std::string out = text;
  // Only point lights get the T part. Strings expected for ambient and directional lights
  // therefore end after the dimmer, as in "A 0.5 0.5 0.5 D 0 0 0 S 1 1 1 M 3".
  if (auto* p = NiKindCast<NiPointLight>(l)) out += " T " + Attenuation(p);
  return out;
}

// Each row gives a script line, the resulting settings and the rise of the revision number. A
// colour or dimmer line raises it by 1. An attenuation line raises it by 3 and clears the other
// two terms: "Constant 2.0" turns 0 1 0 into 2 0 0, and "Constant 1.0 Linear 0.5" raises it by 6
// and ends at 0 0.5 0.
TEST_F(CMAVOLightTest, KeywordsSetTheLightThroughItsSetters) {
  // 41 digits: beyond the float range, read as infinity.
  const std::string huge = "99999999999999999999999999999999999999999.0";
  const char* const kDefault = "A 1 1 1 D 1 1 1 S 1 1 1 M 1 T 0 1 0";
  const struct {
    std::string lines;
    const char* settings;
    u32 revisions;  // the revision's rise
    bool error;
  } rows[] = {
      {"Ambient 0.1, 0.2, 0.3", "A 0.1 0.2 0.3 D 1 1 1 S 1 1 1 M 1 T 0 1 0", 1, false},
      {"Diffuse 0.5, 0.25, 0", "A 1 1 1 D 0.5 0.25 0 S 1 1 1 M 1 T 0 1 0", 1, false},
      {"Specular 0, 0, 1", "A 1 1 1 D 1 1 1 S 0 0 1 M 1 T 0 1 0", 1, false},
      {"Multiplier 2.5", "A 1 1 1 D 1 1 1 S 1 1 1 M 2.5 T 0 1 0", 1, false},
      {"Constant 2.0", "A 1 1 1 D 1 1 1 S 1 1 1 M 1 T 2 0 0", 3, false},
      {"Quadratic 0.25", "A 1 1 1 D 1 1 1 S 1 1 1 M 1 T 0 0 0.25", 3, false},
      {"Constant 1.0 Linear 0.5", "A 1 1 1 D 1 1 1 S 1 1 1 M 1 T 0 0.5 0", 6, false},
      {"Linear 0.0", "A 1 1 1 D 1 1 1 S 1 1 1 M 1 T 0 0 0", 3, false},
      // Script errors: the line is ignored.
      {"Linear -0.5", kDefault, 0, true},
      {"Quadratic -1.0", kDefault, 0, true},
      {"Ambient 0.5, " + huge + ", 0.5", kDefault, 0, true},
      {"Multiplier -" + huge, kDefault, 0, true},
      {"Constant " + huge, kDefault, 0, true},
  };
  // A rejected line must leave both the settings and the revision untouched, so the bad rows
  // expect the default string and a rise of 0. One infinite component is enough to reject a whole
  // colour.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lines);
    ErrorLog errors;
    Read("class CMAVOPointLight{ " + row.lines + " SceneLight 0 }");
    auto* light = Last<CMAVOPointLight>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(Settings(light), row.settings);
    // A new engine light starts at revision 1.
    EXPECT_EQ(light->GetLight()->GetRevisionID(), 1u + row.revisions);
    EXPECT_EQ(!errors.lines.empty(), row.error);
    // The line after the bad one is still read.
    EXPECT_EQ(light->sceneLight, 0u);
  }
  // The shared keywords act on the other lights too; the bare and spot
  // lights read them and change nothing.
  for (const char* className : {"CMAVOAmbientLight", "CMAVODirectionalLight", "CMAVOSpotLight", "CMAVOLight"}) {
    SCOPED_TRACE(className);
    ErrorLog errors;
    Read(std::string("class ") + className +
         "{ Ambient 0.5, 0.5, 0.5 Diffuse 0.0, 0.0, 0.0 Specular 1.0, 1.0, 1.0 Multiplier 3.0 name \"after\" }");
    auto* light = Last<CMAVOLight>();
    // Whether the class has an engine light decides which text is expected. The name stands last
    // in the script, so finding it set shows that the lines before it were consumed, even by
    // lights that ignore them.
    const bool owns = light->GetLight() != nullptr;
    EXPECT_EQ(Settings(light), owns ? "A 0.5 0.5 0.5 D 0 0 0 S 1 1 1 M 3" : "no light");
    EXPECT_EQ(light->GetName().c_str(), std::string("after"));
    EXPECT_TRUE(errors.lines.empty());
  }
}

// Follows the affected list of a point light: one entry for its parent's node, a second once a
// matching world exists and SceneLight is on, and none after SceneLight 0.
TEST_F(CMAVOLightTest, SceneLightLightsTheWorldAndZeroDetachesEverything) {
  auto* holder = Make<CMAVOKelGame>();
  holder->CreateNode();
  NiAVObject* parentNode = holder->GetNode();

  // Without a race world of id 1 the flag is set and nothing more is lit.
  Read("class CMAVOPointLight{ SceneLight 1 }", holder);
  auto* lonely = Last<CMAVOPointLight>(holder);
  EXPECT_EQ(lonely->sceneLight, 1u);
  // The single entry is the parent's node, which the light got when it was made and which
  // SceneLight has not touched.
  EXPECT_EQ(lonely->GetLight()->GetAffectedNodeList().Count(), 1u);

  // A world of another id, or of a parent class, does not count.
  Read("class CZMWorld{ id 2 node }");
  Read("class CMAVOGameWorld{ id 1 node }");
  Read("class CMAVOPointLight{ SceneLight 1 }", holder);
  EXPECT_EQ(Last<CMAVOPointLight>(holder)->GetLight()->GetAffectedNodeList().Count(), 1u);

  MakeWorld();
  // Any value other than zero should count as on: 7 is stored as 1. The world has to exist before
  // this line is read, as the lights above gained nothing without one.
  Read("class CMAVOPointLight{ SceneLight 7 }", holder);
  auto* lamp = Last<CMAVOPointLight>(holder);
  NiLight* light = lamp->GetLight();
  EXPECT_EQ(lamp->sceneLight, 1u);
  EXPECT_TRUE(LightsNode(light, parentNode));
  EXPECT_TRUE(LightsNode(light, Scene()));
  EXPECT_EQ(light->GetAffectedNodeList().Count(), 2u);

  // Here the light itself is the object the text is read into, so the keyword changes the existing
  // light and no new one is made.
  Read("SceneLight 0", lamp);
  EXPECT_EQ(lamp->sceneLight, 0u);
  EXPECT_EQ(light->GetAffectedNodeList().Count(), 0u);
  // The link is kept at both ends, so the node's own effect list has to lose the light as well.
  EXPECT_FALSE(static_cast<NiNode*>(parentNode)->GetEffectList().Contains(light));

  // The spot light has no engine light: only the flag changes.
  Read("class CMAVOSpotLight{ SceneLight 1 }", holder);
  EXPECT_EQ(Last<CMAVOSpotLight>(holder)->sceneLight, 1u);
}

// A lighting file is outside input: a line no light knows is reported where
// it stands, naming its word (then its argument, which the reader takes as
// a statement of its own), and the lines and lights after it are read.
TEST_F(CMAVOLightTest, AnUnknownLineIsReportedOnceAndTheRestOfTheFileRead) {
  MakeWorld();
  ErrorLog errors;
  Read(
      "class CMAVOPointLight{ name \"lamp\" Brightness 3\n Diffuse 0.5, 0.25, 0.125 position 1.0, 2.0, 3.0 update }\n"
      "class CMAVOAmbientLight{ name \"fill\" Ambient 0.5, 0.5, 0.5 }\n",
      world);
  ASSERT_EQ(errors.lines.size(), 2u);
  EXPECT_NE(errors.lines[0].find("(1) : error: This METHOD token is not recognised by the current class, found "
                                 "'Brightness'"),
            std::string::npos)
      << errors.lines[0];
  EXPECT_NE(errors.lines[1].find("found '3'"), std::string::npos) << errors.lines[1];
  auto* lamp = static_cast<CMAVOPointLight*>(world->FindByName(CMAVOString("lamp")));
  auto* fill = static_cast<CMAVOAmbientLight*>(world->FindByName(CMAVOString("fill")));
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(lamp->GetLight()->GetDiffuseColor().g, 0.25f);
  // The position becomes a world translation only through the `update` on the same script line.
  EXPECT_EQ(lamp->GetNode()->GetWorldTranslate(), NiPoint3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(fill->GetLight()->GetAmbientColor().r, 0.5f);
}

// ---- Write-back -------------------------------------------------------------------------

class CMAVOLightWriteTest : public EffectsTest {};

// Compares the full text of every class, tabs and line breaks included. Whole numbers are written
// with one decimal and other colour values with four, as in 0.2500. The bare and spot lights write
// only an empty class body, so their names do not appear.
TEST_F(CMAVOLightWriteTest, EachClassWritesItsLines) {
  Read(
      "class CMAVOAmbientLight{ name \"room\" Ambient 0.5, 0.5, 0.5 }\n"
      "class CMAVOSpotLight{ name \"spot\" }\n"
      "class CMAVOLight{ name \"bare\" }\n"
      "class CMAVODirectionalLight{ name \"sun\" Ambient 0.25, 0.5, 0.75 Diffuse 1.0, 0.9, 0.8 Specular 0.0, 0.0, 0.0"
      " Multiplier 1.5 SceneLight 1 position 1.0, 2.0, 3.0 }\n"
      "class CMAVOPointLight{ Diffuse 1.0, 0.0, 0.0 Multiplier 10.0 Quadratic 0.005 position 0.0, 10.0, 5.5\n"
      "  class CMAVOPointLight{ name \"child\" Linear 2.0 } }\n");
  const std::string sun =
      "\n\nclass CMAVODirectionalLight{\n\tname \"sun\"\n\tAmbient 0.2500, 0.5000, 0.7500\n"
      "\tDiffuse 1.0, 0.9000, 0.8000\n\tSpecular 0.0, 0.0, 0.0\n\tMultiplier 1.5000\n\tSceneLight 1\n"
      "\tposition 1.0, 2.0, 3.0\n"
      // The rotation column by column, as `matrix` reads it; then the
      // world transform brought up to it (the light hangs under no node).
      "\tmatrix 0.4854, -0.4998, -0.7174, 0.7174, 0.6967, 0.0, 0.4998, -0.5146, 0.6967\n\tupdate \n}";
  // The quadratic line replaces the default linear one, as only one attenuation line is written.
  // The nested light is written inside its parent, one tab deeper, and an unnamed light still gets
  // an empty name line.
  const std::string point =
      "\n\nclass CMAVOPointLight{\n\tname \"\"\n\tAmbient 1.0, 1.0, 1.0\n\tDiffuse 1.0, 0.0, 0.0\n"
      "\tSpecular 1.0, 1.0, 1.0\n\tMultiplier 10.0\n\tQuadratic 0.005\n\tSceneLight 0\n\tposition 0.0, 10.0, 5.5000\n"
      "\tupdate \n\n\tclass CMAVOPointLight{\n\t\tname \"child\"\n\t\tAmbient 1.0, 1.0, 1.0\n\t\tDiffuse 1.0, 1.0, "
      "1.0\n"
      "\t\tSpecular 1.0, 1.0, 1.0\n\t\tMultiplier 1.0\n\t\tLinear 2.0\n\t\tSceneLight 0\n"
      "\t\tposition 0.0, 0.0, 0.0\n\t\tupdate \n\t}\n}";
  const struct {
    const char* className;
    std::string text;
  } rows[] = {
      {"CMAVOAmbientLight",
       "\n\nclass CMAVOAmbientLight{\n\tname \"room\"\n\tAmbient 0.5000, 0.5000, 0.5000\n\tDiffuse 1.0, 1.0, 1.0\n"
       "\tSpecular 1.0, 1.0, 1.0\n\tMultiplier 1.0\n\tSceneLight 0\n}"},
      {"CMAVOSpotLight", "\n\nclass CMAVOSpotLight{\n}"},
      {"CMAVOLight", "\n\nclass CMAVOLight{\n}"},
      {"CMAVODirectionalLight", sun},
      {"CMAVOPointLight", point},
  };
  // Walks the direct children of the top object in the order they were read, so the table must
  // keep the order of the script. The nested point light is not a step of its own; it is part of
  // its parent's text.
  CMAVOKel* object = top->First();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Write(object), row.text);
    object = top->Next(object);
  }
}

// Writes a light, reads the text into a new holder and compares the settings. The attenuation line
// must keep small values that four decimals would lose: 0.00004 has to come back as 4e-05. With
// all terms zero the line written is "Quadratic 0.0", which reads back as 0 0 0.
TEST_F(CMAVOLightWriteTest, WrittenLightsReadBackTheSame) {
  auto* source = CMAVOKelScript::Create(top);
  const struct {
    const char* lines;
    const char* line;  // the attenuation line written
    const char* attenuation;
  } rows[] = {
      {"", "Linear 1.0", "0 1 0"},
      {"Quadratic 0.005", "Quadratic 0.005", "0 0 0.005"},
      {"Quadratic 0.00004", "Quadratic 0.00004", "0 0 4e-05"},
      {"Constant 0.3", "Constant 0.3", "0.3 0 0"},
      {"Linear 0.0", "Quadratic 0.0", "0 0 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lines);
    // The ambient values survive the four decimals of the written text, 0.125 as 0.1250 and 0.3 as
    // 0.3000, so the settings strings can be compared exactly.
    Read(std::string("class CMAVOPointLight{ ") + row.lines + " Ambient 0.125, 0.3, 1.0 }", source);
    auto* light = Last<CMAVOPointLight>(source);
    const std::string text = Write(light);
    EXPECT_NE(text.find(std::string("\n\t") + row.line + "\n"), std::string::npos) << text;
    auto* copyHolder = CMAVOKelScript::Create(top);
    {
      ErrorLog errors;
      Read(text, copyHolder);
      EXPECT_TRUE(errors.lines.empty());
    }
    auto* copy = Last<CMAVOPointLight>(copyHolder);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Attenuation(copy->GetPointLight()), row.attenuation);
    EXPECT_EQ(Settings(copy), Settings(light));
    delete copyHolder;
  }

  // Two terms, which only code can make: the quadratic one is written.
  auto* light = static_cast<CMAVOPointLight*>(CMAVOPointLight::Create(source));
  // The linear term is still 1 from the light's creation, so the attenuation is now 0 1 0.5. A
  // script line would have cleared the linear term.
  light->GetPointLight()->SetQuadraticAttenuation(0.5f);
  // The capture spans only the write, so the report searched below can come from nothing else.
  testing::internal::CaptureStderr();
  const std::string text = Write(light);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("\n\tQuadratic 0.5\n"), std::string::npos) << text;
  EXPECT_NE(report.find("only Quadratic"), std::string::npos) << report;

  // The room's ambient light reads back with its name and colours.
  Read("class CMAVOAmbientLight{ name \"room\" Ambient 0.25, 0.5, 0.75 Diffuse 0.5, 0.5, 0.5 Multiplier 2.0 }", source);
  auto* room = Last<CMAVOAmbientLight>(source);
  auto* roomCopyHolder = CMAVOKelScript::Create(top);
  Read(Write(room), roomCopyHolder);
  auto* roomCopy = Last<CMAVOAmbientLight>(roomCopyHolder);
  ASSERT_NE(roomCopy, nullptr);
  EXPECT_STREQ(roomCopy->name.c_str(), "room");
  EXPECT_EQ(Settings(roomCopy), Settings(room));

  // The directional light's rotation reads back unchanged, and so do the
  // world transforms the renderer lights by (the direction the light
  // shines in, where the lamp stands): a saved room is lit as it was.
  Read("class CMAVODirectionalLight{ matrix 0.0, 0.0, -1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0 update }", source);
  auto* sun = Last<CMAVODirectionalLight>(source);
  Read("class CMAVOPointLight{ position 105.0, -62.0, 40.0 update }", source);
  auto* lamp = Last<CMAVOPointLight>(source);
  auto* copyHolder = CMAVOKelScript::Create(top);
  // Both texts go into one read; each begins with line breaks of its own, so they can simply be
  // joined.
  Read(Write(sun) + Write(lamp), copyHolder);
  auto* sunCopy = Last<CMAVODirectionalLight>(copyHolder);
  auto* lampCopy = Last<CMAVOPointLight>(copyHolder);
  ASSERT_NE(sunCopy, nullptr);
  ASSERT_NE(lampCopy, nullptr);
  // Compares the local and then the world rotation. The matrix is written with four decimals,
  // hence the tolerance instead of an exact comparison.
  for (const auto& [before, after] :
       {std::pair(&sun->GetNode()->GetRotate(), &sunCopy->GetNode()->GetRotate()),
        std::pair(&sun->GetNode()->GetWorldRotate(), &sunCopy->GetNode()->GetWorldRotate())}) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(after->GetEntry(r, c), before->GetEntry(r, c), 1e-4f);
    }
  }
  // Its x axis (the way it shines) turned to -z: straight down.
  EXPECT_NEAR(sunCopy->GetNode()->GetWorldRotate().GetEntry(2, 0), -1.0f, 1e-4f);
  const NiPoint3 where = lampCopy->GetNode()->GetWorldTranslate();
  // Whole-number coordinates are written without loss, so the position may be compared exactly.
  EXPECT_EQ(where, lamp->GetNode()->GetWorldTranslate());
  EXPECT_EQ(where, NiPoint3(105.0f, -62.0f, 40.0f));
}

// Writes the same two lights before and after switching to a locale with a decimal comma and
// expects identical text. The values include fractions, since whole numbers alone would exercise
// the separator less.
TEST_F(CMAVOLightWriteTest, TheTextIsTheSameUnderACommaDecimalLocale) {
  Read(
      "class CMAVODirectionalLight{ name \"sun\" Multiplier 1.5 }\n"
      "class CMAVOPointLight{ Quadratic 0.00004 position 0.5, 1.25, 2.0 }");
  const std::string sun = Write(Last<CMAVODirectionalLight>());
  const std::string point = Write(Last<CMAVOPointLight>());
  // Copied into a string at once, because a later setlocale call may overwrite the buffer the
  // returned pointer refers to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* chosen = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    // A locale that is not installed gives null and leaves the current one in force, so the loop
    // can try each spelling in turn.
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  // None installed: one is compiled into a folder of the test's own.
  char folder[] = "/tmp/zm-locale-XXXXXX";
  // mkdtemp fills in the X characters in place, which is why the name is a writable array. It runs
  // only when no installed locale was found, and the flag later tells the cleanup whether there is
  // a folder to remove.
  const bool made = chosen == nullptr && mkdtemp(folder) != nullptr;
  if (made) {
    const std::string command = std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      // The C library looks for compiled locales under LOCPATH, so it has to be set before
      // setlocale is asked for the new one.
      setenv("LOCPATH", folder, 1);
      if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) chosen = "de_DE.UTF-8 (compiled)";
    }
  }
  // Restores the locale, the environment and the disk when the test function is left, including
  // the early return of the skip below. It must be declared before that skip, or a failed attempt
  // would leave its folder behind.
  struct Restore {
    std::string locale;
    std::string folder;
    ~Restore() {
      std::setlocale(LC_NUMERIC, locale.c_str());
      unsetenv("LOCPATH");
      std::error_code ec;
      // An empty name means no folder was made. The error code overload reports failure without
      // throwing, which matters inside a destructor.
      if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
  } restore{saved, made ? folder : ""};
  if (chosen == nullptr) GTEST_SKIP() << "no comma-decimal locale can be had";
  // Prints 0.5 through the C library to prove that the comma is really in force; without "0,5"
  // here, equal texts below would show nothing.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  const std::string decimal = probe;
  const std::string sunThere = Write(Last<CMAVODirectionalLight>());
  const std::string pointThere = Write(Last<CMAVOPointLight>());
  EXPECT_EQ(decimal, "0,5") << chosen;
  EXPECT_EQ(sunThere, sun);
  EXPECT_EQ(pointThere, point);
}

}  // namespace
