/*
 * Supplies the runtime type information and the factory for position tracks.
 */
#include "NiAnimation/NiPosData.h"

NiImplementRTTI(NiPosData, NiObject);

NiObject* NiPosData::Create() { return MAVO_NEW NiPosData; }
