// Shared fixtures of the script tests: the program's script classes and a
// few test classes registered once in the program's registry, a test object
// that logs its hooks and events, and a collector of script errors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/Pak/MAVOFile.h"
#include "NiMain/Pak/MAVOPakManager.h"
#include "engine/System/AMAVOEvent.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "tests/engine/System/kel_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace kectest {

using keltest::Join;

// Collects script errors for its lifetime.
class ErrorLog {
 public:
  ErrorLog() {
    MAVOGetTokenCacheHooks().scriptError = &ErrorLog::Hook;
    MAVOGetTokenCacheHooks().scriptErrorContext = this;
  }
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;
  std::vector<std::string> lines;

 private:
  static void Hook(const char* text, void* context) { static_cast<ErrorLog*>(context)->lines.push_back(text); }
  // Kept before the constructor sets the hook; puts it back at the end.
  const zmtest::HooksGuard<MAVOTokenCacheHooks> m_guard{MAVOGetTokenCacheHooks()};
};

inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

inline std::string Label(CMAVOKel* object) {
  const char* text = object->name.c_str();
  return text != nullptr ? text : "?";
}

// A script object with keywords "k" (integer), "f" (float), "text"
// (string), "pair" (integer, comma, float), "probe" (logs the mounted
// pack count and the reader's preloaded-file count) and "holdfile" (opens
// the named file and keeps it open while the object lives, as a streamed
// sound does).
class CTestThing : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static inline MAVOKelScriptMethod ms_methods[7] = {};

  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestThing(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOKelScript::ms_classId, ms_methods); }

  CTestThing(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKelScript(parent, r) {}
  ~CTestThing() override { delete held; }

  void OnScriptParsed() override { Log().push_back(Label(this) + ".parsed"); }
  void OnChildCreated(CMAVOKel* child) override { Log().push_back(Label(this) + ".child(" + Label(child) + ")"); }
  int OnEvent(CAMAVOEvent* event) override {
    if (event->typeId != CMAVOGeneralEvent::TypeId()) return 0;
    events.push_back(static_cast<CMAVOGeneralEvent*>(event)->eventNumber);
    return 1;
  }
  int WriteScript(CMAVOKelScriptWriter* writer) override {
    CMAVOKelScript::WriteScript(writer);
    if (k != 0) {
      writer->WriteKey("k");
      writer->WriteInt(k);
    }
    if (f != 0.0f) {
      writer->WriteKey("f");
      writer->WriteFloat(f);
    }
    if (text.Length() != 0) {
      writer->WriteKey("text");
      writer->WriteStringObject(text);
    }
    // Another object written as part of this one, as the light panel
    // writes the room's lights.
    if (alsoWrite != nullptr) writer->WriteObject(alsoWrite);
    return writeChildren ? 1 : 0;
  }

  static CTestThing* Of(CMAVOCacheKelScriptCreator* reader) {
    return static_cast<CTestThing*>(reader->GetCurrentObject());
  }
  static int K(CMAVOCacheKelScriptCreator* r, const MAVOKelScriptMethod*) {
    Of(r)->k = r->ReadInt();
    return 1;
  }
  static int F(CMAVOCacheKelScriptCreator* r, const MAVOKelScriptMethod*) {
    Of(r)->f = r->ReadFloat();
    return 1;
  }
  static int Text(CMAVOCacheKelScriptCreator* r, const MAVOKelScriptMethod*) {
    r->ReadString(Of(r)->text);
    return 1;
  }
  static int Pair(CMAVOCacheKelScriptCreator* r, const MAVOKelScriptMethod*) {
    Of(r)->k = r->ReadInt();
    r->ReadComma();
    Of(r)->f = r->ReadFloat();
    return 1;
  }
  static int Probe(CMAVOCacheKelScriptCreator* r, const MAVOKelScriptMethod*) {
    Log().push_back("packs=" + std::to_string(CMAVOPakManager::Instance()->GetPackCount()) +
                    " preloaded=" + std::to_string(r->PreloadedCount()));
    return 1;
  }

  static int HoldFile(CMAVOCacheKelScriptCreator* r, const MAVOKelScriptMethod*) {
    const CMAVOString name = r->ReadStringValue();
    delete Of(r)->held;
    Of(r)->held = new CMAVOFile(name.c_str(), 0);
    return 1;
  }

  s32 k = 0;
  f32 f = 0.0f;
  CMAVOString text;
  CMAVOFile* held = nullptr;
  bool writeChildren = true;
  CMAVOKel* alsoWrite = nullptr;
  std::vector<s32> events;
};

// Takes over "k" (noting that its own handler ran); everything else comes
// from its base classes.
class CTestDerived : public CTestThing {
 public:
  static inline u32 ms_classId = 0;
  static inline MAVOKelScriptMethod ms_methods[2] = {};
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestDerived(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CTestThing::ms_classId, ms_methods); }
  CTestDerived(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CTestThing(parent, r) {}
  static int OwnK(CMAVOCacheKelScriptCreator* r, const MAVOKelScriptMethod*) {
    Of(r)->k = r->ReadInt();
    static_cast<CTestDerived*>(Of(r))->ownK = true;
    return 1;
  }
  bool ownK = false;
};

// A class that scripts can name but whose create function makes nothing.
struct CTestAbstract {
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList*) { return nullptr; }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOKelScript::ms_classId, nullptr); }
};

// An object that is not a script object, yet named by scripts.
class CTestPlain : public CMAVOKel {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestPlain(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOKel::ms_classId, nullptr); }
  CTestPlain(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKel(parent, r) {}
};

// The program's script classes and the test classes, registered and
// finalised once per process; answers the root.
inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts>([] {
    CMAVOTokenManager* words = CMAVOTokenManager::Get();
    auto word = [words](const char* w) {
      return static_cast<u32>(words->Register(CMAVOString(w), MAVO_TOKEN_METHOD, -1));
    };
    CTestThing::ms_methods[0] = {word("k"), CTestThing::K};
    CTestThing::ms_methods[1] = {word("f"), CTestThing::F};
    CTestThing::ms_methods[2] = {word("text"), CTestThing::Text};
    CTestThing::ms_methods[3] = {word("pair"), CTestThing::Pair};
    CTestThing::ms_methods[4] = {word("probe"), CTestThing::Probe};
    CTestThing::ms_methods[5] = {word("holdfile"), CTestThing::HoldFile};
    CTestDerived::ms_methods[0] = {word("k"), CTestDerived::OwnK};
    zmtest::RegisterTestClass<CTestThing>("CTestThing");
    zmtest::RegisterTestClass<CTestDerived>("CTestDerived");
    MAVORegisterBaseClass<CTestAbstract>(CMAVOKelRegistrationManager::Get(), "CTestAbstract");
    zmtest::RegisterTestClass<CTestPlain>("CTestPlain");
  });
}

// A fresh test object under the root for each test, deleted afterwards.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    Log().clear();
    top = static_cast<CTestThing*>(CTestThing::Create(Root()));
    top->name = CMAVOString("top");
  }
  void TearDown() override { delete top; }

  // Reads a text script against an object (the test object by default).
  void Read(const std::string& text, CMAVOKel* current = nullptr, const CMAVOKelScriptCardRules* rules = nullptr) {
    zmtest::ReadScript(text, current != nullptr ? current : top, rules);
  }

  static CTestThing* Child(CMAVOKel* parent, u32 index) {
    CMAVOKel* child = parent->First();
    for (u32 i = 0; i < index && child != nullptr; ++i) child = parent->Next(child);
    return static_cast<CTestThing*>(child);
  }

  CTestThing* top = nullptr;
};

}  // namespace kectest
