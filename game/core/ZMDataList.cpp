/*
 * Stores typed values and turns the `datalist` script syntax into record objects and back. The
 * script reader calls the two keyword handlers with the list as its current object; `dataitem`
 * appends to the list's own values, while `datalist` makes one child record for each entry. Both
 * go through ReadValue and AddToken, which pick the stored type from the token kind, so a value
 * keeps the type it was written with. CAZMDataItem owns its strings and two parallel arrays, which
 * must stay in step with the count. WriteScript walks the same children and puts them out in the
 * order ScriptDataList reads them.
 */
#include "game/core/ZMDataList.h"

#include <iterator>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"

namespace {

// A null token counts as no match, so the result of NextToken can be passed at the end of the
// input without a check.
bool DataListIsChar(const CMAVOToken* token, char c) {
  return token != nullptr && token->GetKind() == MAVO_TOKEN_CHAR && token->GetChar() == c;
}

// Needs a token that is not null; both callers test for the end of the input first.
bool IsLiteral(const CMAVOToken* token) {
  const u32 kind = token->GetKind();
  return kind == MAVO_TOKEN_FLOAT || kind == MAVO_TOKEN_INT || kind == MAVO_TOKEN_STRING;
}

// Reads one value into the list. A token that is no literal is reported
// and given back to the reader, so a closing brace or the next keyword is
// not swallowed; answers whether a literal was read.
bool ReadValue(CMAVOCacheKelScriptCreator* reader, CAZMDataItem& values) {
  CMAVOToken* token = reader->NextToken();
  if (token == nullptr) {
    reader->ReportError(nullptr, "Missing Data or Extra Comma");
    return false;
  }
  // AddToken reports a token that is no literal, so only the step back is left to do here.
  values.AddToken(reader, token);
  if (IsLiteral(token)) return true;
  reader->StepBack();
  return false;
}

// The cast is unchecked. It holds because the handlers that use it are in the keyword table of
// CZMDataList alone.
CZMDataList* CurrentList(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMDataList*>(reader->GetCurrentObject());
}

}  // namespace

// ---- CAZMDataItem ------------------------------------------------------------------------

CAZMDataItem::~CAZMDataItem() {
  for (u32 i = 0; i < count; ++i) {
    // The cells are a union, so the type array alone tells which of them hold a pointer to free.
    if (types[i] == kString) MAVODelete(values[i].s);
  }
  MAVOFree(types);
  MAVOFree(values);
}

// Expects count and capacity to be raised already by AddSlot. Both new arrays are had before an
// old one is freed, so a failure leaves the old entries whole.
bool CAZMDataItem::Grow() {
  auto* newTypes = static_cast<u32*>(MAVOAlloc(sizeof(u32) * capacity, __LINE__, __FILE__));
  auto* newValues = static_cast<ZMDataCell*>(MAVOAlloc(sizeof(ZMDataCell) * capacity, __LINE__, __FILE__));
  if (newTypes == nullptr || newValues == nullptr) {
    // One of the two may be null here, so this relies on MAVOFree taking null, as the destructor
    // of an empty list does.
    MAVOFree(newTypes);
    MAVOFree(newValues);
    return false;
  }
  // Every entry but the slot just added.
  for (u32 i = 0; i + 1 < count; ++i) {
    newTypes[i] = types[i];
    newValues[i] = values[i];
  }
  MAVOFree(types);
  MAVOFree(values);
  types = newTypes;
  values = newValues;
  return true;
}

// The type and cell of the new slot are left unset; the caller must fill both at once, since the
// destructor reads the type of each counted entry.
u32 CAZMDataItem::AddSlot() {
  const u32 oldCount = count;
  const u32 oldCapacity = capacity;
  ++count;
  if (capacity < count) {
    // The first value makes room for 3, the fourth for 6 and the seventh for 9.
    capacity = oldCount + 3;
    if (!Grow()) {
      // Both numbers go back, so the count cannot run past the arrays that are still in place.
      count = oldCount;
      capacity = oldCapacity;
      return 0;
    }
  }
  return count;
}

// When no slot can be had the answer is the old count, so a caller sees the failure only by
// comparing it with the count before the call. AddInt and AddString answer the same way.
u32 CAZMDataItem::AddFloat(f32 value) {
  if (AddSlot() == 0) return count;
  types[count - 1] = kFloat;
  values[count - 1].f = value;
  return count;
}

u32 CAZMDataItem::AddInt(s32 value) {
  if (AddSlot() == 0) return count;
  types[count - 1] = kInt;
  values[count - 1].i = value;
  return count;
}

// The copy is made before the slot is added. The other way round, a failed block would leave a
// counted slot with no type or string in it.
u32 CAZMDataItem::AddString(const CMAVOString& value) {
  // The string class has no engine operators: built by hand in an engine
  // block and freed with MAVODelete.
  void* block = MAVOAlloc(sizeof(CMAVOString), __LINE__, __FILE__);
  if (block == nullptr) return count;
  CMAVOString* copy = ::new (block) CMAVOString(value);
  if (AddSlot() == 0) {
    // No slot refers to the copy yet, so it has to be freed here.
    MAVODelete(copy);
    return count;
  }
  types[count - 1] = kString;
  values[count - 1].s = copy;
  return count;
}

// A null token is switched on as 0 to reach the default case, where it is reported like a token of
// the wrong kind.
u32 CAZMDataItem::AddToken(CMAVOCacheKelScriptCreator* reader, CMAVOToken* token) {
  switch (token != nullptr ? token->GetKind() : 0) {
    case MAVO_TOKEN_FLOAT:
      return AddFloat(token->GetFloat());
    case MAVO_TOKEN_INT:
      return AddInt(token->GetInt());
    case MAVO_TOKEN_STRING:
      return AddString(token->GetString());
    default:
      if (reader != nullptr) reader->ReportError(token, "Missing Data or Extra Comma");
      return count;
  }
}

// An integer converts, so 3 reads as 3.0; a string is not parsed and reads as 0.0.
f32 CAZMDataItem::GetFloat(u32 index) const {
  if (index >= count) return 0.0f;
  switch (types[index]) {
    case kFloat:
      return values[index].f;
    case kInt:
      return static_cast<f32>(values[index].i);
    default:
      return 0.0f;
  }
}

// A stored 2.9 reads as 2, -2.9 as -2, and 1e12 as 2147483647, the limit of the type.
s32 CAZMDataItem::GetInt(u32 index) const {
  if (index >= count) return 0;
  switch (types[index]) {
    case kFloat:
      return ZMSaturate<s32>(values[index].f);
    case kInt:
      return values[index].i;
    default:
      return 0;
  }
}

// Answers a copy, so the caller's string outlives a later SetInt. Numbers are not turned into
// text.
CMAVOString CAZMDataItem::GetString(u32 index) const {
  if (index >= count || types[index] != kString) return CMAVOString();
  return *values[index].s;
}

// 0 lies outside the type enum and so means that there is no such value.
u32 CAZMDataItem::GetType(u32 index) const { return index < count ? types[index] : 0; }

void CAZMDataItem::SetInt(s32 value, u32 index) {
  if (index >= count) return;
  // The string has to go before the cell is written, because the integer overlays its pointer.
  if (types[index] == kString) MAVODelete(values[index].s);
  types[index] = kInt;
  values[index].i = value;
}

// ---- CZMDataItem ------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMDataItem)

void CZMDataItem::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CZMDataItem::CZMDataItem(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
}

// ---- CZMDataList ------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMDataList)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kListKeywords[] = {
    {"dataitem", CZMDataList::ScriptDataItem},
    {"datalist", CZMDataList::ScriptDataList},
};
// One entry longer than the keyword table, which leaves a zeroed entry after the last keyword.
MAVOKelScriptMethod s_listMethods[std::size(kListKeywords) + 1] = {};

}  // namespace

// Hands over the address of the method array; RegisterWords is what fills it from the keyword
// table.
void CZMDataList::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_listMethods);
}

void CZMDataList::RegisterWords() { MAVORegisterScriptWords(s_listMethods, kListKeywords); }

CZMDataList::CZMDataList(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
}

// Looks at direct children only, so records inside a nested list are not found. With duplicate ids
// the first child wins.
CZMDataItem* CZMDataList::FindRecord(s32 recordId) {
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (child->id == recordId && child->IsA(CZMDataItem::ms_classId)) return static_cast<CZMDataItem*>(child);
  }
  return nullptr;
}

CZMDataItem* CZMDataList::RecordAt(u32 index) {
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (!child->IsA(CZMDataItem::ms_classId)) continue;
    // The index drops only on record children: with a record, a list and a record as children,
    // index 1 is the second record.
    if (index-- == 0) return static_cast<CZMDataItem*>(child);
  }
  return nullptr;
}

// Uses the same class test as RecordAt, so the indexes below this count are the ones RecordAt can
// answer.
u32 CZMDataList::RecordCount() {
  u32 n = 0;
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (child->IsA(CZMDataItem::ms_classId)) ++n;
  }
  return n;
}

int CZMDataList::ScriptDataItem(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CAZMDataItem& values = CurrentList(reader)->values;
  while (ReadValue(reader, values)) {
    CMAVOToken* next = reader->NextToken();
    if (next == nullptr) break;
    if (!DataListIsChar(next, ',')) {
      reader->StepBack();
      break;
    }
  }
  return 1;
}

// In `{ 5, "a", 10, 20 6, "b" }` the first record gets id 5, name a and the values 10 and 20. The
// 6 has no comma before it, so it starts the next record. The brace ends the block.
int CZMDataList::ScriptDataList(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMDataList* list = CurrentList(reader);
  CMAVOToken* token = reader->NextToken();
  if (!DataListIsChar(token, '{')) {
    reader->ReportError(token, "Missing open brace");
    // The token may be the next keyword, so it is given back and the script goes on from there.
    if (token != nullptr) reader->StepBack();
    return 1;
  }
  token = reader->NextToken();
  // Records until a single character (the closing brace) ends the block.
  while (token != nullptr && token->GetKind() != MAVO_TOKEN_CHAR) {
    if (!IsLiteral(token)) {
      // A keyword or name where a record's id belongs: reported and passed
      // over, so the block still ends at its brace.
      reader->ReportError(token, "Missing Data or Extra Comma");
      token = reader->NextToken();
      continue;
    }
    // The new record becomes a child of the list. If none can be made, the entry is still read to
    // its end, so the entries after it stay in step.
    CMAVOKel* object = CMAVOKelSystem::Get()->CreateObject(CZMDataItem::ms_classId, list);
    CZMDataItem* record = static_cast<CZMDataItem*>(object);
    CAZMDataItem scratch;  // the values of a record that could not be made
    CAZMDataItem& values = record != nullptr ? record->values : scratch;
    const s32 recordId = token->GetInt();
    reader->ReadComma();
    CMAVOString recordName;
    reader->ReadString(recordName);
    if (record != nullptr) {
      record->id = recordId;
      record->name = recordName;
    }
    token = reader->NextToken();
    while (DataListIsChar(token, ',')) {
      // The answer can be ignored, since a bad token is given back and read again below. In
      // `10,,20` the second comma is reported, then taken as the separator before 20.
      ReadValue(reader, values);
      token = reader->NextToken();
    }
  }
  return 1;
}

int CZMDataList::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteNameAndId(writer);
  if (RecordCount() != 0) {
    writer->WriteKey("datalist");
    writer->WriteKey("{");
    writer->WriteKey("");
    for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
      if (!child->IsA(CZMDataItem::ms_classId)) continue;
      CZMDataItem* record = static_cast<CZMDataItem*>(child);
      writer->WriteInt(record->id);
      writer->WriteStringObject(record->name);
      const CAZMDataItem& values = record->values;
      for (u32 i = 0; i < values.GetCount(); ++i) {
        switch (values.GetType(i)) {
          case CAZMDataItem::kFloat:
            writer->WriteFloat(values.GetFloat(i));
            break;
          case CAZMDataItem::kInt:
            writer->WriteInt(values.GetInt(i));
            break;
          // Only three types are ever stored, so what is left here is a string.
          default:
            writer->WriteStringObject(values.GetString(i));
            break;
        }
      }
      writer->WriteKey("");
    }
    writer->WriteKey("}");
  }
  // Script children that are not records follow as blocks of their own; children that are not
  // script objects are left out.
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (child->IsA(CMAVOKelScript::ms_classId) && !child->IsA(CZMDataItem::ms_classId)) writer->WriteObject(child);
  }
  return 0;
}

// ---- Grouping classes -----------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMChampionship)

void CZMChampionship::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

// Leaves enablestage as the base constructor set it, unlike the other classes here, which clear
// it.
CZMChampionship::CZMChampionship(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {}

MAVO_DEFINE_CREATE(CZMPlayerStatus)

void CZMPlayerStatus::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CZMPlayerStatus::CZMPlayerStatus(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
}
