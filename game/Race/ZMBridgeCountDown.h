// The start-light gantry over the start line. The room's scene holds four
// empty nodes where the lights hang ("strartlightdummy01" .. "04") and four
// templates (a green, a red and an unlit light and the start sign). In the
// Start phase the gantry hangs a copy of each template under every light
// position (children 0 green, 1 red, 2 unlit, 3 sign) and puts a point
// light at each; then it follows the phases: all out during the preview,
// one more red light for each of the last three seconds of the countdown,
// and green lights that blink while the race runs.
//
// A scene without all eight nodes gets no gantry: nothing is set up and the
// phases change nothing (the debug console says so once).
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiRefPtr.h"
#include "engine/System/mavokel.h"

class CMAVOKelGame;
class NiColor;
class NiPointLight;

class CZMBridgeCountDown : public CMAVOKel {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Nothing found, nothing set up; pre-stage 1 only.
  CZMBridgeCountDown(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMBridgeCountDown() override;

  // Finds the eight nodes in the first race world's scene (a missing one
  // stays null) and hides the templates at the origin.
  virtual void FindNodes();
  // The per-phase sequence; answers 0.
  int PreStage1(u32 phase) override;

  // The blink state shared by every gantry, kept from race to race: 1 while
  // the greens are lit, 0 while they are dark; 1 at program start.
  static u32& BlinkState();

  // Copy k (0 green, 1 red, 2 unlit, 3 sign) of light position p; null when
  // there is none.
  NiAVObject* GetCopy(u32 position, u32 k) const;
  NiPointLight* GetPointLight(u32 light) const;

  NiRefPtr<NiNode> lightPositions[4];
  NiRefPtr<NiAVObject> templates[4];
  f32 blinkLevels[4] = {};
  u32 greenShown = 0;
  CMAVOKelGame* lights[4] = {};
  u32 setUp = 0;

 private:
  // Whether all eight nodes were found.
  bool HasAllNodes() const;
  void SetUp();
  void ConfigureLight(u32 light, const NiColor& colour);
  void ConfigureAll(const NiColor& colour);
  void SwitchLight(u32 light, bool on);
  // Greens and reds out, unlit lights and signs shown, all lights off.
  void Reset();
  // Greens shown and unlit lights hidden at all four positions, light 3 on.
  void ShowGreens();
  void SetCopyHidden(u32 position, u32 k, bool hidden);

  // Set once the gantry found its scene incomplete: it does nothing more.
  bool m_incomplete = false;
};
