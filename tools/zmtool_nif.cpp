// zmtool nif: load a NIF file through the engine's own stream and show it.
//
//   zmtool nif FILE [--resave OUT]
//   zmtool nif FILE --render OUT.png [--frames N] [--data DIR]
//
// Prints the file's version, every object in link order (its link id, class
// and, for named objects, name), and each top object's link id and viewer
// strings; an object listed as a top object more than once shows its
// strings the first time and after that only refers to it ("shown at top
// object N"), so the text grows with the file, not with how often its
// objects are shared. Host addresses are left out, so the text is the same
// on every run. With --resave the loaded graph is written back
// through the stream (always at version 4.2.1.0) into memory and from there
// to OUT on the host (the engine's own disc file writes nothing).
//
// With --render (instead of the listing) the file's first camera among its
// top objects draws N frames (3 by default) headless on the deterministic
// clock, as the game draws them (the 3-D engine interface, black clears,
// the camera's frame with sorted alpha and its screen overlays), and the
// presented frame is written as a PNG picture. External textures are read
// from DIR (by default the file's folder).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "NiAnimation/NiAnimationRegistration.h"
#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiObjectNET.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/GXHost.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tools/zmtool.h"

namespace {

// "Class" or "Class "name"" of an object that is not null.
void PrintObject(NiObject* object) {
  std::printf("%s", object->GetTypeRecord()->GetName());
  if (const NiObjectNET* named = NiKindCast<NiObjectNET>(object); named != nullptr && named->GetName() != nullptr) {
    std::printf(" \"%s\"", named->GetName());
  }
}

// A viewer string that shows a host address ("label = 0x..." or, for null,
// "label = (nil)"): different on every run.
bool ShowsAddress(const char* line) {
  const char* value = std::strstr(line, " = ");
  if (value == nullptr) return false;
  value += 3;
  return std::strcmp(value, "(nil)") == 0 || (std::strncmp(value, "0x", 2) == 0 && value[2] != '\0' &&
                                              value[2 + std::strspn(value + 2, "0123456789abcdef")] == '\0');
}

// The top objects with their link ids, each object's viewer strings shown
// once.
class NifTopObjectPrinter {
 public:
  explicit NifTopObjectPrinter(const NiStream& stream) {
    for (u32 i = 0; i < stream.GetLoadedObjectCount(); ++i) m_linkIds.emplace(stream.GetLoadedObject(i), i);
  }

  void Print(u32 index, NiObject* object) {
    if (object == nullptr) {
      std::printf("top object %u: none\n", index);
      return;
    }
    const auto link = m_linkIds.find(object);
    std::printf("top object %u: object %u, ", index, link != m_linkIds.end() ? link->second : NiStream::kNullLink);
    PrintObject(object);
    const auto [shown, first] = m_shownAt.emplace(object, index);
    if (!first) {
      std::printf(" (shown at top object %u)\n", shown->second);
      return;
    }
    std::printf("\n");
    NiTArray<char*> strings(16, 16);
    object->AppendViewerStrings(&strings);
    for (u32 i = 0; i < strings.GetSize(); ++i) {
      const char* line = strings.GetAt(i);
      if (line != nullptr && !ShowsAddress(line)) std::printf("  %s\n", line);
    }
    NiFreeViewerStrings(strings);
  }

 private:
  std::unordered_map<const NiObject*, u32> m_linkIds;  // the first link id of each loaded object
  std::unordered_map<const NiObject*, u32> m_shownAt;  // the top object that showed it
};

// The first camera among the top objects, or null.
NiCamera* FirstCamera(const NiStream& stream) {
  for (u32 i = 0; i < stream.GetObjectCount(); ++i) {
    if (NiCamera* camera = NiKindCast<NiCamera>(stream.GetObjectAt(i))) return camera;
  }
  return nullptr;
}

// Draws the frames with the camera and writes the presented one; false
// (with the reason on stderr) when there is none or it cannot be written.
bool RenderToPng(NiCamera* camera, u32 frames, const char* output) {
  CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
  ndl->SetDisplayMode(640, 480, 0);
  ndl->CreateAlphaSorter();
  if (!ndl->renderer) {
    std::fprintf(stderr, "zmtool nif: no renderer: %s\n", NiConsoleRenderer::GetErrorText());
    return false;
  }
  if (NiAVObject* scene = camera->GetScene()) {
    scene->Update(0.0f);
    scene->PropagateProperties();
    scene->PropagateEffects();
  }
  camera->Update(0.0f);
  camera->SetRenderer(ndl->renderer);
  for (u32 i = 0; i < frames; ++i) {
    ndl->WaitForRenderer();
    ndl->renderer->SetBackgroundColor(NiColor(0.0f, 0.0f, 0.0f));
    camera->ClearViewport(5);
    camera->RenderFrame();
    ndl->EndFrame();
  }
  // The last frame on screen: the queue empty, then its buffer shown.
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) NiConsoleRenderer::WaitForQueuedFrames();
  VIWaitForRetrace();
  VIWaitForRetrace();
  HostVIFrame frame;
  const bool presented = HostVIGetLastFrame(&frame);
  camera->SetRenderer(nullptr);
  ndl->ReleaseRenderer(0, 0, 0);
  if (!presented) {
    std::fprintf(stderr, "zmtool nif: no frame was presented\n");
    return false;
  }
  if (!HostWritePng(output, frame.width, frame.height, frame.rgb.data())) {
    std::fprintf(stderr, "zmtool nif: cannot write '%s'\n", output);
    return false;
  }
  std::printf("rendered %u frame%s to %s (%u x %u)\n", frames, frames == 1 ? "" : "s", output, frame.width,
              frame.height);
  return true;
}

}  // namespace

int ZmToolNif(int argc, char** argv) {
  const char* input = nullptr;
  const char* resave = nullptr;
  const char* render = nullptr;
  const char* frameText = nullptr;
  const char* dataDir = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char** value = std::strcmp(argv[i], "--resave") == 0   ? &resave
                         : std::strcmp(argv[i], "--render") == 0 ? &render
                         : std::strcmp(argv[i], "--frames") == 0 ? &frameText
                         : std::strcmp(argv[i], "--data") == 0   ? &dataDir
                                                                 : nullptr;
    if (value != nullptr) {
      if (i + 1 >= argc || *value != nullptr) return ZmToolUsageError("nif");
      *value = argv[++i];
    } else if (argv[i][0] == '-') {
      return ZmToolUnknownOption("nif", argv[i]);
    } else if (input == nullptr) {
      input = argv[i];
    } else {
      return ZmToolUsageError("nif");
    }
  }
  if (input == nullptr) return ZmToolUsageError("nif");
  // Rendering is a command of its own: it takes --frames and --data, and no
  // --resave.
  if (render != nullptr ? resave != nullptr : (frameText != nullptr || dataDir != nullptr)) {
    return ZmToolUsageError("nif");
  }
  u32 frames = 3;
  if (frameText != nullptr) {
    char* end = nullptr;
    const long count = std::strtol(frameText, &end, 10);
    if (end == frameText || *end != '\0' || count < 1 || count > 1000) return ZmToolUsageError("nif");
    frames = u32(count);
  }

  std::vector<u8> bytes;
  if (!ZmToolReadFile("nif", input, &bytes)) return kZmToolFailed;
  if (bytes.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "zmtool nif: '%s' is too large for a NIF file\n", input);
    return kZmToolFailed;
  }
  if (render != nullptr) {
    // External textures are read through the disc from the data folder.
    const std::filesystem::path folder = std::filesystem::path(input).parent_path();
    OSInit();
    HostDvdSetRoot(dataDir != nullptr ? std::string(dataDir) : folder.empty() ? std::string(".") : folder.string());
    DVDInit();
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  }
  NiStream::RegisterObjectLoaders();
  NiRegisterSceneClasses();
  NiRegisterGeometryClasses();
  NiRegisterAnimationClasses();
  NiStream stream;
  stream.SetKeepLoadedObjects(true);
  if (!stream.LoadMemory(bytes.data(), u32(bytes.size()))) {
    std::fprintf(stderr, "zmtool nif: '%s': error %u: %s\n", input, NiStream::GetLastError(),
                 NiStream::GetLastErrorMessage());
    return 1;
  }
  if (render != nullptr) {
    NiCamera* camera = FirstCamera(stream);
    if (camera == nullptr) {
      std::fprintf(stderr, "zmtool nif: '%s' has no camera among its top objects\n", input);
      return kZmToolFailed;
    }
    const bool rendered = RenderToPng(camera, frames, render);
    // The graphics processor's thread stops before the exit handlers
    // destroy what it draws with.
    HostGXShutdown();
    NiImageConverter::SetDefault(nullptr);
    return rendered ? 0 : kZmToolFailed;
  }

  const u32 version = stream.GetVersion();
  std::printf("version %u.%u.%u.%u\n", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF);
  std::printf("objects %u\n", stream.GetFileObjectCount());
  for (u32 i = 0; i < stream.GetLoadedObjectCount(); ++i) {
    NiObject* object = stream.GetLoadedObject(i);
    std::printf("object %u: ", i);
    if (object != nullptr) {
      PrintObject(object);
    } else {
      std::printf("none");
    }
    std::printf("\n");
  }
  std::printf("top objects %u\n", stream.GetObjectCount());
  NifTopObjectPrinter printer(stream);
  for (u32 i = 0; i < stream.GetObjectCount(); ++i) printer.Print(i, stream.GetObjectAt(i));

  if (resave != nullptr) {
    u8* buffer = nullptr;
    u32 size = 0;
    const bool saved = stream.SaveMemory(buffer, size);
    if (!saved) std::fprintf(stderr, "zmtool nif: the loaded objects cannot be saved again\n");
    const bool written = saved && ZmToolWriteFile("nif", resave, buffer, size);
    MAVOFree(buffer);
    if (!written) return kZmToolFailed;
    std::printf("resaved %u bytes to %s\n", size, resave);
  }
  return 0;
}
