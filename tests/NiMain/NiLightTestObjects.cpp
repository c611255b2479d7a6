/*
 * Registers the classes the light tests load, turns one object into file bytes and back through an
 * in-memory stream, and compares points within a tolerance.
 */
#include "tests/NiMain/NiLightTestObjects.h"

#include <cmath>

#include "NiMain/NiTexturingProperty.h"
#include "tests/support/SceneFiles.h"

NiImplementRTTI(NiTestTexture, NiTexture);

void NiRegisterLightTestClasses() {
  NiRegisterDrawTestClasses();
  NiRegisterLightingClasses();
  NiStream::AddLoader("NiTestTexture", NiTestTexture::Create);
}

std::vector<u8> NiSaveBytes(NiObject* pkObject) { return zmtest::NifBytes(pkObject); }

NiRefPtr<NiObject> NiLoadBytes(const std::vector<u8>& kBytes) {
  NiStream kIn;
  // A load can succeed and still leave no objects, so the count is checked before index 0 is used.
  if (!kIn.LoadMemory(kBytes.data(), u32(kBytes.size())) || kIn.GetObjectCount() == 0) return nullptr;
  return kIn.GetObjectAt(0);
}

::testing::AssertionResult NiPointNear(const NiPoint3& kActual, const NiPoint3& kExpected, f32 fTolerance) {
  // A NaN coordinate fails its comparison, so it is reported as not near.
  if (std::fabs(kActual.x - kExpected.x) <= fTolerance && std::fabs(kActual.y - kExpected.y) <= fTolerance &&
      std::fabs(kActual.z - kExpected.z) <= fTolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << kActual.x << ", " << kActual.y << ", " << kActual.z
                                       << ") is not near (" << kExpected.x << ", " << kExpected.y << ", " << kExpected.z
                                       << ")";
}
