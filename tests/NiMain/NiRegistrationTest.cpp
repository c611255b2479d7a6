// The start-up registrations: every class a model file can name is found
// under its own name and makes an object of exactly that class, and every
// property type id has its default instance.
#include <gtest/gtest.h>

#include <cstring>

#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiObject.h"
#include "NiMain/NiProperty.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"

namespace {

// Registration is done once for the suite, because the loader table and the default properties are
// shared by the whole process and not tied to a fixture object.
class NiRegistrationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    NiStream::RegisterObjectLoaders();
    NiRegisterSceneClasses();
    NiRegisterGeometryClasses();
  }
};

TEST_F(NiRegistrationTest, EveryFileClassMakesAnObjectOfItsOwnName) {
  // Loader lookup is by exact text, so a spelling slip on either side fails here. A newly
  // registered file class is covered only once its name is added to this list.
  static const char* const kClasses[] = {
      // object model
      "NiExtraData",
      "NiStringExtraData",
      "NiVertWeightsExtraData",
      // scene graph and drawing path
      "NiNode",
      "NiCamera",
      "NiAlphaAccumulator",
      "NiClusterAccumulator",
      "NiAlphaProperty",
      "NiDitherProperty",
      "NiFogProperty",
      "NiMaterialProperty",
      "NiShadeProperty",
      "NiSpecularProperty",
      "NiStencilProperty",
      "NiVertexColorProperty",
      "NiWireframeProperty",
      "NiZBufferProperty",
      "NiRendererSpecificProperty",
      // lights, effects, texturing, special nodes
      "NiAmbientLight",
      "NiDirectionalLight",
      "NiPointLight",
      "NiSpotLight",
      "NiTextureEffect",
      "NiTexturingProperty",
      "NiSwitchNode",
      "NiFltAnimationNode",
      "NiLODNode",
      "NiBillboardNode",
      "NiBSPNode",
      "NiSortAdjustNode",
      // images, textures, geometry
      "NiPalette",
      "NiPixelData",
      "NiSourceTexture",
      "NiBltSource",
      "NiSkinData",
      "NiSkinInstance",
      "NiSkinPartition",
      "NiTriShape",
      "NiTriShapeData",
      "NiTriShapeDynamicData",
      "NiTriStrip",
      "NiTriStripData",
      "NiTriStrips",
      "NiTriStripsData",
      "NiTriangles",
      "NiTrianglesData",
      "NiLines",
      "NiLinesData",
      "NiScreenPolygon",
      "NiScreenTexture",
      "NiParticles",
      "NiParticlesData",
      "NiAutoNormalParticles",
      "NiAutoNormalParticlesData",
      "NiRotatingParticles",
      "NiRotatingParticlesData",
      "NiParticleMeshes",
      "NiParticleMeshesData",
      // collision
      "NiCollisionSwitch",
  };
  for (const char* name : kClasses) {
    SCOPED_TRACE(name);
    const NiStream::CreateFunction create = NiStream::FindLoader(name);
    // The assertion ends the whole test, so a missing loader is never called through a null
    // pointer, but the names after it are not checked in that run.
    ASSERT_NE(create, nullptr);
    // The reference takes ownership of the new object and releases it at the end of each pass.
    NiRefPtr<NiObject> object = create();
    ASSERT_NE(object, nullptr);
    // The name is read from the object's own type record, which catches a loader entered under one
    // name that builds a related or base class.
    EXPECT_STREQ(object->GetTypeRecord()->GetName(), name);
  }
}

TEST_F(NiRegistrationTest, EveryPropertyTypeHasItsDefaultAndRegisteringAgainKeepsIt) {
  // Starts as all null. The array remembers the address of each default so that it can be compared
  // after the second registration.
  NiProperty* defaults[12] = {};
  // The type ids run from 0 to 11 without a gap, so they index the array directly.
  for (u32 type = 0; type < 12; ++type) {
    defaults[type] = NiProperty::GetDefaultProperty(type);
    EXPECT_NE(defaults[type], nullptr) << "type id " << type;
  }
  NiRegisterSceneClasses();
  // Addresses are compared, not contents: a default rebuilt with equal values would still fail,
  // since pointers handed out earlier would no longer refer to the current default.
  for (u32 type = 0; type < 12; ++type) EXPECT_EQ(NiProperty::GetDefaultProperty(type), defaults[type]);
}

}  // namespace
