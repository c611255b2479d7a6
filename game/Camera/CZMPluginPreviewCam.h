// The track preview's camera: plays the first camera key set that exists
// when it is made, in a loop, putting the view at the keys' position and
// rotation for the playback time. Each time the rotation keys enter a new
// segment (and on every rewind) it keeps last frame's view for one frame
// and flashes a short switch blur. The view it applies has the position of
// the frame's playback time and the rotation of the previous frame's.
#pragma once

#include "game/Camera/CZMPluginCamera.h"

class CMAVOKelReference;
class CZMCameraKeySet;

class CZMPluginPreviewCam : public CZMPluginCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Takes the first key set there is (none: finished).
  CZMPluginPreviewCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPluginPreviewCam() override;

  int Update(u32 phase) override;
  void GetPosition(NiPoint3* result) override;
  // One unit along world y from the position.
  void GetLookPoint(NiPoint3* look) override;
  // Saves the view state and, when the set has keys, rewinds; no smooth
  // transition and no snap.
  void Activate(CZMPluginCamera* previous) override;

  // Playback back to 0 with the view at the first keys.
  void Rewind();
  // The key set, or null when there was none or it has gone.
  CZMCameraKeySet* GetKeySet() const;
  // Nothing to play: no key set (any more), or the flag set.
  bool IsFinished() const;
  // The manager's question, for any camera: a preview camera that is
  // finished.
  static int CameraFinished(CZMPluginCamera* camera);

  u32 finished = 0;
  // Self-clearing: a track reloaded under the camera leaves it null.
  CMAVOKelReference* keySet = nullptr;
  f32 playbackTime = 0.0f;
  u32 looping = 1;
  u32 lastRotationSegment = 0;
};
