#include "tools/zmtool_racing.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/ZarmindaleSubsystems.h"
#include "engine/Mem/MAVONew.h"
#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/os/HostFile.h"
#include "platform/os/os.h"
#include "tools/zmtool.h"

namespace fs = std::filesystem;

void ZmToolRacingStartUp(const std::string& root) {
  OSInit();
  HostDvdSetRoot(root);
  DVDInit();
  MAVOMemoryInit();
  // Every class the program registers, in the program's order, so that a
  // car script's effects and sounds read as in a race; the start-up context
  // is left out: it would be made at once.
  MAVORegisterKelClasses();
#define ZM_TOOL_RACING_REGISTER(name, function) \
  if (ZMSubsystem::name != ZMSubsystem::StartUp) function();
  ZM_SUBSYSTEMS(ZM_TOOL_RACING_REGISTER)
#undef ZM_TOOL_RACING_REGISTER
  CMAVOKelSystem::Get()->Startup();
}

bool ZmToolCheckScriptFile(const char* what, const char* file) {
  // Read once through the reader that never throws, held to the cap of a
  // script: a folder, a device, a missing file, one whose reads fail or
  // one past the cap (refused before it is read) is named here, not met
  // later.
  std::vector<u8> bytes;
  std::string reason;
  const HostFileStatus status = HostReadFile(file, &bytes, &reason, CMAVOTokenCache::kMaxScriptBytes);
  if (status == HostFileStatus::Ok) return true;
  std::fprintf(stderr, "zmtool %s: '%s' %s\n", what, file,
               status == HostFileStatus::Folder     ? "is a folder, not a file"
               : status == HostFileStatus::TooLarge ? reason.c_str()
                                                    : "is not a readable file");
  return false;
}

bool ZmToolReadScript(const char* what, const std::string& name, CMAVOKel* parent, const char* file) {
  CMAVOCacheKelScriptCreator reader(name.c_str(), parent, CMAVOTokenCache::kSourceFile, 1000, 0);
  if (!reader.IsOpen()) {
    std::fprintf(stderr, "zmtool %s: cannot open '%s'\n", what, file);
    return false;
  }
  reader.ParseBody();
  return true;
}

std::string ZmToolDiscName(const char* file) {
  std::error_code ec;
  return fs::absolute(file, ec).string();
}
