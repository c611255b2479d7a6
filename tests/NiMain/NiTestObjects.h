// Small concrete classes for the object and stream tests, and a builder of
// NIF files as byte literals.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "NiMain/NiObjectNET.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTimeController.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

// A named object with a list of child links ("NiTestNode" in files): the
// record is the named-object part, then a link list.
class NiTestNode : public NiObjectNET {
  NiDeclareRTTI

      public : static NiObject*
               Create();
  void AddChild(NiObject* pkChild) { m_kChildren.Add(pkChild); }
  u32 GetChildCount() const { return m_kChildren.GetSize(); }
  NiObject* GetChild(u32 i) const { return m_kChildren.GetAt(i); }

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;

  int m_iFinished = 0;  // FinishLoading calls

  void FinishLoading() override { ++m_iFinished; }

 private:
  NiTArray<NiRefPtr<NiObject>> m_kChildren{1, 1};
};

// A concrete controller ("NiTestController") that counts the updates that
// pass the gate and remembers the key time it applied and its target's name.
class NiTestController : public NiTimeController {
  NiDeclareRTTI

      public : static NiObject*
               Create();
  NiObject* NewClone() override;
  void Update(f32 fTime) override;
  bool TargetIsValid() const override { return true; }
  bool Gate(f32 fTime) { return PassesUpdateGate(fTime); }

  int m_iApplied = 0;
  f32 m_fApplied = 0.0f;
  std::string m_kTargetName;
};

// Registers the library's loaders and the test classes'.
void NiRegisterTestLoaders();

// The description of an object as a list of texts.
std::vector<std::string> NiViewerLines(NiObject* pkObject);

// NIF files as bytes, little-endian.
class NifBytes {
 public:
  NifBytes& Line(const std::string& text) { return Raw(text + "\n"); }
  NifBytes& Raw(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  NifBytes& U32(u32 v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(u8(v >> (8 * i)));
    return *this;
  }
  NifBytes& U16(u16 v) {
    bytes.push_back(u8(v));
    bytes.push_back(u8(v >> 8));
    return *this;
  }
  NifBytes& F32(f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  NifBytes& Str(const std::string& text) { return U32(u32(text.size())).Raw(text); }
  // The usual header line, a version and an object count.
  NifBytes& Header(u32 version, u32 count) {
    return Raw("Zarmindale File Format, Version 4.2.1.0\n").U32(version).U32(count);
  }
  std::vector<u8> bytes;
};
