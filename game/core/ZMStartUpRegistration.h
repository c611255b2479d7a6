// Registers the start-up classes: the start-up context (created by the
// object system at start-up, so it must come after the pad manager's
// registration) and the reset-button handler. Runs after the race flow's
// registration.
#pragma once

void ZMRegisterStartUpClasses();
