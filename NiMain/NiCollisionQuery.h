// One node-level collision question: the first record's object (a node)
// against the second record's object over a time span. From the two
// objects' collision propagation modes it decides whether their bounding
// spheres meet as the answer, whether the first object asks itself again
// with the bound result handed down (its self test, which ends the
// recursion), and whether to descend into either object's children. It
// lives on the stack of NiNode's two collision operations.
#pragma once

#include "NiMain/NiCollisionMember.h"
#include "platform/os/types.h"

class NiAVObject;

class NiCollisionQuery {
 public:
  // Effective modes: the stored mode, except USE_OBBS without a model
  // collision volume, which counts as this.
  static constexpr u32 EFFECTIVE_NO_VOLUME = 5;

  // Stores the records and the span, and takes the bound result: handed
  // down by the first record (used once, then set back to "to be
  // computed"), or the bound test of the two objects.
  NiCollisionQuery(NiCollisionMember* pkFirst, NiCollisionMember* pkSecond, f32 fTime);

  // Sets the four decision flags from the modes, the bound result and the
  // first record's in-self-test flag.
  void ClassifyModes();
  // The reporting form: 1 when a callback asked to stop.
  int Test();
  // The yes/no form: 1 as soon as anything collides.
  int Find();

  static u32 EffectiveMode(const NiAVObject* pkObject);

  u32 GetBoundResult() const { return m_uiBound; }
  bool GetSelfTest() const { return m_bSelfTest != 0; }
  bool GetBoundContact() const { return m_bBoundContact != 0; }
  bool GetDescendFirst() const { return m_bDescendFirst != 0; }
  bool GetDescendSecond() const { return m_bDescendSecond != 0; }

  // Runs the query for NiNode's two collision operations.
  static int Run(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond, bool bReport);

 private:
  int Answer(bool bReport);
  int Walk(bool bReport);

  u32 m_uiModeA;
  u32 m_uiModeB;
  NiCollisionMember* m_pkFirst;
  NiCollisionMember* m_pkSecond;
  u32 m_uiBound;
  u32 m_bSelfTest = 0;
  u32 m_bBoundContact = 0;
  u32 m_bDescendFirst = 0;
  u32 m_bDescendSecond = 0;
  f32 m_fTime;
};
