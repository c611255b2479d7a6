// Converting the pixels of one NiPixelData into another of the same size,
// and the question whether a pair of formats can be converted at all. These
// are the image converter's conversion operations: the converter answers
// its ConvertPixelDataInto and CanConvertPixelData through them.
//
// Same-format levels are copied byte for byte; otherwise one of 26 routines
// is chosen by the source and destination formats: palettised sources
// through a 256-entry table of finished destination words, the byte-ordered
// standard formats (RGB24, RGBA32 and the bump formats) into 16- and 32-bit
// mask words, between the two 1-5-5-5 layouts, and from mask words or 24-bit
// pixels into RGBA32 and RGB24. Pixels of 16 and 32 bits are machine words.
#pragma once

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiPixelFormatDesc.h"
#include "platform/os/types.h"

class NiPalette;
class NiPixelData;

class NiPixelConversion {
 public:
  // One format's channels (the converter's own description of a format).
  using ChannelInfo = NiDevImageConverter::ChannelInfo;

  // Converts level iLevel, or every level of the destination when iLevel is
  // -1, from source into destination. False, with the destination
  // untouched, when the sizes or level counts do not fit, when the
  // destination is a block format or a 24-bit layout other than
  // red-green-blue or blue-green-red, for a palettised source without a
  // palette, and for every pair of formats no routine serves.
  static bool ConvertPixelDataInto(NiPixelData& kDestination, const NiPixelData& kSource, int iLevel);

  // Whether a conversion from source to destination format is served,
  // answered without pixels. Optimistic in places: a conversion it allows
  // can still fail.
  static bool CanConvertPixelData(const NiPixelFormatDesc& kSource, const NiPixelFormatDesc& kDestination);

  // A routine converts one level of width x height pixels.
  using Routine = void (*)(u32 uiWidth, u32 uiHeight, u8* pucDestination, const NiPalette* pkPalette,
                           const ChannelInfo& kDestination, const u8* pucSource, const ChannelInfo& kSource);
};
