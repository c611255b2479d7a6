/*
 * Supplies the run-time type record that places NiSpecularProperty under NiProperty.
 */
#include "NiMain/NiSpecularProperty.h"

NiImplementRTTI(NiSpecularProperty, NiProperty);
