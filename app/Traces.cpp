// The program's traces (Traces.h).
#include "app/Traces.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/MAVOSmallObjAllocator.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMRaceStatus.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "game/cars/zmcar.h"
#include "platform/audio/AudioHost.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

// The GUI and race traces go to standard output, a line at a time.
void PrintGuiTrace(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// --trace-race also prints each car event a car sends.
void PrintCarEvent(CZMCar* car, s32 eventId) {
  std::printf("race: frame %u car %d event %s\n", CMAVONDLInterface::Get()->frameCounter, car->id,
              CZMCar::EventName(eventId));
  std::fflush(stdout);
}

// With a trace: a line where the program starts again, and one where the
// program started again begins, so the runs before and after tell apart.
bool g_traceReset = false;

// --trace-race: a line on stderr where each race begins.
bool g_traceRaceBegins = false;

// --trace-race also prints each car's finish place once it has one:
// the cars already printed, for the race context they belong to (a race
// started from the menus included).
bool g_traceFinishes = false;
const CZMContextGame* g_finishRace = nullptr;
std::vector<s32> g_finishPrinted;

void TraceFinishPlaces() {
  const CZMContextGame* race = CZMContextGame::Get();
  if (race != g_finishRace) {
    g_finishRace = race;
    g_finishPrinted.clear();
  }
  if (race == nullptr) return;
  const auto* order =
      static_cast<const CZMRaceStatus*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMRaceStatus::ms_classId, 1));
  if (order == nullptr || order->finishPlaces == nullptr) return;
  CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 1);
  for (CMAVOKel* object = cars.Next(); object != nullptr; object = cars.Next()) {
    auto* car = static_cast<CZMCar*>(object);
    if (car->id < 1 || u32(car->id) > order->carCount) continue;
    const s32 place = order->finishPlaces[car->id - 1];
    const auto printed = std::find(g_finishPrinted.begin(), g_finishPrinted.end(), car->id);
    if (place < 0) {
      // Not finished (again): the next race of a championship, or a retry,
      // in the same race context prints this car's place once more.
      if (printed != g_finishPrinted.end()) g_finishPrinted.erase(printed);
      continue;
    }
    if (printed != g_finishPrinted.end()) continue;
    g_finishPrinted.push_back(car->id);
    std::printf("race: frame %u car %d finished place %d laps %d\n", CMAVONDLInterface::Get()->frameCounter, car->id,
                place, std::max(car->GetLapCount() - 1, 0));
    std::fflush(stdout);
  }
}

// --trace-memory: a line with what the engine's allocators hold and what
// the audio layer's logs hold, where a race begins and where its race
// context has gone, so that a walk of several races can see the program
// grow. The blocks are those the program's allocation tracker counts as in
// use, less the chunks the small-object allocator cuts its blocks from:
// how many chunks stay depends on where the blocks happen to lie, not on
// how many there are. The bytes are the tracker's, chunks included.
bool g_traceMemory = false;
bool g_memoryRaceLive = false;  // a race context stood after the last frame

void TraceMemory(const char* where, u32 race) {
  CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
  u32 chunks = 0;
  if (const CMAVOSmallObjAllocator* small = CMAVOSmallObjAllocator::GetIfMade()) {
    for (const CMAVOFixedAllocator& fixed : small->GetFixedAllocators()) chunks += fixed.GetChunks().size();
  }
  const u32 blocks = tracker->GetAllocCount() - tracker->GetFreeCount() - chunks;
  const std::size_t logged = HostDSPMailLog().size() + HostAIBlockLog().size();
  std::printf("memory: frame %u race %u %s: blocks %u bytes %u audio log %zu\n", CMAVONDLInterface::Get()->frameCounter,
              race, where, blocks, tracker->GetBytesInUse(), logged);
  std::fflush(stdout);
}

void WatchMemory(u32 races) {
  const bool live = CZMContextGame::Get() != nullptr;
  if (g_memoryRaceLive && !live) TraceMemory("gone", races);
  g_memoryRaceLive = live;
}

}  // namespace

void ZMStartTraces(const ZMTraces& traces) {
  if (traces.gui) MAVOGetGUIHooks().trace = PrintGuiTrace;
  if (traces.race) {
    ZMGetRaceHooks().raceTrace = PrintGuiTrace;
    ZMGetCameraManagerHooks().cameraTrace = PrintGuiTrace;
    ZMGetCarHooks().traceCarEvent = PrintCarEvent;
  }
  g_traceFinishes = traces.race;
  g_traceMemory = traces.memory;
  if (traces.editor) {
    ZMGetTrackEditHooks().editorTrace = PrintGuiTrace;
    CMAVOPieceEditor::ms_trace = true;
  }
  g_traceRaceBegins = traces.race;
  g_traceReset = traces.race || traces.gui;
}

void ZMTraceRaceBegins(u32 race, u64 read, u64 shown) {
  if (g_traceRaceBegins) {
    HostReportLine(
        "zarmindale: race %u begins: frame %u, frames run %llu, pad read %llu, dumped frame %llu, clock %.4f s\n", race,
        CMAVONDLInterface::Get()->frameCounter, static_cast<unsigned long long>(HostGetFrameCount()),
        static_cast<unsigned long long>(read), static_cast<unsigned long long>(shown),
        double(OSGetTime()) / double(OS_TIMER_CLOCK));
  }
  if (g_traceMemory) TraceMemory("begins", race);
}

void ZMTraceFinishPlaces() {
  if (g_traceFinishes) TraceFinishPlaces();
}

void ZMTraceMemoryAfterFrame(u32 races) {
  if (g_traceMemory) WatchMemory(races);
}

void ZMTraceReset(u32 reset) {
  if (g_traceReset) {
    std::printf("reset: frame %u reset %u: the program starts again\n", CMAVONDLInterface::Get()->frameCounter, reset);
  }
}

void ZMTraceStartedAgain(u32 resets) {
  if (g_traceReset && resets != 0) std::printf("reset: started again after reset %u\n", resets);
}
