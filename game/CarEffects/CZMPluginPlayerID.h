// The player identification over a human player's car in a race of two or
// more human players: a camera-facing sign ("Car Player ID") above the
// car's centre showing the number of the pad that drives it
// ("data\carEffects\Player1" to "...Player4"), hidden in the driver's own
// view and seen in everyone else's. The k-th human driver shows the number
// of the k-th playing pad; in a demo race the first two show their own.
//
// Script: tga "texture" loads that texture (kept loaded, not shown) and
// builds the sign with its holder and cull plug-in; the sign's texture is
// chosen on its first frame.
#pragma once

#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiRefPtr.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;
class CZMCar;
struct MAVOKelScriptMethod;

class CZMPluginPlayerID : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginPlayerID(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Takes the sign node out of its parent node.
  ~CZMPluginPlayerID() override;

  // Loads the texture and builds the sign (no texturing yet) and its
  // holder.
  void Build(const char* textureName);
  // Answers 1 (removed) when the parent is not a car, the car has no human
  // driver or fewer than two human drivers race; else 0.
  int PreStage1(u32 phase) override;

  // The texture of the sign by the driver's player number (1 to 4, 0 for
  // any other name), the playing pads (0-based, ascending) and whether the
  // race is a demo; null for none.
  static const char* ChooseTexture(u32 player, const u32 pads[4], bool demo);

  static int ReadTga(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  bool attached = false;
  NiRefPtr<NiBillboardNode> billboardNode;

 private:
  // The texturing property on the sign, the mask and the texture of the
  // driver, then the sign updated.
  void SetUpForPlayers(CZMCar* car);
};
