// zmtool track: looks at track data through the racing model.
//
//   zmtool track types FILE.kec [--points N]
//
// Compiles a piece-type script into a holder object (the file's folder
// stands for the disc) and prints every piece type it made: id, name, lane
// count, track flags and flipped; per lane the start and end points, the
// length, the to- and from-link ids, the slot attribute and the number of
// slot sections; and the vertex and triangle counts of its model. With
// --points N each lane also lists N + 1 points at even fractions along it.
//
//   zmtool track build TYPES.kec TRACK.kec [--full] [--write OUT.kec]
//                      [--walk ID,LANE,FRACTION,STEP,COUNT]
//
// Compiles the piece types and the track under a new track manager, as a
// race reads a track, rebuilds it (a full rebuild with --full) and prints the
// rebuild's result, then per placed piece its id, type id, name, placement,
// links per lane, start distance, branch id and lane start distances, and
// the track length. --write writes the track back as script text; --walk
// moves a position COUNT times by STEP from (piece ID, lane LANE, FRACTION)
// and prints where it is after each move.
//
// Script errors go to stderr. Exit status: 0 clean, 1 script errors, 2 bad
// usage or a file that cannot be read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "NiMain/NiGeometry.h"
#include "NiMain/NiTriBasedGeomData.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Mem/MAVONew.h"
#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "tools/zmtool.h"
#include "tools/zmtool_racing.h"

namespace {

namespace fs = std::filesystem;

void PrintError(const char* text, void* context) {
  ++*static_cast<u32*>(context);
  std::fputs(text, stderr);
}

void PrintPoint(const NiPoint3& p) { std::printf("(%.4f, %.4f, %.4f)", double(p.x), double(p.y), double(p.z)); }

void PrintIds(const char* what, s32 count, const s32* ids) {
  std::printf(" %s [", what);
  for (s32 i = 0; i < count && ids != nullptr; ++i) std::printf(i == 0 ? "%d" : " %d", ids[i]);
  std::printf("]");
}

// Vertices and triangles of every triangle geometry of the model.
void CountModel(NiAVObject* model, u32* vertices, u32* triangles) {
  *vertices = 0;
  *triangles = 0;
  if (model == nullptr) return;
  CMAVONodeIterator walk(model);
  while (NiAVObject* object = walk.Next()) {
    NiGeometry* geometry = NiKindCast<NiGeometry>(object);
    NiGeometryData* data = geometry != nullptr ? geometry->GetModelData() : nullptr;
    if (data == nullptr) continue;
    *vertices += data->GetVertexCount();
    if (auto* tri = NiKindCast<NiTriBasedGeomData>(data)) *triangles += tri->GetTriangleCount();
  }
}

void PrintType(CZMTrackPiece* piece, long points) {
  const char* name = piece->GetName().c_str();
  std::printf("type %d \"%s\": lanes %d, flags %d, flipped %d\n", piece->GetId(), name != nullptr ? name : "",
              piece->GetNumberOfLanes(), piece->GetTrackFlags(), piece->GetFlipped());
  for (s32 lane = 0; lane < piece->GetNumberOfLanes(); ++lane) {
    const CZMSlotDefenition* slot = piece->GetSlot(lane);
    if (slot == nullptr) continue;
    std::printf("  lane %d: start ", lane);
    PrintPoint(slot->startPoint);
    std::printf(" end ");
    PrintPoint(slot->endPoint);
    std::printf(" length %.4f", double(slot->laneLength));
    PrintIds("to", piece->GetToLinkCount(lane), piece->GetToLinkIds(lane));
    PrintIds("from", piece->GetFromLinkCount(lane), piece->GetFromLinkIds(lane));
    std::printf(" attribute %d sections %d\n", slot->slotAttribute, slot->GetSectionCount());
    for (long k = 0; points > 0 && k <= points; ++k) {
      const f32 fraction = static_cast<f32>(k) / static_cast<f32>(points);
      std::printf("    %.4f ", double(fraction));
      PrintPoint(piece->GetLanePoint(piece->GetLanePointBlended(fraction, static_cast<f32>(lane))));
      std::printf("\n");
    }
  }
  u32 vertices = 0;
  u32 triangles = 0;
  CountModel(piece->GetNode(), &vertices, &triangles);
  std::printf("  model: vertices %u, triangles %u\n", vertices, triangles);
}

void PrintPiece(CZMTrackPieceInstance* piece) {
  const char* name = piece->GetName().c_str();
  std::printf("piece %d type %d \"%s\": at ", piece->GetId(), piece->GetPieceTypeId(), name != nullptr ? name : "");
  NiAVObject* node = piece->GetNode();
  PrintPoint(node != nullptr ? node->GetTranslate() : NiPoint3(0.0f, 0.0f, 0.0f));
  std::printf(" rotation");
  const NiMatrix3 rotate = node != nullptr ? node->GetRotate() : NiMatrix3::kIdentity;
  for (int row = 0; row < 3; ++row) {
    std::printf(" (%.4f, %.4f, %.4f)", double(rotate.GetEntry(row, 0)), double(rotate.GetEntry(row, 1)),
                double(rotate.GetEntry(row, 2)));
  }
  std::printf("\n  start distance %.4f branch %d\n", double(piece->GetStartDistance()), piece->branchId);
  for (s32 lane = 0; lane < piece->GetLaneCount(); ++lane) {
    const CZMTrackLaneLink* link = piece->GetLink(lane);
    std::printf("  lane %d: to %d:%d from %d:%d lane start distance %.4f\n", lane, link->toInstanceId, link->toLane,
                link->fromInstanceId, link->fromLane, double(piece->GetLaneStartDistance(lane)));
  }
}

struct Walk {
  s32 id = 0;
  s32 lane = 0;
  f32 fraction = 0.0f;
  f32 step = 0.0f;
  long count = 0;
};

bool ParseWalk(const char* text, Walk* walk) {
  double fraction = 0.0;
  double step = 0.0;
  int used = 0;
  if (std::sscanf(text, "%d,%d,%lf,%lf,%ld%n", &walk->id, &walk->lane, &fraction, &step, &walk->count, &used) != 5 ||
      text[used] != '\0' || walk->count < 0 || walk->count > 100000) {
    return false;
  }
  walk->fraction = static_cast<f32>(fraction);
  walk->step = static_cast<f32>(step);
  return true;
}

void RunWalk(const Walk& walk) {
  auto* piece = static_cast<CZMTrackPieceInstance*>(
      CMAVOKelRegistrationManager::Get()->FindById(walk.id, CZMTrackPieceInstance::ms_classId, 0));
  if (piece == nullptr) {
    std::printf("walk: no piece %d\n", walk.id);
    return;
  }
  f32 fraction = walk.fraction;
  f32 lane = static_cast<f32>(walk.lane);
  for (long k = 0; k < walk.count && piece != nullptr; ++k) {
    piece->MoveAlongLane(&piece, &fraction, &lane, walk.step);
    if (piece == nullptr) {
      std::printf("walk %ld: off the track\n", k + 1);
      break;
    }
    std::printf("walk %ld: piece %d fraction %.4f lane %.4f at ", k + 1, piece->GetId(), double(fraction),
                double(lane));
    PrintPoint(piece->GetLanePointWorld(piece->GetPiece()->GetLanePointBlended(fraction, lane)));
    std::printf("\n");
  }
}

int TrackBuild(int argc, char** argv) {
  const char* files[2] = {nullptr, nullptr};
  int fileCount = 0;
  bool full = false;
  const char* out = nullptr;
  Walk walk;
  bool walking = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full") == 0) {
      full = true;
    } else if (std::strcmp(argv[i], "--write") == 0) {
      if (i + 1 >= argc) return ZmToolUsageError("track");
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--walk") == 0) {
      if (i + 1 >= argc || !ParseWalk(argv[++i], &walk)) return ZmToolUsageError("track");
      walking = true;
    } else if (argv[i][0] == '-') {
      return ZmToolUnknownOption("track", argv[i]);
    } else if (fileCount < 2) {
      files[fileCount++] = argv[i];
    } else {
      return ZmToolUsageError("track");
    }
  }
  if (fileCount != 2) return ZmToolUsageError("track");
  if (!ZmToolCheckScriptFile("track", files[0]) || !ZmToolCheckScriptFile("track", files[1])) return kZmToolUsage;

  // The disc root is the file system's root: the two files may lie in
  // different folders.
  ZmToolRacingStartUp("/");
  u32 errors = 0;
  MAVOGetTokenCacheHooks().scriptError = PrintError;
  MAVOGetTokenCacheHooks().scriptErrorContext = &errors;
  auto* manager = static_cast<CZMTrackManager*>(CZMTrackManager::Create(CMAVOKelSystem::Get()->root));
  int status = 0;
  for (const char* file : files) {
    if (!ZmToolReadScript("track", ZmToolDiscName(file), manager, file)) {
      status = kZmToolUsage;
      break;
    }
  }
  if (status == 0) {
    std::printf("rebuild %d\n", manager->Rebuild(full ? 1 : 0));
    for (CMAVOKel* child = manager->First(); child != nullptr; child = manager->Next(child)) {
      if (child->GetClassId() == CZMTrackPieceInstance::ms_classId) {
        PrintPiece(static_cast<CZMTrackPieceInstance*>(child));
      }
    }
    std::printf("track length %.4f\n", double(manager->GetTrackLength()));
    if (walking) RunWalk(walk);
    if (out != nullptr) {
      char* text = manager->WriteTrack();
      if (text == nullptr || !ZmToolWriteFile("track", out, reinterpret_cast<const u8*>(text), std::strlen(text))) {
        status = kZmToolFailed;
      }
      MAVOFree(text);
    }
  }
  delete manager;
  MAVOGetTokenCacheHooks().scriptError = nullptr;
  MAVOGetTokenCacheHooks().scriptErrorContext = nullptr;
  if (status == 0 && errors != 0) status = kZmToolFailed;
  return status;
}

}  // namespace

int ZmToolTrack(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "build") == 0) return TrackBuild(argc, argv);
  if (argc < 2 || std::strcmp(argv[1], "types") != 0) return ZmToolUsageError("track");
  const char* file = nullptr;
  long points = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--points") == 0) {
      if (i + 1 >= argc) return ZmToolUsageError("track");
      char* end = nullptr;
      points = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || points < 0 || points > 100000) return ZmToolUsageError("track");
    } else if (argv[i][0] == '-') {
      return ZmToolUnknownOption("track", argv[i]);
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      return ZmToolUsageError("track");
    }
  }
  if (file == nullptr) return ZmToolUsageError("track");
  if (!ZmToolCheckScriptFile("track", file)) return kZmToolUsage;
  const fs::path path(file);
  const std::string root = path.parent_path().empty() ? "." : path.parent_path().string();
  const std::string name = path.filename().string();

  ZmToolRacingStartUp(root);
  CMAVOKelSystem* system = CMAVOKelSystem::Get();

  u32 errors = 0;
  MAVOGetTokenCacheHooks().scriptError = PrintError;
  MAVOGetTokenCacheHooks().scriptErrorContext = &errors;
  CMAVOKel* holder = CMAVOKelScript::Create(system->root);
  int status = 0;
  {
    CMAVOCacheKelScriptCreator reader(name.c_str(), holder, CMAVOTokenCache::kSourceFile, 1000, 0);
    if (!reader.IsOpen()) {
      std::fprintf(stderr, "zmtool track: cannot open '%s'\n", file);
      status = kZmToolUsage;
    } else {
      reader.ParseBody();
    }
  }
  if (status == 0) {
    for (CMAVOKel* child = holder->First(); child != nullptr; child = holder->Next(child)) {
      if (child->IsA(CZMTrackPiece::ms_classId)) PrintType(static_cast<CZMTrackPiece*>(child), points);
    }
  }
  delete holder;
  MAVOGetTokenCacheHooks().scriptError = nullptr;
  MAVOGetTokenCacheHooks().scriptErrorContext = nullptr;
  if (status == 0 && errors != 0) status = kZmToolFailed;
  return status;
}
