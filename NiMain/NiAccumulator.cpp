/*
 * The camera pointer doubles as the busy flag that start tests and finish clears.
 */
#include "NiMain/NiAccumulator.h"

NiImplementRTTI(NiAccumulator, NiObject);

bool NiAccumulator::StartAccumulating(NiCamera* pkCamera) {
  if (m_pkCamera != nullptr) return false;
  m_pkCamera = pkCamera;
  return true;
}

void NiAccumulator::FinishAccumulating() { m_pkCamera = nullptr; }
