/*
 * Makes the inputs of the animation tests and turns results back into checkable form: key arrays
 * allocated through the key function tables, NIF files put together byte by byte, and objects
 * saved to or loaded from memory. The file builders write the text header, version, object count,
 * each object's class name and record, and last the top object links. NiRecordOf cuts a record out
 * of that layout by offset, so builders and reader have to change together. Registration comes
 * before the rest, because it fills the tables and loaders used here.
 */
#include "NiKeyTestSupport.h"

#include "NiAnimation/NiAnimationRegistration.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "tests/support/SceneFiles.h"

void NiRegisterAnimationTestClasses() {
  NiStream::RegisterObjectLoaders();
  NiRegisterSceneClasses();
  NiRegisterGeometryClasses();
  NiRegisterAnimationClasses();
}

NiTestKeys::NiTestKeys(NiAnimationKey::KeyContent eContent, NiAnimationKey::KeyType eType, u32 uiCount)
    : m_eContent(eContent), m_eType(eType) {
  m_pkKeys = NiAnimationKey::FunctionTables.CreateArray[Row()](uiCount);
  // A failed allocation leaves a count of 0, so Prepare never announces keys that do not exist.
  m_uiCount = m_pkKeys != nullptr ? uiCount : 0;
}

NiTestKeys::~NiTestKeys() { NiAnimationKey::FunctionTables.DeleteArray[Row()](m_pkKeys); }

void NiTestKeys::Prepare() {
  if (NiAnimationKey::FunctionTables.PrepareDerived[Row()] != nullptr) {
    NiAnimationKey::FunctionTables.PrepareDerived[Row()](m_pkKeys, m_uiCount);
  }
}

NiAnimationKey* NiLinearFloatKeys(std::initializer_list<std::pair<float, float>> kKeys) {
  NiAnimationKey* pkKeys = NiLinFloatKey::CreateArray(u32(kKeys.size()));
  u32 i = 0;
  for (const auto& kKey : kKeys) {
    static_cast<NiLinFloatKey*>(pkKeys)[i].m_fTime = kKey.first;
    static_cast<NiLinFloatKey*>(pkKeys)[i++].m_fValue = kKey.second;
  }
  return pkKeys;
}

namespace {
const std::string kHeader = "Zarmindale File Format, Version 4.2.1.0\n";
}

std::vector<u8> NiOneObjectFile(const std::string& kClass, const std::vector<u8>& kRecord) {
  NiAnimBytes kFile;
  kFile.m_kBytes.assign(kHeader.begin(), kHeader.end());
  kFile.U32(NiStream::kMaximumVersion).U32(1).Str(kClass).Bytes(kRecord).U32(1).U32(0);
  return kFile.m_kBytes;
}

std::vector<u8> NiObjectsFile(u32 uiVersion, std::initializer_list<std::pair<std::string, std::vector<u8>>> kObjects,
                              u32 uiTopObjects) {
  NiAnimBytes kFile;
  kFile.m_kBytes.assign(kHeader.begin(), kHeader.end());
  kFile.U32(uiVersion).U32(u32(kObjects.size()));
  for (const auto& kObject : kObjects) kFile.Str(kObject.first).Bytes(kObject.second);
  kFile.U32(uiTopObjects);
  for (u32 i = 0; i < uiTopObjects; ++i) kFile.U32(i);
  return kFile.m_kBytes;
}

NiAnimBytes NiControllerPart(u8 ucExtraFlags, u32 uiTargetLink) {
  return NiAnimBytes()
      .U32(NiStream::kNullLink)
      .U8(u8(0x0C | ucExtraFlags))
      .U8(0)
      .Floats({1, 0, 0, 3})
      .U32(uiTargetLink);
}

std::vector<u8> NiRecordOf(const std::vector<u8>& kFile, const std::string& kClass) {
  // Skips version and object count (8 bytes), the name length (4) and the name: "NiMorphData" has
  // 11 characters, so its record starts 23 bytes after the header.
  const std::size_t uiStart = kHeader.size() + 8 + 4 + kClass.size();
  // The last 8 bytes are the top object count and one link; the size check keeps the unsigned
  // subtraction from wrapping.
  const std::size_t uiEnd = kFile.size() >= 8 ? kFile.size() - 8 : 0;
  if (uiStart > uiEnd) return {};
  return std::vector<u8>(kFile.begin() + std::ptrdiff_t(uiStart), kFile.begin() + std::ptrdiff_t(uiEnd));
}

std::vector<u8> NiSaveAlone(NiObject* pkObject) { return zmtest::NifBytes(pkObject); }

NiRefPtr<NiObject> NiLoadAlone(const std::vector<u8>& kFile) {
  NiStream kIn;
  if (!kIn.LoadMemory(kFile.data(), u32(kFile.size())) || kIn.GetObjectCount() != 1) return nullptr;
  // The returned reference is made before kIn is destroyed, so the object outlives its stream.
  return kIn.GetObjectAt(0);
}

std::vector<std::string> NiAnimViewerLines(NiObject* pkObject) {
  NiTArray<char*> kStrings(8, 8);
  pkObject->AppendViewerStrings(&kStrings);
  std::vector<std::string> kLines;
  for (u32 i = 0; i < kStrings.GetSize(); ++i) kLines.push_back(kStrings.GetAt(i) != nullptr ? kStrings.GetAt(i) : "");
  NiFreeViewerStrings(kStrings);
  return kLines;
}
