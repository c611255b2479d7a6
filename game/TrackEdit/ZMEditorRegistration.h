// Registers the track editor's classes: the track edit plugin ("Bodge Track
// Editor" in the editor's scripts). Runs after the racing model and the
// pick-ups, whose pieces and objects the plugin edits.
#pragma once

void ZMRegisterEditorClasses();
