// Plays a keyframed transform: the rotation, position and scale tracks of a
// keyframe data object, evaluated at the controller's key time and written
// into its target's local transform. Clones share the data.
#pragma once

#include "NiAnimation/NiKeyframeData.h"
#include "NiMain/NiTimeController.h"

class NiKeyframeController : public NiTimeController {
  NiDeclareRTTI

      public :
      // The update computes its own key time; the gate only asks for a new
      // application time.
      explicit NiKeyframeController(NiKeyframeData* pkData = nullptr);
  ~NiKeyframeController() override;

  static NiObject* Create();

  NiKeyframeData* GetKeyframeData() const { return m_spKeyframeData; }
  s32 GetPriority() const { return m_iPriority; }
  void SetPriority(s32 iPriority) { m_iPriority = iPriority; }
  // Makes the next update of an active controller run even at an unchanged
  // time; every update that runs clears it.
  void SetForceUpdate(bool bForce) { m_uiForceUpdate = bForce ? 1 : 0; }
  bool GetForceUpdate() const { return m_uiForceUpdate != 0; }

  // Replace a track (making empty data first when there is none); the
  // track's cached index restarts, and the key range follows the keys when
  // asked.
  void SetRotationKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType, bool bRecompute);
  void SetPositionKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType, bool bRecompute);
  void SetScaleKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType, bool bRecompute);
  // The key range from the first and last keys of every track (an Euler
  // key's angle tracks each count); without keys the range stays empty.
  void UpdateKeyTimeRange();

  NiObject* NewClone() override;
  // Record: the controller part, then the data's link id. Files of 4.1.0.12
  // and older get keys at both ends of the key range in every track.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The controller part and equal data (none on both sides counts as equal).
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  void Update(f32 fTime) override;
  bool AnimatesTransform() const override { return true; }
  // A new controller holding the keys of the range, re-timed to start at 0.
  NiTimeController* ExtractTimeRange(const TimeRange& kRange) override;
  // Keys at both ends of the range in every track that has keys.
  void AddKeysAtTimes(const TimeRange& kRange) override;
  // The target is a scene object.
  bool TargetIsValid() const override;

 private:
  NiKeyframeData* MakeData();

  u32 m_uiLastRotIdx = 0;
  u32 m_uiLastPosIdx = 0;
  u32 m_uiLastScaleIdx = 0;
  NiRefPtr<NiKeyframeData> m_spKeyframeData;
  s32 m_iPriority = -1;
  u32 m_uiForceUpdate = 0;
};
