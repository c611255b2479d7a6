#include "NiMain/NiHighlightProperty.h"

NiImplementRTTI(NiSpecularProperty, NiProperty);
