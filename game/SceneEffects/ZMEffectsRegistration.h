// Registers the scene's light objects, visibility spaces and room fog, and
// points the track's lighting and visibility-space queries and the start
// lights' light hooks at them. Runs after the race flow's registration.
#pragma once

void ZMRegisterEffectsClasses();
