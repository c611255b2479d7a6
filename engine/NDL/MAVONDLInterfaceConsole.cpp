/*
 * Creates the console renderer at the requested size and drops it by clearing the inherited
 * reference.
 */
#include "engine/NDL/MAVONDLInterfaceConsole.h"

#include "NiConsoleRenderer/NiConsoleRenderer.h"

void CMAVONDLInterfaceConsole::CreateRenderer(u32 uiWidth, u32 uiHeight, u32) {
  renderer = NiConsoleRenderer::Create(uiWidth, uiHeight, nullptr);
}

void CMAVONDLInterfaceConsole::ReleaseRenderer(u32, u32, u32) { renderer = nullptr; }
