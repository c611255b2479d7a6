// One lane (slot) of a piece type: the link groups that name the piece types
// which may follow or precede it, a fixed lane attribute, the sections that
// move the lane sideways along the piece, and the lane's end points and
// length as the piece type computes them from its geometry.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class CZMTrackLaneLinkList;

// One stretch of a lane's sideways path: the lane reaches the lateral target
// (0..1 across the piece's full width) at the end fraction along the piece.
class CZMSlotSection {
 public:
  MAVO_ALLOC_OPERATORS

  CZMSlotSection() = default;
  virtual ~CZMSlotSection() = default;

  s32 tag = 0;  // kept from the script; nothing reads it
  f32 lateral = 0.0f;
  f32 endFraction = 0.0f;
};

class CZMSlotDefenition {
 public:
  MAVO_ALLOC_OPERATORS

  CZMSlotDefenition() = default;
  virtual ~CZMSlotDefenition();

  CZMSlotDefenition(const CZMSlotDefenition&) = delete;
  // Copies every field; the sections are copied into an array of the copy's
  // own.
  CZMSlotDefenition& operator=(const CZMSlotDefenition& other);

  // Replaces the sections by count copies of the given ones (none for 0).
  void SetSections(const CZMSlotSection* sections, s32 count);
  const CZMSlotSection* GetSections() const { return m_pkSections; }
  CZMSlotSection* GetSections() { return m_pkSections; }
  s32 GetSectionCount() const { return m_iSectionCount; }

  s32 toLinkGroupId = 0;
  CZMTrackLaneLinkList* toLinks = nullptr;  // not owned
  s32 fromLinkGroupId = 0;
  CZMTrackLaneLinkList* fromLinks = nullptr;  // not owned
  s32 slotAttribute = 0;                      // 0: the type fixes none
  NiPoint3 startPoint;
  NiPoint3 endPoint;
  f32 laneLength = 0.0f;

 private:
  void FreeSections();

  CZMSlotSection* m_pkSections = nullptr;
  s32 m_iSectionCount = 0;
};
