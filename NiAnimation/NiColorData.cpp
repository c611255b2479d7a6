/*
 * Gives the colour key track its runtime type and factory.
 */
#include "NiAnimation/NiColorData.h"

NiImplementRTTI(NiColorData, NiObject);

NiObject* NiColorData::Create() { return MAVO_NEW NiColorData; }
