#include "NiMain/NiCamera.h"

NiImplementRTTI(NiCamera, NiAVObject);

NiCamera::NiCamera() {
  for (u32 i = 0; i < kFrustumPlaneCount; ++i) m_kPlanes.SetAtAndGrow(i, &m_akFrustumPlanes[i]);
}
