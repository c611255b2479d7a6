// Stand-ins for the light, effect, texturing and special-node tests: a
// texture whose count the tests watch, the registration of everything
// those tests load, and small helpers to place objects and read texts.
#pragma once

#include <string>
#include <vector>

#include "NiMain/NiTexture.h"
#include "tests/NiMain/NiDrawTestObjects.h"

// A texture ("NiTestTexture" in files) with a tag that its record carries
// as its name.
class NiTestTexture : public NiTexture {
  NiDeclareRTTI

      public : static NiObject*
               Create() {
    return MAVO_NEW NiTestTexture;
  }
  NiObject* NewClone() override { return MAVO_NEW NiTestTexture; }
  u32 GetWidth() const override { return 8; }
  u32 GetHeight() const override { return 8; }
};

// The drawing test classes, the lighting classes and the test texture.
void NiRegisterLightTestClasses();

// Saves the object alone at the newest version and answers the bytes.
std::vector<u8> NiSaveBytes(NiObject* pkObject);
// Loads a file; the first top object (held), or null when the load fails.
NiRefPtr<NiObject> NiLoadBytes(const std::vector<u8>& kBytes);

// Near-equality of points for results that go through float arithmetic.
::testing::AssertionResult NiPointNear(const NiPoint3& kActual, const NiPoint3& kExpected, f32 fTolerance = 1e-5f);
