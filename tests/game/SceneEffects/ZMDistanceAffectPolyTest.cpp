// The distance-faded polygon: how it takes over the room's object and how
// its alpha follows the camera's distance.
#include <string>

#include "NiMain/NiMaterialProperty.h"
#include "game/SceneEffects/ZMDistanceAffectPoly.h"
#include "tests/game/SceneEffects/effects_test_support.h"

namespace {

using effectstest::Box;
using effectstest::ScreenEffectsTest;

class ZMDistanceAffectPolyTest : public ScreenEffectsTest {
 protected:
  // The room's "lightshaft" at (0, 0, 0) with a grey material at alpha 0.3,
  // and "pane" without a material.
  void SetUp() override {
    ScreenEffectsTest::SetUp();
    NiTriStrips* shaft = Box("lightshaft", NiPoint3(-1, -1, -1), NiPoint3(1, 1, 1));
    material = MAVO_NEW NiMaterialProperty;
    material->SetAmbient(NiColor(0.2f, 0.2f, 0.2f));
    material->SetDiffuse(NiColor(0.3f, 0.3f, 0.3f));
    material->SetSpecular(NiColor(0.4f, 0.5f, 0.6f));
    material->SetAlpha(0.3f);
    shaft->GetPropertyList().AddHead(NiRefPtr<NiProperty>(material));
    Scene()->AddChild(shaft);
    Scene()->AddChild(Box("pane", NiPoint3(-1, -1, -1), NiPoint3(1, 1, 1)));
    Scene()->Update(0.0f, true);
  }
  ZMDistanceAffectPoly* MakeFade(CMAVOKel* parent, const std::string& lines) {
    Read("class ZMDistanceAffectPoly{ " + lines + " }", parent);
    return Last<ZMDistanceAffectPoly>(parent);
  }

  NiMaterialProperty* material = nullptr;
};

TEST_F(ZMDistanceAffectPolyTest, PolyNameMakesTheObjectWhiteAtTheFarAlpha) {
  CMAVOGameCamera* camera = MakeCamera(NiPoint3(500, 0, 0));
  const u32 revision = material->GetRevisionID();
  ZMDistanceAffectPoly* fade = MakeFade(camera, "PolyName \"lightshaft\" PolyName \"pane\"");
  // The second name is ignored once the first was found.
  EXPECT_EQ(fade->GetNode(), Scene()->FindObjectByName("lightshaft"));
  // It stays in the room.
  EXPECT_EQ(fade->GetNode()->GetParent(), Scene());
  EXPECT_FLOAT_EQ(material->GetAlpha(), 0.59f);
  EXPECT_EQ(material->GetAmbient(), NiColor(1, 1, 1));
  EXPECT_EQ(material->GetDiffuse(), NiColor(1, 1, 1));
  EXPECT_EQ(material->GetEmissive(), NiColor(1, 1, 1));
  EXPECT_EQ(material->GetSpecular(), NiColor(0.4f, 0.5f, 0.6f));
  EXPECT_EQ(material->GetRevisionID(), revision + 4);
  // Destroying it takes the object out of the room.
  delete fade;
  EXPECT_EQ(Scene()->FindObjectByName("lightshaft"), nullptr);
  delete camera;
}

TEST_F(ZMDistanceAffectPolyTest, AlphaFallsWithTheCamerasSquaredDistance) {
  CMAVOGameCamera* camera = MakeCamera(NiPoint3(400, 0, 0));
  ZMDistanceAffectPoly* fade = MakeFade(camera, "PolyName \"lightshaft\"");
  // Each step moves the camera, runs a frame and reads the alpha; beyond
  // 300 units it keeps what it had.
  const struct {
    f32 distance;
    f32 alpha;
  } steps[] = {{400, 0.59f}, {270, 0.40f}, {400, 0.40f}, {150, 0.0f}, {299, 0.5834f}, {0, 0.0f}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.distance);
    MoveCamera(camera, NiPoint3(0, step.distance, 0));
    EXPECT_EQ(fade->PreStage1(0), 0);
    EXPECT_NEAR(material->GetAlpha(), step.alpha, 1e-3f);
  }
  delete camera;
}

TEST_F(ZMDistanceAffectPolyTest, WithoutANodeItGoesAndWithoutACameraItKeepsItsAlpha) {
  const u32 revision = material->GetRevisionID();
  // A name the room lacks: gone in the first frame, the room untouched.
  CMAVOGameCamera* camera = MakeCamera(NiPoint3(10, 0, 0));
  ZMDistanceAffectPoly* missing = MakeFade(camera, "PolyName \"nothing\"");
  EXPECT_EQ(missing->GetNode(), nullptr);
  EXPECT_EQ(missing->PreStage1(0), 1);
  delete missing;
  EXPECT_EQ(material->GetAlpha(), 0.3f);
  EXPECT_EQ(material->GetRevisionID(), revision);
  EXPECT_NE(Scene()->FindObjectByName("lightshaft"), nullptr);

  // Under the world, not a camera: 0.59 however near.
  ZMDistanceAffectPoly* uncamera = MakeFade(world, "PolyName \"lightshaft\"");
  EXPECT_EQ(uncamera->PreStage1(0), 0);
  EXPECT_FLOAT_EQ(material->GetAlpha(), 0.59f);
  delete uncamera;

  // An object without a material is taken and left as it is.
  ZMDistanceAffectPoly* pane = MakeFade(camera, "PolyName \"pane\"");
  EXPECT_EQ(pane->GetNode(), Scene()->FindObjectByName("pane"));
  EXPECT_EQ(pane->PreStage1(0), 0);
  EXPECT_EQ(pane->GetNode()->GetPropertyByType(NiProperty::MATERIAL), nullptr);
  delete camera;
}

}  // namespace
