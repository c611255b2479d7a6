// The one place that reads image files and changes pixel formats. The
// program-wide default converter is reached through GetDefault. This base
// class reads only NIF files holding pixel data and converts a format only
// into itself; NiDevImageConverter reads the other image files and converts
// between formats.
//
// Every operation answers a new, unheld NiPixelData, the pixel data offered
// for reuse, the source itself, or null; failures report nothing.
#pragma once

#include "NiMain/NiNIFImageReader.h"
#include "NiMain/NiPixelFormatDesc.h"
#include "NiMain/NiRefCountedObject.h"

class NiPixelData;

// A heap copy of a file name (MAVOFree), or null for null.
char* NiCopyFileName(const char* pcFileName);

class NiImageConverter : public NiRefCountedObject {
 public:
  NiImageConverter() = default;
  ~NiImageConverter() override = default;
  NiImageConverter(const NiImageConverter&) = delete;
  NiImageConverter& operator=(const NiImageConverter&) = delete;

  // The size and format of an image file; false when it cannot be read.
  // The file name may be rewritten in place (see NiDevImageConverter).
  virtual bool ReadImageFileInfo(char* pcFileName, NiPixelFormatDesc& kFormat, bool& bMipmap, u32& uiWidth,
                                 u32& uiHeight);
  // The image of a file, or null. The offered pixel data may receive it.
  virtual NiPixelData* ReadImageFile(char* pcFileName, NiPixelData* pkOptional);
  // Only a format into itself.
  virtual bool CanConvertPixelData(const NiPixelFormatDesc& kSource, const NiPixelFormatDesc& kDestination) const;
  // The source in the destination format, or null. Here only a copy: the
  // source itself when it is offered, the offered pixel data when it has the
  // format, the size and room for the source's levels, else a new copy.
  virtual NiPixelData* ConvertPixelData(NiPixelData& kSource, const NiPixelFormatDesc& kDestination,
                                        NiPixelData* pkOptional, bool bMipmap);

  // The default converter, made on first use (no reference added).
  static NiImageConverter* GetDefault();
  // Holds the new default with one reference and lets go of the old one.
  static void SetDefault(NiImageConverter* pkConverter);

  // The name a texture's file is opened by, as a new string the caller
  // frees (MAVOFree): a copy, or, with a platform sub-directory set, the
  // path with that sub-directory put in front of the base name. Null when
  // the name is null or the path does not fit.
  static char* ConvertFilename(const char* pcFileName);
  // The platform sub-directory (none unless set); the text is copied.
  static void SetPlatformSubDirectory(const char* pcSubDirectory);
  static const char* GetPlatformSubDirectory() { return ms_pcPlatformSubDir; }

 protected:
  // True when the extension of the name (case ignored) is ext.
  static bool HasExtension(const char* pcFileName, const char* pcExtension);

  NiNIFImageReader m_kNIFReader;

 private:
  static NiImageConverter* ms_pkDefault;
  static char* ms_pcPlatformSubDir;
};
