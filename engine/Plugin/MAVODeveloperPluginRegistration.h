// Registers the developer plugins (free flight, look-at and the
// performance overlay) with their keyword tables. Runs after the game
// framework's registration (their parent class is the plugin base).
#pragma once

void MAVORegisterDeveloperPluginClasses();
