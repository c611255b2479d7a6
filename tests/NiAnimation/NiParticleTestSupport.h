// Shared pieces of the particle system tests: a test's own random draws,
// filled arrays, particle geometry with its controller, and point checks.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "NiAnimation/NiPSysController.h"
#include "NiMain/NiParticles.h"
#include "platform/os/OSRandom.h"

// Draws given as values from 0 to 1 (1 as the top value), answered in
// order by the random source while the object lives; 0 once they run out.
class NiScopedDraws {
 public:
  explicit NiScopedDraws(std::initializer_list<f32> kUnits) {
    ms_kValues.clear();
    for (f32 u : kUnits) ms_kValues.push_back(u >= 1.0f ? kOSRandomMax : s32(u * 2147483648.0f));
    ms_uiNext = 0;
    OSSetRandomSource(Next);
  }
  ~NiScopedDraws() { OSSetRandomSource(nullptr); }
  NiScopedDraws(const NiScopedDraws&) = delete;
  NiScopedDraws& operator=(const NiScopedDraws&) = delete;
  static u32 Used() { return ms_uiNext; }

 private:
  static s32 Next() { return ms_uiNext < ms_kValues.size() ? ms_kValues[ms_uiNext++] : 0; }
  static inline std::vector<s32> ms_kValues;
  static inline u32 ms_uiNext = 0;
};

// A new array of usCount copies of the value.
template <class T>
T* NiFilled(u16 usCount, const T& kValue) {
  T* pkArray = MAVO_NEW_ARRAY(T, usCount);
  for (u16 i = 0; i < usCount; ++i) pkArray[i] = kValue;
  return pkArray;
}

// Particle geometry and the controller aimed at it.
struct NiParticleTestSystem {
  NiRefPtr<NiParticles> spParticles;
  NiRefPtr<NiParticleSystemController> spController;
  NiParticlesData* Data() const { return spParticles->GetParticlesData(); }
  NiPoint3& Vertex(u16 i) const { return Data()->GetVertices()[i]; }
};

inline void NiExpectNear(const NiPoint3& kActual, const NiPoint3& kExpected, f32 fTolerance = 1e-5f) {
  EXPECT_NEAR(kActual.x, kExpected.x, fTolerance);
  EXPECT_NEAR(kActual.y, kExpected.y, fTolerance);
  EXPECT_NEAR(kActual.z, kExpected.z, fTolerance);
}

// A live particle placed by hand: emitted with every draw 0, then given
// the position, velocity, age and lifespan.
inline NiParticleRecord& NiPlaceParticle(NiParticleTestSystem& kSystem, const NiPoint3& kVertex,
                                         const NiPoint3& kVelocity, f32 fAge = 0.0f, f32 fLifeSpan = 100.0f) {
  NiScopedDraws kDraws({});
  NiParticleRecord* pkRecord =
      kSystem.spController->EmitParticle(NiMatrix3::kIdentity, NiPoint3::kZero, nullptr, 0.0f, 0.0f);
  pkRecord->m_kVelocity = kVelocity;
  pkRecord->m_fAge = fAge;
  pkRecord->m_fLifeSpan = fLifeSpan;
  kSystem.Vertex(pkRecord->m_usVertexID) = kVertex;
  return *pkRecord;
}
