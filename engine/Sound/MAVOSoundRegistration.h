// Registers the sound classes (the sound manager, the producer, listener and
// music plug-ins, the GUI sound, the music and sound-effect resources) and
// their script words, and gives the GUI toolkit its sound function.
#pragma once

void MAVORegisterSoundClasses();
