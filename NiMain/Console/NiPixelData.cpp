// The pixel buffer of NiPixelData on this platform: an array from the
// tracked engine heap.
#include "NiMain/NiPixelData.h"

void NiPixelData::AllocatePixelBuffer(u32 uiSize) {
  FreePixelBuffer();
  m_pucPixels = MAVO_NEW u8[uiSize];
}

void NiPixelData::FreePixelBuffer() {
  MAVODeleteArray(m_pucPixels);
  m_pucPixels = nullptr;
}
