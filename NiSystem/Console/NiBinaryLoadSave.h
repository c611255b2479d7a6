// The typed load and save operations through which every number of a NIF
// file moves. NIF numbers are little-endian; each element is decoded and
// encoded byte by byte, so the host's own byte order never matters. Arrays
// move in one read or one write whatever their length.
//
// Loads that come short (the end of the file) leave zeros in what they
// could not read and mark the stream, so the load fails with "unexpected
// end of file" instead of going on with stale memory.
#pragma once

#include <type_traits>

#include "platform/os/types.h"

class NiStream;
class NiByteStream;

// One value from the stream's input.
void NiBinaryLoad(NiStream& kStream, u8& ucValue);
void NiBinaryLoad(NiStream& kStream, u16& usValue);
void NiBinaryLoad(NiStream& kStream, s16& sValue);
void NiBinaryLoad(NiStream& kStream, u32& uiValue);
void NiBinaryLoad(NiStream& kStream, s32& iValue);
void NiBinaryLoad(NiStream& kStream, f32& fValue);
// uiCount values from the stream's input (nothing at all for 0).
void NiBinaryLoad(NiStream& kStream, u8* pucValues, u32 uiCount);
void NiBinaryLoad(NiStream& kStream, u16* pusValues, u32 uiCount);
void NiBinaryLoad(NiStream& kStream, s16* psValues, u32 uiCount);
void NiBinaryLoad(NiStream& kStream, u32* puiValues, u32 uiCount);
void NiBinaryLoad(NiStream& kStream, s32* piValues, u32 uiCount);
void NiBinaryLoad(NiStream& kStream, f32* pfValues, u32 uiCount);

// One value to the stream's output; the caller's value is never changed.
void NiBinarySave(NiStream& kStream, u8 ucValue);
void NiBinarySave(NiStream& kStream, u16 usValue);
void NiBinarySave(NiStream& kStream, s16 sValue);
void NiBinarySave(NiStream& kStream, u32 uiValue);
void NiBinarySave(NiStream& kStream, s32 iValue);
void NiBinarySave(NiStream& kStream, f32 fValue);
// uiCount values to the stream's output in one write (nothing for 0).
void NiBinarySave(NiStream& kStream, const u8* pucValues, u32 uiCount);
void NiBinarySave(NiStream& kStream, const u16* pusValues, u32 uiCount);
void NiBinarySave(NiStream& kStream, const s16* psValues, u32 uiCount);
void NiBinarySave(NiStream& kStream, const u32* puiValues, u32 uiCount);
void NiBinarySave(NiStream& kStream, const s32* piValues, u32 uiCount);
void NiBinarySave(NiStream& kStream, const f32* pfValues, u32 uiCount);

// Enumerated fields are stored as 4-byte words.
template <class E>
void NiBinaryLoadEnum(NiStream& kStream, E& eValue) {
  static_assert(std::is_enum_v<E> && sizeof(E) == 4, "enumerations are stored as 4-byte words");
  u32 uiWord = 0;
  NiBinaryLoad(kStream, uiWord);
  eValue = static_cast<E>(uiWord);
}
template <class E>
void NiBinarySaveEnum(NiStream& kStream, E eValue) {
  static_assert(std::is_enum_v<E> && sizeof(E) == 4, "enumerations are stored as 4-byte words");
  NiBinarySave(kStream, static_cast<u32>(eValue));
}

// Straight from a byte stream that is not part of a NIF stream (the image
// readers): uiCount raw bytes, or one little-endian value. They answer false,
// with zeros in what could not be read, when the byte stream came short.
bool NiBinaryReadFile(NiByteStream& kFile, u8* pucValues, u32 uiCount);
bool NiBinaryReadFile(NiByteStream& kFile, u16& usValue);
bool NiBinaryReadFile(NiByteStream& kFile, u32& uiValue);
bool NiBinaryReadFile(NiByteStream& kFile, s32& iValue);

// The little-endian decoding and encoding of one element (bytes 0..n-1,
// least significant first).
inline u16 NiDecodeLE16(const u8* pucBytes) { return u16(pucBytes[0] | (pucBytes[1] << 8)); }
inline u32 NiDecodeLE32(const u8* pucBytes) {
  return u32(pucBytes[0]) | (u32(pucBytes[1]) << 8) | (u32(pucBytes[2]) << 16) | (u32(pucBytes[3]) << 24);
}
inline void NiEncodeLE16(u16 usValue, u8* pucBytes) {
  pucBytes[0] = u8(usValue);
  pucBytes[1] = u8(usValue >> 8);
}
inline void NiEncodeLE32(u32 uiValue, u8* pucBytes) {
  for (int i = 0; i < 4; ++i) pucBytes[i] = u8(uiValue >> (8 * i));
}
