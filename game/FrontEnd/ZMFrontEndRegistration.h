// Registers the front end's shared classes (the page handler, the front
// end's GUI root and the screen fader) and points the race context's message-box hook at the shared
// message box. Runs after the GUI's and the race flow's registrations.
#pragma once

void ZMRegisterFrontEndClasses();
