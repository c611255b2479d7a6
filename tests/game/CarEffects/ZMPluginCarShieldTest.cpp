// The car shield on a race of the fixture data with a test texture: the
// fourteen faces, the attach with and without the race's effects node, the
// faces following the car while its shield shows, the slices' brightness
// around the band and the band's pace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiZBufferProperty.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/CarEffects/ZMPluginCarShield.h"
#include "tests/game/CarEffects/car_effects_support.h"

namespace {

// Checks the shield built from one texture: seven slices along the car, each with a front and a
// back face, so face f belongs to slice f / 2. The faces are built hidden and outside the scene
// when the script is read, and the first stage call from the countdown on attaches them. From then
// on each call copies the car's place and rotation to them while the car's shield flag is set, and
// moves a bright band from slice to slice. The tests drive this by setting the flag, the frame
// steps and the band directly, then calling the stage method by hand.
constexpr const char* kShieldLines = "class ZMPluginCarShield { tga \"data\\careffects\\testshield\" }";

class ShieldTest : public careffects::Fixture {
 protected:
  void SetUp() override {
    careffects::Fixture::SetUp();
    // The texture has to be on the disc before a race reads the car script that names it, and the
    // base SetUp has to come first to prepare that disc.
    careffects::WriteDiscFile(disc.dir(), "data/careffects/testshield.tga", careffects::SolidTga(40, 200, 255));
  }
  // Gives null when the race has no car, so callers check the result before using `car` or the
  // shield. The frame steps are set after the car has settled, so that each later stage call
  // counts as one frame until a test changes them.
  ZMPluginCarShield* StartShieldRace() {
    car = StartRace("shieldcar", careffects::CarScript(kShieldLines));
    if (car == nullptr) return nullptr;
    Settle(car);
    CMAVONDLInterface::Get()->scaledFrameSteps = 1.0f;
    return ExactChild<ZMPluginCarShield>(car);
  }
  // The face node holds its quad as its first child. The cast by kind gives null for another type.
  static NiTriShape* Shape(NiNode* face) { return NiKindCast<NiTriShape>(face->GetAt(0)); }
  static f32 Alpha(NiNode* face) { return ZMEffectMaterial(face)->GetAlpha(); }
  void CheckAttach(bool withEffectsUpdate);
  CZMCar* car = nullptr;
};

// Corner i and texture coordinate i belong to the same vertex.
struct ShieldFaceRow {
  u32 face;
  NiPoint3 corners[4];
  NiPoint2 uvs[4];
};

// A back face lists the corners of its front face in reverse, which turns its winding so that it
// is seen from the other side. Its u is mirrored as well: the corner (-2, -0.2, 0) has u = 0 on
// face 0 and u = 1 on face 1, so the picture is not reversed from behind. Faces 6 and 11 sample
// the front of slice 3 and the back of slice 5.
const ShieldFaceRow kShieldFaceRows[] = {
    {0,
     {{-2.0f, -0.2f, 0.0f}, {2.0f, -0.2f, 0.0f}, {2.0f, -0.2f, 2.5f}, {-2.0f, -0.2f, 2.5f}},
     {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}},
    {1,
     {{-2.0f, -0.2f, 2.5f}, {2.0f, -0.2f, 2.5f}, {2.0f, -0.2f, 0.0f}, {-2.0f, -0.2f, 0.0f}},
     {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}}},
    {6,
     {{-3.0f, -3.2f, -1.0f}, {3.0f, -3.2f, -1.0f}, {3.0f, -3.2f, 3.5f}, {-3.0f, -3.2f, 3.5f}},
     {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}},
    {11,
     {{-2.4f, -5.2f, 2.9f}, {2.4f, -5.2f, 2.9f}, {2.4f, -5.2f, -0.4f}, {-2.4f, -5.2f, -0.4f}},
     {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}}},
};

TEST_F(ShieldTest, TgaBuildsFourteenHiddenFacesSliceBySliceFrontThenBack) {
  ZMPluginCarShield* shield = StartShieldRace();
  ASSERT_NE(shield, nullptr);
  EXPECT_EQ(shield->GetEnableStage(), MAVO_PRESTAGE1);
  ASSERT_EQ(shield->faceCount, 14u);
  u32 children = 0;
  for (CMAVOKel* child = shield->First(); child != nullptr; child = child->GetNextSibling()) {
    ASSERT_EQ(child->GetClassId(), CMAVOKelGame::ms_classId);
    // The holders come in the same order as the faces array, so an index means the same in both.
    EXPECT_EQ(static_cast<CMAVOKelGame*>(child)->GetNode(), shield->faces[children]);
    ++children;
  }
  EXPECT_EQ(children, 14u);
  for (const ShieldFaceRow& row : kShieldFaceRows) {
    SCOPED_TRACE(row.face);
    NiNode* face = shield->faces[row.face];
    EXPECT_TRUE(face->GetAppCulled());
    NiTriShape* shape = Shape(face);
    ASSERT_NE(shape, nullptr);
    NiGeometryData* data = shape->GetModelData();
    ASSERT_EQ(data->GetVertexCount(), 4u);
    // Without normals and vertex colours, the look of a face comes from its texture and material
    // alone.
    EXPECT_EQ(data->GetNormals(), nullptr);
    EXPECT_EQ(data->GetColors(), nullptr);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(data->GetVertices()[i].x, row.corners[i].x, 1e-6f) << i;
      EXPECT_NEAR(data->GetVertices()[i].y, row.corners[i].y, 1e-6f) << i;
      EXPECT_NEAR(data->GetVertices()[i].z, row.corners[i].z, 1e-6f) << i;
      EXPECT_EQ(data->GetTextures()[i].x, row.uvs[i].x) << i;
      EXPECT_EQ(data->GetTextures()[i].y, row.uvs[i].y) << i;
    }
    auto* texturing = static_cast<NiTexturingProperty*>(shape->GetPropertyByType(NiProperty::TEXTURING));
    ASSERT_NE(texturing, nullptr);
    EXPECT_EQ(texturing->GetApplyMode(), u32(NiTexturingProperty::APPLY_MODULATE));
    EXPECT_NE(texturing->GetMap(NiTexturingProperty::BASE_INDEX)->m_spTexture, nullptr);
    EXPECT_EQ(texturing->GetMap(NiTexturingProperty::BASE_INDEX)->m_eFilter,
              u32(NiTexturingPropertyMap::FILTER_TRILERP));
    NiMaterialProperty* material = ZMEffectMaterial(face);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetDiffuse(), NiColor(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(material->GetEmissive(), NiColor(1.0f, 1.0f, 1.0f));
    // This is the value from the build. The first stage call with the shield up replaces it with
    // the slice's brightness.
    EXPECT_EQ(material->GetAlpha(), 0.4f);
    auto* alpha = static_cast<NiAlphaProperty*>(face->GetPropertyByType(NiProperty::ALPHA));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetFlags(), 0x160d);
    auto* depth = static_cast<NiZBufferProperty*>(face->GetPropertyByType(NiProperty::ZBUFFER));
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(depth->GetTest());
    // Nearer objects still cover the faces, but the translucent faces write no depth, so they do
    // not block what is drawn behind them later.
    EXPECT_FALSE(depth->GetWrite());
    EXPECT_EQ(depth->GetTestFunction(), u32(NiZBufferProperty::TEST_LESSEQUAL));
  }
  // A second tga builds nothing.
  zmtest::ReadScript("tga \"data\\careffects\\testshield\"", shield);
  EXPECT_EQ(shield->faceCount, 14u);
  // No parent yet: the faces join the scene on a stage call, not when the script is read.
  EXPECT_EQ(shield->faces[0]->GetParent(), nullptr);
}

TEST_F(ShieldTest, TheSlicesBrightnessCountsAlongTheRowFromTheBand) {
  struct Row {
    s32 highlight;
    f32 alphas[7];
  };
  // The band's position is a face index, twice the slice, so 6 stands for slice 3. Brightness
  // falls with the distance in slices: 0.6, 0.45, 0.3, 0.1, then 0.05 for anything farther. With
  // the band at 12, slice 3 is three away from slice 6 and gets 0.1.
  const Row rows[] = {
      {6, {0.1f, 0.3f, 0.45f, 0.6f, 0.45f, 0.3f, 0.1f}},
      {0, {0.6f, 0.45f, 0.3f, 0.1f, 0.05f, 0.05f, 0.05f}},
      {12, {0.05f, 0.05f, 0.05f, 0.1f, 0.3f, 0.45f, 0.6f}},
  };
  for (const Row& row : rows) {
    for (u32 s = 0; s < 7; ++s) EXPECT_EQ(ZMPluginCarShield::SliceAlpha(s, row.highlight), row.alphas[s]) << s;
  }
  // On the faces, both of a slice alike.
  ZMPluginCarShield* shield = StartShieldRace();
  ASSERT_NE(shield, nullptr);
  car->shieldShown = 1;
  // One frame does not reach the band's limit, so the band is still at 6 when the brightness is
  // written.
  shield->highlight = 6;
  shield->PreStage1(CZMContextGame::StateRacing());
  for (u32 f = 0; f < 14; ++f) EXPECT_EQ(Alpha(shield->faces[f]), rows[0].alphas[f / 2]) << f;
}

TEST_F(ShieldTest, TheFacesFollowTheCarExactlyOnTheFramesItsShieldShows) {
  ZMPluginCarShield* shield = StartShieldRace();
  ASSERT_NE(shield, nullptr);
  NiMatrix3 turn;
  turn.MakeZRotation(0.5f);
  car->GetNode()->SetRotate(turn);
  // The faces take their place from this point of the car and their rotation from the car's node,
  // so the two are set apart from each other here.
  car->worldPoints[CZMCar::kPinPoint] = NiPoint3(4.0f, 5.0f, 6.0f);
  // Not racing yet: nothing attached.
  shield->PreStage1(CZMContextGame::StateStart());
  EXPECT_FALSE(shield->setUpDone);
  // The sequence covers turning on, turning off and staying in either state. It ends with the
  // shield up, which the paused check below needs.
  const s32 flag[] = {1, 0, 1, 1, 0, 0, 1};
  for (s32 shown : flag) {
    car->shieldShown = shown;
    EXPECT_EQ(shield->PreStage1(CZMContextGame::StateCountdown()), 0);
    for (u32 f = 0; f < 14; ++f) {
      NiNode* face = shield->faces[f];
      ASSERT_EQ(!face->GetAppCulled(), shown != 0) << f;
      // The selective update flag has to go with the visibility, so that hidden faces ask for no
      // updates.
      ASSERT_EQ((face->GetFlags() & NiAVObject::SELECTIVE_UPDATE_MASK) != 0, shown != 0) << f;
      if (shown != 0) {
        ASSERT_EQ(face->GetTranslate(), NiPoint3(4.0f, 5.0f, 6.0f));
        ASSERT_EQ(face->GetRotate(), turn);
      }
    }
  }
  // Paused: as it was, the band and its count too.
  const s32 highlight = shield->highlight;
  const f32 frames = shield->frameAccumulator;
  // The flag drops while the game is paused, yet the faces stay visible: a paused stage call does
  // not look at it.
  car->shieldShown = 0;
  shield->PreStage1(CZMContextGame::StatePaused());
  EXPECT_FALSE(shield->faces[0]->GetAppCulled());
  EXPECT_EQ(shield->highlight, highlight);
  EXPECT_EQ(shield->frameAccumulator, frames);
}

TEST_F(ShieldTest, TheBandMovesOnceMoreThanThreeFramesHaveGathered) {
  ZMPluginCarShield* shield = StartShieldRace();
  ASSERT_NE(shield, nullptr);
  car->shieldShown = 1;
  struct Row {
    f32 steps;
    s32 highlight;
  };
  // Three single frames gather 3, which is not more than 3; the fourth makes 4 and moves the band
  // by one slice, or two faces. Two frames of 2 do it again. The last row adds nothing and so
  // shows that the move brought the count back down to the limit or below.
  const Row rows[] = {{1.0f, 0}, {1.0f, 0}, {1.0f, 0}, {1.0f, 2}, {2.0f, 2}, {2.0f, 4}, {0.0f, 4}};
  for (const Row& row : rows) {
    CMAVONDLInterface::Get()->scaledFrameSteps = row.steps;
    shield->PreStage1(CZMContextGame::StateRacing());
    EXPECT_EQ(shield->highlight, row.highlight);
  }
  // From the tail back to the nose.
  shield->highlight = 12;
  // Already over the limit, and the steps are still 0 from the last row. From 12 the next position
  // would be 14, past the last face, so the band goes back to 0.
  shield->frameAccumulator = 3.5f;
  shield->PreStage1(CZMContextGame::StateRacing());
  EXPECT_EQ(shield->highlight, 0);
  // With the shield down the band stays.
  car->shieldShown = 0;
  // Five steps would be enough for a move by themselves, so the band standing still is due to the
  // lowered flag.
  CMAVONDLInterface::Get()->scaledFrameSteps = 5.0f;
  shield->PreStage1(CZMContextGame::StateRacing());
  EXPECT_EQ(shield->highlight, 0);
}

void ShieldTest::CheckAttach(bool withEffectsUpdate) {
  ZMPluginCarShield* shield = StartShieldRace();
  ASSERT_NE(shield, nullptr);
  // Removed before the first stage call, because that call chooses the parent.
  if (!withEffectsUpdate) delete EffectsUpdate();
  // A child of the script's own stays as it is.
  zmtest::ReadScript("class CMAVOKelGame { node }", shield);
  auto* own = static_cast<CMAVOKelGame*>(shield->Last());
  // This child is not one of the fourteen faces. Hiding it first shows that raising the shield
  // touches the faces it built and not whatever else hangs below the plug-in.
  own->GetNode()->SetAppCulled(true);
  car->shieldShown = 1;
  shield->PreStage1(CZMContextGame::StateRacing());
  EXPECT_TRUE(shield->setUpDone);
  for (u32 f = 0; f < 14; ++f) {
    NiNode* face = shield->faces[f];
    if (withEffectsUpdate) {
      EXPECT_EQ(face->GetParent(), World()->GetDynamicRoot()) << f;
      EXPECT_STREQ(face->GetName(), "Shield");
      EXPECT_NE(face->GetFlags() & 0x20, 0);
      EXPECT_NE(face->GetFlags() & 0x80, 0);
      EXPECT_EQ(face->GetFlags() & 0x40, 0);
    } else {
      // The fallback hangs the faces directly on the world's node and leaves them unnamed, but
      // setUpDone is still set.
      EXPECT_EQ(face->GetParent(), World()->GetNode()) << f;
      EXPECT_EQ(face->GetName(), nullptr);
    }
  }
  EXPECT_TRUE(own->GetNode()->GetAppCulled());
  // Once.
  NiNode* parent = shield->faces[0]->GetParent();
  // A second call must not attach the faces again or move them to another parent.
  shield->PreStage1(CZMContextGame::StateRacing());
  EXPECT_EQ(shield->faces[0]->GetParent(), parent);
}

TEST_F(ShieldTest, WithTheEffectsNodeTheFacesGoUnderTheDynamicRootNamed) { CheckAttach(true); }
TEST_F(ShieldTest, WithoutTheEffectsNodeTheFacesGoUnderTheWorldsNode) { CheckAttach(false); }

TEST_F(ShieldTest, WithoutTgaOrOutsideACarItShowsNothing) {
  CZMCar* bare = StartRace("bareshield", careffects::CarScript("class ZMPluginCarShield { }"));
  ASSERT_NE(bare, nullptr);
  auto* shield = ExactChild<ZMPluginCarShield>(bare);
  ASSERT_NE(shield, nullptr);
  bare->shieldShown = 1;
  // With no faces the plug-in has nothing to show, yet it returns 0 and stays on the car.
  EXPECT_EQ(shield->PreStage1(CZMContextGame::StateRacing()), 0);
  EXPECT_EQ(shield->faceCount, 0u);
  EXPECT_EQ(shield->First(), nullptr);
  // Created under the world, the plug-in has no car to follow. It answers 1, the request to be
  // deleted, and the test then deletes it as the caller would.
  auto* stray = static_cast<ZMPluginCarShield*>(ZMPluginCarShield::Create(World()));
  EXPECT_EQ(stray->PreStage1(CZMContextGame::StateRacing()), 1);
  delete stray;
}

}  // namespace
