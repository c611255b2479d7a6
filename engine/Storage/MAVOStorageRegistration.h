// Registers the storage classes: the device manager and the device (each an
// abstract class and its console form), the device file and the save game.
#pragma once

void MAVORegisterStorageClasses();
