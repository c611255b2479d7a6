/*
 * Samples a car's model node against its lap time and replays those poses on the parent's node.
 * PreStage1 reaches Update once a start call has switched the stage on, and mode sends it to
 * Record, which feeds Append, or to Play, which blends two neighbouring samples. Both directions
 * share the block list and source: StartRecording and Stop discard the samples StartPlayback
 * needs, so a finished lap has to be moved out with SwapRecordings first.
 */
#include "game/cars/CZMPluginCarRecorder.h"

#include <cstring>
#include <utility>

#include "NiMain/NiAVObject.h"
#include "engine/Game/mavokelgame.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/cars/zmcar.h"

namespace {

// The model node of an object, or null.
NiAVObject* NodeOf(CMAVOKelChildList* object) {
  if (object == nullptr || !object->IsObject()) return nullptr;
  auto* kel = static_cast<CMAVOKel*>(object);
  if (!kel->IsA(CMAVOKelGame::ms_classId)) return nullptr;
  return static_cast<CMAVOKelGame*>(kel)->GetNode();
}

// Compares exactly, so the smallest change in one component counts as movement. The time is left
// out.
bool SamePose(const CZMPluginCarRecorder::Sample& a, const NiPoint3& position, const NiQuaternion& rotation) {
  return a.position.x == position.x && a.position.y == position.y && a.position.z == position.z &&
         a.rotation.w == rotation.w && a.rotation.x == rotation.x && a.rotation.y == rotation.y &&
         a.rotation.z == rotation.z;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginCarRecorder)

void CZMPluginCarRecorder::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, nullptr);
}

CZMPluginCarRecorder::CZMPluginCarRecorder(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = 0;
}

CZMPluginCarRecorder::~CZMPluginCarRecorder() {
  FreeBlocks();
  if (blocks != nullptr) MAVODeleteArray(blocks);
}

void CZMPluginCarRecorder::FreeBlocks() {
  // The sample array goes before the block that points to it. The block list and its capacity stay
  // for the next recording to reuse.
  for (u32 i = 0; i < blockCount; ++i) {
    MAVODeleteArray(blocks[i]->samples);
    MAVODeleteArray(blocks[i]);
  }
  blockCount = 0;
}

void CZMPluginCarRecorder::SwapRecordings(CZMPluginCarRecorder* other) {
  // Pointers and counts change hands; no sample is copied. mode, source and playbackIndex stay
  // with their recorder, so StartPlayback must follow for a swapped-in lap to begin at its first
  // sample.
  std::swap(blocks, other->blocks);
  std::swap(blockCount, other->blockCount);
  std::swap(blockCapacity, other->blockCapacity);
}

void CZMPluginCarRecorder::StartRecording(CZMCar* car) {
  source = car;
  mode = kModeRecording;
  FreeBlocks();
  enablestage = MAVO_PRESTAGE1;
}

void CZMPluginCarRecorder::Stop() {
  source = nullptr;
  mode = kModeIdle;
  playbackIndex = 0;
  FreeBlocks();
  enablestage = 0;
}

void CZMPluginCarRecorder::StartPlayback(CZMCar* clock) {
  source = clock;
  mode = kModePlaying;
  playbackIndex = 0;
  enablestage = MAVO_PRESTAGE1;
}

u32 CZMPluginCarRecorder::GetSampleCount() const {
  // Blocks before the last are full: three blocks with 88 samples in the last hold 2 * 256 + 88 =
  // 600.
  return blockCount == 0 ? 0 : (blockCount - 1) * kBlockSamples + blocks[blockCount - 1]->count;
}

bool CZMPluginCarRecorder::IsEmpty() const { return GetSampleCount() == 0; }

const CZMPluginCarRecorder::Sample& CZMPluginCarRecorder::GetSample(u32 index) const {
  // Sample 600 is slot 88 of block 2. The index is not checked, so callers keep it below
  // GetSampleCount().
  return blocks[index / kBlockSamples]->samples[index % kBlockSamples];
}

f32 CZMPluginCarRecorder::GetLastSampleTime() const {
  const u32 count = GetSampleCount();
  return count == 0 ? 0.0f : GetSample(count - 1).time;
}

int CZMPluginCarRecorder::Update(u32) {
  if (mode == kModeRecording) {
    Record();
  } else if (mode == kModePlaying) {
    Play();
  }
  return MAVO_STAGE_CONTINUE;
}

void CZMPluginCarRecorder::Append(const Sample& sample) {
  if (blockCount == 0 || blocks[blockCount - 1]->count == kBlockSamples) {
    if (blockCount == blockCapacity) {
      // The capacity grows 1, 2, 4, 8. Block pointers are copied, not samples, so a reference from
      // GetSample outlives the growth.
      const u32 capacity = blockCount > 1 ? blockCount * 2 : blockCount + 1;
      Block** grown = MAVO_NEW_ARRAY(Block*, capacity);
      if (blockCount > 0) std::memcpy(grown, blocks, blockCount * sizeof(Block*));
      if (blocks != nullptr) MAVODeleteArray(blocks);
      blocks = grown;
      blockCapacity = capacity;
    }
    Block* block = MAVO_NEW_ARRAY(Block, 1);
    block->count = 0;
    block->samples = MAVO_NEW_ARRAY(Sample, kBlockSamples);
    blocks[blockCount++] = block;
  }
  Block* last = blocks[blockCount - 1];
  last->samples[last->count++] = sample;
}

void CZMPluginCarRecorder::Record() {
  if (source == nullptr) return;
  const f32 t = source->lapTime;
  // The interval test below also drops a lap time behind the last sample, as the difference is
  // negative. With a minimumInterval of 0 or more the times never fall, which Play's forward
  // search relies on.
  const u32 count = GetSampleCount();
  // Closer than the minimum interval: nothing this frame (an equal
  // interval records).
  if (count > 0 && t - GetSample(count - 1).time < minimumInterval) return;
  const NiAVObject* node = source->GetNode();
  if (node == nullptr) return;
  NiQuaternion rotation;
  rotation.FromRotation(node->GetRotate());
  const NiPoint3& position = node->GetTranslate();
  // A car standing still adds nothing.
  if (count > 0 && SamePose(GetSample(count - 1), position, rotation)) return;
  Append(Sample{t, position, rotation});
}

void CZMPluginCarRecorder::Play() {
  const u32 n = GetSampleCount();
  NiAVObject* node = NodeOf(GetParent());
  if (source == nullptr || n == 0 || node == nullptr) return;
  NiPoint3 position;
  NiQuaternion rotation;
  if (n == 1) {
    // One sample: the object holds that pose.
    position = GetSample(0).position;
    rotation = GetSample(0).rotation;
  } else {
    f32 t = source->lapTime;
    while (playbackIndex + 1 < n - 1 && t > GetSample(playbackIndex + 1).time) ++playbackIndex;
    // The search stops at n - 2 at the latest, so playbackIndex + 1 exists. With times 0, 1, 2 and
    // t = 1.5 it stops at 1, and u is 0.5.
    const Sample& a = GetSample(playbackIndex);
    const Sample& b = GetSample(playbackIndex + 1);
    // Outside the pair the nearer pose holds instead of being extrapolated. A lap time that drops
    // during playback therefore waits at a.
    if (t < a.time) t = a.time;
    if (t > b.time) t = b.time;
    // Two samples with one time: the later pose.
    const f32 u = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1.0f;
    position = NiPoint3(a.position.x * (1.0f - u) + b.position.x * u, a.position.y * (1.0f - u) + b.position.y * u,
                        a.position.z * (1.0f - u) + b.position.z * u);
    rotation = NiQuaternion::Slerp(u, a.rotation, b.rotation);
  }
  node->SetTranslate(position);
  node->SetRotate(MatrixOf(rotation));
}

NiMatrix3 CZMPluginCarRecorder::MatrixOf(const NiQuaternion& q) {
  const f32 w = q.w, x = q.x, y = q.y, z = q.z;
  // Needs unit length, as nothing is normalised here. A quarter turn about z (w = z = 0.7071)
  // gives 0, -1, 0 as the first three values.
  return NiMatrix3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y),
                   2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),
                   2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y));
}
