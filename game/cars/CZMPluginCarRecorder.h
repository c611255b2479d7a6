// The car recorder: records how a car moves during a lap (its model node's
// local translation and rotation, stamped with the car's lap time) and
// plays such a recording back on the recorder's parent, clocked by another
// car's lap time. It is the ghost car of the time trial: one recorder under
// the car records the lap, one under the ghost plays the best lap back.
//
// Samples live in fixed blocks of 256 so that a lap never moves earlier
// samples; playback only moves its index forwards.
#pragma once

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiQuaternion.h"
#include "engine/Plugin/AMAVOPlugin.h"

class CZMCar;

class CZMPluginCarRecorder : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  enum : s32 { kModeIdle = 0, kModeRecording = 1, kModePlaying = 2 };
  static constexpr u32 kBlockSamples = 256;

  struct Sample {
    f32 time;
    NiPoint3 position;
    NiQuaternion rotation;  // w, x, y, z
  };
  struct Block {
    u32 count;
    Sample* samples;  // room for kBlockSamples
  };

  // Idle, no samples, switched off.
  CZMPluginCarRecorder(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Frees every block and the block list.
  ~CZMPluginCarRecorder() override;

  // Records the car from its next update on, over an empty recording.
  void StartRecording(CZMCar* source);
  // Idle again over an empty recording, switched off.
  void Stop();
  // Plays the samples back on the parent, clocked by the car's lap time,
  // from the first sample.
  void StartPlayback(CZMCar* clock);
  bool IsEmpty() const;
  // The two recorders trade their samples (the time trial's ghost keeps
  // the best lap this way).
  void SwapRecordings(CZMPluginCarRecorder* other);
  // The last sample's time: the length of the recorded lap (0.0 for an
  // empty recording).
  f32 GetLastSampleTime() const;

  // One recording or playback step; answers 0.
  int Update(u32 argument);
  int PreStage1(u32 argument) override { return Update(argument); }

  u32 GetSampleCount() const;
  u32 GetBlockCount() const { return blockCount; }
  const Sample& GetSample(u32 index) const;
  // The rotation matrix of a unit quaternion.
  static NiMatrix3 MatrixOf(const NiQuaternion& q);

  s32 mode = kModeIdle;
  u32 playbackIndex = 0;
  CZMCar* source = nullptr;  // not owned
  f32 minimumInterval = 0.0f;

 private:
  void FreeBlocks();
  void Record();
  void Play();
  // Appends the sample, starting a new block when the last one is full.
  void Append(const Sample& sample);

  Block** blocks = nullptr;
  u32 blockCount = 0;
  u32 blockCapacity = 0;
};
