/*
 * Checks that numbers, arrays, enumerations and math records cross a stream as little-endian bytes
 * and come back unchanged. A CountingStream plays the file beneath a BareStream: load tests hand
 * it bytes through in, save tests inspect what gathered in out. Round trips build a second
 * CountingStream from the first one's out, so reading starts again at byte 0. The call counters
 * show whether an array moved in one transfer and whether a zero count reached the file.
 */
#include "NiSystem/Console/NiBinaryLoadSave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPlane.h"
#include "NiMain/NiQuaternion.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTransformRecord.h"
#include "NiSystem/Console/NiMemStream.h"

namespace {

// A byte stream over fixed bytes (reads) or a growing vector (writes) that
// counts the calls made on it.
class CountingStream : public NiByteStream {
 public:
  explicit CountingStream(std::vector<u8> input = {}) : in(std::move(input)) {}
  BOOL IsGood() override { return 1; }
  // Hands out at most what is left and returns that count, so a request past the end gives a short
  // read and then 0. Since pos never passes in.size(), the unsigned subtraction cannot wrap.
  u32 Read(void* dst, u32 n) override {
    ++reads;
    const u32 k = std::min<u32>(n, u32(in.size() - pos));
    std::memcpy(dst, in.data() + pos, k);
    pos += k;
    return k;
  }
  u32 Write(const void* src, u32 n) override {
    ++writes;
    out.insert(out.end(), static_cast<const u8*>(src), static_cast<const u8*>(src) + n);
    return n;
  }
  std::vector<u8> in, out;
  std::size_t pos = 0;
  int reads = 0, writes = 0;
};

// A stream whose input and output are set by hand.
class BareStream : public NiStream {
 public:
  using NiStream::SetInputStream;
  using NiStream::SetOutputStream;
};

TEST(NiBinaryLoad, DecodesLittleEndianElementByElement) {
  // The six values use 4 + 4 + 2 + 2 + 4 + 1 = 17 bytes, exactly what the file holds, so the
  // stream must not be marked as cut short.
  CountingStream file({0x01, 0x00, 0x00, 0x00,  // u32 1
                       0x00, 0x00, 0x80, 0x3F,  // f32 1.0
                       0x34, 0x12,              // u16 0x1234
                       0xFE, 0xFF,              // s16 -2
                       0xFF, 0xFF, 0xFF, 0xFF,  // s32 -1
                       0x7F});                  // byte
  BareStream stream;
  stream.SetInputStream(&file);
  u32 u = 0;
  f32 f = 0;
  u16 us = 0;
  s16 s = 0;
  s32 i = 0;
  u8 b = 0;
  NiBinaryLoad(stream, u);
  NiBinaryLoad(stream, f);
  NiBinaryLoad(stream, us);
  NiBinaryLoad(stream, s);
  NiBinaryLoad(stream, i);
  NiBinaryLoad(stream, b);
  EXPECT_EQ(u, 1u);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(us, 0x1234);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(b, 0x7F);
  EXPECT_FALSE(stream.IsCutShort());
}

TEST(NiBinaryLoad, ArraysMoveInOneReadAndZeroCountsTouchNothing) {
  CountingStream file({0x01, 0x00, 0x02, 0x00, 0x03, 0x00});
  BareStream stream;
  stream.SetInputStream(&file);
  u16 values[3] = {};
  NiBinaryLoad(stream, values, 0);
  EXPECT_EQ(file.reads, 0);
  NiBinaryLoad(stream, values, 3);
  EXPECT_EQ(file.reads, 1);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[2], 3);
}

TEST(NiBinaryLoad, ShortReadZeroFillsAndMarksTheStream) {
  CountingStream file({0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22});
  BareStream stream;
  stream.SetInputStream(&file);
  // The array asks for 12 bytes and 6 exist. The marker values show that the load itself writes
  // the zeros: an untouched tail would still read 0xDEADBEEF.
  u32 values[3] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
  NiBinaryLoad(stream, values, 3);
  EXPECT_EQ(values[0], 0xDDCCBBAAu);
  EXPECT_EQ(values[1], 0x00002211u);  // the two bytes that were there, then zeros
  EXPECT_EQ(values[2], 0u);
  EXPECT_TRUE(stream.IsCutShort());
}

TEST(NiBinarySave, EncodesWithoutTouchingTheCallersValues) {
  CountingStream file;
  BareStream stream;
  stream.SetOutputStream(&file);
  u32 value;
  const u8 memory[4] = {0x01, 0x02, 0x03, 0x04};
  // Copying raw bytes makes the number depend on the host, 0x04030201 on a little-endian one and
  // 0x01020304 on a big-endian one, so the expected bytes are derived from the number by shifts.
  std::memcpy(&value, memory, 4);
  const u32 before = value;
  NiBinarySave(stream, value);
  EXPECT_EQ(value, before);
  // The little-endian form of the value, whatever the host's order.
  EXPECT_EQ(file.out, (std::vector<u8>{u8(before), u8(before >> 8), u8(before >> 16), u8(before >> 24)}));

  file.out.clear();
  file.writes = 0;
  const u16 shorts[3] = {0x0102, 0x0304, 0x0506};
  NiBinarySave(stream, shorts, 3);
  EXPECT_EQ(file.writes, 1);
  EXPECT_EQ(file.out, (std::vector<u8>{0x02, 0x01, 0x04, 0x03, 0x06, 0x05}));
  EXPECT_EQ(shorts[0], 0x0102);

  file.writes = 0;
  NiBinarySave(stream, shorts, 0);
  // With a count of 0 even a null array must not reach the file. The cast gives the pointer its
  // element type.
  NiBinarySave(stream, static_cast<const u8*>(nullptr), 0);
  EXPECT_EQ(file.writes, 0);
}

TEST(NiBinarySave, ByteArraysAndEnumerationsRoundTrip) {
  // kB has four different bytes, so a wrong byte order would show in the saved 04 03 02 01.
  enum class Mode : u32 { kA = 0, kB = 0x01020304 };
  CountingStream file;
  BareStream out;
  out.SetOutputStream(&file);
  const u8 raw[5] = {9, 8, 7, 6, 5};
  NiBinarySave(out, raw, 5);
  NiBinarySaveEnum(out, Mode::kB);
  EXPECT_EQ(file.out, (std::vector<u8>{9, 8, 7, 6, 5, 0x04, 0x03, 0x02, 0x01}));

  CountingStream back(file.out);
  BareStream in;
  in.SetInputStream(&back);
  u8 got[5] = {};
  Mode mode = Mode::kA;
  NiBinaryLoad(in, got, 5);
  NiBinaryLoadEnum(in, mode);
  EXPECT_EQ(std::memcmp(got, raw, 5), 0);
  EXPECT_EQ(mode, Mode::kB);
}

TEST(NiBinaryReadFile, ReadsStraightFromAByteStream) {
  CountingStream file({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF});
  u16 us = 0;
  u32 u = 0;
  // Starts at 7 so that the final 0 proves the failed read wrote to it.
  s32 i = 7;
  EXPECT_TRUE(NiBinaryReadFile(file, us));
  EXPECT_TRUE(NiBinaryReadFile(file, u));
  EXPECT_FALSE(NiBinaryReadFile(file, i));  // one byte left: zeros, and false
  EXPECT_EQ(us, 0x1234);
  EXPECT_EQ(u, 0x12345678u);
  EXPECT_EQ(i, 0);
}

TEST(NiBinaryLoadSave, MathRecordsKeepTheirFloatOrder) {
  // The values 1 to 21 are spread over three objects, 13 floats in the record and 4 each in the
  // quaternion and the plane, which makes 52 + 16 + 16 bytes.
  NiTransformRecord record;
  record.m_kRotate = NiMatrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
  record.m_kTranslate = NiPoint3(10, 11, 12);
  record.m_fScale = 13;
  const NiQuaternion quat(14, 15, 16, 17);
  const NiPlane plane(NiPoint3(18, 19, 20), 21);

  CountingStream file;
  BareStream out;
  out.SetOutputStream(&file);
  record.WriteToStream(out);
  quat.WriteToStream(out);
  plane.WriteToStream(out);
  ASSERT_EQ(file.out.size(), 52u + 16u + 16u);
  // Float k of the record is the value k + 1: the fields in declaration
  // order, the matrix row by row.
  for (u32 k = 0; k < 21; ++k) {
    f32 f;
    const u32 word = NiDecodeLE32(&file.out[k * 4]);
    std::memcpy(&f, &word, 4);
    EXPECT_EQ(f, f32(k + 1)) << k;
  }

  CountingStream back(file.out);
  BareStream in;
  in.SetInputStream(&back);
  NiTransformRecord record2;
  NiQuaternion quat2;
  NiPlane plane2;
  record2.ReadFromStream(in);
  quat2.ReadFromStream(in);
  plane2.ReadFromStream(in);
  EXPECT_FALSE(record2 != record);
  // The first constructor argument is w and the last is z, so they come back as 14 and 17.
  EXPECT_EQ(quat2.w, 14.0f);
  EXPECT_EQ(quat2.z, 17.0f);
  EXPECT_TRUE(plane2.m_kNormal == plane.m_kNormal);
  EXPECT_EQ(plane2.m_fConstant, 21.0f);
}

}  // namespace
