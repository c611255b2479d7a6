// The type record of a 3-D engine class: its class name (the same text that
// names the class in a NIF file and in the loader registry) and its base
// class's record. There is one constant record per class, built at compile
// time, so no start-up code runs for it. Records are compared by identity;
// only equality and writing use the name.
#pragma once

class NiTypeRecord {
 public:
  constexpr NiTypeRecord(const char* pcName, const NiTypeRecord* pkBase) : m_pcName(pcName), m_pkBase(pkBase) {}

  NiTypeRecord(const NiTypeRecord&) = delete;
  NiTypeRecord& operator=(const NiTypeRecord&) = delete;

  const char* GetName() const { return m_pcName; }
  // Null only for the root class.
  const NiTypeRecord* GetBaseRecord() const { return m_pkBase; }

 private:
  const char* m_pcName;
  const NiTypeRecord* m_pkBase;
};
