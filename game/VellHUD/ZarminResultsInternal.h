// What ZarminResults' files share (ZarminResults.h is the public side):
//   ZarminResults.cpp         the class, the shared helpers, the best-lap
//                             records, the events, the frame, the race
//                             results table and the championship standings
//   ZarminResultsEndPages.cpp the pages that follow the table: the
//                             free-for-all table, the congratulations and
//                             unlock pages, and the results phase that
//                             leads to the podium
#pragma once

#include "game/VellHUD/ZarminResults.h"

class CMAVOGUIText;

namespace ZarminResultsDetail {

// The timers' step: the display's scaled frame steps in sixtieths.
f32 FrameStep();
// The object as a GUI item (null when it is none).
CMAVOGUI* ZarminResultsAsGUI(CMAVOKel* object);
// The first live GUI item of the name (null when none is).
CMAVOGUI* FirstLiveGUI(const char* name);
// The item as a text (null when it is none).
CMAVOGUIText* ZarminResultsAsText(CMAVOGUI* item);
void ZarminResultsShow(CMAVOGUI* item, bool visible);
// Updates the item and its screen rectangle now.
void Refresh(CMAVOGUI* item);

// A plain text: a key shown before is dropped, so that a language change
// does not bring it back.
void ZarminResultsSetPlainText(CMAVOGUI* item, const char* text);
// The live objects of the class (with its subclasses when asked).
u32 ZarminResultsCountLive(u32 classId, int withSubclasses);

}  // namespace ZarminResultsDetail
