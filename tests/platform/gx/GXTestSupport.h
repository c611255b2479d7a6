// A graphics processor on a small FIFO for the GX and VI tests, in the OS
// layer's deterministic time.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gx/GXHost.h"
#include "platform/gx/GXRecorder.h"
#include "platform/gx/gx.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

class GXTest : public ::testing::Test {
 protected:
  static constexpr u32 kFifoSize = GX_FIFO_MINSIZE;

  void SetUp() override {
    OSInit();
    ASSERT_EQ(HostGetClockMode(), HostClockMode::Deterministic);
    fifo_.assign(kFifoSize + 32, 0);
    ASSERT_NE(GXInit(FifoBase(), kFifoSize), nullptr);
  }

  void TearDown() override {
    GXRecorderStop();
    HostGXShutdown();
  }

  void* FifoBase() {
    auto p = reinterpret_cast<std::uintptr_t>(fifo_.data());
    return reinterpret_cast<void*>((p + 31) & ~std::uintptr_t{31});
  }

  static void* WritePtr() {
    void* read = nullptr;
    void* write = nullptr;
    GXGetFifoPtrs(GXGetCPUFifo(), &read, &write);
    return write;
  }

  static GXGpuState& Gpu() { return GXHostGpuState(); }

  // Every pixel of the rectangle poked with one colour (0xAARRGGBB).
  static void PokeRect(u16 left, u16 top, u16 width, u16 height, u32 argb) {
    for (u16 y = top; y < top + height; ++y)
      for (u16 x = left; x < left + width; ++x) GXPokeARGB(x, y, argb);
  }

 private:
  std::vector<u8> fifo_;
};
