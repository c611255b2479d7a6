// The room's lighting, fog and visibility spaces on screen: the program
// compiles a room script headless and dumps its frames. Each picture is
// checked against a committed golden and at probes worked out by hand from
// the lighting formulas, so a golden cannot hold a fault.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiVertexColorProperty.h"
#include "engine/Mem/MAVONew.h"
#include "tests/game/SceneEffects/effects_test_support.h"
#include "tests/support/SceneFiles.h"
#include "tests/support/ScriptRoot.h"
#include "tests/tools/CommandLineSupport.h"

namespace {

// The floor: 5 x 5 vertices 10 apart in x (-20 .. 20) and 7.5 apart in y
// (-15 .. 15) in the plane z = 0, facing up, grey (diffuse 0.5).
constexpr int kFloorColumns = 5;
constexpr int kFloorRows = 5;
NiPoint3 FloorVertex(int column, int row) { return NiPoint3(-20.0f + 10.0f * column, -15.0f + 7.5f * row, 0.0f); }

NiTriShape* FloorShape() {
  const u16 count = kFloorColumns * kFloorRows;
  NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, count);
  NiPoint3* normals = MAVO_NEW_ARRAY(NiPoint3, count);
  for (int r = 0; r < kFloorRows; ++r) {
    for (int c = 0; c < kFloorColumns; ++c) {
      vertices[r * kFloorColumns + c] = FloorVertex(c, r);
      normals[r * kFloorColumns + c] = NiPoint3(0.0f, 0.0f, 1.0f);
    }
  }
  const u16 quads = (kFloorColumns - 1) * (kFloorRows - 1);
  u16* indices = MAVO_NEW_ARRAY(u16, quads * 6u);
  u16* out = indices;
  for (int r = 0; r + 1 < kFloorRows; ++r) {
    for (int c = 0; c + 1 < kFloorColumns; ++c) {
      const u16 a = u16(r * kFloorColumns + c);
      const u16 b = u16(a + 1);
      const u16 d = u16(a + kFloorColumns);
      const u16 e = u16(d + 1);
      for (u16 i : {a, b, e, a, e, d}) *out++ = i;
    }
  }
  auto* floor = MAVO_NEW NiTriShape(count, vertices, normals, nullptr, nullptr, u16(quads * 2), indices);
  floor->SetName("floor");
  auto* material = MAVO_NEW NiMaterialProperty;
  material->SetAmbient(NiColor(0.0f, 0.0f, 0.0f));
  material->SetDiffuse(NiColor(0.5f, 0.5f, 0.5f));
  material->SetEmissive(NiColor(0.0f, 0.0f, 0.0f));
  floor->GetPropertyList().AddHead(material);
  return floor;
}

// An unlit quad of one colour in the plane z = height over x0 .. x1,
// y0 .. y1, drawn from both sides.
NiTriShape* FlatQuad(const char* name, f32 x0, f32 x1, f32 y0, f32 y1, f32 height, const NiColorRGBA& colour) {
  NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, 4);
  vertices[0] = NiPoint3(x0, y0, height);
  vertices[1] = NiPoint3(x1, y0, height);
  vertices[2] = NiPoint3(x1, y1, height);
  vertices[3] = NiPoint3(x0, y1, height);
  NiColorRGBA* colours = MAVO_NEW_ARRAY(NiColorRGBA, 4);
  for (int i = 0; i < 4; ++i) colours[i] = colour;
  u16* indices = MAVO_NEW_ARRAY(u16, 12);
  const u16 order[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  for (int i = 0; i < 12; ++i) indices[i] = order[i];
  auto* quad = MAVO_NEW NiTriShape(4, vertices, nullptr, colours, nullptr, 4, indices);
  quad->SetName(name);
  auto* vertexColor = MAVO_NEW NiVertexColorProperty;
  vertexColor->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
  vertexColor->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  quad->GetPropertyList().AddHead(vertexColor);
  return quad;
}

std::string SaveNif(NiAVObject* root) {
  NiRefPtr<NiAVObject> hold = root;
  return zmtest::NifText(root);
}

// The room: the floor under a "fogdummy" node, a red "wall" quad hovering
// at z = 5 over x -5 .. 5, y -5 .. 5, a box geometry "pvsbox" around the
// space x -30 .. 30, y -30 .. 30, z 50 .. 150 (where the camera stands;
// the space takes it out of the scene) and a hidden "fogbox" geometry;
// with the sun, a "sundummy" node at (-10, 100, 100) and a hidden "sunbox"
// over x -50 .. 50, y -50 .. 50.
std::string RoomNif(bool withFloor, bool withSpace, bool withSun = false) {
  NiNode* room = MAVO_NEW NiNode;
  room->SetName("room");
  NiNode* dummy = MAVO_NEW NiNode;
  dummy->SetName("fogdummy");
  if (withFloor) dummy->AddChild(FloorShape());
  room->AddChild(dummy);
  room->AddChild(FlatQuad("wall", -5, 5, -5, 5, 5, NiColorRGBA(1, 0, 0, 1)));
  if (withSpace) room->AddChild(effectstest::Box("pvsbox", NiPoint3(-30, -30, 50), NiPoint3(30, 30, 150)));
  NiAVObject* fogbox = effectstest::Box("fogbox", NiPoint3(-100, -100, -10), NiPoint3(100, 100, 10));
  fogbox->SetAppCulled(true);
  room->AddChild(fogbox);
  if (withSun) {
    room->AddChild(effectstest::NamedNode("sundummy", NiPoint3(-10, 100, 100)));
    NiAVObject* sunbox = effectstest::Box("sunbox", NiPoint3(-50, -50, -10), NiPoint3(50, 50, 10));
    sunbox->SetAppCulled(true);
    room->AddChild(sunbox);
  }
  return SaveNif(room);
}

struct PixelImage {
  u32 width = 0;
  u32 height = 0;
  std::vector<u8> rgb;
};

bool ReadPixelPng(const std::string& path, PixelImage* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  image->rgb.resize(PNG_IMAGE_SIZE(png));
  image->width = png.width;
  image->height = png.height;
  if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}

// The golden's path; ZM_UPDATE_GOLDENS=1 copies the frame there instead
// of comparing (look at it before committing it).
void ExpectGolden(const std::string& frame, const std::string& name) {
  const std::string golden = std::string(ZM_EFFECTS_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("ZM_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::copy_file(frame, golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  PixelImage actual;
  PixelImage expected;
  ASSERT_TRUE(ReadPixelPng(frame, &actual)) << frame;
  ASSERT_TRUE(ReadPixelPng(golden, &expected)) << "no golden " << golden << " (ZM_UPDATE_GOLDENS=1 writes it)";
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < actual.rgb.size(); ++i) differing += actual.rgb[i] != expected.rgb[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u) << name << ": " << differing << " channel values differ from " << golden;
}

// Whether the pixel is within the tolerance of the grey level (or colour).
::testing::AssertionResult PixelNear(const PixelImage& image, int x, int y, int r, int g, int b, int tolerance) {
  const u8* p = &image.rgb[(std::size_t(y) * image.width + std::size_t(x)) * 3];
  if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ", " << int(p[1])
                                       << ", " << int(p[2]) << ", not " << r << ", " << g << ", " << b;
}

// The camera stands at (0, 0, 100) looking straight down (+x right, +y up
// on screen); its frustum (0.25 x 0.1875 at distance 1) maps the floor
// plane 100 below at 12.8 pixels a unit around the screen's centre.
int ScreenX(const NiPoint3& p) { return int(std::lround(320.0 + 12.8 * p.x)); }
int ScreenY(const NiPoint3& p) { return int(std::lround(240.0 - 12.8 * p.y)); }

// The lit grey of a vertex: the material byte times the clamped light sum.
int LitGrey(f32 sum) {
  const f32 material = std::floor(0.5f * 255.0f);
  const f32 v = material * std::fmin(std::fmax(sum, 0.0f), 1.0f);
  return int(v + 0.5f);
}

// The floor's inner vertices that the wall does not cover.
const std::pair<int, int> kProbes[] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}};

// Each probe vertex shows the grey that `expected` works out for it.
template <class Expected>
void ExpectFloorProbes(const PixelImage& image, Expected expected) {
  for (const auto& [c, r] : kProbes) {
    const NiPoint3 v = FloorVertex(c, r);
    const int grey = expected(v);
    EXPECT_TRUE(PixelNear(image, ScreenX(v), ScreenY(v), grey, grey, grey, 3)) << c << "," << r;
  }
}

const char* const kCamera =
    "class CMAVOGameCamera{ background 0, 0, 1 position 0, 0, 100 matrix 1, 0, 0, 0, 0, -1, 0, 1, 0 update }";

class ZMSceneLightingPixelTest : public ::testing::Test {
 protected:
  // Runs the room script (the world's children) for 4 frames and reads the
  // last frame.
  // The room's visibility-space tests leave the floor out, so that the
  // background shows where the wall is hidden.
  PixelImage Run(const std::string& worldLines, const std::string& out, const std::string& golden) {
    const bool spaces = worldLines.find("ZMPVSSpace") != std::string::npos;
    const bool sun = worldLines.find("ZMLensFlare") != std::string::npos;
    folder_.Write("disc/room.nif", RoomNif(!spaces, spaces, sun));
    if (sun) {
      folder_.Write("disc/data/SceneEffects/LF_star.tga", WhiteTga());
      folder_.Write("disc/data/SceneEffects/LF_circle.tga", WhiteTga());
    }
    folder_.Write("disc/fog.tga", FogTga());
    const std::string script =
        "class CMAVOResourceManager{ }\n"
        "class CMAVOContextGame{ renderer 640, 480, 0 imageconvertor alphasorter\n"
        "  class CZMWorld{ id 1 node\n"
        "    class CMAVOKelGame{ nif \"room.nif\" update }\n" +
        worldLines + "\n    update\n  }\n}\n";
    std::vector<std::string> args = zmtest::WriteScene(folder_, "room.kec", script);
    args.insert(args.end(), {"--frames", "4", "--dump-frames", out});
    const ProgramRun run = folder_.Run(ZM_TEST_ZARMINDALE, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string frame = folder_.Path(out + "/frame_000003.png");
    PixelImage image;
    EXPECT_TRUE(ReadPixelPng(frame, &image)) << run.err;
    if (!golden.empty() && image.width != 0) ExpectGolden(frame, golden);
    return image;
  }
  // A 2 x 2 fog texture: white, opaque (exact in every texel format).
  static std::string FogTga() {
    std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    bytes.append(16, char(0xFF));
    return bytes;
  }
  // A 2 x 2 opaque white texture.
  static std::string WhiteTga() { return FogTga(); }
  ProgramFolder folder_;
};

TEST_F(ZMSceneLightingPixelTest, DirectionalLightShadesTheFloorByItsAngle) {
  const PixelImage image =
      Run(std::string("    class CMAVODirectionalLight{ Ambient 0, 0, 0 SceneLight 1 update }\n    ") + kCamera, "out",
          "lighting_directional_floor");
  ASSERT_EQ(image.width, 640u);
  // The light shines along the first column of Rz(0.8) Ry(-0.8):
  // N.L = 0.7174 everywhere on the floor.
  ExpectFloorProbes(image, [](const NiPoint3&) { return LitGrey(0.7174f); });
  EXPECT_TRUE(PixelNear(image, 320, 240, 255, 0, 0, 24));  // the wall
  EXPECT_TRUE(PixelNear(image, 10, 10, 0, 0, 255, 24));    // beside the floor
}

TEST_F(ZMSceneLightingPixelTest, PointLightFallsOffByItsAttenuation) {
  const PixelImage image = Run(std::string("    class CMAVOPointLight{ Ambient 0, 0, 0 Quadratic 0.01 position 0, 0, 10"
                                           " SceneLight 1 update }\n    ") +
                                   kCamera,
                               "out", "lighting_point_floor");
  ASSERT_EQ(image.width, 640u);
  // At a floor vertex d = |v - (0, 0, 10)|: N.L = 10 / d, attenuation
  // 1 / (0.01 d^2).
  ExpectFloorProbes(image, [](const NiPoint3& v) {
    const f32 d = std::sqrt(v.x * v.x + v.y * v.y + 100.0f);
    return LitGrey((10.0f / d) / (0.01f * d * d));
  });
  // Linear 1 (the default) puts a quarter of that on (0, -7.5): d = 12.5.
  const PixelImage linear = Run(std::string("    class CMAVOPointLight{ Ambient 0, 0, 0 position 0, 0, 10"
                                            " SceneLight 1 update }\n    ") +
                                    kCamera,
                                "out_linear", "");
  const NiPoint3 v = FloorVertex(2, 1);
  const int grey = LitGrey((10.0f / 12.5f) / 12.5f);
  EXPECT_TRUE(PixelNear(linear, ScreenX(v), ScreenY(v), grey, grey, grey, 3));
}

TEST_F(ZMSceneLightingPixelTest, FogMapCoversTheDummysFloor) {
  const PixelImage image = Run(std::string("    class CMAVODirectionalLight{ Ambient 0, 0, 0 SceneLight 1 update }\n"
                                           "    class ZMFog{ node FogMap \"fog\" }\n    ") +
                                   kCamera,
                               "out", "lighting_fogged_floor");
  ASSERT_EQ(image.width, 640u);
  // The opaque fog texel replaces the lit grey on everything under
  // "fogdummy"; the wall beside it keeps its colour.
  ExpectFloorProbes(image, [](const NiPoint3&) { return 255; });
  EXPECT_TRUE(PixelNear(image, 320, 240, 255, 0, 0, 24));
  EXPECT_TRUE(PixelNear(image, 10, 10, 0, 0, 255, 24));
}

TEST_F(ZMSceneLightingPixelTest, VisibilitySpaceHidesTheWallFromItsOwnView) {
  const std::string space = "    class ZMPVSSpace{ id 1 rname \"pvsbox\", 0 Vis \"wall\" }\n";
  const std::string down = " matrix 1, 0, 0, 0, 0, -1, 0, 1, 0 update }";
  const struct {
    const char* golden;
    std::string lines;
    bool split;        // two views side by side
    bool wallAtLeft;   // the wall shows at the centre of the (left) view
    bool wallAtRight;  // at the centre of the right view
  } rows[] = {
      {"visibility_inside",
       space + "    class ZMPluginPVS{ class CMAVOGameCamera{ background 0, 0, 1 position 0, 0, 100" + down + " }",
       false, false, false},
      {"visibility_above",
       space + "    class ZMPluginPVS{ class CMAVOGameCamera{ background 0, 0, 1 position 0, 0, 200" + down + " }",
       false, true, true},
      {"visibility_two_views",
       space +
           "    class ZMPluginPVS{ class CMAVOGameCamera{ viewport 0, 0.5, 1, 0 background 0, 0, 1 position 0, 0, 100" +
           down + " }\n    class CMAVOGameCamera{ viewport 0.5, 1, 1, 0 background 0, 0, 1 position 0, 0, 100" + down,
       true, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.golden);
    const PixelImage image = Run(row.lines, std::string("out_") + row.golden, row.golden);
    ASSERT_EQ(image.width, 640u);
    const int left = row.split ? 160 : 320;
    const int right = row.split ? 480 : 320;
    // Red where the wall shows, the blue background where it is hidden.
    EXPECT_TRUE(PixelNear(image, left, 240, row.wallAtLeft ? 255 : 0, 0, row.wallAtLeft ? 0 : 255, 24));
    EXPECT_TRUE(PixelNear(image, right, 240, row.wallAtRight ? 255 : 0, 0, row.wallAtRight ? 0 : 255, 24));
  }
}

// The lens flare of a camera at (0, 0, 100) looking along +y over the black
// background (the floor lies far below its view): the sun projects to
// (0.3, 0.5), so m = 0.2, the sprites have alpha 0.2 and the glare 0.16,
// added onto the picture (white textures, white or tinted colours).
// Element 7 (white, factor 1, half size 0.12) is centred on the sun's
// mirror image (0.7, 0.5): at (0.75, 0.5) it is the only sprite, so that
// pixel is 0.2 x 255 + 0.16 x 255 = 92 in every channel; a corner has the
// glare alone, 41.
TEST_F(ZMSceneLightingPixelTest, LensFlareAddsItsSpritesAndGlareOverThePicture) {
  const PixelImage image =
      Run("    class CMAVOGameCamera{ background 0, 0, 0 position 0, 0, 100 update class ZMLensFlare{ } }", "out",
          "lens_flare_sun_left");
  ASSERT_EQ(image.width, 640u);
  EXPECT_TRUE(PixelNear(image, 480, 240, 92, 92, 92, 2));
  EXPECT_TRUE(PixelNear(image, 4, 4, 41, 41, 41, 2));
  EXPECT_TRUE(PixelNear(image, 635, 475, 41, 41, 41, 2));
}

}  // namespace
