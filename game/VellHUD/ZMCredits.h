// The credits: the game's credit lines scrolled up the screen as a column
// of texts, after which the race ends. Made by code only (the podium page
// after the game's last championship, the record-name entry for "ZYV"), as
// a child of the page that starts it and only while no other exists.
//
// The lines come in order from the string list "credits" made by the
// credits script. Each line of the column gets its first string when it
// first leaves the top and wraps to the bottom, so the screen fills from
// below; once the list is used up, the line holding the last string is
// lastLine, and when it has passed the top the race context leaves the
// race. A string beginning with "*" shows in the large font, one beginning
// with "**" also in green; the asterisks are not shown.
//
// The lines live under a GUI root the credits do not own: they are held
// through self-clearing references, and a line deleted with its root is
// skipped (a lastLine gone ends the credits).
#pragma once

#include "NiMain/NiColorRGBA.h"
#include "engine/System/mavokelscript.h"

class CMAVOGUIRoot;
class CMAVOGUIText;
class CMAVOKelReference;
class CMAVOStringEntry;
class CMAVOStringManager;

class CZMCredits : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  // Only names the parent class: no script word.
  static void InitScript(CMAVOKelRegistration* registration);

  static constexpr u32 kMaxLines = 64;
  static constexpr u32 kLineHeight = 24;
  // Units the column rises a second.
  static constexpr f32 kRiseSpeed = 56.0f;
  static constexpr const char* kScript = "data\\vellguigraphics\\credits_e.kec";
  static constexpr const char* kLargeFont = "data\\gui\\font\\femblem";
  static constexpr const char* kSmallFont = "data\\gui\\font\\femblemsm";
  static const NiColorRGBA kGreen;

  // Compiles the credits script with itself current and takes "credits"
  // from its own subtree.
  CZMCredits(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Stops the first music plug-in.
  ~CZMCredits() override;

  // One update; always 0.
  int PreStage1(u32 argument) override;

  // Line i, null when out of range or deleted.
  CMAVOGUIText* GetLine(u32 i) const;
  CMAVOGUIText* GetLastLine() const;
  CMAVOStringManager* GetStrings() const;

  u32 frameCount = 0;
  u32 lineCount = 0;
  u32 lineHeight = kLineHeight;
  // The next string to show; null once the list is used up.
  CMAVOStringEntry* nextEntry = nullptr;

 private:
  // The first update: the music, the root and the blank lines; false
  // without a usable root.
  bool MakeLines();
  // The line leaves the top: it takes the next string at the bottom.
  void Wrap(CMAVOGUIText* line, CMAVOKelReference* link);
  void EndRace();

  CMAVOKelReference* m_lines[kMaxLines] = {};
  CMAVOKelReference* m_strings = nullptr;
  CMAVOKelReference* m_lastLine = nullptr;
};
