// zmtool nif: load a NIF file through the engine's own stream and show it.
//
//   zmtool nif FILE [--resave OUT]
//
// Prints the file's version, every object in link order (its link id, class
// and, for named objects, name), and each top object's link id and viewer
// strings. Host addresses are left out, so the text is the same on every
// run. With --resave the loaded graph is written back
// through the stream (always at version 4.2.1.0) into memory and from there
// to OUT on the host (the engine's own disc file writes nothing).
#include <cstdio>
#include <cstring>
#include <vector>

#include "NiAnimation/NiAnimationRegistration.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiObjectNET.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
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

// The link id of a loaded object (kNullLink when it is not one).
u32 LinkIdOf(const NiStream& stream, const NiObject* object) {
  for (u32 i = 0; i < stream.GetLoadedObjectCount(); ++i) {
    if (stream.GetLoadedObject(i) == object) return i;
  }
  return NiStream::kNullLink;
}

void PrintTopObject(const NiStream& stream, u32 index, NiObject* object) {
  if (object == nullptr) {
    std::printf("top object %u: none\n", index);
    return;
  }
  std::printf("top object %u: object %u, ", index, LinkIdOf(stream, object));
  PrintObject(object);
  std::printf("\n");
  NiTArray<char*> strings(16, 16);
  object->AppendViewerStrings(&strings);
  for (u32 i = 0; i < strings.GetSize(); ++i) {
    const char* line = strings.GetAt(i);
    if (line != nullptr && !ShowsAddress(line)) std::printf("  %s\n", line);
  }
  NiFreeViewerStrings(strings);
}

}  // namespace

int ZmToolNif(int argc, char** argv) {
  const char* input = nullptr;
  const char* resave = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--resave") == 0) {
      if (i + 1 >= argc) return ZmToolUsageError("nif");
      resave = argv[++i];
    } else if (argv[i][0] == '-') {
      return ZmToolUnknownOption("nif", argv[i]);
    } else if (input == nullptr) {
      input = argv[i];
    } else {
      return ZmToolUsageError("nif");
    }
  }
  if (input == nullptr) return ZmToolUsageError("nif");

  std::vector<u8> bytes;
  if (!ZmToolReadFile("nif", input, &bytes)) return kZmToolFailed;
  if (bytes.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "zmtool nif: '%s' is too large for a NIF file\n", input);
    return kZmToolFailed;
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
  for (u32 i = 0; i < stream.GetObjectCount(); ++i) PrintTopObject(stream, i, stream.GetObjectAt(i));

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
