/*
 * Moves numbers between memory and little-endian files. The typed overloads pick an element type
 * and pass it to a few templates: loads read raw bytes into the caller's storage and decode each
 * element in place, while saves encode into temporary bytes and write those, so the caller's
 * values stay untouched. Reads from a byte stream outside a NIF report a short read through their
 * result. The math types at the end build their records from these calls, field by field, so each
 * read method must take its fields in the same order as its write method.
 */
#include "NiSystem/Console/NiBinaryLoadSave.h"

#include <cstring>

#include "NiMain/NiBound.h"
#include "NiMain/NiColor.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPlane.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiQuaternion.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTransformRecord.h"
#include "NiSystem/Console/NiByteStream.h"

namespace {

constexpr const char* kBinaryLoadSaveUnit = "NiSystem/Console/NiBinaryLoadSave";
// Large arrays move in pieces of this many bytes, so a byte count never
// overflows the byte stream's 32-bit length.
constexpr u64 kMaxPiece = 0x40000000u;

// The unsigned integer as wide as T, through which a value's bits pass on their way to and from
// bytes. Any width but 2 picks u32, which is why the array templates assert a width of 2 or 4.
template <class T>
using Word = std::conditional_t<sizeof(T) == 2, u16, u32>;

// Copies the bits rather than converting the number: bytes 00 00 80 3F give the word 0x3F800000,
// which as f32 is 1.0, while a cast would give 1065353216.0.
template <class T>
T Decode(const u8* pucBytes) {
  Word<T> word;
  if constexpr (sizeof(T) == 2) {
    word = NiDecodeLE16(pucBytes);
  } else {
    word = NiDecodeLE32(pucBytes);
  }
  T value;
  std::memcpy(&value, &word, sizeof(T));
  return value;
}

// Mirror of Decode: an s16 of -2 passes through the word 0xFFFE and goes out as FE FF on any host.
template <class T>
void Encode(T value, u8* pucBytes) {
  Word<T> word;
  std::memcpy(&word, &value, sizeof(T));
  if constexpr (sizeof(T) == 2) {
    NiEncodeLE16(word, pucBytes);
  } else {
    NiEncodeLE32(word, pucBytes);
  }
}

// Splits the count so that each piece fits a 32-bit length: 0x60000000 bytes go as 0x40000000 and
// then 0x20000000. A count of 0 reads nothing.
void LoadBytes(NiStream& kStream, void* pvDst, u64 uiBytes) {
  u8* pucDst = static_cast<u8*>(pvDst);
  while (uiBytes != 0) {
    const u32 uiPiece = u32(uiBytes < kMaxPiece ? uiBytes : kMaxPiece);
    kStream.ReadBytes(pucDst, uiPiece);
    pucDst += uiPiece;
    uiBytes -= uiPiece;
  }
}

// Reads the elements straight into the caller's storage, then decodes each
// one in place.
template <class T>
void LoadArray(NiStream& kStream, T* pValues, u32 uiCount) {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4);
  if (uiCount == 0) return;
  // The product is taken in 64 bits, since 0x40000000 values of 4 bytes would wrap to 0 in 32
  // bits.
  LoadBytes(kStream, pValues, u64(uiCount) * sizeof(T));
  for (u32 i = 0; i < uiCount; ++i) {
    u8 aucBytes[sizeof(T)];
    std::memcpy(aucBytes, pValues + i, sizeof(T));
    pValues[i] = Decode<T>(aucBytes);
  }
}

// Encodes into one temporary block and writes it at once; the caller's
// values stay as they are.
template <class T>
void SaveArray(NiStream& kStream, const T* pValues, u32 uiCount) {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4);
  if (uiCount == 0) return;
  const u64 uiBytes = u64(uiCount) * sizeof(T);
  // Up to 0x10000000 four-byte values fit one block; a larger array, or a failed allocation,
  // leaves null here and takes the slow path below.
  u8* pucBlock =
      uiBytes <= kMaxPiece ? static_cast<u8*>(MAVOAlloc(std::size_t(uiBytes), __LINE__, kBinaryLoadSaveUnit)) : nullptr;
  if (pucBlock != nullptr) {
    for (u32 i = 0; i < uiCount; ++i) Encode(pValues[i], pucBlock + std::size_t(i) * sizeof(T));
    kStream.WriteBytes(pucBlock, u32(uiBytes));
    MAVOFree(pucBlock);
    return;
  }
  // No block to be had: one element at a time.
  for (u32 i = 0; i < uiCount; ++i) {
    u8 aucBytes[sizeof(T)];
    Encode(pValues[i], aucBytes);
    kStream.WriteBytes(aucBytes, sizeof(T));
  }
}

template <class T>
void SaveOne(NiStream& kStream, T value) {
  u8 aucBytes[sizeof(T)];
  Encode(value, aucBytes);
  kStream.WriteBytes(aucBytes, sizeof(T));
}

template <class T>
bool ReadOne(NiByteStream& kFile, T& value) {
  u8 aucBytes[sizeof(T)] = {};
  const bool bWhole = kFile.Read(aucBytes, sizeof(T)) == sizeof(T);
  // Part of a number is of no use: if 2 of 4 bytes arrive they are dropped, and value becomes 0.
  if (!bWhole) std::memset(aucBytes, 0, sizeof(T));
  value = Decode<T>(aucBytes);
  return bWhole;
}

}  // namespace

void NiBinaryLoad(NiStream& kStream, u8& ucValue) { kStream.ReadBytes(&ucValue, 1); }
// A single value is loaded as an array of one, so both forms share the same decoding.
void NiBinaryLoad(NiStream& kStream, u16& usValue) { LoadArray(kStream, &usValue, 1); }
void NiBinaryLoad(NiStream& kStream, s16& sValue) { LoadArray(kStream, &sValue, 1); }
void NiBinaryLoad(NiStream& kStream, u32& uiValue) { LoadArray(kStream, &uiValue, 1); }
void NiBinaryLoad(NiStream& kStream, s32& iValue) { LoadArray(kStream, &iValue, 1); }
void NiBinaryLoad(NiStream& kStream, f32& fValue) { LoadArray(kStream, &fValue, 1); }

// Single bytes have no order to fix, so they skip the decoding; LoadBytes copes with a count of 0.
void NiBinaryLoad(NiStream& kStream, u8* pucValues, u32 uiCount) { LoadBytes(kStream, pucValues, uiCount); }
void NiBinaryLoad(NiStream& kStream, u16* pusValues, u32 uiCount) { LoadArray(kStream, pusValues, uiCount); }
void NiBinaryLoad(NiStream& kStream, s16* psValues, u32 uiCount) { LoadArray(kStream, psValues, uiCount); }
void NiBinaryLoad(NiStream& kStream, u32* puiValues, u32 uiCount) { LoadArray(kStream, puiValues, uiCount); }
void NiBinaryLoad(NiStream& kStream, s32* piValues, u32 uiCount) { LoadArray(kStream, piValues, uiCount); }
void NiBinaryLoad(NiStream& kStream, f32* pfValues, u32 uiCount) { LoadArray(kStream, pfValues, uiCount); }

void NiBinarySave(NiStream& kStream, u8 ucValue) { kStream.WriteBytes(&ucValue, 1); }
void NiBinarySave(NiStream& kStream, u16 usValue) { SaveOne(kStream, usValue); }
void NiBinarySave(NiStream& kStream, s16 sValue) { SaveOne(kStream, sValue); }
void NiBinarySave(NiStream& kStream, u32 uiValue) { SaveOne(kStream, uiValue); }
void NiBinarySave(NiStream& kStream, s32 iValue) { SaveOne(kStream, iValue); }
void NiBinarySave(NiStream& kStream, f32 fValue) { SaveOne(kStream, fValue); }

void NiBinarySave(NiStream& kStream, const u8* pucValues, u32 uiCount) {
  if (uiCount == 0) return;
  u8* pucBlock = static_cast<u8*>(MAVOAlloc(uiCount, __LINE__, kBinaryLoadSaveUnit));
  // Without memory for the copy the caller's bytes are written directly; they need no encoding, so
  // the output is the same.
  if (pucBlock == nullptr) {
    kStream.WriteBytes(pucValues, uiCount);
    return;
  }
  std::memcpy(pucBlock, pucValues, uiCount);
  kStream.WriteBytes(pucBlock, uiCount);
  MAVOFree(pucBlock);
}
void NiBinarySave(NiStream& kStream, const u16* pusValues, u32 uiCount) { SaveArray(kStream, pusValues, uiCount); }
void NiBinarySave(NiStream& kStream, const s16* psValues, u32 uiCount) { SaveArray(kStream, psValues, uiCount); }
void NiBinarySave(NiStream& kStream, const u32* puiValues, u32 uiCount) { SaveArray(kStream, puiValues, uiCount); }
void NiBinarySave(NiStream& kStream, const s32* piValues, u32 uiCount) { SaveArray(kStream, piValues, uiCount); }
void NiBinarySave(NiStream& kStream, const f32* pfValues, u32 uiCount) { SaveArray(kStream, pfValues, uiCount); }

bool NiBinaryReadFile(NiByteStream& kFile, u8* pucValues, u32 uiCount) {
  if (uiCount == 0) return true;
  const u32 uiGot = kFile.Read(pucValues, uiCount);
  if (uiGot >= uiCount) return true;
  // Unlike the single-value form, what did arrive is kept: 3 bytes out of 8 leave those 3 followed
  // by 5 zeros.
  std::memset(pucValues + uiGot, 0, uiCount - uiGot);
  return false;
}
bool NiBinaryReadFile(NiByteStream& kFile, u16& usValue) { return ReadOne(kFile, usValue); }
bool NiBinaryReadFile(NiByteStream& kFile, u32& uiValue) { return ReadOne(kFile, uiValue); }
bool NiBinaryReadFile(NiByteStream& kFile, s32& iValue) { return ReadOne(kFile, iValue); }

// The math value types' NIF records: their floats in declaration order, one
// little-endian element at a time (never the structure's bytes as a block).

void NiPoint2::ReadFromStream(NiStream& kStream) {
  NiBinaryLoad(kStream, x);
  NiBinaryLoad(kStream, y);
}
void NiPoint2::WriteToStream(NiStream& kStream) const {
  NiBinarySave(kStream, x);
  NiBinarySave(kStream, y);
}

void NiPoint3::ReadFromStream(NiStream& kStream) {
  NiBinaryLoad(kStream, x);
  NiBinaryLoad(kStream, y);
  NiBinaryLoad(kStream, z);
}
void NiPoint3::WriteToStream(NiStream& kStream) const {
  NiBinarySave(kStream, x);
  NiBinarySave(kStream, y);
  NiBinarySave(kStream, z);
}

void NiColor::ReadFromStream(NiStream& kStream) {
  NiBinaryLoad(kStream, r);
  NiBinaryLoad(kStream, g);
  NiBinaryLoad(kStream, b);
}
void NiColor::WriteToStream(NiStream& kStream) const {
  NiBinarySave(kStream, r);
  NiBinarySave(kStream, g);
  NiBinarySave(kStream, b);
}

// One float more than NiColor, 16 bytes against 12; reading one kind as the other would shift
// everything after it by 4 bytes.
void NiColorRGBA::ReadFromStream(NiStream& kStream) {
  NiBinaryLoad(kStream, r);
  NiBinaryLoad(kStream, g);
  NiBinaryLoad(kStream, b);
  NiBinaryLoad(kStream, a);
}
void NiColorRGBA::WriteToStream(NiStream& kStream) const {
  NiBinarySave(kStream, r);
  NiBinarySave(kStream, g);
  NiBinarySave(kStream, b);
  NiBinarySave(kStream, a);
}

void NiPlane::ReadFromStream(NiStream& kStream) {
  // The normal moves its own fields, so a change to its record changes this one too.
  m_kNormal.ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fConstant);
}
void NiPlane::WriteToStream(NiStream& kStream) const {
  m_kNormal.WriteToStream(kStream);
  NiBinarySave(kStream, m_fConstant);
}

void NiMatrix3::ReadFromStream(NiStream& kStream) {
  for (auto& row : m_pEntry) {
    // fEntry must be a reference, or the loaded numbers would go into a copy and the matrix would
    // keep its old values. The first index runs slowest, as in WriteToStream.
    for (float& fEntry : row) NiBinaryLoad(kStream, fEntry);
  }
}
void NiMatrix3::WriteToStream(NiStream& kStream) const {
  for (const auto& row : m_pEntry) {
    for (float fEntry : row) NiBinarySave(kStream, fEntry);
  }
}

void NiTransformRecord::ReadFromStream(NiStream& kStream) {
  // Rotation, translation, scale is the order in the file; a swap here would not fail, it would
  // put numbers into the wrong fields.
  m_kRotate.ReadFromStream(kStream);
  m_kTranslate.ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fScale);
}
void NiTransformRecord::WriteToStream(NiStream& kStream) const {
  m_kRotate.WriteToStream(kStream);
  m_kTranslate.WriteToStream(kStream);
  NiBinarySave(kStream, m_fScale);
}

void NiQuaternion::ReadFromStream(NiStream& kStream) {
  // w leads in the file, before x, y and z.
  NiBinaryLoad(kStream, w);
  NiBinaryLoad(kStream, x);
  NiBinaryLoad(kStream, y);
  NiBinaryLoad(kStream, z);
}
void NiQuaternion::WriteToStream(NiStream& kStream) const {
  NiBinarySave(kStream, w);
  NiBinarySave(kStream, x);
  NiBinarySave(kStream, y);
  NiBinarySave(kStream, z);
}

void NiBound::ReadFromStream(NiStream& kStream) {
  m_kCenter.ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fRadius);
}
void NiBound::WriteToStream(NiStream& kStream) const {
  m_kCenter.WriteToStream(kStream);
  NiBinarySave(kStream, m_fRadius);
}
