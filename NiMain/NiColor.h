// RGB float colour, nominal range 0 to 1 and never clamped. A plain value
// type; its NIF form is r, g, b as three little-endian floats.
#pragma once

class NiStream;

class NiColor {
 public:
  // Reads or writes the NIF record, element by element, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;

  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;

  constexpr NiColor() = default;
  constexpr NiColor(float fR, float fG, float fB) : r(fR), g(fG), b(fB) {}

  // Exact comparison of each component in the order r, g, b.
  constexpr bool operator==(const NiColor& kOther) const { return r == kOther.r && g == kOther.g && b == kOther.b; }

  // New text "<name> = (r,g,b)", each component with three decimals, owned
  // by the caller (free it with MAVODeleteArray). Text that does not fit the
  // buffer (components far outside 0 to 1) is cut short.
  char* GetViewerString(const char* pcName) const;

  static const NiColor kBlack;
  static const NiColor kWhite;
};

inline constexpr NiColor NiColor::kBlack{0.0f, 0.0f, 0.0f};
inline constexpr NiColor NiColor::kWhite{1.0f, 1.0f, 1.0f};

static_assert(sizeof(NiColor) == 12, "NiColor is three packed floats");
