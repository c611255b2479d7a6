/*
 * Makes sure particle data has a normal array even though the caller or the stream supplied none.
 * Both the constructor and ReadFromStream let the base set the vertex count first, then call
 * CreateNormals if it is not zero.
 */
#include "NiMain/NiAutoNormalParticlesData.h"

#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiAutoNormalParticlesData, NiParticlesData);

NiAutoNormalParticlesData::NiAutoNormalParticlesData(u16 usVertices, NiPoint3* pkVertex, NiColorRGBA* pkColor)
    : NiParticlesData(usVertices, pkVertex, nullptr, pkColor) {
  if (usVertices != 0) CreateNormals(false);
}

NiObject* NiAutoNormalParticlesData::Create() { return MAVO_NEW NiAutoNormalParticlesData; }

void NiAutoNormalParticlesData::ReadFromStream(NiStream& kStream) {
  NiParticlesData::ReadFromStream(kStream);
  // Normals that came with the record are kept.
  if (m_pkNormal == nullptr && m_usVertices != 0) CreateNormals(true);
}

void NiAutoNormalParticlesData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiParticlesData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiAutoNormalParticlesData::ms_kRTTI.GetName()));
}
