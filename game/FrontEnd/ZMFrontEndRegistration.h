// Registers the front end's classes (the page handler, the front end's GUI
// root and context, and the screen fader), points the race context's
// message-box hook at the shared message box and the front end's root at
// the screenshot writer and the context. Runs after the GUI's and the race
// flow's registrations.
#pragma once

void ZMRegisterFrontEndClasses();
