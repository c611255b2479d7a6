// The draw path against the graphics processor: a 640 x 480 frame of four
// 320 x 240 views, each a camera over 300 static tri shapes of two
// triangles (indexed, normals and vertex colours) lit by one directional
// and two point lights, rendered through the engine camera and presented,
// with the processor drawing on one thread.
//
// Counters: "main_ms" is the main thread's CPU time for the frame's 1,200
// draws (culling included), "gpu_ms" the processor's CPU time for the same
// frame (the process's CPU time less the main thread's), "ratio" the first
// over the second; the benchmark's own time is the whole frame. The
// textured row gives every shape a 64 x 64 base map in modulate mode, eight
// textures in turn; the particles row adds one particle object of 200 live
// coloured particles of different sizes in front of the shapes, drawn in
// every view.
//
// Texture building: the renderer's image of a 256 x 256 texture rebuilt
// from its pixel data into RGBA8 (from RGBA32), C8 with its palette (from
// PAL8) and CMPR (from DXT1). "build_MBps" is image megabytes built a
// second, "memcpy_MBps" a memcpy of the same bytes in the same run, "ratio"
// the first over the second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "NiConsoleRenderer/NiConsoleTextureData.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiPalette.h"
#include "NiMain/NiParticles.h"
#include "NiMain/NiParticlesData.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTexturingProperty.h"

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriShapeData.h"
#include "NiMain/NiVertexColorProperty.h"
#include "engine/Mem/MAVONew.h"
#include "engine/NDL/MAVONiCamera.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXRaster.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

constexpr int kShapesX = 20;
constexpr int kShapesY = 15;

f64 CpuSeconds(clockid_t eClock) {
  timespec kTime{};
  clock_gettime(eClock, &kTime);
  return f64(kTime.tv_sec) + 1e-9 * f64(kTime.tv_nsec);
}

template <class T>
T* Array(std::initializer_list<T> kValues) {
  T* pkArray = MAVO_NEW_ARRAY(T, u32(kValues.size()));
  u32 i = 0;
  for (const T& kValue : kValues) pkArray[i++] = kValue;
  return pkArray;
}

// A 64 x 64 RGBA32 texture of a pattern that differs with the seed.
NiSourceTexture* PatternTexture(u32 uiSeed) {
  auto* pkPixels = MAVO_NEW NiPixelData(64, 64, NiPixelFormatDesc::RGBA32, 1);
  u8* pucOut = pkPixels->GetBuffer();
  for (u32 y = 0; y < 64; ++y) {
    for (u32 x = 0; x < 64; ++x, pucOut += 4) {
      pucOut[0] = u8(x * 4 + uiSeed * 30);
      pucOut[1] = u8(y * 4 + uiSeed * 50);
      pucOut[2] = u8(((x / 8) ^ (y / 8)) * 32);
      pucOut[3] = 255;
    }
  }
  return NiSourceTexture::CreateFromPixelData(pkPixels);
}

// 200 live particles spread over the grid just in front of it, each with
// its own colour and size.
NiParticles* BuildParticles() {
  constexpr u16 kParticles = 200;
  auto* pkPositions = MAVO_NEW_ARRAY(NiPoint3, kParticles);
  auto* pkColors = MAVO_NEW_ARRAY(NiColorRGBA, kParticles);
  auto* pfSizes = MAVO_NEW_ARRAY(f32, kParticles);
  for (u32 i = 0; i < kParticles; ++i) {
    pkPositions[i] = NiPoint3(f32(i % 20) - kShapesX / 2.0f + 0.4f, f32(i / 20) * 1.5f - kShapesY / 2.0f, 0.5f);
    pkColors[i] = NiColorRGBA(f32(i % 7) / 6.0f, f32(i % 5) / 4.0f, 1.0f, 1.0f);
    pfSizes[i] = 0.5f + f32(i % 3) * 0.25f;
  }
  auto* pkData = MAVO_NEW NiParticlesData(kParticles, pkPositions, nullptr, pkColors);
  pkData->SetSizes(pfSizes);
  pkData->SetRadius(0.3f);
  pkData->SetBound(NiBound(NiPoint3(0, 0, 0.5f), 15.0f));
  return MAVO_NEW NiParticles(pkData);
}

// 300 quads in a grid facing the camera, under one directional and two
// point lights; textured, each quad has a base map (modulate), eight
// textures in turn; with particles, one particle object in front.
NiNode* BuildScene(bool bTextured, bool bParticles) {
  NiNode* pkRoot = MAVO_NEW NiNode;
  NiRefPtr<NiSourceTexture> aspTextures[8];
  if (bTextured) {
    for (u32 i = 0; i < 8; ++i) aspTextures[i] = PatternTexture(i);
  }
  for (int y = 0; y < kShapesY; ++y) {
    for (int x = 0; x < kShapesX; ++x) {
      const f32 fShade = f32(x + y) / f32(kShapesX + kShapesY);
      auto* pkData = MAVO_NEW NiTriShapeData(
          4, Array<NiPoint3>({{0, 0, 0}, {0.8f, 0, 0}, {0.8f, 0.8f, 0}, {0, 0.8f, 0}}),
          Array<NiPoint3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
          Array<NiColorRGBA>({{1, fShade, 0.2f, 1}, {fShade, 1, 0.2f, 1}, {0.2f, 0.4f, 1, 1}, {1, 1, 1, 1}}),
          bTextured ? Array<NiPoint2>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}) : nullptr, 2, Array<u16>({0, 1, 2, 0, 2, 3}));
      if (bTextured) pkData->SetTextureSets(1);
      pkData->SetBound(NiBound(NiPoint3(0.4f, 0.4f, 0), 0.6f));
      auto* pkShape = MAVO_NEW NiTriShape(pkData);
      pkShape->SetTranslate(NiPoint3(f32(x) - kShapesX / 2.0f, f32(y) - kShapesY / 2.0f, 0));
      if (bTextured) {
        auto* pkTexturing = MAVO_NEW NiTexturingProperty;
        pkTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
        pkTexturing->SetMap(
            NiTexturingProperty::BASE_INDEX,
            MAVO_NEW NiTexturingPropertyMap(aspTextures[(y * kShapesX + x) % 8], NiTexturingPropertyMap::WRAP_S_WRAP_T,
                                            NiTexturingPropertyMap::FILTER_BILERP));
        pkShape->GetPropertyList().AddHead(pkTexturing);
      }
      pkRoot->AddChild(pkShape);
    }
  }
  if (bParticles) pkRoot->AddChild(BuildParticles());
  auto* pkSun = MAVO_NEW NiDirectionalLight;
  pkSun->SetRotate(NiMatrix3(0.6f, 0, 0.8f, 0, 1, 0, -0.8f, 0, 0.6f));
  auto* pkRed = MAVO_NEW NiPointLight;
  pkRed->SetTranslate(NiPoint3(-5, 0, 3));
  pkRed->SetDiffuseColor(NiColor(1, 0.3f, 0.3f));
  auto* pkBlue = MAVO_NEW NiPointLight;
  pkBlue->SetTranslate(NiPoint3(5, 2, 3));
  pkBlue->SetDiffuseColor(NiColor(0.3f, 0.3f, 1));
  for (NiLight* pkLight : {static_cast<NiLight*>(pkSun), static_cast<NiLight*>(pkRed), static_cast<NiLight*>(pkBlue)}) {
    pkLight->SetAmbientColor(NiColor(0.05f, 0.05f, 0.05f));
    pkRoot->AddChild(pkLight);
    pkRoot->AttachEffect(pkLight);
  }
  auto* pkVertexColor = MAVO_NEW NiVertexColorProperty;
  pkVertexColor->m_eSource = NiVertexColorProperty::SOURCE_AMB_DIFF;
  pkRoot->GetPropertyList().AddHead(pkVertexColor);
  pkRoot->Update(0.0f);
  pkRoot->PropagateProperties();
  pkRoot->PropagateEffects();
  return pkRoot;
}

void BM_SplitScreenFrame(benchmark::State& state) {
  OSInit();
  NiRegisterSceneClasses();
  HostGXSetRasterThreads(1);
  const bool bTextured = state.range(0) != 0;
  NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  NiRefPtr<NiConsoleRenderer> spRenderer = NiConsoleRenderer::Create(640, 480, nullptr);
  if (!spRenderer) {
    state.SkipWithError("no renderer");
    return;
  }
  NiRefPtr<NiNode> spScene = BuildScene(bTextured, state.range(1) != 0);
  std::vector<NiRefPtr<CMAVONiCamera>> kCameras;
  const NiRect akPorts[4] = {NiRect(0, 0.5f, 1, 0.5f), NiRect(0.5f, 1, 1, 0.5f), NiRect(0, 0.5f, 0.5f, 0),
                             NiRect(0.5f, 1, 0.5f, 0)};
  for (int i = 0; i < 4; ++i) {
    CMAVONiCamera* pkCamera = MAVO_NEW CMAVONiCamera;
    pkCamera->SetRenderer(spRenderer);
    pkCamera->SetScene(spScene);
    pkCamera->SetRotate(NiMatrix3(0, 0, 1, 0, 1, 0, -1, 0, 0));
    pkCamera->SetTranslate(NiPoint3(0.2f * f32(i), 0, 14.0f));
    pkCamera->SetViewFrustum(NiCameraFrustum(-0.8f, 0.8f, 0.6f, -0.6f, 1.0f, 100.0f));
    pkCamera->SetViewPort(akPorts[i]);
    pkCamera->Update(0.0f);
    kCameras.push_back(pkCamera);
  }
  spRenderer->SetBackgroundColor(NiColor(0.1f, 0.1f, 0.2f));

  f64 fMain = 0, fGpu = 0;
  for (auto _ : state) {
    const f64 fProcessStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    f64 fMainFrame = 0;
    for (CMAVONiCamera* pkCamera : kCameras) {
      pkCamera->ClearViewport(5);
      const f64 fStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      pkCamera->RenderScene();
      fMainFrame += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - fStart;
    }
    const f64 fThreadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    spRenderer->PresentFrame();
    while (NiConsoleRenderer::GetQueuedFrameCount() != 0) NiConsoleRenderer::WaitForQueuedFrames();
    HostGXWaitIdle();
    const f64 fMainRest = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - fThreadStart;
    fMain += fMainFrame;
    fGpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - fProcessStart - fMainFrame - fMainRest;
  }
  const f64 fIterations = f64(state.iterations());
  state.counters["main_ms"] = 1e3 * fMain / fIterations;
  state.counters["gpu_ms"] = 1e3 * fGpu / fIterations;
  state.counters["ratio"] = fGpu > 0 ? fMain / fGpu : 0;
  kCameras.clear();
  spScene = nullptr;
  spRenderer = nullptr;
  NiImageConverter::SetDefault(nullptr);
  HostGXShutdown();
}
BENCHMARK(BM_SplitScreenFrame)
    ->ArgNames({"textured", "particles"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 256 x 256 pixel data of one source kind.
enum class Source { RGBA32, PAL8, DXT1 };

NiPixelData* SourcePixels(Source eSource) {
  constexpr u32 kSide = 256;
  NiPixelFormatDesc kFormat = NiPixelFormatDesc::RGBA32;
  if (eSource == Source::PAL8) kFormat = NiPixelFormatDesc::PAL8;
  if (eSource == Source::DXT1) kFormat.InitFromFormat(NiPixelFormatDesc::FORMAT_DXT1);
  auto* pkPixels = MAVO_NEW NiPixelData(kSide, kSide, kFormat, 1);
  u8* pucOut = pkPixels->GetBuffer();
  const u32 uiBytes = pkPixels->GetTotalSizeInBytes();
  u32 uiState = 12345;
  for (u32 i = 0; i < uiBytes; ++i) {
    uiState = uiState * 1664525u + 1013904223u;
    pucOut[i] = u8(uiState >> 24);
  }
  if (eSource == Source::PAL8) {
    NiPaletteEntry akEntries[256];
    for (u32 i = 0; i < 256; ++i) akEntries[i] = {u8(i), u8(255 - i), u8(i * 7), 255};
    pkPixels->SetPalette(MAVO_NEW NiPalette(akEntries, false));
  }
  return pkPixels;
}

f64 Seconds(std::chrono::steady_clock::time_point kFrom) {
  return std::chrono::duration<f64>(std::chrono::steady_clock::now() - kFrom).count();
}

void BM_TextureBuild(benchmark::State& state) {
  OSInit();
  NiRegisterSceneClasses();
  NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  NiSourceTexture::SetUsePrecache(false);
  {
    NiRefPtr<NiSourceTexture> spTexture = NiSourceTexture::CreateFromPixelData(SourcePixels(Source(state.range(0))));
    NiConsoleSourceTextureData* pkData = NiConsoleSourceTextureData::Create(spTexture, nullptr);
    if (pkData == nullptr) {
      state.SkipWithError("no texture data");
      return;
    }
    const u32 uiBytes = pkData->GetImageSize();
    std::vector<u8> aucCopy(uiBytes);
    f64 fBuild = 0, fCopy = 0;
    for (auto _ : state) {
      auto kStart = std::chrono::steady_clock::now();
      pkData->Rebuild();
      fBuild += Seconds(kStart);
      kStart = std::chrono::steady_clock::now();
      std::memcpy(aucCopy.data(), pkData->GetImage(), uiBytes);
      benchmark::DoNotOptimize(aucCopy.data());
      benchmark::ClobberMemory();
      fCopy += Seconds(kStart);
    }
    const f64 fMegabytes = f64(uiBytes) * f64(state.iterations()) / 1e6;
    state.counters["image_bytes"] = uiBytes;
    state.counters["build_MBps"] = fBuild > 0 ? fMegabytes / fBuild : 0;
    state.counters["memcpy_MBps"] = fCopy > 0 ? fMegabytes / fCopy : 0;
    state.counters["ratio"] = fBuild > 0 && fCopy > 0 ? fCopy / fBuild : 0;
  }
  NiSourceTexture::SetUsePrecache(true);
  NiImageConverter::SetDefault(nullptr);
}
// 0 RGBA32 -> RGBA8, 1 PAL8 -> C8, 2 DXT1 -> CMPR.
BENCHMARK(BM_TextureBuild)->ArgName("source")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
