// The renderer's acceptance scene, shared by its test and zmtool's: built
// in code and written with the engine's own stream, and a headless render
// of a model file as the game renders (the 3-D engine interface, the
// camera's frame with sorted alpha and screen polygons).
#pragma once

#include <fstream>
#include <string>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiScreenPolygon.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiVertexColorProperty.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/NiConsoleRenderer/NiConsoleDrawTestSupport.h"

namespace scenetest {

// The checker's two texels, the alpha quad's colour and the polygon's.
inline constexpr u8 kTexelA[3] = {200, 60, 60};
inline constexpr u8 kTexelB[3] = {60, 60, 200};
inline const NiColor kQuadColor(0.2f, 0.9f, 0.2f);
inline const NiColorRGBA kPolygonColor(0.8f, 0.8f, 0.2f, 1.0f);
inline const NiColor kBackground(0.25f, 0.25f, 0.5f);

// A 2 x 2 RGBA32 checker: A on the diagonal, B off it.
inline NiPixelData* Checker() {
  auto* pkPixels = MAVO_NEW NiPixelData(2, 2, NiPixelFormatDesc::RGBA32, 1);
  u8* pucOut = pkPixels->GetBuffer();
  for (u32 i = 0; i < 4; ++i) {
    const u8* pucTexel = (i == 0 || i == 3) ? kTexelA : kTexelB;
    pucOut[4 * i + 0] = pucTexel[0];
    pucOut[4 * i + 1] = pucTexel[1];
    pucOut[4 * i + 2] = pucTexel[2];
    pucOut[4 * i + 3] = 255;
  }
  return pkPixels;
}

// The scene: a root with a directional light shining along -z, a lit
// checker-textured 2 x 2 quad at z = 0 (x -1.5..0.5, y -1..1) and a
// half-transparent green quad nearer the camera (z = 0.5, x 0..1.5, y
// -0.75..0.75) that writes no depth; a camera at (0, 0, 5) looking along -z
// with a yellow screen polygon in the top-right corner. Top objects: the
// root, then the camera.
inline void BuildScene(NiStream& kStream) {
  auto* pkRoot = MAVO_NEW NiNode;
  auto* pkLight = MAVO_NEW NiDirectionalLight;
  pkLight->SetRotate(NiMatrix3(0, 0, 1, 0, 1, 0, -1, 0, 0));  // x axis -> (0, 0, -1)
  pkLight->SetAmbientColor(NiColor(0, 0, 0));
  pkLight->SetDiffuseColor(NiColor(1, 1, 1));
  pkRoot->AddChild(pkLight);
  pkRoot->AttachEffect(pkLight);

  auto* pkTextured = MAVO_NEW NiTriShape(drawtest::QuadShape({true, false, 1}));
  pkTextured->SetScale(2.0f);
  pkTextured->SetTranslate(NiPoint3(-1.5f, -1.0f, 0.0f));
  auto* pkMaterial = MAVO_NEW NiMaterialProperty;
  pkMaterial->SetAmbient(NiColor(1, 1, 1));
  pkMaterial->SetDiffuse(NiColor(0.5f, 0.5f, 0.5f));
  pkMaterial->SetEmissive(NiColor(0, 0, 0));
  pkTextured->GetPropertyList().AddHead(pkMaterial);
  auto* pkTexturing = MAVO_NEW NiTexturingProperty;
  pkTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  pkTexturing->SetMap(
      NiTexturingProperty::BASE_INDEX,
      MAVO_NEW NiTexturingPropertyMap(NiSourceTexture::CreateFromPixelData(Checker()),
                                      NiTexturingPropertyMap::WRAP_S_WRAP_T, NiTexturingPropertyMap::FILTER_NEAREST));
  pkTextured->GetPropertyList().AddHead(pkTexturing);
  pkRoot->AddChild(pkTextured);

  auto* pkAlphaQuad = MAVO_NEW NiTriShape(drawtest::QuadShape({false, false, 0}));
  pkAlphaQuad->SetScale(1.5f);
  pkAlphaQuad->SetTranslate(NiPoint3(0.0f, -0.75f, 0.5f));
  auto* pkAlpha = MAVO_NEW NiAlphaProperty;
  pkAlpha->SetBlending(true);
  pkAlpha->SetSourceBlend(NiAlphaProperty::ALPHA_SRCALPHA);
  pkAlpha->SetDestinationBlend(NiAlphaProperty::ALPHA_INVSRCALPHA);
  pkAlphaQuad->GetPropertyList().AddHead(pkAlpha);
  auto* pkQuadMaterial = MAVO_NEW NiMaterialProperty;
  pkQuadMaterial->SetDiffuse(kQuadColor);
  pkQuadMaterial->SetAlpha(0.5f);
  pkAlphaQuad->GetPropertyList().AddHead(pkQuadMaterial);
  auto* pkDepth = MAVO_NEW NiZBufferProperty;
  pkDepth->SetTest(true);
  pkDepth->SetWrite(false);
  pkAlphaQuad->GetPropertyList().AddHead(pkDepth);
  pkRoot->AddChild(pkAlphaQuad);

  auto* pkCamera = MAVO_NEW NiCamera;
  pkCamera->SetRotate(NiMatrix3(0, 0, 1, 0, 1, 0, -1, 0, 0));
  pkCamera->SetTranslate(NiPoint3(0, 0, 5));
  pkCamera->SetViewFrustum(NiCameraFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 50.0f));
  pkCamera->SetViewPort(NiRect(0, 1, 1, 0));
  pkCamera->SetScene(pkRoot);
  const NiPoint3 akCorner[] = {{0.8f, 0.8f, 0.0f}, {0.95f, 0.8f, 0.0f}, {0.95f, 0.95f, 0.0f}, {0.8f, 0.95f, 0.0f}};
  const NiColorRGBA akColors[] = {kPolygonColor, kPolygonColor, kPolygonColor, kPolygonColor};
  auto* pkPolygon = MAVO_NEW NiScreenPolygon(4, akCorner, nullptr, akColors);
  auto* pkVertexColor = MAVO_NEW NiVertexColorProperty;
  pkVertexColor->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
  pkVertexColor->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  pkPolygon->GetPropertyState()->SetProperty(pkVertexColor);
  pkCamera->GetScreenPolygons().Add(pkPolygon);

  kStream.AddTopObject(pkRoot);
  kStream.AddTopObject(pkCamera);
}

// Writes the scene as a model file on the host; false when it cannot.
inline bool WriteScene(const std::string& kPath) {
  NiStream kStream;
  BuildScene(kStream);
  u8* pucBytes = nullptr;
  u32 uiSize = 0;
  if (!kStream.SaveMemory(pucBytes, uiSize)) return false;
  std::ofstream kFile(kPath, std::ios::binary);
  kFile.write(reinterpret_cast<const char*>(pucBytes), uiSize);
  MAVOFree(pucBytes);
  return bool(kFile);
}

// Until the renderer's queue is empty and the last frame is on screen.
inline void ShowLastFrame() {
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) NiConsoleRenderer::WaitForQueuedFrames();
  VIWaitForRetrace();
  VIWaitForRetrace();
}

// A model file loaded from the disc and drawn by its camera (the second top
// object) through the 3-D engine interface, one frame at a time as the game
// draws; the renderer goes with it.
class FileRender {
 public:
  explicit FileRender(const char* pcName) {
    if (m_kStream.LoadFile(pcName) && m_kStream.GetObjectCount() == 2) {
      m_spCamera = NiKindCast<NiCamera>(m_kStream.GetObjectAt(1));
    }
    if (!m_spCamera) return;
    m_pkNDL->SetDisplayMode(640, 480, 0);
    m_pkNDL->CreateAlphaSorter();
    NiAVObject* pkScene = m_spCamera->GetScene();
    pkScene->Update(0.0f);
    pkScene->PropagateProperties();
    pkScene->PropagateEffects();
    m_spCamera->Update(0.0f);
    m_spCamera->SetRenderer(m_pkNDL->renderer);
  }
  ~FileRender() {
    if (m_spCamera) m_spCamera->SetRenderer(nullptr);
    m_pkNDL->ReleaseRenderer(0, 0, 0);
  }
  FileRender(const FileRender&) = delete;
  FileRender& operator=(const FileRender&) = delete;

  bool IsOpen() const { return bool(m_spCamera); }
  CMAVONDLInterface* GetNDL() const { return m_pkNDL; }

  void Frame(const NiColor& kBackgroundColor) {
    m_pkNDL->WaitForRenderer();
    m_pkNDL->renderer->SetBackgroundColor(kBackgroundColor);
    m_spCamera->ClearViewport(5);
    m_spCamera->RenderFrame();
    m_pkNDL->EndFrame();
  }

  // The presented frame once the queue is empty (an empty frame when none
  // was presented); the screenshot, when asked for, once the second frame
  // buffer holds that frame (one more frame when the first holds it).
  HostVIFrame Presented(const NiColor& kBackgroundColor, NiRefPtr<NiPixelData>* pspShot = nullptr) {
    HostVIFrame kFrame;
    ShowLastFrame();
    if (pspShot != nullptr && NiConsoleRenderer::GetDisplayedBuffer() != NiConsoleRenderer::GetFrameBuffer(1)) {
      Frame(kBackgroundColor);
      ShowLastFrame();
    }
    if (pspShot != nullptr) *pspShot = m_pkNDL->renderer->TakeScreenshot();
    if (!HostVIGetLastFrame(&kFrame)) return HostVIFrame();
    return kFrame;
  }

 private:
  NiStream m_kStream;
  NiRefPtr<NiCamera> m_spCamera;
  CMAVONDLInterface* m_pkNDL = CMAVONDLInterface::Get();
};

// Renders the frames of a model file and answers the presented frame (an
// empty one when the file has no camera as its second top object).
inline HostVIFrame RenderFile(const char* pcName, const NiColor& kBackgroundColor, u32 uiFrames = 3,
                              NiRefPtr<NiPixelData>* pspShot = nullptr) {
  FileRender kRender(pcName);
  if (!kRender.IsOpen()) return HostVIFrame();
  for (u32 i = 0; i < uiFrames; ++i) kRender.Frame(kBackgroundColor);
  return kRender.Presented(kBackgroundColor, pspShot);
}

}  // namespace scenetest
