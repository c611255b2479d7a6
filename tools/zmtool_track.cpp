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
#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "tools/zmtool.h"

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

}  // namespace

int ZmToolTrack(int argc, char** argv) {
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
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    std::fprintf(stderr, "zmtool track: '%s' is %s\n", file,
                 fs::is_directory(file, ec) ? "a folder, not a file" : "not a readable file");
    return kZmToolUsage;
  }
  const fs::path path(file);
  const std::string root = path.parent_path().empty() ? "." : path.parent_path().string();
  const std::string name = path.filename().string();

  OSInit();
  HostDvdSetRoot(root);
  DVDInit();
  MAVOMemoryInit();
  MAVORegisterKelClasses();
  MAVORegisterKelScriptClasses();
  MAVORegisterGameClasses();
  ZMRegisterRacingClasses();
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  system->Startup();

  u32 errors = 0;
  MAVOSetScriptErrorHook(PrintError, &errors);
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
  MAVOSetScriptErrorHook(nullptr, nullptr);
  if (status == 0 && errors != 0) status = kZmToolFailed;
  return status;
}
