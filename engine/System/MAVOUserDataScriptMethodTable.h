// Keyword tables of scriptable classes, attached to the class registration.
//
// A keyword table is a static array of {token id, handler} ended by an entry
// whose token id is 0. A class's named constants may stand in it with a null
// handler so that the table's dump lists them; they are never dispatched.
#pragma once

#include "engine/System/mavouserdata.h"
#include "platform/os/types.h"

class CMAVOCacheKelScriptCreator;
struct MAVOKelScriptMethod;

// A keyword handler: finds its object with the reader's current object,
// reads its own arguments with the reader's argument readers, returns 1.
using MAVOKelScriptHandler = int (*)(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

struct MAVOKelScriptMethod {
  u32 tokenId;
  MAVOKelScriptHandler handler;
};

// The attachment type id of keyword tables, drawn on first call.
u32 MAVOUserDataScriptMethodTableTypeId();

class CMAVOUserDataScriptMethodTable : public CMAVOUserData {
 public:
  CMAVOUserDataScriptMethodTable(CMAVOKelRegistration* registration, const MAVOKelScriptMethod* table);
  ~CMAVOUserDataScriptMethodTable() override = default;
  // Lists the table's keywords and constants (formed and discarded).
  void Dump(int depth) override;

  const MAVOKelScriptMethod* GetTable() const { return m_table; }

 private:
  const MAVOKelScriptMethod* m_table;
};
