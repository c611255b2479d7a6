// The abstract renderer: the list of live renderers, the purge broadcasts,
// deferral to the accumulator and the drawing of accumulated geometry, and
// the base behaviour of the operations a back end may leave alone.
#include <gtest/gtest.h>

#include "NiMain/NiClusterAccumulator.h"
#include "NiMain/NiPropertyState.h"
#include "tests/NiMain/NiDrawTestObjects.h"

namespace {

// The trace belongs to one test: SetUp points g_pkDrawTrace at this fixture's m_kTrace, and the
// drawing test objects append a line to it for the operations they perform. Tests compare the
// whole vector, so an unexpected extra call shows up as well as a missing one.
class NiRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterDrawTestClasses();
    g_pkDrawTrace = &m_kTrace;
  }
  // The global must not outlive the vector it points to, since m_kTrace is destroyed with the
  // fixture.
  void TearDown() override { g_pkDrawTrace = nullptr; }

  // Copies the list from head to tail so that order can be compared with one vector. The list
  // pointer itself may be null, which counts as no renderers; a list that exists but is empty
  // gives the same result.
  static std::vector<NiRenderer*> ListedRenderers() {
    std::vector<NiRenderer*> kList;
    if (NiRenderer::GetRendererList() == nullptr) return kList;
    for (auto* pkNode = NiRenderer::GetRendererList()->GetHead(); pkNode != nullptr; pkNode = pkNode->m_pkNext) {
      kList.push_back(pkNode->m_element);
    }
    return kList;
  }

  std::vector<std::string> m_kTrace;
};

TEST_F(NiRendererTest, RenderersListThemselvesInOrderAndLeaveOnDestruction) {
  EXPECT_TRUE(ListedRenderers().empty());
  NiRefPtr<NiRecordingRenderer> spA = MAVO_NEW NiRecordingRenderer("a");
  NiRefPtr<NiRecordingRenderer> spB = MAVO_NEW NiRecordingRenderer("b");
  NiRefPtr<NiRecordingRenderer> spC = MAVO_NEW NiRecordingRenderer("c");
  EXPECT_EQ(ListedRenderers(), (std::vector<NiRenderer*>{spA, spB, spC}));
  // The list holds no reference.
  EXPECT_EQ(spB->GetRefCount(), 1u);
  // This was the only reference, so the renderer is destroyed here and has to unlink itself from
  // the middle of the list, leaving a and c in their old order.
  spB = nullptr;
  EXPECT_EQ(ListedRenderers(), (std::vector<NiRenderer*>{spA, spC}));
  // A new renderer goes to the tail even after a removal, so the order is a, c, d rather than d
  // taking the place b had.
  NiRefPtr<NiRecordingRenderer> spD = MAVO_NEW NiRecordingRenderer("d");
  EXPECT_EQ(ListedRenderers(), (std::vector<NiRenderer*>{spA, spC, spD}));
  spA = nullptr;
  spC = nullptr;
  spD = nullptr;
  EXPECT_TRUE(ListedRenderers().empty());
  // The node blocks are kept for the next renderers.
  EXPECT_GE(NiRenderer::GetRendererList()->GetBlockCount(), 2u);
}

TEST_F(NiRendererTest, EveryBroadcastReachesEveryRendererHeadFirst) {
  // A broadcast is held as a plain function pointer, which works because the lambdas below capture
  // nothing. The suffix is the text a renderer writes after its name, so "palette" leads to the
  // lines "a palette" and "b palette".
  struct Case {
    const char* pcSuffix;
    void (*pfnBroadcast)();
  };
  const Case akCases[] = {
      {"purge geometry", [] { NiRenderer::PurgeGeometryDataAll(nullptr); }},
      {"purge material", [] { NiRenderer::PurgeMaterialDataAll(nullptr); }},
      {"purge effect", [] { NiRenderer::PurgeEffectDataAll(nullptr); }},
      {"purge screen texture", [] { NiRenderer::PurgeScreenTextureDataAll(nullptr); }},
      {"purge skin partition", [] { NiRenderer::PurgeSkinPartitionDataAll(nullptr); }},
      {"purge screen polygon", [] { NiRenderer::PurgeScreenPolygonDataAll(nullptr); }},
      {"palette", [] { NiRenderer::PreparePaletteAll(nullptr); }},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.pcSuffix);
    // Without renderers a broadcast does nothing.
    m_kTrace.clear();
    // The list is empty at this point in each round, because the renderers made further down are
    // released when the loop body ends.
    kCase.pfnBroadcast();
    EXPECT_TRUE(m_kTrace.empty());
    NiRefPtr<NiRecordingRenderer> spA = MAVO_NEW NiRecordingRenderer("a");
    NiRefPtr<NiRecordingRenderer> spB = MAVO_NEW NiRecordingRenderer("b");
    kCase.pfnBroadcast();
    const std::string kSuffix = kCase.pcSuffix;
    // Renderer a was created first and so stands at the head; its line must come before that of b.
    EXPECT_EQ(m_kTrace, (std::vector<std::string>{"a " + kSuffix, "b " + kSuffix}));
  }
}

TEST_F(NiRendererTest, TexturePrecacheStopsAtTheFirstRendererThatFails) {
  NiRefPtr<NiRecordingRenderer> spA = MAVO_NEW NiRecordingRenderer("a");
  NiRefPtr<NiRecordingRenderer> spB = MAVO_NEW NiRecordingRenderer("b");
  NiRefPtr<NiRecordingRenderer> spC = MAVO_NEW NiRecordingRenderer("c");
  // With all three renderers succeeding, the call goes through the whole list and returns true.
  EXPECT_TRUE(NiRenderer::PrecacheTextureAll(nullptr));
  EXPECT_EQ(m_kTrace.size(), 3u);
  m_kTrace.clear();
  // Now a succeeds, b fails and c is not asked: the trace ends at b and the overall answer is
  // false. The order of the list therefore decides which renderers have been precached after a
  // failure.
  spB->m_bPrecacheSucceeds = false;
  EXPECT_FALSE(NiRenderer::PrecacheTextureAll(nullptr));
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"a precache", "b precache"}));
}

TEST_F(NiRendererTest, DeferWithoutAccumulatorTouchesNothing) {
  NiRefPtr<NiRecordingRenderer> spRenderer = MAVO_NEW NiRecordingRenderer;
  NiRefPtr<NiTestDrawGeometry> spGeometry = MAVO_NEW NiTestDrawGeometry("g");
  NiRefPtr<NiPropertyState> spState = MAVO_NEW NiPropertyState;
  // The state is set beforehand so that the checks below can tell "left alone" from "reset to
  // null".
  spRenderer->SetStates(spState, nullptr);
  EXPECT_FALSE(spRenderer->DeferToAccumulator(spGeometry));
  EXPECT_EQ(spRenderer->GetPropertyState(), spState.Get());
  EXPECT_EQ(spRenderer->GetAccumulator(), nullptr);
  EXPECT_TRUE(m_kTrace.empty());
}

TEST_F(NiRendererTest, AccumulatedDrawUsesTheGeometrysStatesAndRestoresTheRenderers) {
  NiRefPtr<NiRecordingRenderer> spRenderer = MAVO_NEW NiRecordingRenderer;
  NiRefPtr<NiCamera> spCamera = NiMakeDefaultCamera();
  spCamera->SetRenderer(spRenderer);
  NiRefPtr<NiClusterAccumulator> spAccumulator = MAVO_NEW NiClusterAccumulator;
  spRenderer->SetAccumulator(spAccumulator);

  NiRefPtr<NiTestDrawGeometry> spGeometry = MAVO_NEW NiTestDrawGeometry("g");
  spGeometry->m_spPropertyState = MAVO_NEW NiPropertyState;
  spGeometry->m_spEffectState = MAVO_NEW NiDynamicEffectState;
  // The geometry changes the renderer's states and accumulator while it
  // draws; the renderer's own are back afterwards.
  spGeometry->m_bMeddle = true;
  NiRefPtr<NiPropertyState> spOuterState = MAVO_NEW NiPropertyState;
  NiRefPtr<NiDynamicEffectState> spOuterEffects = MAVO_NEW NiDynamicEffectState;
  // These outer states are different objects from the geometry's own, so the pointer comparisons
  // after the draw show whether the renderer's were put back.
  spRenderer->SetStates(spOuterState, spOuterEffects);

  spRenderer->RenderAccumulated(spCamera, spGeometry);
  // Drawn at once: there was no accumulator to defer to while it drew.
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"draw g 63"}));
  EXPECT_EQ(spRenderer->GetAccumulator(), spAccumulator.Get());
  EXPECT_EQ(spRenderer->GetPropertyState(), spOuterState.Get());
  EXPECT_EQ(spRenderer->GetEffectState(), spOuterEffects.Get());
  // The two references are spAccumulator and the renderer's own. A count of three would mean that
  // taking the accumulator away for the draw and putting it back leaked a reference, and one would
  // mean that it lost one.
  EXPECT_EQ(spAccumulator->GetRefCount(), 2u);

  // Without meddling, the draw saw the geometry's own property state.
  spGeometry->m_bMeddle = false;
  // Dropping what the first draw recorded lets the size check below count the second draw alone.
  spRenderer->m_kDrawnAlpha.clear();
  spRenderer->RenderAccumulated(spCamera, spGeometry);
  ASSERT_EQ(spRenderer->m_kDrawnAlpha.size(), 1u);
  EXPECT_EQ(spRenderer->m_kDrawnAlpha[0], spGeometry->m_spPropertyState->GetProperty(NiProperty::ALPHA));
}

TEST_F(NiRendererTest, BaseOperationsAnswerTheirFixedValues) {
  NiRefPtr<NiRecordingRenderer> spRenderer = MAVO_NEW NiRecordingRenderer;
  NiRenderer* pkBase = spRenderer;
  EXPECT_EQ(pkBase->GetMemoryLimit(), 0x800000u);
  EXPECT_EQ(pkBase->GetScaleSetting(), 1.0f);
  EXPECT_EQ(pkBase->PrepareObjectData(nullptr), 1u);
  EXPECT_EQ(pkBase->PrecacheGeometry(nullptr), 0u);
  // The counters start at a value other than zero, so a base version that cleared them would be
  // noticed. The call returns 0 and must leave all six at 7.
  u32 auiCounters[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(pkBase->GetTextureStatistics(auiCounters[0], auiCounters[1], auiCounters[2], auiCounters[3], auiCounters[4],
                                         auiCounters[5]),
            0u);
  for (u32 uiCounter : auiCounters) EXPECT_EQ(uiCounter, 7u);
  // The variant ends up in the ordinary DrawTriStrips. As the trace holds exactly that one line,
  // the calls above it logged nothing either.
  pkBase->DrawTriStripsVariant(nullptr, nullptr, NiTransformRecord(), NiBound());
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"DrawTriStrips"}));
  // The base heading is the last line, so the base class adds no values of its own beneath it.
  const std::vector<std::string> kLines = NiSceneViewerLines(spRenderer);
  EXPECT_EQ(kLines.back(), "--- NiRenderer ---");
}

}  // namespace
