// The draw path against the call recorder: display lists of 16-bit indices
// and their sizes, rebuilds on a layout change, the opcode patch for tangent
// frames, large shapes, batches, copies made on change, skinning, lines,
// the immediate draws, reflection vectors and tangent frames, and geometry
// with indices past its vertices.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiLinesData.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiSkinData.h"
#include "NiMain/NiSkinInstance.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriStripData.h"
#include "NiMain/NiTriStrips.h"
#include "NiMain/NiTriangles.h"
#include "NiMain/NiTrianglesData.h"
#include "NiMain/NiVertexColorProperty.h"
#include "NiMain/NiWireframeProperty.h"
#include "tests/NiConsoleRenderer/NiConsoleDrawTestSupport.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"

namespace {

using drawtest::Calls;
using drawtest::CountOf;
using drawtest::CurrentList;
using drawtest::NewArray;
using drawtest::QuadShape;
using drawtest::QuadStrips;
using drawtest::RecordOf;
using drawtest::VertexKinds;
using Lines = std::vector<std::string>;

// The expected lines are compared as whole strings with what the recorder wrote, so pointers are
// formatted here with %p, the text form the recorder's lines carry.
std::string Ptr(const void* pv) {
  char acText[32];
  std::snprintf(acText, sizeof acText, "%p", pv);
  return acText;
}

// The index writes of vertices each sent once per attribute.
Lines IndexWrites(std::initializer_list<u16> kIndices, u32 uiAttributes) {
  Lines kLines;
  for (u16 usIndex : kIndices) {
    for (u32 i = 0; i < uiAttributes; ++i) kLines.push_back("GXWriteIndex16(" + std::to_string(usIndex) + ")");
  }
  return kLines;
}

// The array pointer of the last GXSetArray of the attribute.
std::string ArrayOf(u32 uiAttribute) {
  std::string kLast;
  // The comma belongs to the prefix so that a short attribute number cannot match a longer one
  // starting with the same digits. The pointer then runs from the end of the prefix to the last
  // comma, which cuts off the final argument.
  const std::string kPrefix = "GXSetArray(" + std::to_string(uiAttribute) + ", ";
  for (const std::string& kLine : GXRecorderLinesOf("GXSetArray")) {
    if (kLine.compare(0, kPrefix.size(), kPrefix) == 0)
      kLast = kLine.substr(kPrefix.size(), kLine.rfind(',') - kPrefix.size());
  }
  return kLast;
}

class Geometry : public rendertest::RendererTest {
 protected:
  // The renderer must exist before the states and the camera are given to it. The camera stands at
  // (0.5, 0.5, 5) and looks along -z; the reflection test works out its expected vectors from
  // exactly this position, so moving it changes those numbers.
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_NE(CreateRenderer(), nullptr);
    Settle();
    m_spProperties = MAVO_NEW NiPropertyState;
    m_spEffects = MAVO_NEW NiDynamicEffectState;
    UseStates(m_spProperties);
    const NiCameraFrustum kFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f);
    m_spRenderer->SetCameraData(NiPoint3(0.5f, 0.5f, 5.0f), NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0),
                                kFrustum, NiRect(0, 1, 1, 0));
  }
  // The fixture's members would otherwise live until the fixture is destroyed, after the base
  // class has torn down, so the references are dropped first.
  void TearDown() override {
    m_spProperties = nullptr;
    m_spEffects = nullptr;
    RendererTest::TearDown();
  }

  void UseStates(NiPropertyState* pkProperties) { m_spRenderer->SetStates(pkProperties, m_spEffects); }

  // Vertex colours reach the draw only with a property that uses them.
  void KeepVertexColors(NiPropertyState* pkProperties) {
    auto* pkVertexColor = MAVO_NEW NiVertexColorProperty;
    pkVertexColor->m_eSource = NiVertexColorProperty::SOURCE_AMB_DIFF;
    pkProperties->SetProperty(pkVertexColor);
  }

  // Records exactly one draw. Starting the recorder drops the lines of the previous recording, so
  // counts checked after a Draw cover that draw alone; tests that need several draws in one
  // recording start and stop it themselves.
  void Draw(NiTriShapeData* pkData, NiSkinInstance* pkSkin = nullptr) {
    GXRecorderStart();
    m_spRenderer->DrawTriShape(pkData, pkSkin, m_kWorld, m_kBound);
    GXRecorderStop();
  }
  void Draw(NiTriStripsData* pkData) {
    GXRecorderStart();
    m_spRenderer->DrawTriStrips(pkData, nullptr, m_kWorld, m_kBound);
    GXRecorderStop();
  }
  // Ends the frame and waits until nothing is queued. Work done once a frame, such as skinning and
  // reflection vectors, is done again only after this, and the tests use it to reach that second
  // round.
  void NextFrame() {
    m_spRenderer->PresentFrame();
    rendertest::DrainQueue();
  }

  // These are the default states for a draw. Tests change the property state in place after SetUp
  // has handed it over, and later draws pick the change up without another UseStates.
  NiRefPtr<NiPropertyState> m_spProperties;
  NiRefPtr<NiDynamicEffectState> m_spEffects;
  NiTransformRecord m_kWorld;
  NiBound m_kBound;
};

// The size is the vertex bytes plus 3 for each primitive header plus 32 spare, rounded up to a
// multiple of 32. An indexed attribute takes 2 bytes; direct ones take 12 for a position or
// normal, 4 for a colour and 8 for each texture set.
TEST_F(Geometry, DisplayListSizes) {
  struct Case {
    bool bDirect;
    // The number of sets counts only when bTextures is true: the second row has one set but is
    // sized for the 2-byte position index alone.
    u32 uiVertices, uiSets;
    bool bNormals, bColors, bTextures;
    u32 uiSize;
  };
  const Case kCases[] = {
      {false, 6, 1, true, true, true, 96},            // 6 x 8 + 35 = 83
      {false, 6, 1, false, false, false, 64},         // 6 x 2 + 35 = 47
      {true, 6, 0, true, true, false, 224},           // 6 x 28 + 35 = 203
      {true, 3, 2, true, true, true, 192},            // 3 x 44 + 35 = 167
      {false, 65535, 0, true, false, false, 262176},  // one header: 262,175
      {false, 65536, 0, true, false, false, 262208},  // two headers: 262,182
  };
  for (const Case& kCase : kCases) {
    EXPECT_EQ(NiConsoleRenderer::GetDisplayListSize(kCase.bDirect, kCase.uiVertices, kCase.uiSets, kCase.bNormals,
                                                    kCase.bColors, kCase.bTextures),
              kCase.uiSize)
        << kCase.uiVertices << " vertices";
  }
}

// Follows one shape from the first draw, which builds its list, to the second, which only calls
// it. The quad has normals, colours and one texture set, so each vertex is four indices, sent in
// the order of the descriptors: position, normal, colour, texture.
TEST_F(Geometry, ATriShapeIsAListOfIndicesInDescriptorOrder) {
  KeepVertexColors(m_spProperties);
  NiRefPtr<NiTriShapeData> spData = QuadShape({true, true, 1});
  Draw(spData);
  EXPECT_EQ(Calls({"GXSetVtxDesc"}),
            (Lines{"GXSetVtxDesc(9, 3)", "GXSetVtxDesc(10, 3)", "GXSetVtxDesc(11, 3)", "GXSetVtxDesc(13, 3)"}));
  // The first argument is the primitive, 144 or 0x90 for triangles, and the second the vertex
  // format. Together they form the list's first byte, which is why format 0 leaves 0x90 there.
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(144, 0, 6)"});
  EXPECT_EQ(GXRecorderLinesOf("GXWriteIndex16"), IndexWrites({0, 1, 2, 0, 2, 3}, 4));
  const std::string kList = Ptr(CurrentList(spData));
  EXPECT_EQ(GXRecorderLinesOf("GXBeginDisplayList"), Lines{"GXBeginDisplayList(" + kList + ", 96)"});
  // 3 + 6 x 8 bytes, padded to 32.
  EXPECT_EQ(GXRecorderLinesOf("GXCallDisplayList"), Lines{"GXCallDisplayList(" + kList + ", 64)"});
  EXPECT_EQ(CurrentList(spData)[0], 0x90);

  // Nothing changed since the first draw, so the list must be reused: no build is recorded, and
  // the same address and size are called.
  Draw(spData);
  EXPECT_EQ(CountOf("GXBeginDisplayList"), 0u);
  EXPECT_EQ(GXRecorderLinesOf("GXCallDisplayList"), Lines{"GXCallDisplayList(" + kList + ", 64)"});

  // Strips: one sub-list each, one call each.
  NiRefPtr<NiTriStripsData> spStrips = QuadStrips({}, {3, 4}, {0, 1, 2, 0, 1, 3, 2});
  Draw(spStrips);
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), (Lines{"GXBegin(152, 0, 3)", "GXBegin(152, 0, 4)"}));
  EXPECT_EQ(GXRecorderLinesOf("GXWriteIndex16"), IndexWrites({0, 1, 2, 0, 1, 3, 2}, 1));
  const u8* pucStrips = CurrentList(spStrips);
  // A sub-list starts after the capacity of the one before, not after its used bytes. Three
  // position indices need 3 x 2 + 35 = 41 bytes, so 64 are reserved, while the call covers 3 + 6 =
  // 9 bytes padded to 32.
  EXPECT_EQ(GXRecorderLinesOf("GXCallDisplayList"), (Lines{"GXCallDisplayList(" + Ptr(pucStrips) + ", 32)",
                                                           "GXCallDisplayList(" + Ptr(pucStrips + 64) + ", 32)"}));
}

// The record holds two lists. Wireframe goes into the second one as a line strip (176 or 0xb0)
// over the same six indices, and the triangle list stays intact, so switching back costs no build.
TEST_F(Geometry, WireframeBuildsTheOtherListOnce) {
  NiRefPtr<NiTriShapeData> spData = QuadShape({true, false, 0});
  Draw(spData);
  const u8* pucTriangles = CurrentList(spData);

  auto* pkWireframe = MAVO_NEW NiWireframeProperty;
  pkWireframe->SetWireframe(true);
  m_spProperties->SetProperty(pkWireframe);
  Draw(spData);
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(176, 0, 6)"});
  EXPECT_EQ(GXRecorderLinesOf("GXWriteIndex16"), IndexWrites({0, 1, 2, 0, 2, 3}, 2));
  // The address must differ: a build over the first list would make the return to triangles below
  // call line data.
  EXPECT_NE(CurrentList(spData), pucTriangles);
  EXPECT_EQ(CurrentList(spData)[0], 0xb0);
  EXPECT_EQ(RecordOf(spData)->m_ucWireframe, 1);

  // Back to triangles: the first list still fits.
  pkWireframe->SetWireframe(false);
  Draw(spData);
  EXPECT_EQ(CountOf("GXBegin"), 0u);
  EXPECT_EQ(CurrentList(spData), pucTriangles);
  EXPECT_EQ(pucTriangles[0], 0x90);
}

// Tangent frames replace the normal as attribute 25, whose index is as wide as the normal's. The
// vertex data of a list therefore stays valid and only the format in the low bits of each opcode
// changes, from 0x90 to 0x91 for triangles and from 0x98 to 0x99 for strips.
TEST_F(Geometry, TangentFramesPatchTheListsOpcodeForGood) {
  NiConsoleTexturePipeline* pkStages = m_spRenderer->GetTexturePipeline();
  NiRefPtr<NiTriShapeData> spShape = QuadShape({true, false, 1});
  NiRefPtr<NiTriStripsData> spStrips = QuadStrips({true, false, 1}, {3, 3}, {0, 1, 2, 0, 2, 3});
  Draw(spShape);
  Draw(spStrips);
  const u8* pucShape = CurrentList(spShape);

  pkStages->ForceGeometryRequests(0, 1, 1.0f);
  Draw(spShape);
  EXPECT_EQ(CountOf("GXBegin"), 0u) << "copied, not rebuilt";
  EXPECT_NE(CurrentList(spShape), pucShape);
  EXPECT_EQ(CurrentList(spShape)[0], 0x91);
  // The second descriptor is the one that named the normal, attribute 10, before. Taking the same
  // place keeps the order of the indices in the copied list right.
  EXPECT_EQ(Calls({"GXSetVtxDesc"})[1], "GXSetVtxDesc(25, 3)");
  Draw(spStrips);
  const u8* pucStrips = CurrentList(spStrips);
  EXPECT_EQ(pucStrips[0], 0x99);
  // The opcode of the second strip has to be patched as well. With two strips a list has two
  // capacity entries, so the entry at list index x 2 is the first strip's capacity, which is also
  // the offset of the second strip.
  EXPECT_EQ(pucStrips[RecordOf(spStrips)->m_puiDisplayListCapacity[RecordOf(spStrips)->m_ucDisplayListIndex * 2]],
            0x99);

  // Without environment or bump maps the frames and format 1 stay.
  pkStages->ForceGeometryRequests(0, 0, 0.0f);
  Draw(spShape);
  EXPECT_EQ(CountOf("GXBegin") + CountOf("GXBeginDisplayList"), 0u);
  EXPECT_EQ(CurrentList(spShape)[0], 0x91);
  EXPECT_EQ(Calls({"GXSetVtxDesc"})[1], "GXSetVtxDesc(25, 3)");
  // The array has to follow the descriptor: a list that stays in format 1 still reads its frames
  // through attribute 25, even in a draw that asked for none.
  EXPECT_EQ(GXRecorderLinesOf("GXSetArray")[1].find("GXSetArray(25, "), 0u);
}

// With colours a vertex has three indices, without them two. The first frame builds one list for
// each layout, and the third draw finds the first list again; the second frame builds none.
TEST_F(Geometry, ALayoutChangeUsesOrBuildsTheMatchingList) {
  // Two objects share one data: one sends its colours, the other does not.
  NiRefPtr<NiTriShapeData> spData = QuadShape({true, true, 0});
  NiRefPtr<NiPropertyState> spColored = MAVO_NEW NiPropertyState;
  KeepVertexColors(spColored);
  NiRefPtr<NiPropertyState> spPlain = MAVO_NEW NiPropertyState;

  Lines kCalls;
  for (int iFrame = 0; iFrame < 2; ++iFrame) {
    // The three draws share one recording, so the builds and calls of the whole frame can be
    // counted and their order compared.
    GXRecorderStart();
    for (NiPropertyState* pkState : {spColored.Get(), spPlain.Get(), spColored.Get()}) {
      UseStates(pkState);
      m_spRenderer->DrawTriShape(spData, nullptr, m_kWorld, m_kBound);
    }
    GXRecorderStop();
    EXPECT_EQ(CountOf("GXBeginDisplayList"), iFrame == 0 ? 2u : 0u);
    EXPECT_EQ(CountOf("GXSetVtxDesc"), 3u + 2u + 3u);
    kCalls = GXRecorderLinesOf("GXCallDisplayList");
    ASSERT_EQ(kCalls.size(), 3u);
    EXPECT_NE(kCalls[0], kCalls[1]);
    EXPECT_EQ(kCalls[0], kCalls[2]);
    NextFrame();
  }
  const NiConsoleGeometryRendererData* pkRecord = RecordOf(spData);
  // Which slot holds which layout is not fixed, so the slot without colours is looked up. Its list
  // uses 3 + 6 x 4 = 27 bytes, padded to 32; the coloured one would use 39, padded to 64.
  EXPECT_EQ(kCalls[1], "GXCallDisplayList(" +
                           Ptr(pkRecord->m_apvDisplayLists[pkRecord->m_akListLayout[0].m_ucColors != 0 ? 1 : 0]) +
                           ", 32)");

  // A replace-mode base texture drops the colours too.
  NiPixelData* pkPixels = MAVO_NEW NiPixelData(2, 2, NiPixelFormatDesc::RGBA32);
  NiRefPtr<NiSourceTexture> spTexture = NiSourceTexture::CreateFromPixelData(pkPixels);
  auto* pkTexturing = MAVO_NEW NiTexturingProperty;
  pkTexturing->SetBaseMapTexture(spTexture);
  pkTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
  spColored->SetProperty(pkTexturing);
  UseStates(spColored);
  Draw(spData);
  EXPECT_EQ(Calls({"GXSetVtxDesc"}), (Lines{"GXSetVtxDesc(9, 3)", "GXSetVtxDesc(10, 3)"}));
  // Without the colours the layout equals that of the plain object, so its existing list is called
  // instead of a third one being built.
  EXPECT_EQ(GXRecorderLinesOf("GXCallDisplayList"), Lines{kCalls[1]});
}

// Covers both ends of the range. A shape without triangles is dropped before any call is made or a
// record created, and a shape too long for one primitive is split over two headers in a single
// list.
TEST_F(Geometry, EmptyAndLargeShapes) {
  NiRefPtr<NiTriShapeData> spEmpty = QuadShape({});
  spEmpty->SetTriangleCount(0);
  Draw(spEmpty);
  EXPECT_TRUE(GXRecorderLines().empty());
  EXPECT_EQ(RecordOf(spEmpty), nullptr);

  // 21,846 triangles: more vertices than one primitive header counts.
  const u32 uiTriangles = 21846;
  u16* pusList = MAVO_NEW_ARRAY(u16, 3 * uiTriangles);
  for (u32 i = 0; i < 3 * uiTriangles; ++i) pusList[i] = u16(i % 3);
  NiRefPtr<NiTriShapeData> spLarge = MAVO_NEW NiTriShapeData(3, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                             nullptr, nullptr, nullptr, u16(uiTriangles), pusList);
  Draw(spLarge);
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), (Lines{"GXBegin(144, 0, 65535)", "GXBegin(144, 0, 3)"}));
  EXPECT_EQ(CountOf("GXWriteIndex16"), 3 * uiTriangles);
  // The vertices take 131,076 bytes. Two headers and the 32 spare bytes make 131,114, rounded up
  // to 131,136.
  EXPECT_EQ(GXRecorderLinesOf("GXBeginDisplayList"),
            Lines{"GXBeginDisplayList(" + Ptr(CurrentList(spLarge)) + ", 131136)"});
  const u8* pucList = CurrentList(spLarge);
  EXPECT_EQ(pucList[3 + 2 * 65535], 0x90) << "the second header follows the first primitive's vertices";
  // The used size leaves out the spare bytes: 131,076 + 6 = 131,082, padded to 131,104.
  EXPECT_EQ(RecordOf(spLarge)->m_puiDisplayListUsed[RecordOf(spLarge)->m_ucDisplayListIndex], 131104u);
}

// SetStates opens the batch, the Variant draws rely on the state it set, and ClearStatesFlag
// closes the batch. The light channel and texture stage setup appears once for three draws, while
// the matrix load stays with each object.
TEST_F(Geometry, BatchDrawsApplyTheStateOnce) {
  NiRefPtr<NiTriShapeData> spShape = QuadShape({true, false, 0});
  NiRefPtr<NiTriStripsData> spStrips = QuadStrips({true, false, 0}, {4}, {0, 1, 3, 2});
  GXRecorderStart();
  m_spRenderer->SetStates(m_spProperties, m_spEffects);
  m_spRenderer->DrawTriShapeVariant(spShape, nullptr, m_kWorld, m_kBound);
  m_spRenderer->DrawTriShapeVariant(spShape, nullptr, m_kWorld, m_kBound);
  m_spRenderer->DrawTriStripsVariant(spStrips, nullptr, m_kWorld, m_kBound);
  m_spRenderer->ClearStatesFlag();
  GXRecorderStop();
  EXPECT_EQ(CountOf("GXSetChanCtrl"), 1u);
  EXPECT_EQ(CountOf("GXSetNumTevStages"), 1u);
  EXPECT_EQ(CountOf("GXCallDisplayList"), 3u);
  EXPECT_EQ(CountOf("GXLoadPosMtxImm"), 3u) << "the model-view matrix is per object";
  EXPECT_FALSE(m_spRenderer->IsBatchPending());

  // The plain draws apply it every time.
  Draw(spShape);
  // Only this second draw is left in the recording, so the count shows that even a repeat with
  // unchanged states sends them again.
  Draw(spShape);
  EXPECT_EQ(CountOf("GXSetChanCtrl"), 1u);
}

TEST_F(Geometry, CopiesAreMadeOnlyAfterAChange) {
  KeepVertexColors(m_spProperties);
  NiRefPtr<NiTriShapeData> spData = QuadShape({false, true, 0});
  // Values outside 0 to 1 show the clamping: 1.5 and 2.0 become 255 and -0.5 becomes 0. The 0.5
  // becomes 127, since 127.5 is cut off rather than rounded.
  spData->GetColors()[1] = NiColorRGBA(1.5f, -0.5f, 0.5f, 2.0f);
  Draw(spData);
  EXPECT_EQ(ArrayOf(9), Ptr(spData->GetVertices())) << "static data is drawn from its own array";
  const NiConsoleGeometryRendererData* pkRecord = RecordOf(spData);
  // Colours are converted to four bytes each, so they are drawn from a copy in the record even
  // when nothing has changed, unlike the positions checked above.
  const u8* pucColors = static_cast<const u8*>(pkRecord->m_apvColors[pkRecord->m_ucColorIndex]);
  ASSERT_NE(pucColors, nullptr);
  EXPECT_EQ(ArrayOf(11), Ptr(pucColors));
  const u8 aucExpected[8] = {255, 0, 0, 255, 255, 0, 127, 255};
  EXPECT_EQ(std::memcmp(pucColors, aucExpected, 8), 0);

  std::vector<std::string> kArrays;
  for (int i = 0; i < 2; ++i) {
    spData->GetVertices()[0].x = f32(i + 1);
    // A change to an array shows only when it is marked. The colours are marked too, although they
    // keep their values, so that both colour slots get filled for the comparison after the loop.
    spData->MarkAsChanged(NiGeometryData::VERTEX_MASK | NiGeometryData::COLOR_MASK);
    Draw(spData);
    // The draw that makes the copy also clears the change marks; left set, they would make the
    // next draw copy again.
    EXPECT_EQ(spData->GetRevisionID(), 0);
    kArrays.push_back(ArrayOf(9));
    const auto* pkCopy = static_cast<const NiPoint3*>(pkRecord->m_apvPositions[pkRecord->m_ucPositionIndex]);
    EXPECT_EQ(pkCopy[0].x, f32(i + 1));
    EXPECT_EQ(ArrayOf(11), Ptr(pkRecord->m_apvColors[pkRecord->m_ucColorIndex]));
  }
  EXPECT_NE(kArrays[0], Ptr(spData->GetVertices()));
  EXPECT_NE(kArrays[0], kArrays[1]) << "each change writes the other copy";
  EXPECT_NE(pkRecord->m_apvColors[0], pkRecord->m_apvColors[1]);
  // With no new mark the draw must stay on the latest copy and not turn to the other one.
  Draw(spData);
  EXPECT_EQ(ArrayOf(9), kArrays[1]);

  // Data that grows gets new copies, never a write past the old ones. (The
  // data frees its old arrays at once: the frames that read them go first.)
  NextFrame();
  HostGXWaitIdle();
  NiPoint3* pkMore = MAVO_NEW_ARRAY(NiPoint3, 40);
  NiColorRGBA* pkMoreColors = MAVO_NEW_ARRAY(NiColorRGBA, 40);
  spData->ReplaceArrays(40, pkMore, nullptr, pkMoreColors, nullptr);
  // Only the positions are marked, yet the colour copy has to hold 40 entries as well, since the
  // larger vertex count applies to both. The checks want at least 40 x 12 = 480 and 40 x 4 = 160
  // bytes, so larger buffers pass.
  spData->MarkAsChanged(NiGeometryData::VERTEX_MASK);
  Draw(spData);
  EXPECT_GE(pkRecord->m_auiPositionBytes[pkRecord->m_ucPositionIndex], 40u * 12);
  EXPECT_GE(pkRecord->m_auiColorBytes[pkRecord->m_ucColorIndex], 40u * 4);
}

// One bone carries all four vertices with weight 1, so the deformed quad is the original moved by
// the bone. Corner 2 at (1, 1, 0) becomes (3, 1, 0) with the bone at x = 2 and (6, 1, 0) with it
// at x = 5.
TEST_F(Geometry, SkinnedDataIsDeformedOnceAFrame) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkBone = MAVO_NEW NiNode;
  spRoot->AddChild(pkBone);
  pkBone->SetTranslate(NiPoint3(2, 0, 0));
  // The bone's world transform changes only in Update, so each SetTranslate is followed by one
  // before the draw.
  spRoot->Update(0.0f);
  NiSkinData::BoneData* pkBones = MAVO_NEW_ARRAY(NiSkinData::BoneData, 1);
  pkBones[0].m_pkBoneVertData = NewArray<NiSkinData::VertexWeight>({{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}});
  pkBones[0].m_usVerts = 4;
  NiRefPtr<NiSkinInstance> spSkin =
      MAVO_NEW NiSkinInstance(MAVO_NEW NiSkinData(NiTransformRecord(), 1, pkBones), spRoot);
  spSkin->SetBoneNode(0, pkBone);
  NiRefPtr<NiTriShapeData> spData = QuadShape({true, false, 0});

  Draw(spData, spSkin);
  const u8 ucFirst = spSkin->m_ucCurrentBuffer;
  const NiPoint3* pkDeformed = spSkin->m_apkDeformedVerts[ucFirst];
  ASSERT_NE(pkDeformed, nullptr);
  EXPECT_EQ(pkDeformed[2], NiPoint3(3, 1, 0));
  EXPECT_EQ(ArrayOf(9), Ptr(pkDeformed));
  EXPECT_EQ(ArrayOf(10), Ptr(spSkin->m_apkDeformedNorms[ucFirst]));
  pkBone->SetTranslate(NiPoint3(5, 0, 0));
  spRoot->Update(0.0f);
  Draw(spData, spSkin);
  EXPECT_EQ(spSkin->m_ucCurrentBuffer, ucFirst) << "once a frame";
  // The bone has moved to x = 5 by now, but this frame was already deformed, so the buffer keeps
  // the first pose for both draws.
  EXPECT_EQ(pkDeformed[2], NiPoint3(3, 1, 0));

  NextFrame();
  Draw(spData, spSkin);
  EXPECT_NE(spSkin->m_ucCurrentBuffer, ucFirst);
  EXPECT_EQ(ArrayOf(9), Ptr(spSkin->m_apkDeformedVerts[spSkin->m_ucCurrentBuffer]));
  EXPECT_EQ(spSkin->m_apkDeformedVerts[spSkin->m_ucCurrentBuffer][2], NiPoint3(6, 1, 0));
  // The instance remembers the frame it was deformed in; comparing that with the frame counter is
  // what tells a first draw of a frame from a repeat.
  EXPECT_EQ(spSkin->m_uiDeformFrame, NiConsoleRenderer::GetFrameCounter());
  // The instance frees its buffers at once: the frame that reads them goes
  // first.
  NextFrame();
  HostGXWaitIdle();
}

// Flag i stands for the line from vertex i to the next one, and the last flag closes the loop back
// to vertex 0. One unbroken run becomes a strip (176); several runs become separate segments (168)
// with two vertices each.
TEST_F(Geometry, LinesDrawRunsAsStripsAndTheRestAsSegments) {
  struct Case {
    std::initializer_list<u8> kFlags;
    const char* pcBegin;  // null: nothing drawn
    std::initializer_list<u16> kVertices;
  };
  const Case kCases[] = {
      {{1, 1, 0}, "GXBegin(176, 0, 3)", {0, 1, 2}},
      {{1, 1, 1}, "GXBegin(176, 0, 4)", {0, 1, 2, 0}},
      {{1, 0, 1}, "GXBegin(168, 0, 4)", {0, 1, 2, 0}},
      {{0, 1, 1}, "GXBegin(176, 0, 3)", {1, 2, 0}},
      {{0, 0, 0}, nullptr, {}},
  };
  for (const Case& kCase : kCases) {
    NiRefPtr<NiLinesData> spData = MAVO_NEW NiLinesData(3, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                        nullptr, nullptr, nullptr, NewArray<u8>(kCase.kFlags));
    GXRecorderStart();
    m_spRenderer->DrawLines(spData, m_kWorld, m_kBound);
    GXRecorderStop();
    EXPECT_EQ(GXRecorderLinesOf("GXBegin"), kCase.pcBegin != nullptr ? Lines{kCase.pcBegin} : Lines{});
    EXPECT_EQ(GXRecorderLinesOf("GXWriteIndex16"), IndexWrites(kCase.kVertices, 1));
    // This holds for the last case too: the line width is set even when no flag is on and nothing
    // is drawn.
    EXPECT_EQ(GXRecorderLinesOf("GXSetLineWidth"), Lines{"GXSetLineWidth(6, 0)"});
  }
}

// These data types have no index array, so the vertices are sent in ascending order straight into
// the command stream, without a display list or a record to keep up to date.
TEST_F(Geometry, TriangleListsAndSingleStripsAreSentImmediately) {
  NiRefPtr<NiTrianglesData> spTriangles = MAVO_NEW NiTrianglesData(
      6, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {1, 2, 0}}),
      NewArray<NiPoint3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}), nullptr, nullptr, 2);
  GXRecorderStart();
  m_spRenderer->DrawTriangles(spTriangles, m_kWorld, m_kBound);
  GXRecorderStop();
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(144, 0, 6)"});
  EXPECT_EQ(GXRecorderLinesOf("GXWriteIndex16"), IndexWrites({0, 1, 2, 3, 4, 5}, 2));
  EXPECT_EQ(CountOf("GXBeginDisplayList"), 0u);

  NiRefPtr<NiTriStripData> spStrip = MAVO_NEW NiTriStripData(
      4, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), nullptr, nullptr, nullptr);
  GXRecorderStart();
  m_spRenderer->DrawTriStrip(spStrip, m_kWorld, m_kBound);
  GXRecorderStop();
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(152, 0, 4)"});
  EXPECT_EQ(GXRecorderLinesOf("GXWriteIndex16"), IndexWrites({0, 1, 2, 3}, 1));

  // A count that names vertices past the arrays draws nothing.
  NiRefPtr<NiTrianglesData> spShort = MAVO_NEW NiTrianglesData(
      4, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), nullptr, nullptr, nullptr, 2);
  GXRecorderStart();
  m_spRenderer->DrawTriangles(spShort, m_kWorld, m_kBound);
  GXRecorderStop();
  EXPECT_EQ(CountOf("GXBegin"), 0u);
}

// The vectors depend on the camera and on the object's position, yet they are stored with the
// shared data. They are worked out for the first draw in a frame and then left alone, as that draw
// still reads them.
TEST_F(Geometry, ReflectionVectorsAreRefreshedOnceAFrame) {
  m_spRenderer->GetTexturePipeline()->ForceGeometryRequests(1, 0, 0.0f);
  NiRefPtr<NiTriShapeData> spData = QuadShape({true, false, 1});
  m_kWorld.m_kTranslate = NiPoint3(0.5f, 0.5f, 0.0f);  // the camera at (0, 0, 5) in the quad's frame
  Draw(spData);
  const NiConsoleGeometryRendererData* pkRecord = RecordOf(spData);
  const u8 ucFirst = pkRecord->m_ucTangentFrameIndex;
  const auto* pkFrames = static_cast<const NiPoint3*>(pkRecord->m_apvTangentFrames[ucFirst]);
  EXPECT_EQ(ArrayOf(25), Ptr(pkFrames));
  // R = 2 (N . E) N - E with E from the vertex to the camera.
  const NiPoint3 akReflections[4] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
  for (u32 i = 0; i < 4; ++i) {
    // Three vectors are stored for each vertex, the normal first and the reflection vector second.
    // The normal keeps its unit length although the scale passed was 0, because that scale belongs
    // to bump mapping.
    EXPECT_EQ(pkFrames[3 * i], NiPoint3(0, 0, 1));
    EXPECT_EQ(pkFrames[3 * i + 1], akReflections[i]) << "vertex " << i;
  }

  // A second object in the same frame keeps the first one's vectors.
  m_kWorld.m_kTranslate = NiPoint3(3.0f, 0.0f, 0.0f);
  Draw(spData);
  EXPECT_EQ(pkRecord->m_ucTangentFrameIndex, ucFirst);
  EXPECT_EQ(pkFrames[3 + 1], akReflections[1]);

  NextFrame();
  Draw(spData);
  EXPECT_NE(pkRecord->m_ucTangentFrameIndex, ucFirst);
  const auto* pkNext = static_cast<const NiPoint3*>(pkRecord->m_apvTangentFrames[pkRecord->m_ucTangentFrameIndex]);
  // With the object at (3, 0, 0) the camera is at (-2.5, 0.5, 5) in its frame. For vertex 0 at the
  // origin that is E itself, and mirroring it about the z axis gives (2.5, -0.5, 5).
  EXPECT_EQ(pkNext[1], NiPoint3(2.5f, -0.5f, 5.0f));
}

TEST_F(Geometry, TangentFramesOfAQuad) {
  // A scale other than 1 makes the scaling visible: frames left at unit length would fail every
  // comparison below.
  m_spRenderer->GetTexturePipeline()->ForceGeometryRequests(0, 1, 2.0f);
  NiRefPtr<NiTriShapeData> spData = QuadShape({true, false, 1});
  Draw(spData);
  const NiConsoleGeometryRendererData* pkRecord = RecordOf(spData);
  const auto* pkFrames = static_cast<const NiPoint3*>(pkRecord->m_apvTangentFrames[pkRecord->m_ucTangentFrameIndex]);
  // Normal, binormal, tangent of each corner (unit vectors times the bump
  // scale 2), worked out by hand from the triangles (0,1,2) and (0,2,3).
  const NiPoint3 akExpected[4][3] = {
      {{0, 0, 2}, {2, 0, 0}, {0, -2, 0}},
      {{0, 0, 2}, {0, 2, 0}, {2, 0, 0}},
      {{0, 0, 2}, {2, 0, 0}, {0, -2, 0}},
      {{0, 0, 2}, {0, -2, 0}, {-2, 0, 0}},
  };
  for (u32 i = 0; i < 4; ++i) {
    for (u32 v = 0; v < 3; ++v) EXPECT_EQ(pkFrames[3 * i + v], akExpected[i][v]) << "vertex " << i << " vector " << v;
  }
  EXPECT_EQ(ArrayOf(25), Ptr(pkFrames));
}

// The index check works on the smallest unit that can be left out without changing the rest: one
// triangle of a list, but a whole strip, because dropping one index would join other vertices into
// new triangles.
TEST_F(Geometry, IndicesPastTheVerticesAreLeftOut) {
  // Triangle (0, 7, 2) names a vertex the quad does not have.
  drawtest::Quad kQuad({});
  NiRefPtr<NiTriShapeData> spShape =
      MAVO_NEW NiTriShapeData(4, kQuad.pkPositions, nullptr, nullptr, nullptr, 2, NewArray<u16>({0, 7, 2, 0, 2, 3}));
  Draw(spShape);
  // The header has to count only the vertices that are really sent, so it says 3 and not the 6 the
  // data asks for; otherwise the commands that follow would be read as vertices.
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(144, 0, 3)"});
  EXPECT_EQ(GXRecorderLinesOf("GXWriteIndex16"), IndexWrites({0, 2, 3}, 1));

  // A strip with such an index is left out whole.
  NiRefPtr<NiTriStripsData> spStrips = QuadStrips({}, {3, 3}, {0, 1, 2, 0, 9, 3});
  Draw(spStrips);
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(152, 0, 3)"});
  EXPECT_EQ(CountOf("GXCallDisplayList"), 1u);

  // Data without positions draws nothing and gets no record.
  NiRefPtr<NiTriShapeData> spEmpty =
      MAVO_NEW NiTriShapeData(4, nullptr, nullptr, nullptr, nullptr, 2, NewArray<u16>({0, 1, 2, 0, 2, 3}));
  Draw(spEmpty);
  EXPECT_TRUE(GXRecorderLines().empty());
  EXPECT_EQ(RecordOf(spEmpty), nullptr);
  NextFrame();
}

// A refusal returns 0 and must leave the geometry as it was: the vertices stay, no record is
// created and nothing is sent. Each row has one reason: a skin instance, data without an index
// list, and a flag of 0.
TEST_F(Geometry, BakingRefusesWhatItCannotBake) {
  NiRefPtr<NiTriShape> spSkinned = MAVO_NEW NiTriShape(QuadShape({}));
  // The instance has neither skin data nor a root; its mere presence on the shape is enough for
  // the refusal.
  spSkinned->SetSkinInstance(MAVO_NEW NiSkinInstance(nullptr, nullptr));
  NiRefPtr<NiTriShape> spPlain = MAVO_NEW NiTriShape(QuadShape({}));
  NiRefPtr<NiTriangles> spList = MAVO_NEW NiTriangles(
      MAVO_NEW NiTrianglesData(3, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), nullptr, nullptr, nullptr, 1));
  struct Case {
    NiGeometry* pkGeometry;
    u32 uiFlag;
  };
  const Case kCases[] = {{spSkinned, 1}, {spList, 1}, {spPlain, 0}};
  for (const Case& kCase : kCases) {
    GXRecorderStart();
    EXPECT_EQ(m_spRenderer->PrecacheGeometry(kCase.pkGeometry, kCase.uiFlag), 0u);
    GXRecorderStop();
    NiGeometryData* pkData = kCase.pkGeometry->GetModelData();
    EXPECT_NE(pkData->GetVertices(), nullptr);
    EXPECT_EQ(RecordOf(pkData), nullptr);
    EXPECT_TRUE(GXRecorderLines().empty());
  }
}

// Baking writes the attribute values into the list itself, in index order, so shared corners are
// repeated. Afterwards the list is all that is left of the vertices, and the data keeps only the
// counts needed to draw it.
TEST_F(Geometry, ABakedShapeCarriesItsVerticesInline) {
  NiRefPtr<NiTriShape> spShape = MAVO_NEW NiTriShape(QuadShape({true, true, 0}));
  NiTriShapeData* pkData = static_cast<NiTriShapeData*>(spShape->GetModelData());
  GXRecorderStart();
  ASSERT_EQ(m_spRenderer->PrecacheGeometry(spShape, 1), 1u);
  GXRecorderStop();
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(144, 0, 6)"});
  // Six vertices of position and normal, colours from the four vertices'.
  EXPECT_EQ(CountOf("GXWriteF32x3"), 12u);
  // Positions and normals alternate, so entry 2 is the position of the second index, vertex 1.
  EXPECT_EQ(GXRecorderLinesOf("GXWriteF32x3")[2], "GXWriteF32x3(1, 0, 0)");
  EXPECT_EQ(GXRecorderLinesOf("GXWriteRGBA8"),
            (Lines{"GXWriteRGBA8(4278190335)", "GXWriteRGBA8(16711935)", "GXWriteRGBA8(65535)",
                   "GXWriteRGBA8(4278190335)", "GXWriteRGBA8(65535)", "GXWriteRGBA8(4294967295)"}));
  // 28 bytes an index + 35, rounded up to 32.
  const u8* pucList = CurrentList(pkData);
  EXPECT_EQ(GXRecorderLinesOf("GXBeginDisplayList"), Lines{"GXBeginDisplayList(" + Ptr(pucList) + ", 224)"});
  EXPECT_EQ(pkData->GetVertexCount(), 0);
  // The triangle count survives while the vertex count goes to 0: a count of 0 triangles would
  // make the draw skip the shape.
  EXPECT_EQ(pkData->GetTriangleCount(), 2);
  EXPECT_EQ(pkData->GetTriList(), nullptr);
  EXPECT_EQ(RecordOf(pkData)->m_ucBaked, 1);

  // Drawn with every attribute direct, whatever the lighting makes of the
  // colours; baked twice is refused.
  Draw(pkData);
  EXPECT_EQ(Calls({"GXSetVtxDesc"}), (Lines{"GXSetVtxDesc(9, 1)", "GXSetVtxDesc(10, 1)", "GXSetVtxDesc(11, 1)"}));
  // The call covers the used bytes only: 3 + 6 x 28 = 171, padded to 192 of the 224 allocated.
  EXPECT_EQ(GXRecorderLinesOf("GXCallDisplayList"), Lines{"GXCallDisplayList(" + Ptr(pucList) + ", 192)"});
  // The index list and vertex arrays went with the first bake, so there is nothing left to build a
  // second list from.
  EXPECT_EQ(m_spRenderer->PrecacheGeometry(spShape, 1), 0u);

  // Strips keep their count and lengths.
  NiRefPtr<NiTriStrips> spStrips = MAVO_NEW NiTriStrips(QuadStrips({}, {3, 3}, {0, 1, 2, 0, 2, 3}));
  auto* pkStrips = static_cast<NiTriStripsData*>(spStrips->GetModelData());
  GXRecorderStart();
  ASSERT_EQ(m_spRenderer->PrecacheGeometry(spStrips, 1), 1u);
  GXRecorderStop();
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), (Lines{"GXBegin(152, 0, 3)", "GXBegin(152, 0, 3)"}));
  EXPECT_EQ(pkStrips->GetStripCount(), 2);
  // Each strip is its own sub-list with its own call, so the count and lengths are still needed
  // after the indices are gone.
  EXPECT_EQ(pkStrips->GetStripLengths()[1], 3);
  EXPECT_EQ(pkStrips->GetStripLists(), nullptr);
  Draw(pkStrips);
  EXPECT_EQ(CountOf("GXCallDisplayList"), 2u);
  NextFrame();
}

// Both outcomes are accepted: the stream may refuse the file, or it may load it and leave the draw
// to drop what does not fit. The checks apply to the second outcome only.
TEST_F(Geometry, HostileFilesAreRefusedAtLoadOrDrawnInBounds) {
  // The classes have to be registered before LoadMemory, which creates the objects of the file
  // from them.
  NiRegisterGeometryClasses();
  // Written from memory, read back as a file: indices past the vertices,
  // and a shape without positions.
  drawtest::Quad kQuad({});
  NiRefPtr<NiTriShape> spBadIndex = MAVO_NEW NiTriShape(
      MAVO_NEW NiTriShapeData(4, kQuad.pkPositions, nullptr, nullptr, nullptr, 2, NewArray<u16>({0, 1, 2, 0, 2, 40})));
  NiRefPtr<NiTriShape> spNoPositions = MAVO_NEW NiTriShape(
      MAVO_NEW NiTriShapeData(4, nullptr, nullptr, nullptr, nullptr, 2, NewArray<u16>({0, 1, 2, 0, 2, 3})));
  for (NiTriShape* pkShape : {spBadIndex.Get(), spNoPositions.Get()}) {
    u8* pucFile = nullptr;
    u32 uiSize = 0;
    {
      NiStream kOut;
      kOut.AddTopObject(pkShape);
      ASSERT_TRUE(kOut.SaveMemory(pucFile, uiSize));
    }
    NiStream kIn;
    const bool bLoaded = kIn.LoadMemory(pucFile, uiSize);
    // SaveMemory allocated the buffer and the caller has to free it. Doing so before looking at
    // the result covers the refused file as well, which leaves the loop body early.
    MAVOFree(pucFile);
    if (!bLoaded) continue;
    auto* pkLoaded = NiKindCast<NiTriShape>(kIn.GetObjectAt(0));
    ASSERT_NE(pkLoaded, nullptr);
    auto* pkData = static_cast<NiTriShapeData*>(pkLoaded->GetModelData());
    Draw(pkData);
    // The quad has four vertices, so index 40 must not reach the command stream, whatever else of
    // the shape is drawn.
    for (const std::string& kLine : GXRecorderLinesOf("GXWriteIndex16")) EXPECT_NE(kLine, "GXWriteIndex16(40)");
    if (pkData->GetVertices() == nullptr) {
      EXPECT_EQ(RecordOf(pkData), nullptr);
    }
  }
  NextFrame();
}

}  // namespace
