// Registers the race flow's classes (data items and lists, championships,
// player-status groups, the race definition, the game status, the game
// database, the special-race base, the race world, the race context, the
// running order and the start lights), their keywords and constants, and
// makes the status heap. Runs after the game framework's registration.
#pragma once

void MAVORegisterRaceFlowClasses();
