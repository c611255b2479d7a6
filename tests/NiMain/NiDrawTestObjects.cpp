/*
 * Stands in for real drawing: the renderer, geometry, accumulator and overlay objects here append
 * short text lines to one shared trace, which tests compare with the expected sequence. A frame
 * runs from the camera to the geometry's Display, which either hands itself to the accumulator or
 * calls the renderer's draw method. The test objects travel through the renderer interface under
 * unrelated pointer types and are cast back on arrival. The fixture's SetUp registers the classes
 * and connects the trace before any frame is drawn. Further helpers save objects to memory and
 * pick out their own bytes or viewer lines.
 */
#include "tests/NiMain/NiDrawTestObjects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiPropertyState.h"

NiImplementRTTI(NiRecordingRenderer, NiRenderer);
NiImplementRTTI(NiTestDrawGeometry, NiTestGeometry);
NiImplementRTTI(NiTracingAccumulator, NiAccumulator);
// The screen polygon and texture derive straight from NiObject and not from the engine's overlay
// types, which is why they are passed on with reinterpret_cast.
NiImplementRTTI(NiTestScreenPolygon, NiObject);
NiImplementRTTI(NiTestScreenTexture, NiObject);

// While this is null, DrawTrace drops its lines, so the objects can also be used without a
// fixture.
std::vector<std::string>* g_pkDrawTrace = nullptr;

void DrawTrace(const std::string& kLine) {
  if (g_pkDrawTrace != nullptr) g_pkDrawTrace->push_back(kLine);
}

namespace {
std::string Name(const NiObjectNET* pkObject) { return pkObject->GetName() != nullptr ? pkObject->GetName() : ""; }
}  // namespace

// Writes left, right, top, bottom and flags in that order; %g prints whole numbers without
// decimals, for example "ClearBuffers 0 1 1 0 7". The viewport is read unchecked and must not be
// null.
void NiRecordingRenderer::ClearBuffers(const NiRect* pkViewport, u32 uiFlags) {
  char acLine[96];
  std::snprintf(acLine, sizeof(acLine), "ClearBuffers %g %g %g %g %u", double(pkViewport->m_left),
                double(pkViewport->m_right), double(pkViewport->m_top), double(pkViewport->m_bottom), uiFlags);
  DrawTrace(acLine);
}

void NiRecordingRenderer::SetCameraData(const NiPoint3& kWorldLoc, const NiPoint3&, const NiPoint3&, const NiPoint3&,
                                        const NiCameraFrustum& kFrustum, const NiRect&) {
  m_kCameraLoc = kWorldLoc;
  m_kCameraFrustum = kFrustum;
  DrawTrace("SetCameraData");
}

// The data pointer is really the geometry that Display passed in, so genuine NiTriShapeData must
// never reach this method. The cast back relies on the NiAVObject part lying at the start of the
// object.
void NiRecordingRenderer::DrawTriShape(NiTriShapeData* pkData, NiSkinInstance*, const NiTransformRecord&,
                                       const NiBound&) {
  const NiAVObject* pkObject = reinterpret_cast<const NiAVObject*>(pkData);
  // Captures the alpha property in force at the moment of the draw, with null when no state is
  // set, so entries line up with the "draw" lines.
  m_kDrawnAlpha.push_back(GetPropertyState() != nullptr ? GetPropertyState()->GetProperty(NiProperty::ALPHA) : nullptr);
  char acMask[16];
  std::snprintf(acMask, sizeof(acMask), " %u", m_uiLastPlaneMask);
  DrawTrace("draw " + Name(pkObject) + acMask);
}

void NiRecordingRenderer::DrawScreenPolygon(NiScreenPolygon* pkPolygon) {
  DrawTrace("polygon " + reinterpret_cast<NiTestScreenPolygon*>(pkPolygon)->m_kTag);
}

void NiRecordingRenderer::DrawScreenTexture(NiScreenTexture* pkTexture) {
  DrawTrace("texture " + reinterpret_cast<NiTestScreenTexture*>(pkTexture)->m_kTag);
}

void NiRecordingRenderer::PurgeMaterialData(NiMaterialProperty* pkMaterial) {
  m_pkPurgedMaterial = pkMaterial;
  // The exact type is tested because an object under destruction reports its base class once its
  // own destructor has finished. A purge arriving that late would record false.
  m_bPurgedWhileAlive = IsExactKindOf(pkMaterial, NiMaterialProperty::ms_kRTTI);
  DrawTrace(m_kTag + " purge material");
}

// The model bound is set before Update so that the update already works with it.
NiTestDrawGeometry::NiTestDrawGeometry(const char* pcName, const NiBound& kModel) {
  SetName(pcName);
  m_kModelBound = kModel;
  Update(0.0f);
}

// States are set before the object is offered to the accumulator. If it is taken, only a "take"
// line is written and nothing is drawn in this call.
void NiTestDrawGeometry::Display(NiCamera* pkCamera) {
  NiRenderer* pkRenderer = pkCamera->GetRenderer();
  pkRenderer->SetStates(m_spPropertyState, m_spEffectState);
  if (pkRenderer->DeferToAccumulator(this)) {
    DrawTrace("take " + Name(this));
    return;
  }
  // Disturbs the renderer's states and accumulator in the middle of a frame, so a test can see
  // whether the caller copes. The draw below then records a null alpha property.
  if (m_bMeddle) {
    pkRenderer->SetStates(nullptr, nullptr);
    pkRenderer->SetAccumulator(MAVO_NEW NiTracingAccumulator);
  }
  pkCamera->SendCullPlanesToRenderer();
  pkRenderer->DrawTriShape(reinterpret_cast<NiTriShapeData*>(this), nullptr, GetWorldTransform(), GetWorldBound());
}

// A refusal is traced and returns before the base class is called, so the base never enters its
// accumulating state.
bool NiTracingAccumulator::StartAccumulating(NiCamera* pkCamera) {
  DrawTrace(m_bRefuse ? "start refused" : "start");
  if (m_bRefuse) return false;
  return NiAccumulator::StartAccumulating(pkCamera);
}

void NiTracingAccumulator::FinishAccumulating() {
  // Traced before the base class runs, so anything drawn while finishing appears after this line.
  DrawTrace("finish");
  NiAccumulator::FinishAccumulating();
}

bool NiTracingAccumulator::TakeObject(NiAVObject*) { return false; }

namespace {
// The static_cast first recovers the full test object, so that DrawScreenPolygon can reverse the
// reinterpret_cast on exactly the same address.
void DrawTestPolygon(NiObject* pkPolygon, NiRenderer* pkRenderer) {
  pkRenderer->DrawScreenPolygon(reinterpret_cast<NiScreenPolygon*>(static_cast<NiTestScreenPolygon*>(pkPolygon)));
}
void FlagTestPolygon(NiObject* pkPolygon) { static_cast<NiTestScreenPolygon*>(pkPolygon)->m_usRevisionFlags |= 1; }
void DrawTestTexture(NiObject* pkTexture, NiRenderer* pkRenderer) {
  pkRenderer->DrawScreenTexture(reinterpret_cast<NiScreenTexture*>(static_cast<NiTestScreenTexture*>(pkTexture)));
}
}  // namespace

void NiRegisterDrawTestClasses() {
  NiRegisterSceneTestClasses();
  NiRegisterDrawingClasses();
  NiStream::AddLoader("NiTestScreenPolygon", NiTestScreenPolygon::Create);
  NiStream::AddLoader("NiTestScreenTexture", NiTestScreenTexture::Create);
  // The camera reaches overlay objects only through these type records and callbacks, which lets
  // the test classes take the place of the engine's own.
  NiScreenOverlayOps kOps;
  kOps.m_pkPolygonType = &NiTestScreenPolygon::ms_kRTTI;
  kOps.m_pfnDrawPolygon = DrawTestPolygon;
  kOps.m_pfnFlagPolygonChanged = FlagTestPolygon;
  kOps.m_pkTextureType = &NiTestScreenTexture::ms_kRTTI;
  kOps.m_pfnDrawTexture = DrawTestTexture;
  NiCamera::SetScreenOverlayOps(kOps);
}

// Returns a bare pointer without holding a reference; the caller should store it in a NiRefPtr, as
// SetUp does.
NiCamera* NiMakeDefaultCamera() {
  NiCamera* pkCamera = MAVO_NEW NiCamera;
  pkCamera->Update(0.0f);
  return pkCamera;
}

std::vector<u8> NiPropertyFieldBytes(NiObject* pkProperty) {
  NiStream kOut;
  kOut.AddTopObject(pkProperty);
  u8* pucBuffer = nullptr;
  u32 uiSize = 0;
  if (!kOut.SaveMemory(pucBuffer, uiSize)) return {};
  // Header (48 bytes), class name, empty name, extra-data and controller
  // links, flag word; the file ends with the top-object count and link.
  const u32 uiClassLength = u32(std::strlen(pkProperty->GetTypeRecord()->GetName()));
  // For a class name of 18 letters this is 48 + 4 + 18 + 4 + 4 + 4 + 2 = 84. The sum holds only
  // for an unnamed property saved as the sole object.
  const u32 uiFields = 48 + 4 + uiClassLength + 4 + 4 + 4 + 2;
  std::vector<u8> kBytes;
  // The 8 bytes at the end are cut off. A property without fields of its own gives an empty
  // result, the same as a failed save.
  if (uiSize >= uiFields + 8) kBytes.assign(pucBuffer + uiFields, pucBuffer + uiSize - 8);
  MAVOFree(pucBuffer);
  return kBytes;
}

NiRefPtr<NiObject> NiSaveAndLoad(NiObject* pkObject) {
  NiStream kOut;
  kOut.AddTopObject(pkObject);
  u8* pucBuffer = nullptr;
  u32 uiSize = 0;
  if (!kOut.SaveMemory(pucBuffer, uiSize)) return nullptr;
  NiStream kIn;
  const bool bLoaded = kIn.LoadMemory(pucBuffer, uiSize);
  MAVOFree(pucBuffer);
  if (!bLoaded) return nullptr;
  // The returned NiRefPtr takes its reference before kIn is destroyed, so the loaded object
  // outlives the stream.
  return kIn.GetObjectAt(0);
}

// Returns everything after the class's own header line. The marker line keeps a missing header
// distinct from a class that prints no fields.
std::vector<std::string> NiOwnViewerLines(NiObject* pkObject) {
  const std::vector<std::string> kLines = NiSceneViewerLines(pkObject);
  const std::string kHeader = std::string("--- ") + pkObject->GetTypeRecord()->GetName() + " ---";
  const auto it = std::find(kLines.begin(), kLines.end(), kHeader);
  if (it == kLines.end()) return {"<no header>"};
  return std::vector<std::string>(it + 1, kLines.end());
}

void NiDrawTest::SetUp() {
  NiRegisterDrawTestClasses();
  // Connected before the renderer and camera are created, so whatever they trace is caught.
  g_pkDrawTrace = &m_kTrace;
  m_spRenderer = MAVO_NEW NiRecordingRenderer;
  m_spCamera = NiMakeDefaultCamera();
  m_spCamera->SetRenderer(m_spRenderer);
}

NiNode* NiDrawTest::SetScene(const std::vector<NiAVObject*>& kObjects) {
  NiNode* pkRoot = MAVO_NEW NiNode;
  for (NiAVObject* pkObject : kObjects) pkRoot->AddChild(pkObject);
  pkRoot->Update(0.0f);
  // Runs once the children are attached, since it fills the property state that Display hands to
  // the renderer.
  pkRoot->PropagateProperties();
  m_spCamera->SetScene(pkRoot);
  return pkRoot;
}

std::vector<std::string> NiDrawTest::RenderDraws(const std::vector<NiAVObject*>& kObjects) {
  SetScene(kObjects);
  // Cleared after the scene is built, so only lines from the frame itself remain.
  m_kTrace.clear();
  m_spCamera->RenderFrame();
  m_spCamera->SetScene(nullptr);
  std::vector<std::string> kDraws;
  for (const std::string& kLine : m_kTrace) {
    // Drops the lines that frame every rendering; draws, "take" lines and accumulator lines stay
    // in their order.
    if (kLine != "SetCameraData" && kLine != "WaitUntilReady" && kLine != "EndRender") kDraws.push_back(kLine);
  }
  return kDraws;
}
