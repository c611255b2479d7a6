/*
 * Supplies the type information and the creator for float key tracks.
 */
#include "NiAnimation/NiFloatData.h"

NiImplementRTTI(NiFloatData, NiObject);

NiObject* NiFloatData::Create() { return MAVO_NEW NiFloatData; }
