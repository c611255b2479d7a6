// The image file readers: each knows one file format, claims it by the
// file name's extension and turns an open file into a NiPixelData.
//
// Image files are outside input. Every reader checks what it reads before it
// indexes or allocates by it: a file that is cut short, whose sizes do not
// fit in 32 bits or whose tables point outside its data fails to load (a
// false header or a null image) and nothing more happens.
#pragma once

#include "NiMain/NiPixelData.h"
#include "NiMain/NiPixelFormatDesc.h"
#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class CMAVOFile;

class NiImageReader {
 public:
  MAVO_ALLOC_OPERATORS

  NiImageReader() = default;
  virtual ~NiImageReader() = default;
  NiImageReader(const NiImageReader&) = delete;
  NiImageReader& operator=(const NiImageReader&) = delete;

  // Whether the reader serves this extension (with its dot); the test
  // ignores case.
  virtual bool CanRead(const char* pcExtension) const = 0;
  // The image of the open file, or null. An offered pixel data of the
  // image's size and format receives the pixels and is returned; otherwise
  // a new, unheld one is made.
  virtual NiPixelData* ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char* pcFileName) = 0;
  // The size and format of the open file's image; false when the reader
  // does not accept the file.
  virtual bool ReadHeader(CMAVOFile& kFile, u32& uiWidth, u32& uiHeight, NiPixelFormatDesc& kFormat, bool& bMipmap,
                          const char* pcFileName) = 0;

 protected:
  // Case-insensitive match of an extension against a null-ended list.
  static bool ExtensionIn(const char* pcExtension, const char* const* ppcList);

  // The pixel data an image goes into: the offered one when its level-0
  // size and format are the image's (and, when uiMatchLevels is not 0, its
  // level count is that), with its revision raised so renderers notice the
  // new pixels; else a new one of uiLevels levels. Null when the image's
  // levels cannot be had (sizes past 32 bits, no memory).
  static NiPixelData* PrepareTarget(NiPixelData* pkOptional, u32 uiWidth, u32 uiHeight,
                                    const NiPixelFormatDesc& kFormat, u32 uiLevels, bool bMatchLevels);
  // Lets go of a target made by PrepareTarget after a failed read (the
  // offered pixel data stays with its owner).
  static void DiscardTarget(NiPixelData* pkTarget, NiPixelData* pkOptional);
  // True when width x height x bytes fits in 32 bits.
  static bool SizeFits(u32 uiWidth, u32 uiHeight, u32 uiBytesPerPixel);
};

class NiImageInput;

// The readers that parse a header of their own at the start of the file:
// the header operation and what it reports are shared, and ReadFile starts
// with the same parse.
class NiHeaderImageReader : public NiImageReader {
 public:
  bool ReadHeader(CMAVOFile& kFile, u32& uiWidth, u32& uiHeight, NiPixelFormatDesc& kFormat, bool& bMipmap,
                  const char* pcFileName) final;

 protected:
  // Parses the header at the start of the input and sets the four values
  // below; false when the file is refused.
  virtual bool ParseHeader(NiImageInput& kInput) = 0;

  // The image of the parsed header in the offered or a new pixel data
  // (PrepareTarget) once fill has written its pixels, with the palette
  // when one is given; null, the new pixel data dropped, when fill fails.
  template <class Fill>
  NiPixelData* FillTarget(NiPixelData* pkOptional, u32 uiLevels, bool bMatchLevels, NiPalette* pkPalette, Fill&& fill) {
    NiPixelData* pkData = PrepareTarget(pkOptional, m_uiWidth, m_uiHeight, m_kFormat, uiLevels, bMatchLevels);
    if (pkData == nullptr) return nullptr;
    if (!fill(*pkData)) {
      DiscardTarget(pkData, pkOptional);
      return nullptr;
    }
    if (pkPalette != nullptr) pkData->SetPalette(pkPalette);
    return pkData;
  }

  u32 m_uiWidth = 0;
  u32 m_uiHeight = 0;
  NiPixelFormatDesc m_kFormat;
  bool m_bMipmap = false;
};

// Sequential reading of an image file from its start, counting what it
// reads so that a short file is told before anything is sized by it.
class NiImageInput {
 public:
  // Starts at the beginning of the file.
  explicit NiImageInput(CMAVOFile& kFile);

  // Exactly uiCount bytes, else false (the rest of the buffer is zeros).
  bool Read(void* pvBuffer, u32 uiCount);
  // Moves on by uiCount bytes; false when the file does not have them.
  bool Skip(u64 uiCount);
  // Bytes between the position and the end of the file.
  u64 Left() const { return m_uiSize > m_uiPosition ? m_uiSize - m_uiPosition : 0; }
  u64 GetPosition() const { return m_uiPosition; }

 private:
  CMAVOFile& m_kFile;
  u64 m_uiSize;
  u64 m_uiPosition = 0;
};
