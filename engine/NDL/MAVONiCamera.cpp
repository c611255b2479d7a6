#include "engine/NDL/MAVONiCamera.h"

#include "NiMain/NiAccumulator.h"
#include "NiMain/NiRenderer.h"

void CMAVONiCamera::RenderScene() {
  NiRenderer* pkRenderer = GetRenderer();
  if (pkRenderer == nullptr) return;
  pkRenderer->SetCameraData(GetWorldTranslate(), GetWorldDirection(), GetWorldUpVector(), GetWorldRightVector(),
                            GetViewFrustum(), GetViewPort());
  NiAVObject* pkScene = GetScene();
  if (pkScene == nullptr || !pkScene->HasValidWorldBound()) return;

  // An accumulator that declines this camera leaves the scene to be drawn
  // at once; it is put back afterwards.
  NiRefPtr<NiAccumulator> spAccumulator = pkRenderer->GetAccumulator();
  if (spAccumulator && !spAccumulator->StartAccumulating(this)) pkRenderer->SetAccumulator(nullptr);
  pkScene->Cull(this);
  if (NiAccumulator* pkActive = pkRenderer->GetAccumulator()) pkActive->FinishAccumulating();
  if (pkRenderer->GetAccumulator() != spAccumulator) pkRenderer->SetAccumulator(spAccumulator);
}
