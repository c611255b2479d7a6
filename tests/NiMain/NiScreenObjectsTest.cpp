// Screen polygons and screen textures: their records (with the presence
// flags' version gate), links placed by type and checked by class, clones,
// equality, the property and rectangle operations, the renderer purges of
// their destructors, and the overlay operations cameras draw them through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiGeometryTestObjects.h"
#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiScreenPolygon.h"
#include "NiMain/NiScreenTexture.h"
#include "NiMain/NiWireframeProperty.h"

namespace {

// Logs the screen draws and purges it is asked for, naming the object.
class NiScreenLogRenderer : public NiLoggingRenderer {
 public:
  // Notes what the renderer holds at the moment of the draw, because the polygon sets the states
  // on the renderer before it asks for the draw. The state pointer takes no reference and is meant
  // for comparison only.
  void DrawScreenPolygon(NiScreenPolygon* pkPolygon) override {
    m_kCalls.push_back("draw polygon");
    m_pkDrawnState = GetPropertyState();
    m_bEffectsNull = GetEffectState() == nullptr;
    m_pvDrawn = pkPolygon;
  }
  void DrawScreenTexture(NiScreenTexture* pkTexture) override {
    m_kCalls.push_back("draw texture");
    m_pvDrawn = pkTexture;
  }
  void PurgeScreenPolygonData(NiScreenPolygon* pkPolygon) override {
    m_kCalls.push_back("purge polygon");
    // The arrays are still there while the renderer lets go of its data.
    m_bArraysLeftForPurge = pkPolygon->GetVertices() != nullptr;
  }
  void PurgeScreenTextureData(NiScreenTexture*) override { m_kCalls.push_back("purge texture"); }

  // Calls in the order they came. The tests compare the whole list, so an extra or missing call
  // fails them just as a wrong order does.
  std::vector<std::string> m_kCalls;
  NiPropertyState* m_pkDrawnState = nullptr;
  bool m_bEffectsNull = false;
  // Address of the object drawn last, polygon or texture; each draw overwrites it, so check it
  // before the next one.
  void* m_pvDrawn = nullptr;
  bool m_bArraysLeftForPurge = false;
};

class NiScreenObjectsTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. Loading needs the registered loaders, and
  // NiRegisterGeometryClasses also installs the overlay operations that the camera test takes away
  // and puts back.
  static void SetUpTestSuite() {
    NiStream::RegisterObjectLoaders();
    NiRegisterSceneClasses();
    NiRegisterGeometryClasses();
  }

  // Saves the object, loads the bytes into a fresh stream and returns the first top-level object,
  // or null if the load fails or yields nothing. The returned smart pointer takes its reference
  // before kIn is destroyed, so the object outlives the stream that made it.
  static NiRefPtr<NiObject> Reload(NiObject* pkObject) {
    std::vector<u8> kBytes = NiSaveBytes(pkObject);
    NiStream kIn;
    if (!kIn.LoadMemory(kBytes.data(), u32(kBytes.size())) || kIn.GetObjectCount() == 0) return nullptr;
    return kIn.GetObjectAt(0);
  }

  // The last entries carry the odd values, z 0.25 here and alpha 0.5 in the colours, so a check of
  // index 2 shows that the whole array came through.
  const NiPoint3 m_akVerts[3] = {NiPoint3(0, 0, 0.5f), NiPoint3(1, 0, 0.5f), NiPoint3(0, 1, 0.25f)};
  const NiPoint2 m_akTex[3] = {NiPoint2(0, 0), NiPoint2(1, 0), NiPoint2(0, 1)};
  const NiColorRGBA m_akColors[3] = {NiColorRGBA(1, 0, 0, 1), NiColorRGBA(0, 1, 0, 1), NiColorRGBA(0, 0, 1, 0.5f)};
};

TEST_F(NiScreenObjectsTest, PolygonRecordsRoundTripWithAbsentArraysAndPropertiesByType) {
  struct Case {
    const char* m_pcName;
    bool m_bTex;
    bool m_bColors;
  };
  // Going from neither optional array to both gives each presence flag a case where it is clear
  // and one where it is set.
  for (const Case& kCase : {Case{"bare", false, false}, Case{"textured", true, false}, Case{"all", true, true}}) {
    SCOPED_TRACE(kCase.m_pcName);
    NiRefPtr<NiScreenPolygon> spPolygon = MAVO_NEW NiScreenPolygon(3, m_akVerts, kCase.m_bTex ? m_akTex : nullptr,
                                                                   kCase.m_bColors ? m_akColors : nullptr);
    NiAlphaProperty* pkAlpha = MAVO_NEW NiAlphaProperty;
    spPolygon->GetPropertyState()->SetProperty(pkAlpha);
    spPolygon->GetPropertyState()->SetProperty(MAVO_NEW NiWireframeProperty);

    // The temporary that Reload returns lives to the end of this statement, long enough for spRead
    // to take its own reference.
    NiRefPtr<NiScreenPolygon> spRead = NiKindCast<NiScreenPolygon>(Reload(spPolygon));
    ASSERT_NE(spRead, nullptr);
    ASSERT_EQ(spRead->GetVertexCount(), 3);
    EXPECT_EQ(spRead->GetVertices()[2], m_akVerts[2]);
    EXPECT_EQ(spRead->GetTextures() != nullptr, kCase.m_bTex);
    EXPECT_EQ(spRead->GetColors() != nullptr, kCase.m_bColors);
    if (kCase.m_bColors) {
      EXPECT_EQ(spRead->GetColors()[2], m_akColors[2]);
    }
    // Each linked property lands at its own type's entry, a new object of
    // the same class; the defaults come back as defaults' copies.
    NiProperty* pkReadAlpha = spRead->GetPropertyState()->GetProperty(NiProperty::ALPHA);
    EXPECT_TRUE(IsExactKindOf(pkReadAlpha, NiAlphaProperty::ms_kRTTI));
    EXPECT_NE(pkReadAlpha, pkAlpha);
    EXPECT_TRUE(
        IsExactKindOf(spRead->GetPropertyState()->GetProperty(NiProperty::WIREFRAME), NiWireframeProperty::ms_kRTTI));
    // Every slot must hold a property, since the call goes straight through the pointer, and slot
    // i must hold one whose type is i.
    for (u32 uiType = 0; uiType < NiProperty::MAX_TYPES; ++uiType) {
      EXPECT_EQ(spRead->GetPropertyState()->GetProperty(uiType)->GetType(), uiType);
    }
    // Renderer flags and data belong to the running program, so a polygon just read starts with
    // neither.
    EXPECT_EQ(spRead->GetRendererFlags(), 0);
    EXPECT_EQ(spRead->GetRendererData(), nullptr);
  }
}

// A record as an old file has it: presence flags as u32 words.
TEST_F(NiScreenObjectsTest, OldRecordReadsFourBytePresenceFlags) {
  // Both words mean "present". 0x100 has a zero low byte, so a reader that looked at that byte
  // alone would take the texture array as absent and read its floats as the fields that follow.
  for (u32 uiWord : {1u, 0x100u}) {
    NiGeomBytes kBytes;
    kBytes.Header(0x04000002, 2).Str("NiScreenPolygon").U16(2).Floats({0, 0, 0, 1, 1, 1});
    // Two vertices need two texture pairs, four floats; the closing zero word says there are no
    // colours.
    kBytes.U32(uiWord).Floats({0.25f, 0.5f, 0.75f, 1.0f}).U32(0);
    // One property link, to object 1, the wireframe property written next.
    kBytes.U32(1).U32(1);
    kBytes.Str("NiWireframeProperty").U32(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(1);
    kBytes.Top({0});
    NiStream kIn;
    ASSERT_TRUE(kBytes.Load(kIn)) << uiWord;
    NiScreenPolygon* pkRead = NiKindCast<NiScreenPolygon>(kIn.GetObjectAt(0));
    ASSERT_NE(pkRead, nullptr);
    ASSERT_NE(pkRead->GetTextures(), nullptr);
    // The second pair is floats 2 and 3 of the array, so it is right only if the flag took exactly
    // four bytes.
    EXPECT_EQ(pkRead->GetTextures()[1], NiPoint2(0.75f, 1.0f));
    EXPECT_EQ(pkRead->GetColors(), nullptr);
    EXPECT_TRUE(
        IsExactKindOf(pkRead->GetPropertyState()->GetProperty(NiProperty::WIREFRAME), NiWireframeProperty::ms_kRTTI));
  }
}

// Counts beyond the stream fail the load; links to objects of another
// class count as none.
TEST_F(NiScreenObjectsTest, HostileRecordsFailOrLeaveWrongLinksOut) {
  const u32 kCurrent = 0x04020100;
  {
    NiGeomBytes kBytes;
    // 0xFFFF vertices of 12 bytes would need 786420 bytes, and the record supplies 12.
    kBytes.Header(kCurrent, 1).Str("NiScreenPolygon").U16(0xFFFF).Floats({1, 2, 3});
    NiStream kIn;
    EXPECT_FALSE(kBytes.Load(kIn));
  }
  {
    NiGeomBytes kBytes;
    // A rectangle takes 28 bytes, six u16 and four floats. 0x40000000 times 28 is 7 times 2^32,
    // which wraps to 0 in 32 bits, so a size check on a 32-bit product would let this count
    // through.
    kBytes.Header(kCurrent, 1).Str("NiScreenTexture").U32(0x40000000).U16(1);
    NiStream kIn;
    EXPECT_FALSE(kBytes.Load(kIn));
  }
  {
    // The polygon links the screen texture as a property, the screen texture
    // links the polygon as its texturing property.
    NiGeomBytes kBytes;
    // In the current version the presence flags are single bytes. Of the two property links, 1
    // names an object of the wrong class and 7 lies beyond the two objects of the file; neither
    // may fail the load.
    kBytes.Header(kCurrent, 2).Str("NiScreenPolygon").U16(1).Floats({0, 0, 0}).U8(0).U8(0).U32(2).U32(1).U32(7);
    // 0xFFF6 is 65526, which as an s16 is -10, the top expected below. The final zero links object
    // 0, the polygon.
    kBytes.Str("NiScreenTexture").U32(1).U16(0xFFF6).U16(5).U16(8).U16(8).U16(0).U16(0).Floats({1, 1, 1, 1}).U32(0);
    kBytes.Top({0, 1});
    NiStream kIn;
    ASSERT_TRUE(kBytes.Load(kIn));
    NiScreenPolygon* pkPolygon = NiKindCast<NiScreenPolygon>(kIn.GetObjectAt(0));
    NiScreenTexture* pkTexture = NiKindCast<NiScreenTexture>(kIn.GetObjectAt(1));
    ASSERT_NE(pkPolygon, nullptr);
    ASSERT_NE(pkTexture, nullptr);
    for (u32 uiType = 0; uiType < NiProperty::MAX_TYPES; ++uiType) {
      // The pointers themselves are compared: with both links left out, the polygon still holds
      // the shared defaults.
      EXPECT_EQ(pkPolygon->GetPropertyState()->GetProperty(uiType), NiProperty::GetDefaultProperty(uiType));
    }
    EXPECT_EQ(pkTexture->GetTexturingProperty(), nullptr);
    ASSERT_EQ(pkTexture->GetRectCount(), 1u);
    EXPECT_EQ(pkTexture->GetRect(0).m_sPixTop, -10);
    EXPECT_EQ(pkTexture->GetRect(0).m_usPixWidth, 8);
  }
}

TEST_F(NiScreenObjectsTest, PolygonClonesCopyArraysShareProperties) {
  NiRefPtr<NiScreenPolygon> spPolygon = MAVO_NEW NiScreenPolygon(3, m_akVerts, m_akTex, m_akColors);
  spPolygon->GetPropertyState()->SetProperty(MAVO_NEW NiAlphaProperty);
  NiRefPtr<NiScreenPolygon> spClone = NiKindCast<NiScreenPolygon>(spPolygon->MakeClone());
  ASSERT_NE(spClone, nullptr);
  EXPECT_NE(spClone->GetVertices(), spPolygon->GetVertices());
  EXPECT_NE(spClone->GetColors(), spPolygon->GetColors());
  // The clone has a state object of its own but the same property objects in it. A change made
  // inside a property therefore shows in both polygons, while SetProperty on one leaves the
  // other's entry alone.
  EXPECT_NE(spClone->GetPropertyState(), spPolygon->GetPropertyState());
  EXPECT_EQ(spClone->GetPropertyState()->GetProperty(NiProperty::ALPHA),
            spPolygon->GetPropertyState()->GetProperty(NiProperty::ALPHA));
  EXPECT_TRUE(spClone->Equals(spPolygon));
}

TEST_F(NiScreenObjectsTest, PolygonEquality) {
  // Only the last component of the last vertex differs, 0.3 against 0.25, so the comparison has to
  // run to the very end of the array.
  const NiPoint3 akMoved[3] = {m_akVerts[0], m_akVerts[1], NiPoint3(0, 1, 0.3f)};
  NiRefPtr<NiScreenPolygon> spBase = MAVO_NEW NiScreenPolygon(3, m_akVerts, m_akTex, nullptr);
  struct Case {
    const char* m_pcName;
    NiRefPtr<NiScreenPolygon> m_spOther;
    bool m_bEqual;
  };
  NiRefPtr<NiScreenPolygon> spOwnProperty = MAVO_NEW NiScreenPolygon(3, m_akVerts, m_akTex, nullptr);
  spOwnProperty->GetPropertyState()->SetProperty(MAVO_NEW NiAlphaProperty);
  // Each unequal case differs from the base in one respect. The one with fewer vertices uses the
  // same arrays, so its first two vertices match and only the count tells them apart.
  const Case akCases[] = {
      {"same", MAVO_NEW NiScreenPolygon(3, m_akVerts, m_akTex, nullptr), true},
      {"fewer vertices", MAVO_NEW NiScreenPolygon(2, m_akVerts, m_akTex, nullptr), false},
      {"moved vertex", MAVO_NEW NiScreenPolygon(3, akMoved, m_akTex, nullptr), false},
      {"no texture", MAVO_NEW NiScreenPolygon(3, m_akVerts, nullptr, nullptr), false},
      {"colours", MAVO_NEW NiScreenPolygon(3, m_akVerts, m_akTex, m_akColors), false},
      {"another alpha property", spOwnProperty, false},
  };
  for (const Case& kCase : akCases) EXPECT_EQ(spBase->Equals(kCase.m_spOther), kCase.m_bEqual) << kCase.m_pcName;
}

TEST_F(NiScreenObjectsTest, RemovePropertyRestoresDefaultsOnlyForHeldProperty) {
  NiRefPtr<NiScreenPolygon> spPolygon = MAVO_NEW NiScreenPolygon(3, m_akVerts, nullptr, nullptr);
  NiRefPtr<NiAlphaProperty> spHeld = MAVO_NEW NiAlphaProperty;
  NiRefPtr<NiAlphaProperty> spOther = MAVO_NEW NiAlphaProperty;
  spPolygon->GetPropertyState()->SetProperty(spHeld);
  // spOther has the same type and class as the held property but is another object, so removal
  // must go by identity, not by type.
  spPolygon->RemoveProperty(spOther);
  EXPECT_EQ(spPolygon->GetPropertyState()->GetProperty(NiProperty::ALPHA), spHeld);
  spPolygon->RemoveProperty(spHeld);
  EXPECT_EQ(spPolygon->GetPropertyState()->GetProperty(NiProperty::ALPHA),
            NiProperty::GetDefaultProperty(NiProperty::ALPHA));
}

TEST_F(NiScreenObjectsTest, ScreenTextureRectsGrowByDoublingAndRestartAfterRemoveAll) {
  NiRefPtr<NiScreenTexture> spTexture = MAVO_NEW NiScreenTexture(nullptr);
  const NiColorRGBA kWhite(1, 1, 1, 1);
  u32 auiCapacities[5] = {};
  for (u32 i = 0; i < 5; ++i) {
    // AddRect returns the index of the new rectangle.
    EXPECT_EQ(spTexture->AddRect(s16(i), 0, 4, 4, 0, 0, kWhite), i);
    auiCapacities[i] = spTexture->GetRectCapacity();
  }
  // The fourth rectangle still fits the capacity of 4; the fifth doubles it to 8.
  EXPECT_EQ(std::vector<u32>(auiCapacities, auiCapacities + 5), (std::vector<u32>{1, 2, 4, 4, 8}));
  EXPECT_EQ(spTexture->GetRect(4).m_sPixTop, 4);
  // Rectangle 3 was stored before the growth to 8, so it must have been carried over.
  EXPECT_EQ(spTexture->GetRect(3).m_sPixTop, 3);
  spTexture->RemoveAllRects();
  // Removal resets the count but keeps the storage: the next index is 0 and the capacity stays 8.
  EXPECT_EQ(spTexture->AddRect(9, 9, 1, 1, 0, 0, kWhite), 0u);
  EXPECT_EQ(spTexture->GetRectCapacity(), 8u);

  // Even when built from null, a screen texture has a texturing property with a base map, set to
  // replace and to clamp in both directions.
  NiTexturingProperty* pkProperty = spTexture->GetTexturingProperty();
  ASSERT_NE(pkProperty, nullptr);
  EXPECT_EQ(pkProperty->GetApplyMode(), u32(NiTexturingProperty::APPLY_REPLACE));
  ASSERT_NE(pkProperty->GetMap(0), nullptr);
  EXPECT_EQ(pkProperty->GetMap(0)->m_eClamp, u32(NiTexturingPropertyMap::CLAMP_S_CLAMP_T));
}

TEST_F(NiScreenObjectsTest, ScreenTextureRoundTripCloneAndEquality) {
  NiRefPtr<NiScreenTexture> spTexture = MAVO_NEW NiScreenTexture(nullptr);
  spTexture->AddRect(-10, 20, 30, 40, 5, 6, NiColorRGBA(0.5f, 0.25f, 1, 1));
  // The values probe signedness: a left of -2 must stay negative, and a texture top of 65535 must
  // not come back as -1.
  spTexture->AddRect(1, -2, 3, 4, 65535, 7, NiColorRGBA(0, 0, 0, 0));

  NiRefPtr<NiScreenTexture> spRead = NiKindCast<NiScreenTexture>(Reload(spTexture));
  ASSERT_NE(spRead, nullptr);
  EXPECT_TRUE(spRead->Equals(spTexture));
  EXPECT_EQ(spRead->GetRect(1).m_usTexTop, 65535);

  NiRefPtr<NiScreenTexture> spClone = NiKindCast<NiScreenTexture>(spTexture->MakeClone());
  ASSERT_NE(spClone, nullptr);
  EXPECT_EQ(spClone->GetTexturingProperty(), spTexture->GetTexturingProperty());
  EXPECT_TRUE(spClone->Equals(spTexture));

  // One field different in one rectangle: not equal.
  for (int iField = 0; iField < 7; ++iField) {
    NiRefPtr<NiScreenTexture> spOther = MAVO_NEW NiScreenTexture(nullptr);
    // The first rectangle matches the original, so the difference lies in the second and a
    // comparison that stopped after one would miss it.
    spOther->AddRect(-10, 20, 30, 40, 5, 6, NiColorRGBA(0.5f, 0.25f, 1, 1));
    // A copy, so the changes below leave spTexture as it is.
    NiScreenTexture::ScreenRect kRect = spTexture->GetRect(1);
    switch (iField) {
      case 0:
        kRect.m_sPixTop++;
        break;
      case 1:
        kRect.m_sPixLeft++;
        break;
      case 2:
        kRect.m_usPixWidth++;
        break;
      case 3:
        kRect.m_usPixHeight++;
        break;
      case 4:
        // 65535 wraps to 0 here, which still differs from the original.
        kRect.m_usTexTop++;
        break;
      case 5:
        kRect.m_usTexLeft++;
        break;
      default:
        kRect.m_kColor.a = 1;
        break;
    }
    spOther->AddRect(kRect.m_sPixTop, kRect.m_sPixLeft, kRect.m_usPixWidth, kRect.m_usPixHeight, kRect.m_usTexTop,
                     kRect.m_usTexLeft, kRect.m_kColor);
    EXPECT_FALSE(spOther->Equals(spTexture)) << "field " << iField;
  }
}

TEST_F(NiScreenObjectsTest, DrawsHandStatesToRendererAndDestructorsPurge) {
  NiScreenLogRenderer kRenderer;
  NiRefPtr<NiScreenPolygon> spPolygon = MAVO_NEW NiScreenPolygon(3, m_akVerts, nullptr, nullptr);
  NiRefPtr<NiScreenTexture> spTexture = MAVO_NEW NiScreenTexture(nullptr);
  // The renderer's own address serves merely as a non-null effect state and must not be
  // dereferenced. Had the state started as null, the check that the polygon's draw clears it would
  // prove nothing.
  kRenderer.SetStates(nullptr, reinterpret_cast<NiDynamicEffectState*>(&kRenderer));
  spPolygon->Draw(&kRenderer);
  EXPECT_EQ(kRenderer.m_pkDrawnState, spPolygon->GetPropertyState());
  EXPECT_TRUE(kRenderer.m_bEffectsNull);
  spTexture->Draw(&kRenderer);
  EXPECT_EQ(kRenderer.m_pvDrawn, spTexture.Get());
  // Dropping the last reference runs the destructor, so the order of these two lines sets the
  // order of the purges in the log.
  spPolygon = nullptr;
  spTexture = nullptr;
  EXPECT_EQ(kRenderer.m_kCalls,
            (std::vector<std::string>{"draw polygon", "draw texture", "purge polygon", "purge texture"}));
  EXPECT_TRUE(kRenderer.m_bArraysLeftForPurge);
}

// Cameras take overlays from a file and draw them only through the
// installed operations.
TEST_F(NiScreenObjectsTest, CameraReadsAndDrawsOverlaysOnlyOnceOperationsInstalled) {
  NiRefPtr<NiCamera> spCamera = MAVO_NEW NiCamera;
  spCamera->GetScreenPolygons().Add(MAVO_NEW NiScreenPolygon(3, m_akVerts, nullptr, nullptr));
  spCamera->GetScreenTextures().Add(MAVO_NEW NiScreenTexture(nullptr));
  // Saved while the operations are installed; both loads below use these same bytes, so only the
  // operations can make their results differ.
  const std::vector<u8> kBytes = NiSaveBytes(spCamera);
  ASSERT_FALSE(kBytes.empty());

  // An empty set removes the operations. They are static, shared by all cameras and by later
  // tests, so they have to be installed again afterwards.
  NiCamera::SetScreenOverlayOps(NiScreenOverlayOps{});
  NiStream kBefore;
  ASSERT_TRUE(kBefore.LoadMemory(kBytes.data(), u32(kBytes.size())));
  NiCamera* pkBefore = NiKindCast<NiCamera>(kBefore.GetObjectAt(0));
  ASSERT_NE(pkBefore, nullptr);
  // The camera itself still loads; just its overlays are left out.
  EXPECT_EQ(pkBefore->GetScreenPolygons().GetAt(0), nullptr);
  EXPECT_EQ(pkBefore->GetScreenTextures().GetAt(0), nullptr);

  // Registering a second time puts the overlay operations back.
  NiRegisterGeometryClasses();
  NiStream kAfter;
  ASSERT_TRUE(kAfter.LoadMemory(kBytes.data(), u32(kBytes.size())));
  NiCamera* pkAfter = NiKindCast<NiCamera>(kAfter.GetObjectAt(0));
  ASSERT_NE(pkAfter, nullptr);
  NiScreenPolygon* pkPolygon = NiKindCast<NiScreenPolygon>(pkAfter->GetScreenPolygons().GetAt(0));
  ASSERT_NE(pkPolygon, nullptr);
  ASSERT_NE(NiKindCast<NiScreenTexture>(pkAfter->GetScreenTextures().GetAt(0)), nullptr);

  NiRefPtr<NiScreenLogRenderer> spRenderer = MAVO_NEW NiScreenLogRenderer;
  pkAfter->SetRenderer(spRenderer);
  pkAfter->FlagScreenPolygonsChanged();
  // Flags are 0 after a load, so the value seen here comes from the camera's call.
  EXPECT_EQ(pkPolygon->GetRendererFlags(), NiScreenPolygon::CHANGED);
  // The polygon is drawn through the installed function directly, the texture through the camera,
  // which passes on the renderer it was given.
  NiCamera::GetScreenOverlayOps().m_pfnDrawPolygon(pkPolygon, spRenderer);
  pkAfter->DrawScreenTextures();
  EXPECT_EQ(spRenderer->m_kCalls, (std::vector<std::string>{"draw polygon", "draw texture"}));
  // Locals go in reverse order, so spRenderer is released before kAfter and its camera; detaching
  // first keeps the camera from holding on to the renderer.
  pkAfter->SetRenderer(nullptr);
}

}  // namespace
