/*
 * Gives the shading switch its runtime type, with NiProperty as the parent instead of the template
 * between them.
 */
#include "NiMain/NiShadeProperty.h"

NiImplementRTTI(NiShadeProperty, NiProperty);
