// The triangle pair read from KEC: the ejector points in the emitter's
// frame, the segment timer and the joined ribbon, the ring, turbulence from
// the random stream, spreading, drift and fading, and the lines and
// placements that must change nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "NiMain/NiShadeProperty.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/MAVOGameTriangleEmitter.h"
#include "engine/Game/MAVOGameTriangleSys.h"
#include "platform/os/OSRandom.h"
#include "tests/engine/Game/game_test_support.h"

namespace {

using gametest::GameTest;

s32 g_triangleRandom = 0;
s32 TriangleRandom() { return g_triangleRandom; }

class TriangleTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    display = CMAVONDLInterface::Get();
    display->frameTime = 0.25f;
    Read(R"(class CMAVOKelGame{ name "holder" node })");
    holder = Named("holder");
  }
  void TearDown() override {
    OSSetRandomSource(nullptr);
    display->frameTime = 0.0f;
    GameTest::TearDown();
  }

  CMAVOGameTriangleSys* MakeRibbon(const char* name, int segments, const std::string& more = "") {
    Read("class CMAVOGameTriangleSys{ name \"" + std::string(name) + "\" triangles " + std::to_string(segments) + " " +
             more + " }",
         holder);
    return static_cast<CMAVOGameTriangleSys*>(holder->FindByName(CMAVOString(name)));
  }
  CMAVOGameTriangleEmitter* MakeLayer(const std::string& keys) {
    Read("class CMAVOGameTriangleEmitter{ name \"layer\" " + keys + " }", holder);
    // The scene update that places it.
    holder->GetNode()->Update(0.0f);
    return static_cast<CMAVOGameTriangleEmitter*>(holder->FindByName(CMAVOString("layer")));
  }
  void Frame(CMAVOKel* object) {
    ++display->frameCounter;
    object->PreStage1(0);
  }
  // Moves the emitter's node and brings its world frame up to date.
  void MoveTo(CMAVOGameTriangleEmitter* emitter, const NiPoint3& at) {
    emitter->GetNode()->SetTranslate(at);
    emitter->GetNode()->Update(0.0f);
  }

  CMAVONDLInterface* display = nullptr;
  CMAVOKelGame* holder = nullptr;
};

void TriangleExpectPoint(const NiPoint3& got, const NiPoint3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// ---- Laying the ribbon ------------------------------------------------------

TEST_F(TriangleTest, EjectorsLieInTheEmittersFrameWithTheirSecondCoordinateOnItsThirdAxis) {
  CMAVOGameTriangleSys* ribbon = MakeRibbon("ribbon", 4);
  // Turned a quarter about z: the first axis is +y, the second -x.
  CMAVOGameTriangleEmitter* emitter = MakeLayer(
      "system \"ribbon\" ejector 0, 5, 0, 0, -5, 0, 0.25 ejecttime 1 position 1, 2, 3 "
      "matrix 0, 1, 0, -1, 0, 0, 0, 0, 1");
  Frame(emitter);
  TriangleExpectPoint(ribbon->positions[0], NiPoint3(1.0f, 2.0f, 8.0f), "a");
  TriangleExpectPoint(ribbon->positions[1], NiPoint3(1.0f, 2.0f, -2.0f), "b");
  delete emitter;
  // The third coordinate runs along the second axis, the first along the
  // first.
  emitter = MakeLayer(
      "system \"ribbon\" ejector 2, 0, 3, 0, 0, 0, 0.25 ejecttime 1 position 1, 2, 3 "
      "matrix 0, 1, 0, -1, 0, 0, 0, 0, 1");
  Frame(emitter);
  TriangleExpectPoint(ribbon->positions[4], NiPoint3(1.0f - 3.0f, 2.0f + 2.0f, 3.0f), "turned");
  delete emitter;
  delete ribbon;
}

TEST_F(TriangleTest, SegmentsCloseByTheTimerAndJoinTheirNeighbours) {
  display->frameTime = 0.1f;
  CMAVOGameTriangleSys* ribbon = MakeRibbon("ribbon", 8);
  CMAVOGameTriangleEmitter* emitter = MakeLayer("system \"ribbon\" ejector 1, 0, 0, -1, 0, 0, 0.25 ejecttime 0.15");
  // The very first frame closes the first segment (the timer starts at 0):
  // an unjoined quad of zero length.
  Frame(emitter);
  EXPECT_EQ(ribbon->currentSegment, 1u);
  EXPECT_EQ(emitter->continuing, 1);
  TriangleExpectPoint(ribbon->positions[2], NiPoint3(1.0f, 0.0f, 0.0f), "first back edge");
  // The next segment's back edge is the closed front edge.
  MoveTo(emitter, NiPoint3(0.0f, 3.0f, 0.0f));
  Frame(emitter);
  TriangleExpectPoint(ribbon->positions[4], NiPoint3(1.0f, 3.0f, 0.0f), "front a");
  TriangleExpectPoint(ribbon->positions[5], NiPoint3(-1.0f, 3.0f, 0.0f), "front b");
  TriangleExpectPoint(ribbon->positions[6], ribbon->positions[0], "joined a");
  TriangleExpectPoint(ribbon->positions[7], ribbon->positions[1], "joined b");
  EXPECT_EQ(ribbon->currentSegment, 1u);
  EXPECT_EQ(ribbon->halves[3].alive, 1u);
  // The window has run out: the next ejection starts a ribbon of its own,
  // whose first segment closes after one period (3 frames of 0.1 s).
  Frame(emitter);
  EXPECT_EQ(emitter->continuing, 0);
  EXPECT_EQ(emitter->segmentTimer, 0.25f);
  emitter->SetEjectionLeft(10.0f);
  std::string closes;
  for (int f = 0; f < 4; ++f) {
    const u32 before = ribbon->currentSegment;
    Frame(emitter);
    closes += ribbon->currentSegment != before ? '1' : '0';
  }
  EXPECT_EQ(closes, "0010");
  TriangleExpectPoint(ribbon->positions[6], NiPoint3(1.0f, 3.0f, 0.0f), "fresh ribbon's back edge: not joined");
  delete emitter;
  delete ribbon;
}

TEST_F(TriangleTest, TheNinthSegmentOfARingOfEightReusesTheFirst) {
  CMAVOGameTriangleSys* ribbon = MakeRibbon("ribbon", 8);
  // A period of 0 closes a segment every frame.
  CMAVOGameTriangleEmitter* emitter = MakeLayer("system \"ribbon\" ejector 1, 0, 0, -1, 0, 0, 0 ejecttime 100");
  for (int f = 0; f < 8; ++f) {
    MoveTo(emitter, NiPoint3(0.0f, static_cast<f32>(f), 0.0f));
    Frame(emitter);
  }
  EXPECT_EQ(ribbon->currentSegment, 0u);
  MoveTo(emitter, NiPoint3(0.0f, 50.0f, 0.0f));
  Frame(emitter);
  TriangleExpectPoint(ribbon->positions[0], NiPoint3(1.0f, 50.0f, 0.0f), "slot 0 jumps to the emitter");
  TriangleExpectPoint(ribbon->positions[2], NiPoint3(1.0f, 7.0f, 0.0f), "joined to the eighth");
  EXPECT_EQ(ribbon->currentSegment, 1u);
  // Rebuilt smaller, the ring starts again at segment 0.
  Read("triangles 2", ribbon);
  EXPECT_EQ(ribbon->currentSegment, 0u);
  Frame(emitter);
  Frame(emitter);
  Frame(emitter);
  EXPECT_EQ(ribbon->currentSegment, 1u);
  delete emitter;
  delete ribbon;
}

TEST_F(TriangleTest, TurbulenceTakesARandomShareOffTheLife) {
  OSSetRandomSource(TriangleRandom);
  const struct {
    s32 random;
    const char* keys;
    f32 life;
  } cases[] = {
      {1023, "turbulence 0.5", 1.5f},
      {0, "turbulence 0.5", 2.0f},
      // Only the low ten bits count.
      {1024 + 1023, "turbulence 0.5", 1.5f},
      {1023, "turbulence 0", 2.0f},
      {1023, "turbulence 0.5 time 3, 7", 2.5f},
  };
  for (const auto& c : cases) {
    g_triangleRandom = c.random;
    CMAVOGameTriangleSys* ribbon = MakeRibbon("ribbon", 4);
    CMAVOGameTriangleEmitter* emitter = MakeLayer(std::string("system \"ribbon\" ejecttime 1 ") + c.keys);
    Frame(emitter);
    EXPECT_NEAR(ribbon->halves[0].life, c.life, 1e-6f) << c.keys << " " << c.random;
    EXPECT_EQ(ribbon->halves[0].totalLife, ribbon->halves[0].life);
    EXPECT_EQ(ribbon->halves[1].life, ribbon->halves[0].life) << "the back half copies the front";
    delete emitter;
    delete ribbon;
  }
}

// ---- Update -----------------------------------------------------------------

TEST_F(TriangleTest, ClosedEdgesSpreadDriftAndFadeThenHide) {
  CMAVOGameTriangleSys* ribbon = MakeRibbon("ribbon", 4, "colour 1, 1, 0, 1, 0.5, 0, 0, 0 velocity 0, 0, 4");
  CMAVOGameTriangleEmitter* emitter =
      MakeLayer("system \"ribbon\" ejector 5, 0, 0, -5, 0, 0, 0.25 expansion 0.1 time 1, 0 ejecttime 0.25");
  Frame(emitter);
  ASSERT_EQ(ribbon->currentSegment, 1u);
  // Width 10 at expansion 0.1: each vertex moves 1 unit a second along the
  // edge, so the edge widens 2 units a second; the drift lifts it 4.
  Frame(ribbon);
  TriangleExpectPoint(ribbon->positions[0], NiPoint3(5.25f, 0.0f, 1.0f), "a after 0.25 s");
  TriangleExpectPoint(ribbon->positions[1], NiPoint3(-5.25f, 0.0f, 1.0f), "b after 0.25 s");
  TriangleExpectPoint(ribbon->positions[2], NiPoint3(5.25f, 0.0f, 1.0f), "back edge moves alike");
  EXPECT_NEAR(ribbon->colours[0].a, 0.75f, 1e-6f);
  EXPECT_NEAR(ribbon->colours[0].g, 0.75f, 1e-6f);
  EXPECT_NEAR(ribbon->colours[3].r, 0.875f, 1e-6f);
  Frame(ribbon);
  Frame(ribbon);
  EXPECT_NEAR(ribbon->positions[0].x - ribbon->positions[1].x, 11.5f, 1e-4f);
  EXPECT_FALSE(ribbon->GetGeometry()->GetAppCulled());
  // The dying frame: alpha 0, still drawn; hidden from the next.
  Frame(ribbon);
  EXPECT_EQ(ribbon->halves[0].alive, 0u);
  EXPECT_EQ(ribbon->halves[0].life, 0.0f);
  EXPECT_EQ(ribbon->colours[0].a, 0.0f);
  EXPECT_EQ(ribbon->colours[3].a, 0.0f);
  EXPECT_FALSE(ribbon->GetGeometry()->GetAppCulled());
  Frame(ribbon);
  EXPECT_TRUE(ribbon->GetGeometry()->GetAppCulled());
  // A turbulence larger than the life: the halves die at their first update.
  OSSetRandomSource(TriangleRandom);
  g_triangleRandom = 1023;
  delete emitter;
  emitter = MakeLayer("system \"ribbon\" turbulence 5 time 1, 0 ejecttime 0.25");
  Frame(emitter);
  Frame(ribbon);
  EXPECT_EQ(ribbon->halves[2].alive, 0u);
  delete emitter;
  delete ribbon;
}

// ---- Geometry, keywords and bad lines ---------------------------------------

TEST_F(TriangleTest, BuildMakesATwoSidedQuadASegment) {
  CMAVOGameTriangleSys* ribbon = MakeRibbon("ribbon", 3);
  auto* shape = NiKindCast<NiTriShape>(ribbon->GetGeometry());
  ASSERT_NE(shape, nullptr);
  NiTriShapeData* data = shape->GetShapeData();
  EXPECT_EQ(data->GetVertexCount(), 12u);
  EXPECT_EQ(data->GetTriangleCount(), 12u);
  const u16* list = data->GetTriList();
  EXPECT_EQ(std::vector<u16>(list + 12, list + 24), (std::vector<u16>{4, 5, 6, 5, 7, 6, 5, 4, 6, 5, 6, 7}));
  const NiPoint2* uv = data->GetTextureSet(0);
  EXPECT_EQ(uv[5].y, 1.0f);
  EXPECT_EQ(uv[6].x, 1.0f);
  EXPECT_STREQ(shape->GetName(), "triangle_sys");
  EXPECT_EQ(shape->GetParent(), holder->GetNode());
  EXPECT_EQ(data->GetBound().m_fRadius, 1000.0f);
  auto* shade = static_cast<NiShadeProperty*>(shape->GetPropertyByType(NiProperty::SHADE));
  ASSERT_NE(shade, nullptr);
  EXPECT_TRUE(shade->GetSmooth());
  EXPECT_EQ(ribbon->GetAlphaProperty()->GetDestinationBlend(), NiAlphaProperty::ALPHA_ONE);
  for (u32 h = 0; h < 6; ++h) EXPECT_EQ(ribbon->halves[h].alive, 0u);
  Read("alpha 0 bound 30", ribbon);
  EXPECT_EQ(ribbon->GetAlphaProperty()->GetDestinationBlend(), NiAlphaProperty::ALPHA_INVSRCALPHA);
  EXPECT_EQ(data->GetBound().m_fRadius, 30.0f);
  delete ribbon;

  // Given before `triangles`, alpha and bound act at the build.
  Read(R"(class CMAVOGameTriangleSys{ name "early" alpha 3 bound 20 triangles 2 })", holder);
  auto* early = static_cast<CMAVOGameTriangleSys*>(holder->FindByName(CMAVOString("early")));
  EXPECT_EQ(early->GetAlphaProperty()->GetSourceBlend(), NiAlphaProperty::ALPHA_ONE);
  EXPECT_EQ(early->GetGeometry()->GetModelData()->GetBound().m_fRadius, 20.0f);
  EXPECT_EQ(early->GetAlphaMode(), 3);
  delete early;

  // The largest ring.
  CMAVOGameTriangleSys* big = MakeRibbon("big", 16383);
  EXPECT_EQ(big->GetGeometry()->GetModelData()->GetVertexCount(), 65532u);
  delete big;
}

// The fields a keyword line may change, as text.
std::string TriangleState(CMAVOKel* object) {
  std::ostringstream out;
  if (object->IsA(CMAVOGameTriangleSys::ms_classId)) {
    auto* s = static_cast<CMAVOGameTriangleSys*>(object);
    out << s->segmentCount << " " << s->startColour.r << " " << s->startColour.a << " " << s->endColour.r << " "
        << s->driftVelocity.z << " " << s->GetAlphaMode() << " " << (s->GetTextureName().c_str() != nullptr) << " "
        << (s->GetGeometry() != nullptr ? s->GetGeometry()->GetModelData()->GetBound().m_fRadius : 0.0f);
  } else {
    auto* e = static_cast<CMAVOGameTriangleEmitter*>(object);
    out << e->ejectorA.x << " " << e->ejectorB.x << " " << e->segmentPeriod << " " << e->GetSystemName().c_str() << " "
        << e->ejectionLeft << " " << e->expansion << " " << e->turbulence << " " << e->life << " " << e->timeExtra;
  }
  return out.str();
}

// Each line ends a block, so the reader reports what it finds in place of
// the missing value; the object must come out as it would without the line.
TEST_F(TriangleTest, BadLinesAreReportedAndChangeNothing) {
  const struct {
    const char* head;
    std::vector<const char*> lines;
  } kinds[] = {
      {R"(class CMAVOGameTriangleSys{ name "bad" triangles 6 colour 1, 1, 1, 1, 0, 0, 0, 0 )",
       {"triangles 0", "triangles -3", "triangles 16384", "triangles", "colour 1, 0, 0, 1, 0", "velocity 1, 2",
        "texture 5", "alpha", "bound"}},
      {R"(class CMAVOGameTriangleEmitter{ name "bad" system "x" ejecttime 3 )",
       {"ejector 1, 2, 3, 4, 5, 6", "system 3", "ejecttime", "expansion", "turbulence", "time 1"}},
  };
  for (const auto& kind : kinds) {
    Read(std::string(kind.head) + "}", holder);
    CMAVOKel* reference = holder->FindByName(CMAVOString("bad"));
    const std::string expected = TriangleState(reference);
    delete reference;
    for (const char* line : kind.lines) {
      gametest::ErrorLog.clear();
      Read(std::string(kind.head) + line + " }", holder);
      CMAVOKel* object = holder->FindByName(CMAVOString("bad"));
      ASSERT_NE(object, nullptr) << line;
      EXPECT_FALSE(gametest::ErrorLog.empty()) << line;
      EXPECT_EQ(TriangleState(object), expected) << line;
      delete object;
    }
  }
}

TEST_F(TriangleTest, WithoutSegmentsOrBuiltGeometryNothingIsWritten) {
  // An emitter feeding a system before `triangles`; the system's update.
  Read(R"(class CMAVOGameTriangleSys{ name "empty" texture "NO\SUCH\TEXTURE" })", holder);
  auto* empty = static_cast<CMAVOGameTriangleSys*>(holder->FindByName(CMAVOString("empty")));
  EXPECT_EQ(empty->GetTexturingProperty(), nullptr);
  CMAVOGameTriangleEmitter* emitter = MakeLayer("system \"empty\" ejecttime 10");
  for (int f = 0; f < 3; ++f) {
    Frame(emitter);
    Frame(empty);
  }
  EXPECT_EQ(empty->currentSegment, 0u);
  EXPECT_EQ(empty->GetGeometry(), nullptr);
  delete emitter;
  delete empty;

  // `node` replaces the world object's node: the update still acts on the
  // ribbon's own geometry. Written back (the world object's keys only), it
  // reads back without geometry and draws nothing.
  CMAVOGameTriangleSys* ribbon = MakeRibbon("ribbon", 4, "position 1, 2, 3");
  NiRefPtr<NiGeometry> geometry = ribbon->GetGeometry();
  emitter = MakeLayer("system \"ribbon\" ejecttime 10");
  Frame(emitter);
  Read("node", ribbon);
  EXPECT_NE(ribbon->GetNode(), geometry.Get());
  Frame(ribbon);
  EXPECT_FALSE(geometry->GetAppCulled());
  const std::string text = Write(ribbon);
  EXPECT_EQ(text.find("triangles"), std::string::npos) << text;
  delete emitter;
  delete ribbon;
  Read(text, holder);
  auto* back = static_cast<CMAVOGameTriangleSys*>(holder->FindByName(CMAVOString("ribbon")));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetGeometry(), nullptr);
  Frame(back);
  delete back;
}

TEST_F(TriangleTest, ObjectsWithoutAParentNodeKeepTheirNodesUnattached) {
  Read(R"(class CMAVOKelScript{ name "plain"
            class CMAVOGameTriangleSys{ name "loose" triangles 4 }
            class CMAVOGameTriangleEmitter{ name "free" system "loose" ejecttime 10 position 0, 3, 0 } })");
  auto* ribbon = static_cast<CMAVOGameTriangleSys*>(top->FindByName(CMAVOString("loose")));
  auto* emitter = static_cast<CMAVOGameTriangleEmitter*>(top->FindByName(CMAVOString("free")));
  ASSERT_NE(ribbon->GetGeometry(), nullptr);
  EXPECT_EQ(ribbon->GetGeometry()->GetParent(), nullptr);
  EXPECT_STREQ(emitter->GetNode()->GetName(), "triangle_emitter");
  EXPECT_EQ(emitter->GetNode()->GetParent(), nullptr);
  Frame(emitter);
  TriangleExpectPoint(ribbon->positions[0], NiPoint3(5.0f, 3.0f, 0.0f), "in the emitter's own frame");
}

}  // namespace
