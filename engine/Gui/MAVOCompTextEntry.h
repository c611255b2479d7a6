// The text field of the window kit (a dialog's text-entry rows): a dark red
// box with an outline, one line of text in the kit's font and a caret. It
// builds its parts when it is made and takes no events: its text is
// whatever the program puts into the text child, which starts empty, and
// the caret stays hidden. Without the kit's font the text draws nothing and
// the field is 9 high (a missing font counts 1 high).
//
// No keywords of its own.
#pragma once

#include "engine/Gui/MAVOGUIAutoText.h"

class CMAVOGUIText;
class CMAVOGUIPoly;

class CMAVOCompTextEntry : public CMAVOGUIAutoIcon {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOCompTextEntry(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOCompTextEntry() override = default;

  // Answers 0 to every event: no looks, no event target.
  int OnEvent(CAMAVOEvent* event) override;
  // Run once by the constructor: the colours, the outline, the text child,
  // the field's height (the font's height + 8) and the hidden caret.
  virtual void BuildParts();

  // The text child's text; "" when it holds none.
  const char* GetValue() const;

  CMAVOGUIText* text = nullptr;
  CMAVOGUIPoly* caret = nullptr;
};
