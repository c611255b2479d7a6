// The GUI's click and hover sounds: two non-positional producers made beside
// the GUI sound object (under its parent), held as self-clearing references.
#pragma once

#include "engine/System/mavokelscript.h"

class CMAVOKelReference;
class CMAVOPluginSFXProducer;

class CMAVOGUISound : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOGUISound(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGUISound() override;

  void PlayClickSound();
  void PlayHoverSound();
  // Null once the producer has been deleted.
  CMAVOPluginSFXProducer* GetClickProducer() const;
  CMAVOPluginSFXProducer* GetHoverProducer() const;

  // The GUI toolkit's sound function: the first GUI sound object plays it.
  static void PlayGUISound(int kind);

  static int ScriptClickSound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptHoverOnSound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  CMAVOKelReference* clickProducer = nullptr;
  CMAVOKelReference* hoverProducer = nullptr;
};
