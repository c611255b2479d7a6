// Registers the front end's classes (the page handler, the front end's GUI
// root and context, the loading context and the screen fader), points the
// race context's message-box and loading hooks at the shared message box
// and the loading screen, the start-up's disc-status hook at the loading
// screen, and the front end's root at the screenshot writer and the
// context. Runs after the GUI's and the race
// flow's registrations.
#pragma once

void ZMRegisterFrontEndClasses();

// Registers the option pages that came after the program's table was laid
// out (the controls, language and custom soundtrack pages), so no earlier
// class id moves. Runs after ZMRegisterFrontEndClasses.
void ZMRegisterOptionPageClasses();

// Registers the memory-card pages (the automatic load and save page, the
// load page and the save page) and fills the title and main menu pages'
// hooks of the automatic page. Runs last, so no earlier class id moves.
void ZMRegisterCardPageClasses();

// Registers the in-race load and save pages and the paged GUI root of the
// card page scripts. Runs last, so no earlier class id moves.
void ZMRegisterInRaceCardPageClasses();

// Registers the track editor's load-track page. Runs last, so no earlier
// class id moves.
void ZMRegisterTrackCardPageClasses();
