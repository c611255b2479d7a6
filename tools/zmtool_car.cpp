// zmtool car: drives cars round a track through the car's own frame step.
//
//   zmtool car TYPES.kec TRACK.kec CAR.kec [--cars N] [--throttle T[,T...]]
//              [--lane FRAME:CAR:LANE]... [--frames N] [--every K] [--seed S]
//              [--laps N]
//
// Compiles the piece types and the track under a new track manager and
// rebuilds it fully, as a race does; makes N cars (ids 1..N, default 1) with
// the car script compiled into each, placed on piece 1 in lanes 0, 1, ...;
// then runs N frames (default 600) of the racing step with a frame step of
// 1.0 and a frame time of 1/60 s. Each car holds its throttle (the list's
// last value for the cars past its end; default 1.0); --lane sets a car's
// wanted lane before the step of that frame; --seed seeds the random source.
// The cars start with no start boost. Every K frames (default 60) one line
// per car:
//   frame F car C piece P fraction X lane L speed S state Z height H
// With --laps N the run goes on until every car has N laps done (at most
// the --frames given, else 1,000,000 frames) and each completed lap prints
//   lap frame F car C lap N time T best B
//
// Script errors go to stderr. Exit status: 0 clean, 1 script errors, 2 bad
// usage or a file that cannot be read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/zmcar.h"
#include "platform/os/OSRandom.h"
#include "tools/zmtool.h"
#include "tools/zmtool_racing.h"

namespace {

constexpr u32 kCarToolRacing = 0x7A000003u;
u32 CarToolRacingPhase() { return kCarToolRacing; }

// The frame being run, for the lap lines.
long g_carToolFrame = 0;
void CarToolLapCompleted(CZMCar* car) {
  // The count includes the lap now starting.
  std::printf("lap frame %ld car %d lap %d time %.4f best %.4f\n", g_carToolFrame, car->id, car->lapCount - 1,
              double(car->lapTime), double(car->bestLapTime));
}

void CarToolError(const char* text, void* context) {
  ++*static_cast<u32*>(context);
  std::fputs(text, stderr);
}

struct CarToolLane {
  long frame, car, lane;
};

// A whole decimal number within [low, high].
bool CarToolNumber(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && *value >= low && *value <= high;
}

bool CarToolThrottles(const char* text, std::vector<f32>* throttles) {
  throttles->clear();
  const char* at = text;
  for (;;) {
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    if (end == at || value < -10.0 || value > 10.0) return false;
    throttles->push_back(static_cast<f32>(value));
    if (*end == '\0') return true;
    if (*end != ',') return false;
    at = end + 1;
  }
}

bool CarToolLaneSetting(const char* text, CarToolLane* setting) {
  char* end = nullptr;
  setting->frame = std::strtol(text, &end, 10);
  if (end == text || *end != ':' || setting->frame < 0) return false;
  const char* at = end + 1;
  setting->car = std::strtol(at, &end, 10);
  if (end == at || *end != ':' || setting->car < 1) return false;
  at = end + 1;
  setting->lane = std::strtol(at, &end, 10);
  return end != at && *end == '\0' && setting->lane >= 0 && setting->lane < 64;
}

}  // namespace

int ZmToolCar(int argc, char** argv) {
  const char* files[3] = {nullptr, nullptr, nullptr};
  int fileCount = 0;
  long cars = 1, frames = 600, every = 60, seed = -1, laps = -1;
  bool framesGiven = false;
  std::vector<f32> throttles{1.0f};
  std::vector<CarToolLane> lanes;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(arg, "--cars") == 0) {
      if (!hasValue || !CarToolNumber(argv[++i], 1, 64, &cars)) return ZmToolUsageError("car");
    } else if (std::strcmp(arg, "--frames") == 0) {
      if (!hasValue || !CarToolNumber(argv[++i], 0, 10000000, &frames)) return ZmToolUsageError("car");
      framesGiven = true;
    } else if (std::strcmp(arg, "--laps") == 0) {
      if (!hasValue || !CarToolNumber(argv[++i], 1, 100000, &laps)) return ZmToolUsageError("car");
    } else if (std::strcmp(arg, "--every") == 0) {
      if (!hasValue || !CarToolNumber(argv[++i], 1, 10000000, &every)) return ZmToolUsageError("car");
    } else if (std::strcmp(arg, "--seed") == 0) {
      if (!hasValue || !CarToolNumber(argv[++i], 0, 0xFFFFFFFFL, &seed)) return ZmToolUsageError("car");
    } else if (std::strcmp(arg, "--throttle") == 0) {
      if (!hasValue || !CarToolThrottles(argv[++i], &throttles)) return ZmToolUsageError("car");
    } else if (std::strcmp(arg, "--lane") == 0) {
      CarToolLane setting{};
      if (!hasValue || !CarToolLaneSetting(argv[++i], &setting)) return ZmToolUsageError("car");
      lanes.push_back(setting);
    } else if (arg[0] == '-') {
      return ZmToolUnknownOption("car", arg);
    } else if (fileCount < 3) {
      files[fileCount++] = arg;
    } else {
      return ZmToolUsageError("car");
    }
  }
  if (fileCount != 3) return ZmToolUsageError("car");
  for (const char* file : files) {
    if (!ZmToolCheckScriptFile("car", file)) return kZmToolUsage;
  }

  ZmToolRacingStartUp("/");
  if (seed >= 0) OSSeedRandom(static_cast<u32>(seed));
  u32 errors = 0;
  MAVOGetTokenCacheHooks().scriptError = CarToolError;
  MAVOGetTokenCacheHooks().scriptErrorContext = &errors;
  CMAVOKel* root = CMAVOKelSystem::Get()->root;
  auto* manager = static_cast<CZMTrackManager*>(CZMTrackManager::Create(root));
  int status = 0;
  for (int i = 0; i < 2 && status == 0; ++i) {
    if (!ZmToolReadScript("car", ZmToolDiscName(files[i]), manager, files[i])) status = kZmToolUsage;
  }
  std::vector<CZMCar*> racers;
  CZMTrackPieceInstance* start = nullptr;
  if (status == 0) {
    std::printf("rebuild %d\n", manager->Rebuild(1));
    start = static_cast<CZMTrackPieceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindById(1, CZMTrackPieceInstance::ms_classId, 0));
    if (start == nullptr) {
      std::fprintf(stderr, "zmtool car: the track has no piece 1\n");
      status = kZmToolFailed;
    }
  }
  for (long i = 0; status == 0 && i < cars; ++i) {
    auto* car = static_cast<CZMCar*>(CZMCar::Create(root));
    car->id = static_cast<s32>(i + 1);
    racers.push_back(car);
    if (!ZmToolReadScript("car", ZmToolDiscName(files[2]), car, files[2])) {
      status = kZmToolUsage;
      break;
    }
    car->topSpeed = car->handling[CZMCar::kTopSpeed];
    const s32 laneCount = std::max(start->GetLaneCount(), 1);
    car->PlaceOnTrack(start, static_cast<f32>(i % laneCount), 0.0f);
    car->AdvanceAlongLane(0.0f);
    car->startBoostWindow = 0;
  }
  if (status == 0) {
    ZMGetCarHooks().race.racingPhase = CarToolRacingPhase;
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    ndl->scaledFrameSteps = 1.0f;
    ndl->frameTime = 1.0f / 60.0f;
    ndl->paused = 0;
    if (laps > 0) ZMGetCarHooks().lapCompleted = CarToolLapCompleted;
    const long lastFrame = laps > 0 && !framesGiven ? 1000000L : frames;
    for (long frame = 1; frame <= lastFrame; ++frame) {
      g_carToolFrame = frame;
      for (const CarToolLane& setting : lanes) {
        if (setting.frame == frame && setting.car <= cars)
          racers[std::size_t(setting.car - 1)]->wantedLane = s32(setting.lane);
      }
      for (std::size_t i = 0; i < racers.size(); ++i) {
        CZMCar* car = racers[i];
        car->throttle = throttles[std::min(i, throttles.size() - 1)];
        car->Update(kCarToolRacing);
      }
      if (frame % every == 0) {
        for (CZMCar* car : racers) {
          const CZMTrackPieceInstance* piece = car->GetTrackPiece();
          std::printf("frame %ld car %d piece %d fraction %.4f lane %.4f speed %.4f state %d height %.4f\n", frame,
                      car->id, piece != nullptr ? piece->id : 0, double(car->fraction), double(car->laneCoord),
                      double(car->speed), car->carState, double(car->heightAboveTrack));
        }
      }
      if (laps > 0 &&
          std::all_of(racers.begin(), racers.end(), [&](CZMCar* car) { return car->GetLapCount() - 1 >= laps; })) {
        break;
      }
    }
    ZMGetCarHooks().lapCompleted = nullptr;
  }
  for (CZMCar* car : racers) delete car;

  delete manager;
  MAVOGetTokenCacheHooks().scriptError = nullptr;
  MAVOGetTokenCacheHooks().scriptErrorContext = nullptr;
  if (status == 0 && errors != 0) status = kZmToolFailed;
  return status;
}
