// zmtool kec: reads KEC scripts through the engine's script reader with
// every registered class, prints the script errors (with file and line) on
// stderr, and with --write writes the objects read back as KEC text on
// standard output (so `kec --write FILE > out.kec` is always a clean script).
// With --save FILE reads a game save as the game loads one (card mode, only
// the classes a save may hold, into a fresh game status) and writes the
// status back as the game saves it, so a save can be checked and normalised.
//
//   zmtool kec [--root DIR] [--under CLASS] [--write] FILE...
//   zmtool kec [--root DIR] --save FILE
//
// DIR stands for the disc. A FILE that exists on the host is a host path: it
// must lie under DIR, and without --root the first such file's folder is the
// disc. Any other FILE is a name as scripts give it, relative to DIR (default:
// the current directory; case does not matter). The packs the root holds
// (DATA.PAK, SCRIPTS.PAK) are mounted first, as the game's boot mounts
// them, so a name finds what the game finds. Each file is read into a
// holder object of its own: a game world with its node, as the race's
// world holds the keymap, camera and effect scripts (a camera outside a
// world gets no node, and its node lines would be reported); --write
// writes the holder's children, in the order the script made them. With
// --under CLASS the files are read in order under one object of CLASS in
// that world, as the game reads a car's car and driver scripts under the
// car, a track's piece types and pieces under the track manager and the
// power-up tuning under its set-up object; --write then writes that object. A script is read up to its 100th error (the
// rest is passed over, one line says so) and may hold at most 64 MiB (the
// most text a memory card holds). Exit status: 0 when every file was read
// without a script error and written, 1 when some errors were reported, a
// file cannot be opened or the objects cannot be written (one line says
// why: an object that would be written inside itself, or no memory left),
// 2 for bad usage.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "NiMain/NiStream.h"
#include "NiMain/Pak/MAVOPakFile.h"
#include "app/ZarmindaleSubsystems.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/Sound/MAVOSoundLibrary.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"
#include "game/core/ZMGameStatus.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/os/HostFile.h"
#include "platform/os/os.h"
#include "soundlib/SynthVoice.h"
#include "tools/zmtool.h"

namespace {

// Scripts are checked without the audio devices: a sound manager in a script
// starts this library, which plays nothing (effects and streams fail to
// start).
MAVOSoundLibraryCalls SilentSoundLibrary() {
  MAVOSoundLibraryCalls c{};
  c.arInit = [](u32*, u32) -> u32 { return 0; };
  c.arqInit = [] {};
  c.aiInit = [](u8*) {};
  c.installMixerHooks = [] {};
  c.setAllocHooks = [](const SynthAllocHooks*) {};
  c.init = [](u8, u8, u8, u8, u8, u32) -> s32 { return -1; };
  c.pushGroup = [](u8*, u32, u16, const u8*, u32, u8*, u32, const u8*, u32) -> u32 { return 0; };
  c.setMasterVolume = [](u8, u16, u8) {};
  c.setOutputMode = [](u32) {};
  c.startEffect = [](u16, u8, u8, u8) -> u32 { return kSynthNoHandle; };
  c.setController = [](u32, u8, u8) -> u32 { return 0; };
  c.setController14 = [](u32, u8, u16) -> u32 { return 0; };
  c.stopEffect = [](u32) -> u32 { return 0; };
  c.checkEffect = [](u32) -> u32 { return kSynthNoHandle; };
  c.countActiveVoices = []() -> u32 { return 0; };
  c.streamAllocate = [](u8, u8*, u32, u32, u8, u8, u8, u8, u8, u8, u32, SynthStreamCallback, void*, const u8*) -> u32 {
    return kSynthNoStream;
  };
  c.streamStart = [](u32) -> u32 { return 0; };
  c.streamStop = [](u32) {};
  c.streamSetVolume = [](u32, u8, u8, u8, u8, u8) {};
  c.streamSetRate = [](u32, u32) {};
  c.streamSetADPCMInfo = [](u32, const u8*) {};
  c.streamARAMUpdate = [](u32, u32, u32, u32, u32) {};
  return c;
}

namespace fs = std::filesystem;

void PrintError(const char* text, void* context) {
  ++*static_cast<u32*>(context);
  std::fputs(text, stderr);
}

// A host file of at most the largest script, or false after a line.
bool KecReadScriptFile(const char* file, std::vector<u8>* bytes) {
  std::string reason;
  if (HostReadFile(file, bytes, &reason, CMAVOTokenCache::kMaxScriptBytes) == HostFileStatus::Ok) return true;
  std::fprintf(stderr, "zmtool kec: %s\n", HostFileMessage(file, reason).c_str());
  return false;
}

// Writes the object's text on standard output; false after a line naming
// the file and the writer's failure.
bool KecWriteText(CMAVOKel* object, const char* file) {
  CMAVOKelScriptWriter writer(nullptr, object, CMAVOKelScriptWriter::kModeBlocks, CMAVOKelScriptWriter::kOutputMemory);
  char* text = writer.GetText();
  if (text == nullptr) {
    std::fprintf(stderr, "zmtool kec: cannot write '%s': %s\n", file, writer.GetFailure());
    return false;
  }
  std::fputs(text, stdout);
  MAVOFree(text);
  return true;
}

// The holder's children, each as a block, then an empty line; false after
// a line naming the file when one cannot be written.
bool KecWriteChildren(CMAVOKel* holder, const char* file) {
  for (CMAVOKel* child = holder->First(); child != nullptr; child = holder->Next(child)) {
    if (!KecWriteText(child, file)) return false;
  }
  std::fputs("\n", stdout);
  return true;
}

// The id of the registered class of that name that objects can be made
// of, or 0.
u32 KecClassNamed(const char* name) {
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  for (u32 id = 1; id <= registry->GetClassCount(); ++id) {
    CMAVOKelRegistration* registration = registry->GetRegistration(id);
    if (registration != nullptr && registration->GetCreateFunction() != nullptr &&
        std::strcmp(registration->GetName(), name) == 0) {
      return id;
    }
  }
  return 0;
}

bool IsHostPath(const char* file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

// A host path's name under the disc root; false after a line on stderr when
// it is not a file or lies outside the root.
bool NameUnderRoot(const fs::path& root, const char* file, std::string* name) {
  std::error_code ec;
  std::vector<u8> bytes;
  if (!KecReadScriptFile(file, &bytes)) return false;
  const fs::path relative = fs::weakly_canonical(file, ec).lexically_relative(fs::weakly_canonical(root, ec));
  if (ec || relative.empty() || *relative.begin() == "..") {
    std::fprintf(stderr, "zmtool kec: '%s' is not under the root '%s'\n", file, root.c_str());
    return false;
  }
  *name = relative.generic_string();
  return true;
}

// The root's packs, mounted as the game's boot mounts them (the data pack
// streamed, the scripts pack held whole).
std::vector<CMAVOPakFile*> KecMountPacks(const fs::path& root) {
  const struct {
    const char* name;
    u32 mode;
  } kPacks[] = {{"DATA.PAK", CMAVOPakFile::kModeStreamed}, {"SCRIPTS.PAK", CMAVOPakFile::kModeMemory}};
  std::vector<CMAVOPakFile*> mounted;
  for (const auto& pack : kPacks) {
    std::error_code ec;
    std::string found;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (strcasecmp(name.c_str(), pack.name) == 0 && it->is_regular_file(ec)) found = name;
    }
    if (found.empty()) continue;
    mounted.push_back(MAVO_NEW CMAVOPakFile(CMAVOPakManager::Instance(), found.c_str(), pack.mode));
  }
  return mounted;
}

}  // namespace

int ZmToolKec(int argc, char** argv) {
  std::string root;
  bool write = false;
  const char* save = nullptr;
  const char* under = nullptr;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0) {
      write = true;
    } else if (std::strcmp(argv[i], "--save") == 0) {
      if (i + 1 >= argc || save != nullptr) return ZmToolUsageError("kec");
      save = argv[++i];
    } else if (std::strcmp(argv[i], "--under") == 0) {
      if (i + 1 >= argc || under != nullptr) return ZmToolUsageError("kec");
      under = argv[++i];
    } else if (std::strcmp(argv[i], "--root") == 0) {
      if (i + 1 >= argc) return ZmToolUsageError("kec");
      root = argv[++i];
    } else if (argv[i][0] == '-') {
      return ZmToolUnknownOption("kec", argv[i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  if (save != nullptr ? !files.empty() || write || under != nullptr : files.empty()) return ZmToolUsageError("kec");
  std::vector<u8> saveText;
  if (save != nullptr) {
    if (!KecReadScriptFile(save, &saveText)) return kZmToolFailed;
    saveText.push_back(0);
  }
  if (root.empty()) {
    root = ".";
    for (const char* file : files) {
      if (IsHostPath(file)) {
        const fs::path folder = fs::path(file).parent_path();
        root = folder.empty() ? "." : folder.string();
        break;
      }
    }
  }
  std::vector<std::string> names;
  for (const char* file : files) {
    std::string name = file;
    if (IsHostPath(file) && !NameUnderRoot(root, file, &name)) return kZmToolFailed;
    names.push_back(name);
  }

  OSInit();
  gMAVOSoundLib = SilentSoundLibrary();
  HostDvdSetRoot(root);
  DVDInit();
  MAVOMemoryInit();
  // Every class the program registers, in the program's order (so class
  // ids match); the start-up context is left out: it would be made at once.
  MAVORegisterKelClasses();
#define ZM_TOOL_REGISTER(name, function) \
  if (ZMSubsystem::name != ZMSubsystem::StartUp) function();
  ZM_SUBSYSTEMS(ZM_TOOL_REGISTER)
#undef ZM_TOOL_REGISTER
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  system->Startup();
  const u32 underClass = under != nullptr ? KecClassNamed(under) : 0;
  if (under != nullptr && underClass == 0) {
    std::fprintf(stderr, "zmtool kec: --under '%s' is no class the program makes objects of\n", under);
    return kZmToolUsage;
  }
  const std::vector<CMAVOPakFile*> packs = KecMountPacks(root);

  u32 errors = 0;
  MAVOGetTokenCacheHooks().scriptError = PrintError;
  MAVOGetTokenCacheHooks().scriptErrorContext = &errors;
  int status = 0;
  if (save != nullptr) {
    CMAVOKel* fresh = system->CreateObject(CZMGameStatus::ms_classId, system->root);
    {
      CMAVOCacheKelScriptCreator reader(reinterpret_cast<const char*>(saveText.data()), fresh,
                                        CMAVOTokenCache::kSourceText, 1000, 1, ZMSaveCardRules());
    }
    if (!KecWriteText(CZMGameStatus::Get(), save)) status = kZmToolFailed;
    std::fputs("\n", stdout);
    delete CZMGameStatus::Get();
  }
  // The world the files are read in, and with --under the one object they
  // are all read under.
  CMAVOKelGame* world = nullptr;
  CMAVOKel* object = nullptr;
  const auto makeHolder = [&] {
    world = static_cast<CMAVOKelGame*>(CMAVOGameWorld::Create(system->root));
    world->CreateNode();
    object = underClass != 0 ? system->CreateObject(underClass, world) : world;
  };
  if (underClass != 0) makeHolder();
  for (const std::string& file : names) {
    if (underClass == 0) makeHolder();
    bool opened = false;
    {
      const u32 before = errors;
      CMAVOCacheKelScriptCreator reader(file.c_str(), object, CMAVOTokenCache::kSourceFile, 1000, 0);
      opened = reader.IsOpen();
      if (opened) {
        reader.ParseBody();
      } else if (errors == before) {
        // A script too large has said so.
        std::fprintf(stderr, "zmtool kec: cannot open '%s' under the root '%s'\n", file.c_str(), root.c_str());
      }
    }
    if (!opened) status = kZmToolFailed;
    if (underClass != 0) continue;
    if (write && opened && !KecWriteChildren(world, file.c_str())) status = kZmToolFailed;
    delete world;
  }
  if (underClass != 0) {
    if (write && status == 0) {
      if (KecWriteText(object, names.back().c_str())) {
        std::fputs("\n", stdout);
      } else {
        status = kZmToolFailed;
      }
    }
    delete world;
  }
  MAVOGetTokenCacheHooks().scriptError = nullptr;
  MAVOGetTokenCacheHooks().scriptErrorContext = nullptr;
  for (auto it = packs.rbegin(); it != packs.rend(); ++it) delete *it;
  if (status == 0 && errors != 0) status = 1;
  return status;
}
