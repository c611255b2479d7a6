// The window of the window kit: a translucent panel with a title bar that
// drags it, a close button that hides it, an optional resize grip, a client
// area for content, an outline and a drop shadow, all built as its own
// children when it is made. The dialog derives from it and fills the client
// area with rows; scripts can also make a bare frame.
//
// The frame knows its parts by the ids of the items events are about:
// 12288 the close button and its inner parts, 12304 the title bar and the
// title text, 12320 the resize grip. A drag of the title bar moves the
// window and fades it (faster drags fade it more, not below 0.1); a drag of
// the grip resizes it within its minimum size; any drag brings the window
// to the front of its siblings; a click sets its alpha to 0.9, and a click
// on the close button hides it. Moving is unbounded.
//
// Script keywords: title (a text); resizable flags, minimum width, minimum
// height (bit 0 the width, bit 1 the height can be dragged).
#pragma once

#include "engine/Gui/MAVOGUIPoly.h"

class CMAVOGUIText;

// Ids of the frame's parts.
enum : s32 { MAVO_DIALOG_CLOSE_ID = 12288, MAVO_DIALOG_TITLE_ID = 12304, MAVO_DIALOG_GRIP_ID = 12320 };

class CMAVOCompDialogFrame : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOCompDialogFrame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOCompDialogFrame() override = default;

  // Dragging, resizing, closing; 1 when it moved or closed the window.
  int OnEvent(CAMAVOEvent* event) override;
  // Run once by the constructor: a 200 x 200 window with its parts.
  virtual void Build();

  // Replaces the title text.
  void SetTitle(const char* text);
  // Adds the resize grip at the client area's bottom-right corner, unless
  // the frame has one.
  void MakeResizeGrip();

  static int ScriptTitle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptResizable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 resizeFlags = 0;
  f32 minWidth = 0.0f;
  f32 minHeight = 0.0f;
  CMAVOGUIPoly* clientArea = nullptr;
  CMAVOGUIPoly* titleBar = nullptr;
  CMAVOGUIText* titleText = nullptr;
};
