/*
 * Chooses which geometry waits during a cull: TakeObject goes from the camera to its renderer's
 * current property state, and hands blended, sortable geometry to the inherited Keep.
 */
#include "NiMain/NiAlphaAccumulator.h"

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"

NiImplementRTTI(NiAlphaAccumulator, NiClusterAccumulator);

NiObject* NiAlphaAccumulator::Create() { return MAVO_NEW NiAlphaAccumulator; }

void NiAlphaAccumulator::RegisterLoader() { NiStream::AddLoader("NiAlphaAccumulator", Create); }

NiObject* NiAlphaAccumulator::NewClone() { return MAVO_NEW NiAlphaAccumulator; }

bool NiAlphaAccumulator::TakeObject(NiAVObject* pkGeometry) {
  // Without a camera there is no renderer to ask, so nothing is kept.
  if (m_pkCamera == nullptr) return false;
  NiRenderer* pkRenderer = m_pkCamera->GetRenderer();
  NiPropertyState* pkState = pkRenderer != nullptr ? pkRenderer->GetPropertyState() : nullptr;
  if (pkState == nullptr) return false;
  // The entry of the alpha type id; only an alpha property's flag word is
  // read as blending and no-sort bits.
  const NiAlphaProperty* pkAlpha = NiKindCast<NiAlphaProperty>(pkState->GetProperty(NiProperty::ALPHA));
  // Flag word 0x00ED (blending on) reaches Keep; 0x20ED also has bit 13 set and is refused.
  if (pkAlpha == nullptr || !pkAlpha->GetBlending() || pkAlpha->GetNoSort()) return false;
  return Keep(pkGeometry);
}
