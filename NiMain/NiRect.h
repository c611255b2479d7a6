// A rectangle of four floats in the order left, right, top, bottom. The
// camera's viewport is one, in normalised screen units (0 to 1, bottom 0).
#pragma once

class NiRect {
 public:
  constexpr NiRect() = default;
  constexpr NiRect(float fLeft, float fRight, float fTop, float fBottom)
      : m_left(fLeft), m_right(fRight), m_top(fTop), m_bottom(fBottom) {}

  constexpr bool operator==(const NiRect& kOther) const {
    return m_left == kOther.m_left && m_right == kOther.m_right && m_top == kOther.m_top && m_bottom == kOther.m_bottom;
  }

  float m_left = 0.0f;
  float m_right = 0.0f;
  float m_top = 0.0f;
  float m_bottom = 0.0f;
};
static_assert(sizeof(NiRect) == 16, "NiRect is four packed floats");
