// The debug description lines of the 3-D engine's objects: one named field
// as "label = value", or a header line naming a class. Each formatter answers
// a new string sized for the longest text its format can give; the caller
// owns it (MAVODeleteArray), normally through the description's string
// array.
#pragma once

#include "NiMain/NiTArray.h"
#include "platform/os/types.h"

// "--- name ---".
char* NiGetViewerHeaderString(const char* pcClassName);
// "label = true" or "label = false".
char* NiGetViewerString(const char* pcLabel, bool bValue);
char* NiGetViewerString(const char* pcLabel, unsigned char ucValue);
char* NiGetViewerString(const char* pcLabel, short sValue);
char* NiGetViewerString(const char* pcLabel, unsigned short usValue);
char* NiGetViewerString(const char* pcLabel, int iValue);
char* NiGetViewerString(const char* pcLabel, unsigned int uiValue);
// %g of the value as a double.
char* NiGetViewerString(const char* pcLabel, float fValue);
// %p of the address.
char* NiGetViewerString(const char* pcLabel, const void* pvValue);
// "label = text", or "label = NULL" for a null text.
char* NiGetViewerString(const char* pcLabel, const char* pcText);

// A new string of exactly uiSize bytes holding the formatted text, cut short
// when it would not fit. The formatters above and the classes' own
// enumeration formatters use it.
char* NiFormatViewerString(u32 uiSize, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));

// Frees every string of a description and empties the array.
void NiFreeViewerStrings(NiTArray<char*>& kStrings);
