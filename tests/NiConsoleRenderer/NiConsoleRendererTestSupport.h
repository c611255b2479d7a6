// Shared fixtures of the renderer tests: a renderer over the real host
// graphics and video layers in deterministic time, an allocator that counts
// its live blocks and can refuse one request, and the queue helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiSceneRegistration.h"
#include "engine/Mem/MAVOAllocator.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXRecorder.h"
#include "platform/os/OSHost.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"

namespace rendertest {

// Serves blocks from the C heap, counts the live ones, and refuses the
// request whose number (from 1) is the refusal mark.
class CountingAllocator : public CMAVOAllocator {
 public:
  CountingAllocator() : CMAVOAllocator(nullptr) {}

  MAVOAllocResult RawAllocate(u32 size) override {
    ++m_requests;
    if (m_requests == m_refuse) return {nullptr, nullptr};
    // The caller's pointer (12 bytes in) must be 32-byte aligned.
    auto* base = static_cast<u8*>(std::aligned_alloc(32, (size + kLead + 31) & ~31u));
    if (base == nullptr) return {nullptr, nullptr};
    ++m_live;
    return {base + kLead, this};
  }
  void RawFree(void* block, u32) override {
    --m_live;
    std::free(static_cast<u8*>(block) - kLead);
  }

  u32 m_requests = 0;
  u32 m_refuse = 0;
  s32 m_live = 0;

 private:
  static constexpr u32 kLead = 32 - kMAVOBlockHeaderSize;
};

// Makes the allocator current for the scope.
class UseAllocator {
 public:
  explicit UseAllocator(CMAVOAllocator* allocator) {
    MAVORefPtrCopy(&m_saved, MAVOCurrentAllocator);
    MAVOCurrentAllocator = allocator;
  }
  ~UseAllocator() { MAVORefPtrAssign(&MAVOCurrentAllocator, m_saved); }
  UseAllocator(const UseAllocator&) = delete;
  UseAllocator& operator=(const UseAllocator&) = delete;

 private:
  MAVORefPtr m_saved;
};

// Until the queue is empty.
inline void DrainQueue() {
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) NiConsoleRenderer::WaitForQueuedFrames();
}

// The first Y'CbCr word of a frame buffer (Y, Cb, Y, Cr).
inline u32 FirstWord(const void* buffer) {
  const u8* p = static_cast<const u8*>(buffer);
  return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}

// A renderer test: NTSC, deterministic time; the renderer (if any) is
// destroyed and the processor stopped afterwards.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OSInit();
    ASSERT_EQ(HostGetClockMode(), HostClockMode::Deterministic);
    NiRegisterSceneClasses();
    HostVISetTvFormat(VI_NTSC);
  }
  void TearDown() override {
    GXRecorderStop();
    m_spRenderer = nullptr;
    HostVISetTvFormat(VI_NTSC);
    HostGXShutdown();
  }

  NiConsoleRenderer* CreateRenderer() {
    m_spRenderer = NiConsoleRenderer::Create(640, 480, nullptr);
    return m_spRenderer;
  }

  // Lets the warm-up frames finish and show, so that the next frame's
  // target is the hidden buffer.
  static void Settle() {
    DrainQueue();
    VIWaitForRetrace();
    VIWaitForRetrace();
  }

  NiRefPtr<NiConsoleRenderer> m_spRenderer;
};

}  // namespace rendertest
