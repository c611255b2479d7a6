// Registers the track editor's screen: the editor context, the piece editor
// and the editor camera; makes the piece editor the front end's way into the
// editor and the edit plugin's page, and tells the race context the editor's
// classes (a test drive finds them). Runs after the edit plugin's
// registration.
#pragma once

void ZMRegisterEditorScreenClasses();

// Registers the editor's event, paddle and lane attribute pages and makes
// them the edit plugin's pages, and the light panel (a dialog). Runs after
// the editor screen's and the GUI's registration.
void ZMRegisterEditorPageClasses();
