/*
 * Caches the test switch, write switch and compare function last sent to the graphics processor,
 * so that a z-buffer property costs a GXSetZMode call when it differs from that cache.
 */
#include "NiConsoleRenderer/NiConsoleZBufferState.h"

#include "NiMain/NiZBufferProperty.h"
#include "platform/gx/gx.h"

namespace {
// Property compare function -> graphics compare function.
constexpr u32 kCompareFunctions[] = {GX_ALWAYS,  GX_LESS,   GX_EQUAL,  GX_LEQUAL,
                                     GX_GREATER, GX_NEQUAL, GX_GEQUAL, GX_NEVER};
constexpr u32 kDefaultFunction = 3;  // less or equal
}  // namespace

NiConsoleZBufferState::NiConsoleZBufferState(u32 uiDisabled) : m_uiWrite(1 - uiDisabled), m_uiTest(1 - uiDisabled) {}

u32 NiConsoleZBufferState::GetCompareFunction(u32 uiFunction) {
  return kCompareFunctions[uiFunction < 8 ? uiFunction : kDefaultFunction];
}

// A null property gives flags of 0, so test and write both go off. Flags of 2 ask for writing
// without testing and also end up with both off.
void NiConsoleZBufferState::Apply(const NiZBufferProperty* pkZBuffer) {
  const u32 uiFlags = pkZBuffer != nullptr ? pkZBuffer->GetFlags() : 0;
  const u32 uiTest = uiFlags & 1;
  const u32 uiWrite = uiTest != 0 ? (uiFlags >> 1) & 1 : 0;
  const u32 uiFunction = GetCompareFunction(pkZBuffer != nullptr ? pkZBuffer->GetTestFunction() : kDefaultFunction);
  if (uiTest == m_uiTest && uiWrite == m_uiWrite && uiFunction == m_uiFunction) return;
  m_uiTest = uiTest;
  m_uiWrite = uiWrite;
  m_uiFunction = uiFunction;
  GXSetZMode(u8(uiTest), GXCompare(uiFunction), u8(uiWrite));
}

// The cached compare function stays as it was, so the next Apply still compares against what was
// last sent.
void NiConsoleZBufferState::Disable() {
  if (m_uiTest == 0 && m_uiWrite == 0) return;
  m_uiTest = 0;
  m_uiWrite = 0;
  GXSetZMode(GX_DISABLE, GXCompare(m_uiFunction), GX_DISABLE);
}
