/*
 * Matches the extension against a null-terminated list, and refuses both kinds of read without
 * touching the file or the output arguments.
 */
#include "NiMain/NiPNGReader.h"

bool NiPNGReader::CanRead(const char* pcExtension) const {
  static const char* const kExtensions[] = {".png", nullptr};
  return ExtensionIn(pcExtension, kExtensions);
}

bool NiPNGReader::ReadHeader(CMAVOFile&, u32&, u32&, NiPixelFormatDesc&, bool&, const char*) { return false; }

// Fails with the header, as every read does.
NiPixelData* NiPNGReader::ReadFile(CMAVOFile&, NiPixelData*, const char*) { return nullptr; }
