// The lighting unit: slots kept across draws, the light objects it builds
// and re-places, the vertex-colour table, the replace bypass and the choice
// of the bump light.
#include <memory>
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleLightState.h"
#include "NiMain/NiAmbientLight.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiVertexColorProperty.h"
#include "tests/NiConsoleRenderer/NiConsoleDrawTestSupport.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"

namespace {

using drawtest::CountOf;
using Lines = std::vector<std::string>;

class LightState : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_NE(CreateRenderer(), nullptr);
    m_pkState = m_spRenderer->GetLightState();
    m_spProperties = MAVO_NEW NiPropertyState;
    m_spEffects = MAVO_NEW NiDynamicEffectState;
  }
  void TearDown() override {
    m_spEffects = nullptr;
    m_kLights.clear();
    RendererTest::TearDown();
  }

  template <class T>
  T* AddLight(const NiPoint3& kAt = NiPoint3(0, 0, 0)) {
    T* pkLight = MAVO_NEW T;
    pkLight->SetTranslate(kAt);
    pkLight->Update(0.0f);
    m_kLights.push_back(pkLight);
    m_spEffects->AddEffect(pkLight);
    return pkLight;
  }

  // One application with recording; answers the vertex-colour flag.
  bool Apply(bool bColors = true, bool bNormals = true, const NiPoint3& kAt = NiPoint3(0, 0, 0)) {
    GXRecorderStart();
    m_pkState->Apply(m_spEffects, m_spProperties, bColors, bNormals, kAt);
    GXRecorderStop();
    return bColors;
  }

  NiTexturingProperty* Texturing() {
    auto* pkTexturing = MAVO_NEW NiTexturingProperty;
    m_spProperties->SetProperty(pkTexturing);
    return pkTexturing;
  }

  NiConsoleLightState* m_pkState = nullptr;
  std::vector<NiRefPtr<NiLight>> m_kLights;
  NiRefPtr<NiPropertyState> m_spProperties;
  NiRefPtr<NiDynamicEffectState> m_spEffects;
};

TEST_F(LightState, EightSlotsThenTheNinthLightIsDropped) {
  std::vector<NiDirectionalLight*> kLights;
  for (int i = 0; i < 9; ++i) kLights.push_back(AddLight<NiDirectionalLight>());
  Apply();
  EXPECT_EQ(
      GXRecorderLinesOf("GXLoadLightObjImm"),
      (Lines{"GXLoadLightObjImm(1)", "GXLoadLightObjImm(2)", "GXLoadLightObjImm(4)", "GXLoadLightObjImm(8)",
             "GXLoadLightObjImm(16)", "GXLoadLightObjImm(32)", "GXLoadLightObjImm(64)", "GXLoadLightObjImm(128)"}));
  EXPECT_EQ(GXRecorderLinesOf("GXSetChanCtrl"), (Lines{"GXSetChanCtrl(4, 1, 0, 0, 255, 2, 1)"}));
  EXPECT_EQ(m_pkState->GetSlotsInUse(), 8);
  EXPECT_EQ(m_pkState->FindSlot(kLights[8]), 8) << "not found answers the slots in use";

  // A draw lit by another light only: the last slot whose light did not
  // light this draw is given up to it.
  m_spEffects = MAVO_NEW NiDynamicEffectState;
  NiPointLight* pkNew = AddLight<NiPointLight>();
  Apply();
  EXPECT_EQ(m_pkState->FindSlot(pkNew), 7);
  EXPECT_EQ(m_pkState->FindSlot(kLights[7]), 8);
  EXPECT_EQ(GXRecorderLinesOf("GXLoadLightObjImm"), (Lines{"GXLoadLightObjImm(128)"}));

  // Removing a light frees its slot for the next new light.
  EXPECT_EQ(m_pkState->RemoveLight(kLights[2]), 2);
  m_spRenderer->PurgeLightData(kLights[3]);
  m_spEffects = MAVO_NEW NiDynamicEffectState;
  NiPointLight* pkLater = AddLight<NiPointLight>();
  Apply();
  EXPECT_EQ(m_pkState->FindSlot(pkLater), 2);
}

TEST_F(LightState, ARevisionRebuildsTheLightAndACameraMoveOnlyReplacesIt) {
  NiPointLight* pkLight = AddLight<NiPointLight>(NiPoint3(1, 2, 3));
  pkLight->SetDiffuseColor(NiColor(1.0f, 0.5f, 0.0f));
  pkLight->SetDimmer(0.5f);
  pkLight->SetConstantAttenuation(1.0f);
  pkLight->SetLinearAttenuation(0.25f);
  Apply();
  const GXLightObj& kObject = m_pkState->GetSlots()[0].m_kLight;
  EXPECT_EQ(kObject.color.r, 127);
  EXPECT_EQ(kObject.color.g, 63);
  EXPECT_EQ(kObject.color.b, 0);
  EXPECT_EQ(kObject.color.a, 255);
  EXPECT_FLOAT_EQ(kObject.px, 1.0f);
  EXPECT_FLOAT_EQ(kObject.pz, 3.0f);
  EXPECT_FLOAT_EQ(kObject.k0, 1.0f);
  EXPECT_FLOAT_EQ(kObject.k1, 0.25f);

  // Mark the built object so that a rebuild shows.
  auto& kMarked = const_cast<GXLightObj&>(kObject);
  kMarked.color = GXColor{1, 2, 3, 4};
  const f32 afView[3][4] = {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}};
  m_pkState->SetViewMatrix(afView);
  Apply();
  EXPECT_FLOAT_EQ(kObject.px, 11.0f);
  EXPECT_FLOAT_EQ(kObject.pz, 33.0f);
  EXPECT_EQ(kObject.color.r, 1) << "a camera move only re-places the light";

  pkLight->SetDimmer(1.0f);
  Apply();
  EXPECT_EQ(kObject.color.r, 255) << "a changed light is rebuilt";
  EXPECT_EQ(kObject.color.g, 127);
  EXPECT_EQ(GXRecorderLinesOf("GXLoadLightObjImm"), (Lines{"GXLoadLightObjImm(1)"}));
}

TEST_F(LightState, AReplaceModeBaseTextureBypassesLighting) {
  AddLight<NiDirectionalLight>();
  NiPixelData* pkPixels = MAVO_NEW NiPixelData(2, 2, NiPixelFormatDesc::RGBA32);
  NiRefPtr<NiSourceTexture> spTexture = NiSourceTexture::CreateFromPixelData(pkPixels);
  NiTexturingProperty* pkTexturing = Texturing();
  pkTexturing->SetBaseMapTexture(spTexture);
  pkTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
  EXPECT_FALSE(Apply(true));
  EXPECT_EQ(GXRecorderLines(),
            (Lines{"GXSetChanAmbColor(4, {255, 255, 255, 255})", "GXSetChanMatColor(4, {255, 255, 255, 255})",
                   "GXSetChanCtrl(4, 0, 0, 0, 0, 0, 2)", "GXSetNumChans(1)"}));

  auto* pkVertexColor = MAVO_NEW NiVertexColorProperty;
  pkVertexColor->m_eSource = NiVertexColorProperty::SOURCE_AMB_DIFF;
  m_spProperties->SetProperty(pkVertexColor);
  pkTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  EXPECT_TRUE(Apply(true));
  EXPECT_EQ(CountOf("GXLoadLightObjImm"), 1u);
}

// The vertex-colour property chooses the material colour's source and the
// ambient register's weight. The register holds the emissive colour and,
// when lit, the ambient light, weighed by the material's ambient colour
// where the vertex colours stand for the ambient and diffuse colours (the
// colour channel then multiplies the register by the vertex colours: a
// material that holds the vertex colour too weighs the light by it twice).
TEST_F(LightState, VertexColorModesChooseTheMaterialSourceAndTheAmbientWeight) {
  auto* pkMaterial = MAVO_NEW NiMaterialProperty;
  pkMaterial->SetEmissive(NiColor(0.2f, 0.2f, 0.2f));
  pkMaterial->SetAmbient(NiColor(0.5f, 0.25f, 1.0f));
  pkMaterial->SetDiffuse(NiColor(0.6f, 0.6f, 0.6f));
  m_spProperties->SetProperty(pkMaterial);
  auto* pkVertexColor = MAVO_NEW NiVertexColorProperty;
  m_spProperties->SetProperty(pkVertexColor);
  AddLight<NiDirectionalLight>()->SetAmbientColor(NiColor(0.0f, 0.0f, 0.0f));
  AddLight<NiAmbientLight>()->SetAmbientColor(NiColor(0.4f, 0.4f, 0.4f));

  struct Case {
    u32 uiLighting, uiSource;
    bool bColors, bNormals;
    bool bColorsOut;
    const char* pcControl;
    const char* pcMaterial;  // null: the material colour is not set
    const char* pcAmbient;
  };
  // The ambient register: unlit 0.2; lit 0.2 + 0.4, or 0.2 + 0.4 x (0.5,
  // 0.25, 1) for source 2.
  const char* const kUnlit = "GXSetChanAmbColor(4, {51, 51, 51, 255})";
  const char* const kLit = "GXSetChanAmbColor(4, {153, 153, 153, 255})";
  const char* const kWeighed = "GXSetChanAmbColor(4, {102, 76, 153, 255})";
  const Case kCases[] = {
      // Emissive only: vertex colours as the material, else the emissive colour.
      {0, 1, true, true, true, "GXSetChanCtrl(4, 0, 0, 1, 0, 2, 1)", nullptr, kUnlit},
      {0, 1, false, true, false, "GXSetChanCtrl(4, 0, 0, 0, 0, 2, 1)", "GXSetChanMatColor(4, {51, 51, 51, 255})",
       kUnlit},
      {0, 2, true, true, false, "GXSetChanCtrl(4, 0, 0, 0, 0, 2, 1)", "GXSetChanMatColor(4, {51, 51, 51, 255})",
       kUnlit},
      // Lit: colours ignored, or the material colour.
      {1, 0, true, true, false, "GXSetChanCtrl(4, 1, 0, 0, 1, 2, 1)", "GXSetChanMatColor(4, {153, 153, 153, 255})",
       kLit},
      {1, 1, true, true, true, "GXSetChanCtrl(4, 1, 0, 1, 1, 2, 1)", nullptr, kLit},
      {1, 2, true, true, true, "GXSetChanCtrl(4, 1, 0, 1, 1, 2, 1)", nullptr, kWeighed},
      {1, 2, false, true, false, "GXSetChanCtrl(4, 1, 0, 0, 1, 2, 1)", "GXSetChanMatColor(4, {153, 153, 153, 255})",
       kWeighed},
      // Without normals nothing is lit.
      {1, 2, true, false, true, "GXSetChanCtrl(4, 0, 0, 1, 0, 2, 1)", nullptr, kUnlit},
  };
  for (const Case& kCase : kCases) {
    SCOPED_TRACE(testing::Message() << "lighting " << kCase.uiLighting << " source " << kCase.uiSource << " colours "
                                    << kCase.bColors << " normals " << kCase.bNormals);
    pkVertexColor->m_eLighting = kCase.uiLighting;
    pkVertexColor->m_eSource = kCase.uiSource;
    EXPECT_EQ(Apply(kCase.bColors, kCase.bNormals), kCase.bColorsOut);
    EXPECT_EQ(GXRecorderLinesOf("GXSetChanCtrl"), Lines{kCase.pcControl});
    EXPECT_EQ(GXRecorderLinesOf("GXSetChanMatColor"), kCase.pcMaterial != nullptr ? Lines{kCase.pcMaterial} : Lines{});
    EXPECT_EQ(GXRecorderLinesOf("GXSetChanAmbColor"), Lines{kCase.pcAmbient});
  }
}

TEST_F(LightState, DimmedOrSwitchedOffLightsContributeNothing) {
  auto* pkMaterial = MAVO_NEW NiMaterialProperty;
  pkMaterial->SetEmissive(NiColor(0.2f, 0.2f, 0.2f));
  m_spProperties->SetProperty(pkMaterial);
  NiAmbientLight* pkAmbient = AddLight<NiAmbientLight>();
  pkAmbient->SetAmbientColor(NiColor(0.4f, 0.4f, 0.4f));
  NiDirectionalLight* pkDirectional = AddLight<NiDirectionalLight>();
  pkDirectional->SetAmbientColor(NiColor(0.0f, 0.0f, 0.0f));
  Apply();
  // Emissive plus ambient light: 0.2 + 0.4.
  EXPECT_EQ(GXRecorderLinesOf("GXSetChanAmbColor"), Lines{"GXSetChanAmbColor(4, {153, 153, 153, 255})"});
  EXPECT_EQ(CountOf("GXLoadLightObjImm"), 1u);

  pkAmbient->SetDimmer(0.0f);
  pkDirectional->SetSwitch(false);
  Apply();
  EXPECT_EQ(GXRecorderLinesOf("GXSetChanAmbColor"), Lines{"GXSetChanAmbColor(4, {51, 51, 51, 255})"});
  EXPECT_EQ(CountOf("GXLoadLightObjImm"), 0u);
  EXPECT_EQ(m_pkState->GetLightMask(), 0);
}

TEST_F(LightState, TheBumpLight) {
  NiTexturingProperty* pkTexturing = Texturing();
  pkTexturing->SetMap(NiTexturingProperty::BUMP_INDEX, MAVO_NEW NiTexturingPropertyBumpMap);

  // Light 7 stays free while the bump light is wanted, and only then.
  for (int i = 0; i < 8; ++i) AddLight<NiDirectionalLight>()->SetDimmer(0.1f * f32(i + 1));
  Apply();
  EXPECT_EQ(m_pkState->GetLightMask(), 0x7F);
  EXPECT_EQ(m_pkState->GetCapacity(), 8);
  // The brightest directional light's mask.
  EXPECT_EQ(NiConsoleLightState::GetBumpLightMask(), 0x40u);
  EXPECT_FLOAT_EQ(NiConsoleLightState::GetBumpLightBrightness(), 1.0f) << "a total above 1 is limited";
  pkTexturing->SetMap(NiTexturingProperty::BUMP_INDEX, nullptr);
  Apply();
  EXPECT_EQ(m_pkState->GetLightMask(), 0xFF);
  EXPECT_EQ(NiConsoleLightState::GetBumpLightMask(), 0u);

  // A point light ten units away, attenuated by distance.
  pkTexturing->SetMap(NiTexturingProperty::BUMP_INDEX, MAVO_NEW NiTexturingPropertyBumpMap);
  struct Case {
    f32 fConstant, fLinear, fQuadratic, fBrightness;
  };
  const Case kCases[] = {{0, 0.1f, 0, 1.0f}, {0, 0.1f, 0.01f, 0.5f}, {0, 0, 0, 1.0f}};
  for (const Case& kCase : kCases) {
    m_spEffects = MAVO_NEW NiDynamicEffectState;
    NiPointLight* pkPoint = AddLight<NiPointLight>(NiPoint3(10, 0, 0));
    pkPoint->SetConstantAttenuation(kCase.fConstant);
    pkPoint->SetLinearAttenuation(kCase.fLinear);
    pkPoint->SetQuadraticAttenuation(kCase.fQuadratic);
    Apply();
    EXPECT_FLOAT_EQ(NiConsoleLightState::GetBumpLightBrightness(), kCase.fBrightness);
    EXPECT_EQ(NiConsoleLightState::GetBumpLightMask(), 0x80u);
  }

  // The light made from point lights wins over a dimmer directional one and
  // keeps the choice; its position is the weighted one in camera space.
  m_spEffects = MAVO_NEW NiDynamicEffectState;
  AddLight<NiPointLight>(NiPoint3(0, 0, 4))->SetLinearAttenuation(0.0f);
  AddLight<NiDirectionalLight>()->SetDimmer(0.5f);
  const f32 afView[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, -2}};
  m_pkState->SetViewMatrix(afView);
  Apply();
  EXPECT_EQ(NiConsoleLightState::GetBumpLightMask(), 0x80u);
  const f32* pfPosition = NiConsoleLightState::GetBumpLightPosition();
  // (0, 0, 4) x 1 / 1.5, then the view.
  EXPECT_FLOAT_EQ(pfPosition[0], 1.0f);
  EXPECT_FLOAT_EQ(pfPosition[1], 0.0f);
  EXPECT_FLOAT_EQ(pfPosition[2], 4.0f / 1.5f - 2.0f);
  EXPECT_FLOAT_EQ(NiConsoleLightState::GetBumpLightBrightness(), 1.0f);
}

}  // namespace
