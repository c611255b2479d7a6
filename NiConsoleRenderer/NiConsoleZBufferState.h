// The depth unit: the z-buffer property's test and write switches and its
// compare function, sent only when one of them changes. The renderer's
// clearing copies switch depth writing on behind the unit's back and note
// it in the cache (SetWriteCache).
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiZBufferProperty;

class NiConsoleZBufferState {
 public:
  MAVO_ALLOC_OPERATORS

  // Test and write start as 1 - uiDisabled: the renderer passes 1 (off).
  explicit NiConsoleZBufferState(u32 uiDisabled);

  // Writing only while testing. A compare function without a table entry
  // acts as less-or-equal.
  void Apply(const NiZBufferProperty* pkZBuffer);
  // Test and write off (screen-space drawing).
  void Disable();

  // The graphics compare function of a z-buffer (or alpha-test) function.
  static u32 GetCompareFunction(u32 uiFunction);

  u32 GetTest() const { return m_uiTest; }
  u32 GetWrite() const { return m_uiWrite; }
  u32 GetFunction() const { return m_uiFunction; }
  void SetWriteCache(u32 uiWrite) { m_uiWrite = uiWrite; }

 private:
  u32 m_uiWrite;
  u32 m_uiTest;
  u32 m_uiFunction = 3;  // less or equal
};
