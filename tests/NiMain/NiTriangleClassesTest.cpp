// What the five geometry classes and their data classes share: the loader
// names, the draw operation each display calls, the box-tree index lists,
// clones that share their data, and the viewer strings.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "NiMain/NiLines.h"
#include "NiMain/NiTriShapeDynamicData.h"
#include "NiMain/NiTriStrip.h"
#include "NiMain/NiTriStrips.h"
#include "NiMain/NiTriangles.h"
#include "tests/NiMain/NiTriangleTestObjects.h"

namespace {

// The draw log is static, so entries from one test would still be there in the next; SetUp empties
// it after registering the classes. The guard is a member, so it is constructed before SetUp runs
// and destroyed after the test body has finished.
class NiTriangleClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterTriangleTestClasses();
    NiLoggingRenderer::ms_kLog.clear();
  }
  NiCollisionHooksGuard m_kCollisionGuard{NiGetTriBasedGeomHooks()};
};

// Integer division and remainder lay the points out in rows of three, with z alternating between 0
// and 1 so that the points do not all lie in one plane. Index 4 gives (1, 1, 0) and index 5 gives
// (2, 1, 1).
std::vector<NiPoint3> Points(u32 uiCount) {
  std::vector<NiPoint3> kPoints;
  for (u32 i = 0; i < uiCount; ++i) kPoints.emplace_back(f32(i % 3), f32(i / 3), f32(i % 2));
  return kPoints;
}

// No triangle count is passed: it follows from the vertices, five of them giving the three
// triangles that ViewerStrings expects.
NiTriStripData* StripData() { return MAVO_NEW NiTriStripData(5, NiTrackedCopy(Points(5)), nullptr, nullptr, nullptr); }
// The counts must agree with the arrays: lengths 4 and 3 need seven indices and give (4 - 2) + (3
// - 2) = 3 triangles in 2 strips.
NiTriStripsData* StripsData() {
  return MAVO_NEW NiTriStripsData(6, NiTrackedCopy(Points(6)), nullptr, nullptr, nullptr, 3, 2,
                                  NiTrackedCopy(std::vector<u16>{4, 3}),
                                  NiTrackedCopy(std::vector<u16>{0, 1, 2, 3, 5, 4, 3}));
}
NiTrianglesData* TrianglesData() {
  return MAVO_NEW NiTrianglesData(6, NiTrackedCopy(Points(6)), nullptr, nullptr, nullptr, 2);
}
// Two triangles take six indices, which is the list length ViewerStrings looks for.
NiTriShapeData* ShapeData() {
  return MAVO_NEW NiTriShapeData(4, NiTrackedCopy(Points(4)), nullptr, nullptr, nullptr, 2,
                                 NiTrackedCopy(std::vector<u16>{0, 1, 2, 3, 2, 1}));
}
NiLinesData* LinesData() {
  return MAVO_NEW NiLinesData(3, NiTrackedCopy(Points(3)), nullptr, nullptr, nullptr,
                              NiTrackedCopy(std::vector<u8>{1, 1, 0}));
}

// The class name serves both as the expected type name and as the failure label. The maker builds
// a new object on each call, so a test may replace an object's data without touching another
// test's.
struct GeometryCase {
  const char* m_pcClass;
  const char* m_pcDraw;
  std::function<NiGeometry*()> m_kMake;
};

std::vector<GeometryCase> Geometries() {
  return {
      {"NiTriStrip", "tri strip", [] { return MAVO_NEW NiTriStrip(StripData()); }},
      {"NiTriStrips", "tri strips", [] { return MAVO_NEW NiTriStrips(StripsData()); }},
      {"NiTriangles", "triangles", [] { return MAVO_NEW NiTriangles(TrianglesData()); }},
      {"NiTriShape", "tri shape", [] { return MAVO_NEW NiTriShape(ShapeData()); }},
      {"NiLines", "lines", [] { return MAVO_NEW NiLines(LinesData()); }},
  };
}

TEST_F(NiTriangleClassesTest, LoadersMakeTheirClasses) {
  for (const char* pcName :
       {"NiTriStrip", "NiTriStripData", "NiTriStrips", "NiTriStripsData", "NiTriangles", "NiTrianglesData", "NiLines",
        "NiLinesData", "NiTriShape", "NiTriShapeData", "NiTriShapeDynamicData"}) {
    NiStream::CreateFunction pfnCreate = NiStream::FindLoader(pcName);
    ASSERT_NE(pfnCreate, nullptr) << pcName;
    NiRefPtr<NiObject> spObject = pfnCreate();
    EXPECT_STREQ(spObject->GetTypeRecord()->GetName(), pcName);
  }
}

// Each class draws through its own operation with its own data; data of
// another kind is not handed to a draw operation that would misread it.
TEST_F(NiTriangleClassesTest, DisplayCallsTheClassDrawOperation) {
  NiRefPtr<NiCamera> spCamera = MAVO_NEW NiCamera;
  NiRefPtr<NiDrawKindRenderer> spRenderer = MAVO_NEW NiDrawKindRenderer;
  // Display receives only the camera, so the recording renderer has to be attached to it first.
  spCamera->SetRenderer(spRenderer);
  for (const GeometryCase& kCase : Geometries()) {
    NiRefPtr<NiGeometry> spGeometry = kCase.m_kMake();
    // Cleared after the object is made, so that the comparison sees only what Display logs.
    NiLoggingRenderer::ms_kLog.clear();
    spGeometry->Display(spCamera);
    // The whole log is compared, so an extra, missing or reordered entry fails as well as a wrong
    // draw operation.
    EXPECT_EQ(NiLoggingRenderer::ms_kLog, (std::vector<std::string>{"states", "planes", kCase.m_pcDraw}))
        << kCase.m_pcClass;
    EXPECT_EQ(spRenderer->m_pvDrawnData, spGeometry->GetModelData()) << kCase.m_pcClass;

    // Shape data is the wrong kind for four of the classes but the right one for NiTriShape, which
    // therefore gets line data. The cast gives both arms of the conditional a common pointer type.
    spGeometry->SetModelData(std::string(kCase.m_pcClass) == "NiTriShape" ? static_cast<NiGeometryData*>(LinesData())
                                                                          : ShapeData());
    NiLoggingRenderer::ms_kLog.clear();
    spGeometry->Display(spCamera);
    // Not even "states" or "planes" may appear: mismatched data has to be turned down before the
    // renderer is prepared.
    EXPECT_TRUE(NiLoggingRenderer::ms_kLog.empty()) << kCase.m_pcClass;
  }
}

// The box tree gets one index triple per triangle, as the data answers
// them, and is built once.
TEST_F(NiTriangleClassesTest, BoxTreeListsFollowTheTriangles) {
  for (const GeometryCase& kCase : Geometries()) {
    NiRefPtr<NiTriBasedGeom> spGeometry = NiKindCast<NiTriBasedGeom>(kCase.m_kMake());
    if (spGeometry == nullptr) continue;
    SCOPED_TRACE(kCase.m_pcClass);
    NiFakeCollisionLog& kLog = NiInstallFakeCollision();
    spGeometry->CreateCollisionData(5);
    // The second call passes another threshold on purpose. A rebuild would show up as a second
    // tree or as a threshold of 9 instead of 5.
    spGeometry->CreateCollisionData(9);
    ASSERT_NE(spGeometry->GetOBBRoot(), nullptr);
    EXPECT_EQ(kLog.m_iTreesMade, 1);
    const NiFakeTree* pkTree = NiAsFakeTree(spGeometry->GetOBBRoot());
    // The triples are flattened in triangle order. For the single strip, {0, 1, 2}, {1, 3, 2}, {2,
    // 3, 4} becomes 0, 1, 2, 1, 3, 2, 2, 3, 4.
    std::vector<u16> kExpected;
    for (const NiCorners& kCorners : NiTrianglesOf(*spGeometry->GetTriData())) {
      kExpected.insert(kExpected.end(), kCorners.begin(), kCorners.end());
    }
    EXPECT_EQ(pkTree->m_kIndices, kExpected);
    EXPECT_EQ(pkTree->m_uiSplitThreshold, 5u);
    // Pointers are compared: the tree must refer to the geometry's own world vertices, not to a
    // copy.
    EXPECT_EQ(pkTree->m_pkWorld, spGeometry->GetWorldVertices());
    // The tree goes while the functions it was made with are still installed; the geometry itself
    // lives on to the end of the loop body, after their removal.
    spGeometry->DeleteCollisionData();
    NiRemoveCollisionFunctions();
  }
}

TEST_F(NiTriangleClassesTest, ClonesShareTheirData) {
  for (const GeometryCase& kCase : Geometries()) {
    NiRefPtr<NiGeometry> spGeometry = kCase.m_kMake();
    NiRefPtr<NiObject> spClone = spGeometry->MakeClone();
    ASSERT_NE(spClone, nullptr) << kCase.m_pcClass;
    EXPECT_STREQ(spClone->GetTypeRecord()->GetName(), kCase.m_pcClass);
    // Equal pointers prove sharing; a deep copy with the same contents would fail here.
    EXPECT_EQ(static_cast<NiGeometry*>(spClone.Get())->GetModelData(), spGeometry->GetModelData());
    EXPECT_TRUE(spGeometry->Equals(spClone)) << kCase.m_pcClass;
  }
}

// The viewer strings end with each class's header and its own fields.
TEST_F(NiTriangleClassesTest, ViewerStrings) {
  struct Case {
    std::function<NiObject*()> m_kMake;
    std::vector<std::string> m_kTail;  // a trailing '=' line is matched up to its value
  };
  const Case akCases[] = {
      {[] { return StripData(); }, {"m_usTriangles = 3", "--- NiTriStripData ---"}},
      {[] { return StripsData(); },
       {"--- NiTriStripsData ---", "m_usStrips = 2", "m_pusStripLengths = ", "m_pusStripLists = "}},
      {[] { return TrianglesData(); }, {"m_usTriangles = 2", "--- NiTrianglesData ---"}},
      {[] { return ShapeData(); }, {"--- NiTriShapeData ---", "m_uiTriListLength = 6", "m_pusTriList = "}},
      {[] { return MAVO_NEW NiTriShapeDynamicData; },
       {"--- NiTriShapeDynamicData ---", "m_usActiveVertices = 0", "m_usActiveTriangles = 0"}},
      {[] { return LinesData(); }, {"--- NiLinesData ---", "m_pkFlags = "}},
      {[] { return MAVO_NEW NiTriStrip; }, {"m_pkOBBRoot = ", "--- NiTriStrip ---"}},
      {[] { return MAVO_NEW NiTriStrips; }, {"m_pkOBBRoot = ", "--- NiTriStrips ---"}},
      {[] { return MAVO_NEW NiTriangles; }, {"m_pkOBBRoot = ", "--- NiTriangles ---"}},
      {[] { return MAVO_NEW NiTriShape; }, {"m_pkOBBRoot = ", "--- NiTriShape ---"}},
      {[] { return MAVO_NEW NiLines; }, {"--- NiGeometry ---", "--- NiLines ---"}},
  };
  for (const Case& kCase : akCases) {
    NiRefPtr<NiObject> spObject = kCase.m_kMake();
    const std::vector<std::string> kLines = NiGeomViewerLines(spObject);
    // This must stop the test before the subtraction below, which is unsigned: three lines against
    // a tail of four would wrap to a huge index.
    ASSERT_GE(kLines.size(), kCase.m_kTail.size());
    // The tail is lined up with the end of the output, so lines before it are not checked. With
    // ten lines and a tail of four, comparison starts at index 6.
    const std::size_t uiFirst = kLines.size() - kCase.m_kTail.size();
    for (std::size_t i = 0; i < kCase.m_kTail.size(); ++i) {
      const std::string& kExpected = kCase.m_kTail[i];
      const std::string& kLine = kLines[uiFirst + i];
      // An expected entry ending in a space leaves its value open, as pointers differ between
      // runs. Searching backwards from position 0 can match only at the start of the line, which
      // makes it a prefix test. Entries must not be empty, since back() needs a character.
      if (kExpected.back() == ' ') {
        EXPECT_EQ(kLine.rfind(kExpected, 0), 0u) << kLine;
      } else {
        EXPECT_EQ(kLine, kExpected);
      }
    }
  }
}

}  // namespace
