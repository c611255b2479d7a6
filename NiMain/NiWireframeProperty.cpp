/*
 * Supplies the class's runtime type information, with NiProperty as base.
 */
#include "NiMain/NiWireframeProperty.h"

NiImplementRTTI(NiWireframeProperty, NiProperty);
