// The game context: the base of every context that draws 3-D frames. It
// brackets the render stage of each frame: before anything below it
// renders it waits for the renderer (until one queued frame is retired,
// when frames are queued); after everything below it has rendered it ends
// the frame, which presents it and advances the frame counter and time.
// Its keywords set up the display: the renderer's display mode, the default
// image converter and the renderer's sorter.
#pragma once

#include "engine/System/AMAVOKelContext.h"

class CMAVOContextGame : public CAMAVOKelContext {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table and the display-mode constants (once).
  static void RegisterWords();

  CMAVOContextGame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOContextGame() override;

  // Waits for the renderer; answers 0.
  int PreStage2(u32 argument) override;
  // Ends the frame; answers 0.
  int PostStage2(u32 argument) override;

  static int ScriptRenderer(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptImageConvertor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAlphaSorter(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTextureSorter(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
};
