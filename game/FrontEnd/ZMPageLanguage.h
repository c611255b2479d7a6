// The language page ("language_page"): a click on one of the five
// languages (ids 11001 to 11005) switches every text to it at once and goes
// back to the page before. Other clicks change nothing. The page opens with
// the pointer on the language in use ("language_but1" to "language_but5").
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageLanguage : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageLanguage(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
      : CZMPageHandler(parent, registration) {}
  ~CZMPageLanguage() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  // Keeps the handler's stage bit while the page is shown; nothing else.
  int PreStage1(u32) override { return 0; }
  void SlideIn() override;
  void SlideOut(s32 tag) override;

 private:
  // The entry of the game status's language (English without a status).
  static const char* CurrentLanguageEntry();
};

// Sends the back event (22) from the page of that name, when there is one:
// the page forwards it to its handler, which slides the page out and goes
// back.
void ZMSendBackFromPage(CZMPageHandler* handler, const char* pageName);
