// Two-component float point or vector. A plain value type: copied by value,
// no virtual operations. Its NIF form is x then y, two little-endian floats.
#pragma once

class NiStream;

class NiPoint2 {
 public:
  // Reads or writes the NIF record, element by element, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;

  float x = 0.0f;
  float y = 0.0f;

  constexpr NiPoint2() = default;
  constexpr NiPoint2(float fX, float fY) : x(fX), y(fY) {}

  // Exact comparison of each component, x first.
  constexpr bool operator==(const NiPoint2& kOther) const { return x == kOther.x && y == kOther.y; }

  static const NiPoint2 kZero;
};

inline constexpr NiPoint2 NiPoint2::kZero{0.0f, 0.0f};

static_assert(sizeof(NiPoint2) == 8, "NiPoint2 is two packed floats");
