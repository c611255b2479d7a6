// The base of the morph controllers: holds the morph data (shared with
// clones), the key range of its weight keys and the blend. The update only
// decides that a morph is due; the subclass morphs when its target is
// about to be drawn, so several updates between two draws cost one morph
// and a target not drawn costs none.
#pragma once

#include "NiAnimation/NiMorphData.h"
#include "NiMain/NiTimeController.h"

class NiMorpherController : public NiTimeController {
  NiDeclareRTTI

      public :
      // Holds the data and takes the key range from its keys.
      explicit NiMorpherController(NiMorphData* pkData = nullptr);
  ~NiMorpherController() override;

  NiMorphData* GetMorphData() const { return m_spMorphData; }
  bool GetAlwaysUpdate() const { return m_uiAlwaysUpdate != 0; }
  void SetAlwaysUpdate(bool bAlways) { m_uiAlwaysUpdate = bAlways ? 1 : 0; }
  bool GetMorphPending() const { return m_uiMorphPending != 0; }

  // Record: the controller part, the data's link id and the always-update
  // byte (read from files of 4.0.0.2 on). Files of 4.1.0.12 and older get
  // weight keys at both ends of the key range in every target.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The controller part and equal data (none on both sides counts as equal).
  bool Equals(const NiObject* pkObject) const override;

  // A morph becomes due at a new key time, or at every update with always
  // update set.
  void Update(f32 fTime) override;
  // Weight keys at both ends of the range in every target that has keys.
  void AddKeysAtTimes(const TimeRange& kRange) override;
  // The target is a scene object.
  bool TargetIsValid() const override;

  // The vertex array the morph writes into.
  virtual NiPoint3* GetTargetVertices() const = 0;
  virtual void UpdateModelBound() = 0;

 protected:
  // The key range from the first and last weight keys of every target;
  // without keys the range stays empty.
  void UpdateKeyTimeRange();
  // The controller part; the clone shares the data.
  void CopyMembersTo(NiMorpherController* pkClone);
  // Blends the weighted targets at the key time into the usVertices
  // destination positions. False, with nothing written, when there is no
  // destination or the targets hold fewer vertices than asked for.
  bool MorphVertices(NiPoint3* pkDest, u16 usVertices);
  void ClearMorphPending() { m_uiMorphPending = 0; }

 private:
  NiRefPtr<NiMorphData> m_spMorphData;
  u32 m_uiMorphPending = 0;
  u32 m_uiAlwaysUpdate = 0;
};
