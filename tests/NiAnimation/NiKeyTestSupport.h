// Shared pieces of the animation tests: registration, owned key arrays made
// through the key tables, and NIF files as bytes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "NiMain/NiAnimationKey.h"
#include "NiMain/NiObject.h"
#include "NiMain/NiRefPtr.h"

// The loaders of the object, scene, geometry and animation libraries and
// the key tables; idempotent.
void NiRegisterAnimationTestClasses();

// A key array of one table row, made by the row's CreateArray and freed by
// its DeleteArray.
class NiTestKeys {
 public:
  NiTestKeys(NiAnimationKey::KeyContent eContent, NiAnimationKey::KeyType eType, u32 uiCount);
  ~NiTestKeys();
  NiTestKeys(const NiTestKeys&) = delete;
  NiTestKeys& operator=(const NiTestKeys&) = delete;

  u32 Row() const { return NiAnimationKey::TableRow(m_eContent, m_eType); }
  template <class K>
  K& At(u32 i) {
    return *static_cast<K*>(NiAnimationKey::GetKeyAt(m_pkKeys, i));
  }
  // Runs the row's PrepareDerived, when it has one.
  void Prepare();
  // Gives up the array (to a key data object).
  NiAnimationKey* Release() {
    NiAnimationKey* pkKeys = m_pkKeys;
    m_pkKeys = nullptr;
    return pkKeys;
  }

  NiAnimationKey::KeyContent m_eContent;
  NiAnimationKey::KeyType m_eType;
  NiAnimationKey* m_pkKeys = nullptr;
  u32 m_uiCount = 0;
};

// Linear float keys from (time, value) pairs, made by the key type's
// CreateArray; the caller hands them to a key data object.
NiAnimationKey* NiLinearFloatKeys(std::initializer_list<std::pair<float, float>> kKeys);

// NIF files as bytes, little-endian.
class NiAnimBytes {
 public:
  NiAnimBytes& U8(u8 v) {
    m_kBytes.push_back(v);
    return *this;
  }
  NiAnimBytes& U32(u32 v) {
    for (int i = 0; i < 4; ++i) m_kBytes.push_back(u8(v >> (8 * i)));
    return *this;
  }
  NiAnimBytes& F32(float f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  NiAnimBytes& Floats(std::initializer_list<float> kValues) {
    for (float f : kValues) F32(f);
    return *this;
  }
  NiAnimBytes& Str(const std::string& kText) {
    U32(u32(kText.size()));
    m_kBytes.insert(m_kBytes.end(), kText.begin(), kText.end());
    return *this;
  }
  NiAnimBytes& Bytes(const std::vector<u8>& kBytes) {
    m_kBytes.insert(m_kBytes.end(), kBytes.begin(), kBytes.end());
    return *this;
  }
  std::vector<u8> m_kBytes;
};

// A current NIF file whose only object (and top object) is the class with
// the given record.
std::vector<u8> NiOneObjectFile(const std::string& kClass, const std::vector<u8>& kRecord);
// A NIF file of the version holding the objects in order, the first
// uiTopObjects of them as top objects.
std::vector<u8> NiObjectsFile(u32 uiVersion, std::initializer_list<std::pair<std::string, std::vector<u8>>> kObjects,
                              u32 uiTopObjects = 1);
// The controller part of a controller record: no next controller, CLAMP and
// active with the extra flag bits, frequency 1, phase 0, key range 0 to 3 s,
// then the target link.
NiAnimBytes NiControllerPart(u8 ucExtraFlags = 0, u32 uiTargetLink = 0xFFFFFFFFu);
// The record of the only object of such a file (empty when it is not one).
std::vector<u8> NiRecordOf(const std::vector<u8>& kFile, const std::string& kClass);
// The object saved alone as a file.
std::vector<u8> NiSaveAlone(NiObject* pkObject);
// The only top object of the file, or null when the load fails.
NiRefPtr<NiObject> NiLoadAlone(const std::vector<u8>& kFile);
// The description of an object as texts.
std::vector<std::string> NiAnimViewerLines(NiObject* pkObject);
