// Shared parts of the front end's picture tests: the frame on screen once
// the drawn frames are shown, and the end: the renderer goes, the graphics
// processor stops, and the skin textures, which outlive the renderer, give
// their renderer data back.
#pragma once

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiTexture.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "platform/gx/GXHost.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"

namespace frontendtest {

// The frame on screen once every queued frame has been shown.
inline HostVIFrame ShownFrame() {
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) NiConsoleRenderer::WaitForQueuedFrames();
  VIWaitForRetrace();
  VIWaitForRetrace();
  HostVIFrame frame;
  HostVIGetLastFrame(&frame);
  return frame;
}

inline void ReleasePictureRenderer() {
  CMAVONDLInterface::Get()->ReleaseRenderer(0, 0, 0);
  HostGXShutdown();
  NiTexture::DropAllRendererData();
  NiImageConverter::SetDefault(nullptr);
}

}  // namespace frontendtest
