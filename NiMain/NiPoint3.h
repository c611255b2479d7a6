// Three-component float point or vector, the scalar angle constants and the
// table square root that the normal code of the geometry classes uses.
//
// A plain value type: copied by value, no virtual operations. Its NIF form is
// x, y, z as three little-endian floats.
#pragma once

#include <array>
#include <bit>
#include <cmath>

#include "platform/os/types.h"

// The single-precision value nearest to pi, as the start-up code derives it:
// atan(1) in double precision, rounded to float, times 4 in float. The value
// is fixed at compile time; the math tests check it against that derivation.
inline constexpr float kNiPi = 0x1.921fb6p+1f;
inline constexpr float kNiHalfPi = kNiPi * 0.5f;
inline constexpr float kNiTwoPi = kNiPi + kNiPi;

class NiStream;

class NiPoint3 {
 public:
  // Reads or writes the NIF record, element by element, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr NiPoint3() = default;
  constexpr NiPoint3(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}

  // Exact comparison of each component in the order x, y, z.
  constexpr bool operator==(const NiPoint3& kOther) const { return x == kOther.x && y == kOther.y && z == kOther.z; }

  constexpr NiPoint3 operator+(const NiPoint3& kOther) const {
    return NiPoint3(x + kOther.x, y + kOther.y, z + kOther.z);
  }
  constexpr NiPoint3 operator-(const NiPoint3& kOther) const {
    return NiPoint3(x - kOther.x, y - kOther.y, z - kOther.z);
  }
  constexpr NiPoint3 operator-() const { return NiPoint3(-x, -y, -z); }
  constexpr NiPoint3 operator*(float fScale) const { return NiPoint3(x * fScale, y * fScale, z * fScale); }
  friend constexpr NiPoint3 operator*(float fScale, const NiPoint3& kPoint) { return kPoint * fScale; }
  NiPoint3& operator+=(const NiPoint3& kOther) { return *this = *this + kOther; }
  NiPoint3& operator-=(const NiPoint3& kOther) { return *this = *this - kOther; }
  NiPoint3& operator*=(float fScale) { return *this = *this * fScale; }

  // x x' + y y' + z z', added left to right.
  constexpr float Dot(const NiPoint3& kOther) const { return x * kOther.x + y * kOther.y + z * kOther.z; }
  constexpr NiPoint3 Cross(const NiPoint3& kOther) const {
    return NiPoint3(y * kOther.z - z * kOther.y, z * kOther.x - x * kOther.z, x * kOther.y - y * kOther.x);
  }
  constexpr float SqrLength() const { return Dot(*this); }
  // Square root taken in double precision and rounded: the same value as the
  // correctly rounded single-precision root.
  float Length() const { return std::sqrt(SqrLength()); }

  // New text "<name> = (x,y,z)" with %g for each component, owned by the
  // caller (free it with MAVODeleteArray).
  char* GetViewerString(const char* pcName) const;

  // Normalises uiCount points in place, the first at pkFirst, the next
  // uiStride bytes further on. A point of length zero is left as it is.
  static void UnitizeArray(NiPoint3* pkFirst, u32 uiCount, u32 uiStride);
  // pkA[i] += fScale * pkB[i] for i < uiCount.
  static void AddScaledArray(NiPoint3* pkA, const NiPoint3* pkB, u32 uiCount, float fScale);

  // Square root good to seven mantissa bits, looked up in SqrtTable. Meant
  // for squared lengths above zero; the caller treats a zero input itself
  // (it does not give 0).
  static float FastSqrt(float fValue);

  // Entry i (0..127) holds the mantissa field of the float sqrt(1 + i/128);
  // entry 128 + i that of sqrt(2 + i/64).
  static const std::array<u32, 256> SqrtTable;

  static const NiPoint3 kZero;
  static const NiPoint3 kUnitX;
  static const NiPoint3 kUnitY;
  static const NiPoint3 kUnitZ;

 private:
  // Integer square root rounded to nearest; exact, so the table equals the
  // mantissas of the correctly rounded single-precision roots.
  static constexpr u64 RoundedIntegerSqrt(u64 n) {
    u64 r = 0;
    for (u64 bit = u64(1) << 62; bit != 0; bit >>= 2) {
      if (n >= r + bit) {
        n -= r + bit;
        r = (r >> 1) + bit;
      } else {
        r >>= 1;
      }
    }
    // n now holds the remainder value - r^2; round up when it exceeds r.
    return n > r ? r + 1 : r;
  }

  static constexpr std::array<u32, 256> BuildSqrtTable() {
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 128; ++i) {
      // sqrt(1 + i/128) * 2^23 = sqrt((128 + i) * 2^39)
      table[i] = u32(RoundedIntegerSqrt(u64(128 + i) << 39)) & 0x7FFFFF;
      // sqrt(2 + i/64) * 2^23 = sqrt((128 + i) * 2^40)
      table[128 + i] = u32(RoundedIntegerSqrt(u64(128 + i) << 40)) & 0x7FFFFF;
    }
    return table;
  }
};

inline constexpr NiPoint3 NiPoint3::kZero{0.0f, 0.0f, 0.0f};
inline constexpr NiPoint3 NiPoint3::kUnitX{1.0f, 0.0f, 0.0f};
inline constexpr NiPoint3 NiPoint3::kUnitY{0.0f, 1.0f, 0.0f};
inline constexpr NiPoint3 NiPoint3::kUnitZ{0.0f, 0.0f, 1.0f};
inline constexpr std::array<u32, 256> NiPoint3::SqrtTable = NiPoint3::BuildSqrtTable();

inline float NiPoint3::FastSqrt(float fValue) {
  const u32 uiBits = std::bit_cast<u32>(fValue);
  const s32 iExponent = s32(uiBits >> 23) - 127;
  u32 uiMantissa = uiBits & 0x7FFFFF;
  if (iExponent & 1) uiMantissa |= 0x800000;  // odd exponent: upper half
  const u32 uiRoot = SqrtTable[uiMantissa >> 16] | (u32((iExponent >> 1) + 127) << 23);
  return std::bit_cast<float>(uiRoot);
}

static_assert(sizeof(NiPoint3) == 12, "NiPoint3 is three packed floats");
