/*
 * Carries out the whole start-up in a single PreStage1 call, after which the context asks to be
 * deleted. It compiles the built-in scripts, registers the built-in images and fonts, draws the
 * legal message, mounts the two packs and runs the script files, ending with the front end or a
 * hook in its place. The order matters: whatever the legal message needs must come from the
 * program itself, since the packs are mounted only after it. The packs and the last summary are
 * kept in static state that outlives the context.
 */
#include "game/core/ZMContextStartUp.h"

#include <cstdlib>
#include <cstring>

#include "NiMain/Pak/MAVOPakFile.h"
#include "NiMain/Pak/MAVOPakManager.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMStartUpData.h"
#include "platform/os/OSHost.h"

// Matched by index with kZMBuiltInImages, so the order must be the same and there must be a name
// for each of the kZMBuiltInImageCount images.
const char* const kZMBuiltInImageNames[] = {
    "DATA\\GUI\\IMAGE\\BSKINWIN1", "DATA\\GUI\\IMAGE\\BSKINWIN2", "DATA\\GUI\\IMAGE\\ARROWS",
    "DATA\\GUI\\IMAGE\\SKINT1",    "DATA\\GUI\\IMAGE\\SKINT2",    "DATA\\GUI\\FONT\\FEMBLEM",
    "DATA\\GUI\\FONT\\FEMBLEMSM",
};
// Matched by index with kZMBuiltInFonts. The small font comes first here, the other way round from
// the image list.
const char* const kZMBuiltInFontNames[] = {"DATA\\GUI\\FONT\\FEMBLEMSM", "DATA\\GUI\\FONT\\FEMBLEM"};

namespace {

// Replaced in one go near the end of PreStage1, so LastSummary never shows a half-filled one.
CZMContextStartUp::Summary s_summary;

// The two packs, mounted once for the process.
bool s_packsMounted = false;
// Both packs are owned here and deleted in ReleasePacks.
CMAVOPakFile* s_dataPak = nullptr;
CMAVOPakFile* s_scriptsPak = nullptr;

const char* const kDataPak = "DATA.PAK";
const char* const kScriptsPak = "SCRIPTS.PAK";
const char* const kUserInit = "SCRIPTS\\USERINIT.KEC";
const char* const kGameInit = "SCRIPTS\\ZMSTUP.KEC";
const char* const kFrontEnd = "scripts\\gui\\Front_End.kec";
const char* const kParticleImage = "DATA\\GUI\\IMAGE\\PARTSYS";

// The class id of a registered class name; 0 when it is not registered.
u32 ClassIdByName(const char* className) {
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // Ids run from 1 up to and including the class count, which leaves 0 free to mean not found. Ids
  // without a registration are passed over.
  for (u32 id = 1; id <= registry->GetClassCount(); ++id) {
    CMAVOKelRegistration* registration = registry->GetRegistration(id);
    if (registration != nullptr && std::strcmp(registration->GetName(), className) == 0) return id;
  }
  return 0;
}

// The object of that name and exactly that class (by class name); null
// when the class is not registered or there is none.
CMAVOKel* FindExact(const char* name, const char* className) {
  const u32 classId = ClassIdByName(className);
  if (classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, 0);
}

// Compiles KEC text with the root as the current object.
void CompileText(const char* text, CMAVOKel* root) {
  // The constructor does the work; the object is dropped as soon as the function returns.
  CMAVOCacheKelScriptCreator script(text, root, CMAVOTokenCache::kSourceText, 1000, 1);
}

// Runs a script file with the root as the current object; whether it was
// found.
bool RunFile(const char* fileName, CMAVOKel* root) {
  CMAVOCacheKelScriptCreator script(fileName, root, CMAVOTokenCache::kSourceFile, 1000, 1);
  // Tells only whether the file was opened, not how its commands fared.
  return script.IsOpen();
}

// Whether every class the GUI scripts create is registered; otherwise the
// first missing one in *missing.
bool GuiClassesRegistered(const char** missing) {
  // The list ends with a null pointer. *missing is written only when the answer is false.
  for (const char* const* name = kZMStartUpGuiClasses; *name != nullptr; ++name) {
    if (ClassIdByName(*name) == 0) {
      *missing = *name;
      return false;
    }
  }
  return true;
}

void MountPacks() {
  if (s_packsMounted) return;
  // Set before the packs are opened, so a pack that fails to mount is not tried again until
  // ReleasePacks clears the flag. Valid tells afterwards which of them can be used.
  s_packsMounted = true;
  CMAVOPakManager* packs = CMAVOPakManager::Instance();
  s_dataPak = MAVO_NEW CMAVOPakFile(packs, kDataPak, CMAVOPakFile::kModeStreamed);
  s_scriptsPak = MAVO_NEW CMAVOPakFile(packs, kScriptsPak, CMAVOPakFile::kModeMemory);
  // Kept apart from s_packsMounted because ReleasePacks clears that one: mounting again afterwards
  // must not register the exit handler twice.
  static bool exitHandler = false;
  if (!exitHandler) {
    exitHandler = true;
    // Registered after the pack manager was made, so it runs before the
    // manager goes.
    std::atexit(CZMContextStartUp::ReleasePacks);
  }
}

bool Valid(CMAVOPakFile* pack) { return pack != nullptr && pack->IsValid(); }

void ReportSummary(const CZMContextStartUp::Summary& s) {
  auto state = [](bool ok, const char* yes, const char* no) { return ok ? yes : no; };
  // A line of its own: the boot's reports in pieces may have left one open.
  HostReportLine(
      "zarmindale: start-up: renderer %u x %u, %s %s, %s %s, %s %s, %s %s, game database %s, game status %s, "
      "Front_End.kec %s\n",
      s.width, s.height, kDataPak, state(s.dataPak, "mounted", "missing"), kScriptsPak,
      state(s.scriptsPak, "mounted", "missing"), "USERINIT.KEC", state(s.userInit, "run", "missing"), "ZMSTUP.KEC",
      state(s.gameInit, "run", "missing"), state(s.database, "yes", "no"), state(s.status, "yes", "no"),
      s.frontEndSkipped ? "skipped" : state(s.frontEnd, "run", "missing"));
}

}  // namespace

ZMStartUpHooks& ZMGetStartUpHooks() {
  // Built on the first call, so hooks can be set at any time before the start-up runs. Each one is
  // optional and is tested for null before use.
  static ZMStartUpHooks hooks;
  return hooks;
}

MAVO_DEFINE_CREATE(CZMContextStartUp)

void CZMContextStartUp::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOContextGame::ms_classId, nullptr);
}

CZMContextStartUp::CZMContextStartUp(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOContextGame(parent, registration) {
  CMAVOTempLocalHeap heap;
  name = CMAVOString("startup");
}

// Deletes the packs in the reverse order of mounting. Clearing the pointers makes a second call,
// such as the one at exit, harmless, and clearing the flag lets MountPacks mount them afresh.
void CZMContextStartUp::ReleasePacks() {
  delete s_scriptsPak;
  delete s_dataPak;
  s_scriptsPak = nullptr;
  s_dataPak = nullptr;
  s_packsMounted = false;
}

bool CZMContextStartUp::PacksMounted() { return s_packsMounted; }

// Creates a texture under the manager and fills it from an image held in the program. Returns null
// when the object cannot be created.
CMAVOResourceInstanceTexture* CZMContextStartUp::RegisterBuiltInImage(const ZMBuiltInImage& image, const char* name,
                                                                      CMAVOResourceManager* manager,
                                                                      CMAVOResourceArena* arena) {
  CMAVOKel* object = CMAVOKelSystem::Get()->CreateObject(CMAVOResourceInstanceTexture::ms_classId, manager);
  if (object == nullptr) return nullptr;
  auto* texture = static_cast<CMAVOResourceInstanceTexture*>(object);
  const u32 count = image.width * image.height;
  u8* bytes = static_cast<u8*>(MAVOAlloc(std::size_t(count) * 2, __LINE__, __FILE__));
  if (bytes != nullptr) {
    for (u32 i = 0; i < count; ++i) {
      // Each pixel is written high byte first, whatever the byte order of the machine: 0x1234
      // becomes 0x12, 0x34.
      bytes[2 * i] = static_cast<u8>(image.pixels[i] >> 8);
      bytes[2 * i + 1] = static_cast<u8>(image.pixels[i]);
    }
  }
  const MAVOInMemoryImage record = {image.width, image.height, image.format, bytes};
  texture->LoadFromImage(record, name, arena);
  // The buffer is needed only during the load; the record that points to it is local and goes away
  // too.
  MAVOFree(bytes);
  return texture;
}

const CZMContextStartUp::Summary& CZMContextStartUp::LastSummary() { return s_summary; }

int CZMContextStartUp::PreStage1(u32) {
  // Leaves before anything is created, so the last summary stays as it was too.
  if (ms_skip) return MAVO_STAGE_DELETE;
  CMAVOKel* root = CMAVOKelSystem::Get()->root;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  Summary summary;

  // The display, the resource manager and arenas, the hand-driven contexts;
  // their GUI only when the GUI classes exist.
  CompileText(kZMStartUpScript, root);
  const char* missingGui = nullptr;
  // Checked before compiling, as the GUI script creates objects of these classes. The result also
  // decides about the message box script further down.
  summary.gui = GuiClassesRegistered(&missingGui);
  if (summary.gui) {
    CompileText(kZMStartUpGuiScript, root);
  } else {
    // Static, so the notice appears once per process even if the start-up runs again.
    static bool told = false;
    if (!told) {
      told = true;
      OSReport("zarmindale: start-up: %s is not registered: the legal text's GUI and the message box are skipped\n",
               missingGui);
    }
  }

  // The built-in images and fonts, held by the message box's arena.
  auto* arena = static_cast<CMAVOResourceArena*>(
      registry->FindByName(CMAVOString("messagebox resources"), CMAVOResourceArena::ms_classId, 0));
  // The arena found above may be null. Images and fonts are then still registered, but the fonts
  // are not added to any arena.
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager != nullptr) {
    for (u32 i = 0; i < kZMBuiltInImageCount; ++i) {
      RegisterBuiltInImage(kZMBuiltInImages[i], kZMBuiltInImageNames[i], manager, arena);
    }
    for (u32 i = 0; i < kZMBuiltInFontCount; ++i) {
      CMAVOKel* object = CMAVOKelSystem::Get()->CreateObject(CMAVOResourceInstanceFont::ms_classId, manager);
      if (object == nullptr) continue;
      static_cast<CMAVOResourceInstanceFont*>(object)->LoadFromFile(kZMBuiltInFonts[i].bytes, kZMBuiltInFonts[i].size,
                                                                    kZMBuiltInFontNames[i]);
      // Images get the arena through their load call; fonts are loaded without one and have to be
      // added by hand.
      if (arena != nullptr) arena->AddResource(object);
    }
  }
  // Compiled only now so that the built-in images and fonts are already registered when the
  // message box is made.
  if (summary.gui) CompileText(kZMMessageBoxScript, root);

  if (ZMGetStartUpHooks().installLoadingScreen != nullptr) ZMGetStartUpHooks().installLoadingScreen();
  CMAVOKelSystem::Get()->CreateObject(CZMGameStatus::ms_classId, root);

  // The legal message: two frames drawn by hand before any pack is read.
  CMAVOKel* legal = registry->FindByName(CMAVOString("LicenceMessage"), CMAVOContextGame::ms_classId, 0);
  // Looked up by class name, so a program without that GUI class just gets null and the text is
  // not set.
  CMAVOKel* legalText = FindExact("licencemessage", "CMAVOGUIAutoText");
  if (legalText != nullptr && ZMGetStartUpHooks().setText != nullptr) {
    ZMGetStartUpHooks().setText(legalText, kLegalFont, kLegalText);
  }
  if (legal != nullptr) {
    // The whole start-up happens inside one stage call, so the normal frame loop cannot draw
    // meanwhile. Both stages are run by hand to get the message on screen before the slow work
    // begins.
    for (int frame = 0; frame < 2; ++frame) {
      legal->RunStage1(MAVO_ALLSTAGES, 0);
      legal->RunStage2(MAVO_ALLSTAGES, 0);
    }
  }

  CMAVOKelSystem::Get()->CreateObject(CMAVOStorageDeviceManagerConsole::ms_classId, root);
  // Has to come before the script files below are run, as SCRIPTS.PAK is mounted here.
  MountPacks();
  summary.dataPak = Valid(s_dataPak);
  summary.scriptsPak = Valid(s_scriptsPak);

  // A missing script does not stop the start-up; it is only noted in the summary.
  summary.userInit = RunFile(kUserInit, root);
  summary.gameInit = RunFile(kGameInit, root);

  // Stays loaded in its arena for the particle effects.
  if (manager != nullptr) {
    CAMAVOResourceInstance* particles =
        manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, kParticleImage);
    if (particles != nullptr) {
      NiRefPtr<NiTexture> texture = static_cast<CMAVOResourceInstanceTexture*>(particles)->GetTexture();
      // Gives back the reference just taken, so nothing here keeps the texture alive.
      texture = nullptr;
    }
  }

  CZMInfo::InitBoxSets();
  // Read once, so that skipping the front end, the summary and the return value all follow the
  // same decision.
  void (*inPlaceOfFrontEnd)() = ZMGetStartUpHooks().inPlaceOfFrontEnd;
  summary.frontEndSkipped = inPlaceOfFrontEnd != nullptr;
  if (inPlaceOfFrontEnd == nullptr) summary.frontEnd = RunFile(kFrontEnd, root);
  // Done after the front end script has run. When there is no such context the lookup gives null,
  // and deleting null does nothing.
  delete FindExact("Loading Context", "CZMContextLoading");

  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  display->CreateTextureSorter();
  // Without a renderer the size is reported as 0 x 0.
  summary.width = display->renderer ? display->renderer->GetScreenWidth() : 0;
  summary.height = display->renderer ? display->renderer->GetScreenHeight() : 0;
  summary.database = CZMInfo::Get() != nullptr;
  summary.status = CZMGameStatus::Get() != nullptr;
  s_summary = summary;
  ReportSummary(summary);
  if (inPlaceOfFrontEnd != nullptr) {
    // Called last, when the packs are mounted and the summary is stored, so the hook can rely on
    // LastSummary. The return value then differs from the normal one, asking for a stop as well as
    // the deletion.
    inPlaceOfFrontEnd();
    return MAVO_STAGE_DELETE_AND_STOP;
  }
  return MAVO_STAGE_DELETE;
}
