// The console's 3-D engine interface: its renderer is the console renderer,
// made for the display mode's size (the flags are not used).
#pragma once

#include "engine/NDL/MAVONDLInterface.h"

class CMAVONDLInterfaceConsole : public CMAVONDLInterface {
 public:
  CMAVONDLInterfaceConsole() = default;
  ~CMAVONDLInterfaceConsole() override = default;

  // On failure the renderer stays null; the renderer's error text says why.
  void CreateRenderer(u32 uiWidth, u32 uiHeight, u32 uiFlags) override;
  // Drops the renderer reference; the renderer goes with its last one.
  void ReleaseRenderer(u32 uiWidth, u32 uiHeight, u32 uiFlags) override;
};
