#include "NiMain/NiLines.h"

#include "NiMain/NiRenderer.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiLines, NiGeometry);

NiLines::NiLines(NiLinesData* pkModelData) : NiGeometry(pkModelData) {}

NiLines::NiLines() = default;

NiObject* NiLines::Create() { return MAVO_NEW NiLines; }

NiObject* NiLines::NewClone() {
  NiLines* pkClone = MAVO_NEW NiLines;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiLines::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiGeometry::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiLines::ms_kRTTI.GetName()));
}

void NiLines::ApplyEffectStateDownward(NiDynamicEffectState* pkState) {
  NiRefPtr<NiDynamicEffectState>& spLast = NiDynamicEffectState::ms_spLastState;
  if (pkState == nullptr) {
    NiGeometry::ApplyEffectStateDownward(nullptr);
    return;
  }
  // The last state is shared when it equals the given one, but only when it
  // carries no texture effect itself (a triangle geometry beside the lines
  // may have made it from this very state).
  if (spLast != nullptr && !spLast->HasTextureEffects() && pkState->Equals(spLast)) {
    NiGeometry::ApplyEffectStateDownward(spLast);
    return;
  }
  NiRefPtr<NiDynamicEffectState> spKept = pkState;
  if (pkState->HasTextureEffects()) {
    spKept = MAVO_NEW NiDynamicEffectState;
    if (spKept == nullptr) return;
    for (const NiDynamicEffectState::ListItem* pkItem = pkState->GetLightList(); pkItem != nullptr;
         pkItem = pkItem->m_pkNext) {
      spKept->AddEffect(pkItem->m_pkItem);
    }
  }
  // Kept, it becomes the last state.
  spLast = nullptr;
  NiGeometry::ApplyEffectStateDownward(spKept);
}

void NiLines::Display(NiCamera* pkCamera) {
  NiLinesData* pkData = GetLinesData();
  if (pkData == nullptr) return;
  if (NiRenderer* pkRenderer = PrepareDisplay(pkCamera)) {
    pkRenderer->DrawLines(pkData, GetWorldTransform(), GetWorldBound());
  }
}
