#include "NiMain/NiGeometryRegistration.h"

#include "NiMain/NiCollisionRegistration.h"
#include "NiMain/NiParticles.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiScreenTexture.h"
#include "NiMain/NiSkinInstance.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTriShape.h"

void NiRegisterGeometryClasses() {
  NiPixelData::RegisterLoaders();
  NiSourceTexture::RegisterLoaders();
  NiSkinInstance::RegisterLoaders();
  NiRegisterTriangleClasses();
  NiRegisterCollisionClasses();
  NiRegisterScreenClasses();
  NiParticles::RegisterLoaders();
}
