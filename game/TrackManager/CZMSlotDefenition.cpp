/*
 * Holds and copies a lane's data, with the section array as the one thing each object owns for
 * itself.
 */
#include "game/TrackManager/CZMSlotDefenition.h"

CZMSlotDefenition::~CZMSlotDefenition() { FreeSections(); }

void CZMSlotDefenition::FreeSections() {
  if (m_pkSections != nullptr) MAVODeleteArray(m_pkSections);
  m_pkSections = nullptr;
  m_iSectionCount = 0;
}

void CZMSlotDefenition::SetSections(const CZMSlotSection* sections, s32 count) {
  // Freeing first would destroy the source when an object is given its own array.
  if (sections == m_pkSections) return;
  FreeSections();
  if (sections == nullptr || count <= 0) return;
  m_pkSections = MAVO_NEW_ARRAY(CZMSlotSection, count);
  if (m_pkSections == nullptr) return;
  for (s32 i = 0; i < count; ++i) {
    m_pkSections[i].tag = sections[i].tag;
    m_pkSections[i].lateral = sections[i].lateral;
    m_pkSections[i].endFraction = sections[i].endFraction;
  }
  // The count is set last, so a failed allocation leaves an empty list.
  m_iSectionCount = count;
}

CZMSlotDefenition& CZMSlotDefenition::operator=(const CZMSlotDefenition& other) {
  if (this == &other) return *this;
  toLinkGroupId = other.toLinkGroupId;
  toLinks = other.toLinks;
  fromLinkGroupId = other.fromLinkGroupId;
  fromLinks = other.fromLinks;
  slotAttribute = other.slotAttribute;
  startPoint = other.startPoint;
  endPoint = other.endPoint;
  laneLength = other.laneLength;
  // The link lists above are shared by pointer; the sections are duplicated.
  SetSections(other.m_pkSections, other.m_iSectionCount);
  return *this;
}
