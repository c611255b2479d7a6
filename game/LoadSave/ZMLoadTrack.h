// The shared message box: one yes/no/other question with a title and a
// message, shown over whatever screen is up. The box is the auto icon
// "message_box_general" inside the GUI root "message box gui", both built
// once by a GUI script; opening moves the box under the current GUI root
// and fills its texts and buttons, its clicks go to an owner object, and
// closing parks it again under the program's root. An answer arrives as a
// click on the yes, no or other text, whose ids are the returned yes id,
// yes id + 1 and yes id + 2 in the game's script.
//
// The box's parts are looked up inside the box; a part that is missing, or
// of another class, skips the step that uses it and is named once on the
// debug console.
#pragma once

#include "platform/os/types.h"

class CMAVOKel;

// Shows the box with the title and message keys and up to three buttons
// (an empty or null key leaves its button out; the third only with all
// three keys), the small font for the yes or no label when its flag is set,
// and the owner (or null) receiving the box's clicks. Answers the yes
// text's id, or 0 when there is no box.
s32 OpenMessageBox(const char* titleKey, const char* messageKey, const char* yesKey, const char* noKey, CMAVOKel* owner,
                   int yesSmallFont, int noSmallFont, const char* otherKey);
// Hides the box and parks it under the program's root.
void CloseMessageBox();
// Moves "message box gui" under the target as its last child and the box
// under "message box gui" (the loading screens draw it themselves).
void AttachMessageBox(CMAVOKel* target);
