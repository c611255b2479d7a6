/*
 * Ties a static keyword table to a class registration and lists it for debugging. The constructor
 * passes the registration and a type id, drawn once, to the user-data base and keeps only the
 * table's address, so the table must outlive the object. Dump looks the table's token ids up in
 * the token registry to recover their names.
 */
#include "engine/System/MAVOUserDataScriptMethodTable.h"

#include <cstdio>

#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavotreeprefix.h"
#include "engine/Token/MAVOTokenManager.h"

u32 MAVOUserDataScriptMethodTableTypeId() {
  static const u32 typeId = CMAVOKelRegistrationManager::NewTypeId();
  return typeId;
}

CMAVOUserDataScriptMethodTable::CMAVOUserDataScriptMethodTable(CMAVOKelRegistration* registration,
                                                               const MAVOKelScriptMethod* table)
    : CMAVOUserData(registration, MAVOUserDataScriptMethodTableTypeId()), m_table(table) {}

void CMAVOUserDataScriptMethodTable::Dump(int) {
  // Debug aid: every line is formatted and discarded.
  CMAVOKelRegistration* registration = GetRegistration();
  char* line = static_cast<char*>(MAVOAlloc(kMAVODumpLineSize, __LINE__, __FILE__));
  if (line == nullptr || registration == nullptr || m_table == nullptr) {
    MAVOFree(line);
    return;
  }
  MAVOTreePrefix heading(line, kMAVODumpLineSize);
  registration->AddHoldingSegments(heading);
  heading.Append("UserDataScriptMethodTable:\n");
  CMAVOTokenManager* registry = CMAVOTokenManager::Get();
  // Only a token id of 0 ends the walk, so a table must have that last entry.
  for (const MAVOKelScriptMethod* entry = m_table; entry->tokenId != 0; ++entry) {
    CMAVOTokenInfo* keyword = nullptr;
    CMAVOTokenInfo* constant = nullptr;
    // The whole registry is searched for each entry, since a keyword and a constant may share one
    // id. The first of either kind is taken, and an entry with both gives two lines.
    for (CMAVOTokenInfo* info = registry->First(); info != nullptr; info = registry->Next(info)) {
      if (static_cast<u32>(info->GetId()) != entry->tokenId) continue;
      if (keyword == nullptr && info->GetKind() == MAVO_TOKEN_METHOD) keyword = info;
      if (constant == nullptr &&
          (info->GetKind() == MAVO_TOKEN_FLOAT_CONSTANT || info->GetKind() == MAVO_TOKEN_INT_CONSTANT)) {
        constant = info;
      }
    }
    if (keyword != nullptr) {
      MAVOTreePrefix prefix(line, kMAVODumpLineSize);
      registration->AddHoldingSegments(prefix);
      prefix.Append("  Param: '%s'\n", keyword->GetName().c_str());
    }
    if (constant != nullptr) {
      MAVOTreePrefix prefix(line, kMAVODumpLineSize);
      registration->AddHoldingSegments(prefix);
      // The value is held as raw bits, so a float is rebuilt from its pattern: 0x3F800000 shows as
      // 1.0000.
      if (constant->GetKind() == MAVO_TOKEN_FLOAT_CONSTANT) {
        prefix.Append("  Constant: '%s' = %8.4f\n", constant->GetName().c_str(),
                      static_cast<double>(MAVOBitsFloat(constant->GetValue())));
      } else {
        prefix.Append("  Constant: '%s' = %d\n", constant->GetName().c_str(), static_cast<s32>(constant->GetValue()));
      }
    }
  }
  MAVOFree(line);
}
