// RGBA float colour, never clamped. A plain value type; its NIF form is
// r, g, b, a as four little-endian floats.
#pragma once

class NiStream;

class NiColorRGBA {
 public:
  // Reads or writes the NIF record, element by element, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;

  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr NiColorRGBA() = default;
  constexpr NiColorRGBA(float fR, float fG, float fB, float fA) : r(fR), g(fG), b(fB), a(fA) {}

  // Exact comparison of each component in the order r, g, b, a.
  constexpr bool operator==(const NiColorRGBA& kOther) const {
    return r == kOther.r && g == kOther.g && b == kOther.b && a == kOther.a;
  }

  // Both opaque.
  static const NiColorRGBA kBlack;
  static const NiColorRGBA kWhite;
};

inline constexpr NiColorRGBA NiColorRGBA::kBlack{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr NiColorRGBA NiColorRGBA::kWhite{1.0f, 1.0f, 1.0f, 1.0f};

static_assert(sizeof(NiColorRGBA) == 16, "NiColorRGBA is four packed floats");
