/*
 * Defines the type record, naming NiProperty as parent, not the template between.
 */
#include "NiMain/NiDitherProperty.h"

NiImplementRTTI(NiDitherProperty, NiProperty);
