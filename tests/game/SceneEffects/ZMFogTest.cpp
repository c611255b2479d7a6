/*
 * Checks what a ZMFog sets up while its script is read: a texture effect under its own node, the
 * nodes that effect acts on, and the corners of the room's fog box. Rooms are made of named
 * objects, and the fog finds them by name during reading, so MakeRoom must run before ReadFog. One
 * test covers a complete room in detail; the other runs a table of rooms and scripts that each
 * differ in one respect.
 */
#include <string>
#include <vector>

#include "NiMain/NiTexturingProperty.h"
#include "game/SceneEffects/ZMFog.h"
#include "tests/game/SceneEffects/effects_test_support.h"

namespace {

using effectstest::Box;
using effectstest::EffectsTest;
using effectstest::NamedNode;

// A 32-bit TGA, size x size, top-down.
std::vector<u8> FogTestTga(u8 size) {
  std::vector<u8> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, size, 0, size, 0, 32, 0x28};
  // Four bytes per pixel follow the 18 already there: size 4 adds 64, for 82 in all.
  bytes.resize(bytes.size() + 4u * size * size, 0xC0);
  return bytes;
}

// Text lets the table hold corners as plain literals; %g prints whole numbers without decimals, as
// in "(30, 40, 2)".
std::string FogTestPoint(const NiPoint3& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", double(p.x), double(p.y), double(p.z));
  return text;
}

// A null effect or node counts as not affected. The cast is unchecked, so callers must pass an
// object that really is an NiNode.
bool FogTestAffects(NiDynamicEffect* effect, NiAVObject* node) {
  return effect != nullptr && node != nullptr && effect->GetAffectedNodeList().Contains(static_cast<NiNode*>(node));
}

class ZMFogTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    disc.Write("fog.tga", FogTestTga(4));
    MakeWorld();
  }
  // The room: "fogdummy" and "extra" nodes, a "fogbox" geometry at
  // (50, 60, 0) spanning (-10, -20, -1) .. (30, 40, 2).
  void MakeRoom(bool dummy = true, bool fogbox = true) {
    if (dummy) Scene()->AddChild(NamedNode("fogdummy"));
    // Added whatever the flags say, so AttachOther has its target in every row of the table.
    Scene()->AddChild(NamedNode("extra"));
    if (fogbox) {
      NiTriStrips* box = Box("fogbox", NiPoint3(-10, -20, -1), NiPoint3(30, 40, 2));
      box->SetTranslate(NiPoint3(50, 60, 0));
      Scene()->AddChild(box);
    }
  }
  ZMFog* ReadFog(const std::string& lines) {
    Read("class ZMFog{ " + lines + " }", world);
    return Last<ZMFog>(world);
  }
  NiAVObject* Named(const char* name) { return Scene()->FindObjectByName(name); }
};

TEST_F(ZMFogTest, FogMapProjectsTheTextureOntoTheDummy) {
  MakeRoom();
  ZMFog* fog = ReadFog("node FogMap \"fog\" AttachOther \"extra\"");
  EXPECT_EQ(fog->GetEnableStage(), 0u);
  EXPECT_EQ(fog->propagatestage, 0u);
  NiTextureEffect* effect = fog->fogEffect;
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetParent(), fog->GetNode());
  EXPECT_NE(effect->GetTexture(), nullptr);
  EXPECT_EQ(effect->m_eFilter, u32(NiTexturingPropertyMap::FILTER_BILERP));
  EXPECT_EQ(effect->m_eClamp, u32(NiTexturingPropertyMap::CLAMP_S_CLAMP_T));
  EXPECT_EQ(effect->m_eTextureMode, u32(NiTextureEffect::FOG_MAP));
  EXPECT_EQ(effect->m_eCoordMode, u32(NiTextureEffect::WORLD_PARALLEL));
  // The angle is 1.57, not an exact quarter turn: its cosine is about 0.0008, far above the 1e-6
  // tolerance, so a matrix with plain zeros there would fail.
  const f32 c = std::cos(1.57f);
  const f32 s = std::sin(1.57f);
  const f32 rows[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(effect->m_kModelProjMat.GetEntry(r, k), rows[r][k], 1e-6f);
  }
  EXPECT_EQ(effect->m_kModelProjTrans, NiPoint3(0.5f, -0.05f, 0.0f));
  EXPECT_EQ(effect->GetScale(), 1000.0f);
  EXPECT_TRUE(effect->GetSwitch());
  EXPECT_TRUE(FogTestAffects(effect, Named("fogdummy")));
  EXPECT_TRUE(FogTestAffects(effect, Named("extra")));
  // The corners in the fog box's model space.
  EXPECT_EQ(fog->fogBox, Named("fogbox"));
  // The box's translation of (50, 60, 0) is left out; with it the upper corner would be (80, 100,
  // 2).
  EXPECT_EQ(FogTestPoint(fog->lower), "(-10, -20, -1)");
  EXPECT_EQ(FogTestPoint(fog->upper), "(30, 40, 2)");
}

TEST_F(ZMFogTest, RoomsWithoutThePartsFogLess) {
  const struct {
    const char* name;
    bool dummy;
    bool fogbox;
    const char* lines;
    bool leafDummy;        // "fogdummy" is a geometry
    u32 effectsUnderNode;  // effects made under the fog's node
    bool effect;           // the fog effect is set
    const char* upper;     // the fog box's upper corner
    const char* report;    // a debug line that must appear, or ""
  } rows[] = {
      {"no node", true, true, "FogMap \"fog\" AttachOther \"extra\"", false, 0, false, "(0, 0, 0)", ""},
      {"no fogdummy", false, true, "node FogMap \"fog\" AttachOther \"extra\"", false, 1, false, "(0, 0, 0)", ""},
      {"no fogbox", true, false, "node FogMap \"fog\" AttachOther \"extra\"", false, 1, true, "(0, 0, 0)", ""},
      {"two FogMap lines", true, true, "node FogMap \"fog\" FogMap \"fog\" AttachOther \"extra\"", false, 2, true,
       "(30, 40, 2)", ""},
      {"missing texture", true, true, "node FogMap \"none\" AttachOther \"extra\"", false, 0, false, "(0, 0, 0)",
       "'none' does not load"},
      {"a leaf named fogdummy", false, true, "node FogMap \"fog\" AttachOther \"extra\"", true, 1, false, "(0, 0, 0)",
       "'fogdummy' is no node"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows share one scene, so the previous row's objects are removed first; otherwise a
    // lookup by name could still find a part this row is meant to lack.
    for (NiAVObject* old : {Named("fogdummy"), Named("extra"), Named("fogbox")}) {
      if (old != nullptr) old->GetParent()->RemoveChild(old);
    }
    MakeRoom(row.dummy, row.fogbox);
    // The leaf row makes its room without the dummy node, so this geometry is the only object of
    // that name.
    if (row.leafDummy) Scene()->AddChild(Box("fogdummy", NiPoint3(0, 0, 0), NiPoint3(1, 1, 1)));
    testing::internal::CaptureStderr();
    ZMFog* fog = ReadFog(row.lines);
    const std::string report = testing::internal::GetCapturedStderr();
    if (row.report[0] != '\0') {
      EXPECT_NE(report.find(row.report), std::string::npos) << report;
    }
    auto* own = NiKindCast<NiNode>(fog->GetNode());
    // An effect can be made without becoming the fog effect: without a usable "fogdummy" one hangs
    // under the node while fogEffect stays null. A fog without a node counts as 0.
    EXPECT_EQ(own != nullptr ? own->GetArrayCount() : 0u, row.effectsUnderNode);
    EXPECT_EQ(fog->fogEffect != nullptr, row.effect);
    if (row.effect) {
      // The last effect made is the fog effect.
      EXPECT_EQ(own->GetAt(own->GetArrayCount() - 1), fog->fogEffect);
      EXPECT_TRUE(FogTestAffects(fog->fogEffect, Named("fogdummy")));
      // With two FogMap lines, AttachOther comes after both, so "extra" must be on the second
      // effect's list.
      EXPECT_TRUE(FogTestAffects(fog->fogEffect, Named("extra")));
    }
    // Nothing in the room is fogged without the effect.
    for (const char* name : {"fogdummy", "extra"}) {
      auto* node = NiKindCast<NiNode>(Named(name));
      // The cast gives null for the geometry named "fogdummy", which is skipped because only nodes
      // are asked for an effect list.
      if (node != nullptr && !row.effect) {
        EXPECT_EQ(node->GetEffectList().Count(), 0u) << name;
      }
    }
    // The corners are taken only along with a fog effect: the "missing texture" room has a fog
    // box, yet its upper corner stays zero.
    EXPECT_EQ(FogTestPoint(fog->upper), row.upper);
    delete fog;
  }
}

}  // namespace
