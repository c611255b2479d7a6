// zmtool kec: reads KEC scripts through the engine's script reader with
// every registered class, prints the script errors (with file and line),
// and with --write writes the objects read back as KEC text on standard
// output.
//
//   zmtool kec [--root DIR] [--write] FILE...
//
// DIR stands for the disc (default: the current directory); FILE names are
// taken as scripts name them, relative to DIR (case does not matter). Each
// file is read into a holder object of its own; --write writes the holder's
// children, in the order the script made them. Exit status: 0 when every
// file was read without a script error, 1 when some errors were reported, 2
// for bad usage or a file that cannot be opened.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "tools/zmtool.h"

namespace {

void PrintError(const char* text, void* context) {
  ++*static_cast<u32*>(context);
  std::fputs(text, stdout);
}

int Usage() {
  std::fprintf(stderr, "usage: zmtool kec [--root DIR] [--write] FILE...\n");
  return 2;
}

}  // namespace

int ZmToolKec(int argc, char** argv) {
  std::string root = ".";
  bool write = false;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0) {
      write = true;
    } else if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      root = argv[++i];
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) return Usage();

  OSInit();
  HostDvdSetRoot(root);
  DVDInit();
  MAVOMemoryInit();
  // Every class the program registers so far.
  MAVORegisterKelClasses();
  MAVORegisterKelScriptClasses();
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  system->Startup();

  u32 errors = 0;
  MAVOSetScriptErrorHook(PrintError, &errors);
  int status = 0;
  for (const char* file : files) {
    CMAVOKel* holder = CMAVOKelScript::Create(system->root);
    {
      CMAVOCacheKelScriptCreator reader(file, holder, CMAVOTokenCache::kSourceFile, 1000, 0);
      if (!reader.IsOpen()) {
        std::fprintf(stderr, "zmtool kec: cannot open %s\n", file);
        status = 2;
        delete holder;
        continue;
      }
      reader.ParseBody();
    }
    if (write) {
      for (CMAVOKel* child = holder->First(); child != nullptr; child = holder->Next(child)) {
        CMAVOKelScriptWriter writer(nullptr, child, CMAVOKelScriptWriter::kModeBlocks,
                                    CMAVOKelScriptWriter::kOutputMemory);
        char* text = writer.GetText();
        if (text != nullptr) std::fputs(text, stdout);
        MAVOFree(text);
      }
      std::fputs("\n", stdout);
    }
    delete holder;
  }
  MAVOSetScriptErrorHook(nullptr, nullptr);
  if (status == 0 && errors != 0) status = 1;
  return status;
}
