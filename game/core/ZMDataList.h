// Script data of the game: typed value lists, records and the lists that
// hold them.
//
// CAZMDataItem is a growable list of values, each a float, an integer or an
// owned string. CZMDataItem is a record (an id, a name and its values);
// CZMDataList groups records as its children, reads them from the compact
// `datalist` syntax and writes them back in the same form. The game database
// keeps its tables this way and the game status its progress records.
// CZMChampionship holds the race definitions of one championship and
// CZMPlayerStatus groups records in scripts; neither has keywords.
#pragma once

#include <cmath>
#include <limits>

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;
class CMAVOToken;

// The one float-to-integer conversion of the game state: truncation toward
// zero, saturating at the limits of the target type; NaN gives 0.
template <class T>
T ZMSaturate(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (t >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(t);
}

// One value of a list: which member holds it is kept in the list's type
// array. Eight bytes: a string is a whole host pointer.
union ZMDataCell {
  f32 f;
  s32 i;
  CMAVOString* s;
};

class CAZMDataItem {
 public:
  enum : u32 { kFloat = 1, kInt = 2, kString = 3 };

  CAZMDataItem() = default;
  // Frees every string value and both arrays.
  virtual ~CAZMDataItem();
  CAZMDataItem(const CAZMDataItem&) = delete;
  CAZMDataItem& operator=(const CAZMDataItem&) = delete;

  // One more value slot: when the capacity is below the new count it
  // becomes the old count + 3 and the arrays are reallocated. Answers the
  // new count (the count is unchanged, and 0 answered, when no memory can
  // be had).
  u32 AddSlot();
  // New arrays of the capacity holding the entries before the slot just
  // added; the old arrays are freed. False (nothing changed) without memory.
  bool Grow();
  u32 AddFloat(f32 value);
  u32 AddInt(s32 value);
  u32 AddString(const CMAVOString& value);
  // Appends the token's value by its kind (float, integer or string
  // literal); any other token is reported through the reader as "Missing
  // Data or Extra Comma" and nothing is appended. Answers the count.
  u32 AddToken(CMAVOCacheKelScriptCreator* reader, CMAVOToken* token);

  // Reads at an index at or past the count answer 0, 0.0 or "".
  f32 GetFloat(u32 index) const;
  s32 GetInt(u32 index) const;
  CMAVOString GetString(u32 index) const;
  u32 GetType(u32 index) const;
  // Value index becomes the integer (a string there is freed first); an
  // index past the count changes nothing.
  void SetInt(s32 value, u32 index);

  u32 GetCount() const { return count; }
  u32 GetCapacity() const { return capacity; }

 private:
  u32 count = 0;
  u32* types = nullptr;
  ZMDataCell* values = nullptr;
  u32 capacity = 0;
};

// A record: id and name from the base keywords or the list syntax.
class CZMDataItem : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Never takes part in the frame walk.
  CZMDataItem(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMDataItem() override = default;

  CAZMDataItem values;
};

class CZMDataList : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMDataList(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMDataList() override = default;

  // Name and id, the records in the `datalist` form, then every other
  // script child as a class block; answers 0 (the children are written).
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // The record child with that id, or null.
  CZMDataItem* FindRecord(s32 recordId);
  // The n-th record child (0-based), or null.
  CZMDataItem* RecordAt(u32 index);
  u32 RecordCount();

  static int ScriptDataItem(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDataList(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  CAZMDataItem values;
};

class CZMChampionship : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  CZMChampionship(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
};

class CZMPlayerStatus : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  CZMPlayerStatus(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
};
