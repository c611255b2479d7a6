/*
 * Keeps a list of the living renderers, passes purge and prepare calls on to them, and holds the
 * states and accumulator in force for drawing. Geometry offered to DeferToAccumulator may be held
 * back; RenderAccumulated later draws it under its own states and then restores the previous ones.
 * NiRegisterDrawingClasses is the start-up step, and the property defaults it installs must exist
 * before any property state is made.
 */
#include "NiMain/NiRenderer.h"

#include "NiMain/NiAVObject.h"
#include "NiMain/NiAccumulator.h"
#include "NiMain/NiAlphaAccumulator.h"
#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiDitherProperty.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiFogProperty.h"
#include "NiMain/NiHighlightProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiRendererOwnProperty.h"
#include "NiMain/NiShadeProperty.h"
#include "NiMain/NiStencilProperty.h"
#include "NiMain/NiVertexColorProperty.h"
#include "NiMain/NiViewerStrings.h"
#include "NiMain/NiWireframeProperty.h"
#include "NiMain/NiZBufferProperty.h"

NiImplementRTTI(NiRenderer, NiObject);

NiTList<NiRenderer*>* NiRenderer::ms_pkRendererList = nullptr;

namespace {
constexpr u32 kRendererListBlockSize = 2;
}  // namespace

NiRenderer::NiRenderer() {
  // The first renderer makes the list. It stores plain pointers, so being listed keeps no renderer
  // alive; if the list cannot be allocated, the renderer works unlisted and the calls to all
  // renderers miss it.
  if (ms_pkRendererList == nullptr) ms_pkRendererList = MAVO_NEW NiTList<NiRenderer*>(kRendererListBlockSize);
  if (ms_pkRendererList != nullptr) ms_pkRendererList->AddTail(this);
}

NiRenderer::~NiRenderer() {
  // Leaving the list here keeps later walks from calling a destroyed renderer. An empty list stays
  // allocated until ShutdownRendererList.
  if (ms_pkRendererList != nullptr) ms_pkRendererList->Remove(this);
  m_spAccumulator = nullptr;
}

void NiRenderer::ShutdownRendererList() {
  // Renderers still listed need the list in their destructors, so a call made too early does
  // nothing and has to be repeated once they are gone. A renderer made after the shutdown starts a
  // new list.
  if (ms_pkRendererList == nullptr || !ms_pkRendererList->IsEmpty()) return;
  delete ms_pkRendererList;
  ms_pkRendererList = nullptr;
}

void NiRenderer::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiRenderer::ms_kRTTI.GetName()));
}

// Returns 0 and leaves all six output arguments untouched, so a caller must set them beforehand if
// it reads them regardless.
u32 NiRenderer::GetTextureStatistics(u32&, u32&, u32&, u32&, u32&, u32&) { return 0; }

// No references are taken: the caller must keep both states alive until they are replaced.
void NiRenderer::SetStates(NiPropertyState* pkPropertyState, NiDynamicEffectState* pkEffectState) {
  m_pkCurrentPropertyState = pkPropertyState;
  m_pkCurrentEffectState = pkEffectState;
}

void NiRenderer::DrawTriShapeVariant(NiTriShapeData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                     const NiBound& kWorldBound) {
  // The variant falls back to the ordinary draw with the same arguments.
  DrawTriShape(pkData, pkSkin, kWorld, kWorldBound);
}

void NiRenderer::DrawTriStripsVariant(NiTriStripsData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                      const NiBound& kWorldBound) {
  DrawTriStrips(pkData, pkSkin, kWorld, kWorldBound);
}

void NiRenderer::SetAccumulator(NiAccumulator* pkAccumulator) { m_spAccumulator = pkAccumulator; }

bool NiRenderer::DeferToAccumulator(NiAVObject* pkGeometry) {
  // With no accumulator nothing is deferred, and false tells the caller so.
  if (!m_spAccumulator) return false;
  return m_spAccumulator->TakeObject(pkGeometry);
}

void NiRenderer::RenderAccumulated(NiCamera* pkCamera, NiAVObject* pkGeometry) {
  // No accumulator while the geometry draws, so it cannot be deferred again.
  NiRefPtr<NiAccumulator> spAccumulator = m_spAccumulator;
  // The local reference keeps the accumulator alive although the member lets go of it, which
  // matters if the member was its last holder.
  m_spAccumulator = nullptr;

  // The geometry holds both states, so the plain pointers stay valid while
  // it draws.
  NiDynamicEffectState* pkSavedEffects = m_pkCurrentEffectState;
  m_pkCurrentEffectState = pkGeometry->GetCurrentEffectState();
  NiPropertyState* pkSavedProperties = m_pkCurrentPropertyState;
  m_pkCurrentPropertyState = pkGeometry->GetCurrentPropertyState();

  pkGeometry->Display(pkCamera);

  // Putting the saved values back lets this run in the middle of other drawing. It also overwrites
  // any state or accumulator that was set during Display.
  m_pkCurrentPropertyState = pkSavedProperties;
  m_pkCurrentEffectState = pkSavedEffects;
  m_spAccumulator = spAccumulator;
}

namespace {
// Calls the operation on every renderer of the list, head first. The next
// node is taken before the call, so a renderer may leave the list from it.
template <class F>
void ForEachRenderer(F&& fnCall) {
  NiTList<NiRenderer*>* pkList = NiRenderer::GetRendererList();
  if (pkList == nullptr) return;
  for (NiTList<NiRenderer*>::Node* pkNode = pkList->GetHead(); pkNode != nullptr;) {
    // Only the renderer being called may leave the list: if the call removed the following one,
    // pkNext would point to a node that is gone.
    NiTList<NiRenderer*>::Node* pkNext = pkNode->m_pkNext;
    fnCall(pkNode->m_element);
    pkNode = pkNext;
  }
}
}  // namespace

void NiRenderer::PurgeGeometryDataAll(NiGeometryData* pkData) {
  // The pointer goes to each renderer in turn without a reference, so the data must outlive the
  // whole walk.
  ForEachRenderer([pkData](NiRenderer* pkRenderer) { pkRenderer->PurgeGeometryData(pkData); });
}

void NiRenderer::PurgeMaterialDataAll(NiMaterialProperty* pkMaterial) {
  ForEachRenderer([pkMaterial](NiRenderer* pkRenderer) { pkRenderer->PurgeMaterialData(pkMaterial); });
}

void NiRenderer::PurgeEffectDataAll(NiDynamicEffect* pkEffect) {
  ForEachRenderer([pkEffect](NiRenderer* pkRenderer) { pkRenderer->PurgeEffectData(pkEffect); });
}

void NiRenderer::PurgeScreenTextureDataAll(NiScreenTexture* pkTexture) {
  ForEachRenderer([pkTexture](NiRenderer* pkRenderer) { pkRenderer->PurgeScreenTextureData(pkTexture); });
}

void NiRenderer::PurgeSkinPartitionDataAll(NiSkinPartition* pkPartition) {
  ForEachRenderer([pkPartition](NiRenderer* pkRenderer) { pkRenderer->PurgeSkinPartitionData(pkPartition); });
}

void NiRenderer::PurgeScreenPolygonDataAll(NiScreenPolygon* pkPolygon) {
  ForEachRenderer([pkPolygon](NiRenderer* pkRenderer) { pkRenderer->PurgeScreenPolygonData(pkPolygon); });
}

void NiRenderer::PreparePaletteAll(NiPalette* pkPalette) {
  ForEachRenderer([pkPalette](NiRenderer* pkRenderer) { pkRenderer->PreparePalette(pkPalette); });
}

bool NiRenderer::PrecacheTextureAll(NiSourceTexture* pkTexture) {
  // With no list there is nobody to fail, so the answer is true.
  if (ms_pkRendererList == nullptr) return true;
  for (NiTList<NiRenderer*>::Node* pkNode = ms_pkRendererList->GetHead(); pkNode != nullptr;
       pkNode = pkNode->m_pkNext) {
    // Stops at the first failure: if the second of three renderers fails, the first keeps what it
    // cached and the third is never asked. The next node is read after the call, so unlike in
    // ForEachRenderer a renderer must not leave the list from it.
    if (!pkNode->m_element->PrecacheTexture(pkTexture)) return false;
  }
  return true;
}

void NiRegisterDrawingClasses() {
  NiCamera::RegisterLoader();
  NiClusterAccumulator::RegisterLoader();
  NiAlphaAccumulator::RegisterLoader();
  // From here on each call also provides a default instance. A property state copies the table
  // when it is made, so one made earlier would keep null entries for these types until SetDefaults
  // runs again.
  NiAlphaProperty::Register();
  NiDitherProperty::Register();
  NiFogProperty::Register();
  NiMaterialProperty::Register();
  NiRendererSpecificProperty::Register();
  NiShadeProperty::Register();
  NiSpecularProperty::Register();
  NiStencilProperty::Register();
  NiVertexColorProperty::Register();
  NiWireframeProperty::Register();
  NiZBufferProperty::Register();
}
