// The one screen fader of the program. It owns a full-screen auto icon,
// "FadeIcon", placed under a GUI root, and drives its colour and alpha
// linearly over a given time in real seconds; a fade to black hides the
// screen, a fade from black reveals it. Callers reach it through
// CZMFadeEffect::Get, start fades with Fade or FadeBlack and poll IsFading
// before they switch scenes.
//
// After the target alpha is reached the icon is coloured on three more
// updates (IsFading stays true through them); the fourth ends the fade.
#pragma once

#include "NiMain/NiColorRGBA.h"
#include "engine/System/mavokel.h"

class CMAVOGUIAutoIcon;
class CMAVOKelReference;

class CZMFadeEffect : public CMAVOKel {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The icon's alignment (left, top, expand right, expand bottom: the
  // whole root) and flag (ignore collision).
  static constexpr u32 kIconAlign = 0xA05;
  static constexpr u16 kIconFlag = 2;
  // Updates the icon stays coloured after the fade reached its target.
  static constexpr u32 kHoldUpdates = 3;

  CZMFadeEffect(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Deletes the fade icon when the link still points at one.
  ~CZMFadeEffect() override;

  // The fader, made on the first call under the program's root. It is made
  // with the program's main allocator whatever allocator is current: the
  // first call can come inside a temporary-heap scope, and the fader lives
  // for the whole run.
  static CZMFadeEffect* Get();

  // Fades the named root's icon in colour (r, g, b) from alpha `from` to
  // `to` over `duration` seconds (an empty or null name: any active root),
  // and runs one update at once.
  void Fade(const char* rootName, f32 r, f32 g, f32 b, f32 from, f32 to, f32 duration);
  // Fade in black, then one more update at once.
  void FadeBlack(const char* rootName, f32 from, f32 to, f32 duration);
  // From the start of a fade until the update that ends it.
  bool IsFading() const { return duration != 0.0f; }
  // The icon under the named root (any active root for an empty name),
  // made when the link is empty or points under a differently named root
  // (the old icon is then deleted); null when there is no GUI root at all.
  CMAVOGUIAutoIcon* FindFadeIcon(const char* rootName);
  // The icon the link points at (null when none or deleted).
  CMAVOGUIAutoIcon* GetIcon() const;

  // One step of the fade; always 0.
  int PreStage1(u32 argument) override;

  f32 deltaAlpha = 0.0f;
  f32 fromAlpha = 0.0f;
  f32 remaining = 0.0f;
  NiColorRGBA colour{0.0f, 0.0f, 0.0f, 0.0f};
  f32 duration = 0.0f;
  // The clock at the last step, in ticks (NiGetCurrentTicks): a step is
  // the ticks since, so a fade takes the same frames whenever it starts.
  s64 lastTime = 0;
  // Updates run since the remaining time reached 0; reset whenever an
  // update finds the fader idle.
  u32 holdFrames = 0;

 private:
  // Self-clearing link to the icon.
  CMAVOKelReference* m_icon = nullptr;
};
