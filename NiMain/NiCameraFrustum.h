// A perspective frustum: the left, right, top and bottom edges as slopes at
// distance 1 along the viewing direction, then the near and far distances.
#pragma once

class NiCameraFrustum {
 public:
  constexpr NiCameraFrustum() = default;
  constexpr NiCameraFrustum(float fLeft, float fRight, float fTop, float fBottom, float fNear, float fFar)
      : m_fLeft(fLeft), m_fRight(fRight), m_fTop(fTop), m_fBottom(fBottom), m_fNear(fNear), m_fFar(fFar) {}

  constexpr bool operator==(const NiCameraFrustum& kOther) const {
    return m_fLeft == kOther.m_fLeft && m_fRight == kOther.m_fRight && m_fTop == kOther.m_fTop &&
           m_fBottom == kOther.m_fBottom && m_fNear == kOther.m_fNear && m_fFar == kOther.m_fFar;
  }

  float m_fLeft = 0.0f;
  float m_fRight = 0.0f;
  float m_fTop = 0.0f;
  float m_fBottom = 0.0f;
  float m_fNear = 0.0f;
  float m_fFar = 0.0f;
};
static_assert(sizeof(NiCameraFrustum) == 24, "NiCameraFrustum is six packed floats");
