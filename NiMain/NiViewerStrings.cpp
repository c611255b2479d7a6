/*
 * Builds description lines in heap strings whose size is worked out beforehand. Each formatter
 * adds the label's length to a constant that covers the fixed characters, the longest value and
 * the terminator, and NiFormatViewerString then allocates and prints. A change to a format string
 * therefore needs a matching change to its constant.
 */
#include "NiMain/NiViewerStrings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kViewerStringsUnit = "NiMain/NiViewerStrings";

u32 Len(const char* pcText) { return pcText != nullptr ? u32(std::strlen(pcText)) : 0; }
}  // namespace

char* NiFormatViewerString(u32 uiSize, const char* pcFormat, ...) {
  char* pcString = new (__LINE__, kViewerStringsUnit) char[uiSize];
  if (pcString == nullptr) return nullptr;
  va_list args;
  va_start(args, pcFormat);
  // At most uiSize bytes are written, terminator included, so too small a size shortens the text
  // and does not overrun the buffer.
  std::vsnprintf(pcString, uiSize, pcFormat, args);
  va_end(args);
  return pcString;
}

char* NiGetViewerHeaderString(const char* pcClassName) {
  // The dashes and spaces take 8 characters and the terminator 1.
  return NiFormatViewerString(Len(pcClassName) + 9, "--- %s ---", pcClassName);
}

char* NiGetViewerString(const char* pcLabel, bool bValue) {
  // Sized for the longer case: " = false" is 8 characters, plus the terminator.
  return NiFormatViewerString(Len(pcLabel) + 9, bValue ? "%s = true" : "%s = false", pcLabel);
}

char* NiGetViewerString(const char* pcLabel, unsigned char ucValue) {
  return NiFormatViewerString(Len(pcLabel) + 7, "%s = %u", pcLabel, unsigned(ucValue));
}

char* NiGetViewerString(const char* pcLabel, short sValue) {
  // " = " takes 3, "-32768" takes 6 and the terminator 1, which gives 10.
  return NiFormatViewerString(Len(pcLabel) + 10, "%s = %hd", pcLabel, sValue);
}

char* NiGetViewerString(const char* pcLabel, unsigned short usValue) {
  return NiFormatViewerString(Len(pcLabel) + 9, "%s = %hu", pcLabel, usValue);
}

char* NiGetViewerString(const char* pcLabel, int iValue) {
  // The longest value, "-2147483648", has 11 characters: 3 + 11 + 1 = 15.
  return NiFormatViewerString(Len(pcLabel) + 15, "%s = %d", pcLabel, iValue);
}

char* NiGetViewerString(const char* pcLabel, unsigned int uiValue) {
  return NiFormatViewerString(Len(pcLabel) + 14, "%s = %u", pcLabel, uiValue);
}

char* NiGetViewerString(const char* pcLabel, float fValue) {
  // %g keeps six significant digits, so a long value such as "-1.17549e-38" has 12 characters and
  // needs 16 bytes beyond the label.
  return NiFormatViewerString(Len(pcLabel) + 20, "%s = %g", pcLabel, double(fValue));
}

char* NiGetViewerString(const char* pcLabel, const void* pvValue) {
  // Room for a 64-bit address: " = 0x" and sixteen digits.
  return NiFormatViewerString(Len(pcLabel) + 22, "%s = %p", pcLabel, pvValue);
}

char* NiGetViewerString(const char* pcLabel, const char* pcText) {
  if (pcText == nullptr) return NiFormatViewerString(Len(pcLabel) + 8, "%s = NULL", pcLabel);
  return NiFormatViewerString(Len(pcLabel) + Len(pcText) + 4, "%s = %s", pcLabel, pcText);
}

void NiFreeViewerStrings(NiTArray<char*>& kStrings) {
  // From the last slot down, so the used size falls to 0 as well.
  while (kStrings.GetSize() != 0) MAVODeleteArray(kStrings.RemoveAt(kStrings.GetSize() - 1));
}
