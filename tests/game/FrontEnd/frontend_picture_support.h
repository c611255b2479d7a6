// Shared end of the front end's picture tests: the renderer goes, the
// graphics processor stops, and the skin textures, which outlive the
// renderer, give their renderer data back.
#pragma once

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiTexture.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "platform/gx/GXHost.h"

namespace frontendtest {

inline void ReleasePictureRenderer() {
  CMAVONDLInterface::Get()->ReleaseRenderer(0, 0, 0);
  HostGXShutdown();
  NiTexture::DropAllRendererData();
  NiImageConverter::SetDefault(nullptr);
}

}  // namespace frontendtest
