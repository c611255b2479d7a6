// Shared strings. A CMAVOString is one pointer to an interned,
// reference-counted record; there is at most one record per distinct text,
// kept in one intern table (an AVL tree keyed by a 32-bit hash of the text,
// with an index beside it for look-ups by text).
// Equality of two strings is a comparison of record pointers and copying is
// a reference-count change. The empty string is the null record, and an
// empty string equals no string, not even another empty one.
//
// Strings are built and released on the main thread: neither the records'
// counts nor the table take a lock.
#pragma once

#include "engine/Mem/MAVOHeapCreator.h"

class CMAVOStringTable;

// Node of the intern table.
class CMAVOStringTableNode {
 public:
  CMAVOStringTable* ownerTable = nullptr;  // null while not in a table
  CMAVOStringTableNode* parent = nullptr;
  CMAVOStringTableNode* left = nullptr;
  CMAVOStringTableNode* right = nullptr;
  s32 balance = 0;  // height of the right subtree minus that of the left
};

// One record per distinct text. Records and their characters live in two
// dedicated heaps.
class CMAVOStringDataPtr : public CMAVOStringTableNode {
 public:
  MAVO_ALLOC_OPERATORS

  virtual ~CMAVOStringDataPtr();

  // Each builds a record and interns it; the caller owns one reference to
  // the result. Null (the empty string) for a null or zero-length text, a
  // length of 0, a null text on either side of a join, a zero character or
  // a count of 0 (or when no memory can be had at all).
  static CMAVOStringDataPtr* Create(const char* text);
  // The first min(length, strlen(text)) characters.
  static CMAVOStringDataPtr* CreateFromLength(const char* text, s32 length);
  static CMAVOStringDataPtr* CreateJoined(const char* a, const char* b);
  static CMAVOStringDataPtr* CreateRepeated(char c, s32 count);
  static CMAVOStringDataPtr* CreateLower(const CMAVOStringDataPtr* record);
  static CMAVOStringDataPtr* CreateUpper(const CMAVOStringDataPtr* record);

  // The record of the same text already in the table (the new one is then
  // destroyed), or the new one, inserted.
  static CMAVOStringDataPtr* Intern(CMAVOStringDataPtr* record);
  static void AddRef(CMAVOStringDataPtr* record);
  // Drops one reference; the last one takes the record out of the table and
  // frees it and its text.
  static void Release(CMAVOStringDataPtr* record);

  // The character heap and the record heap, made on first use (the text
  // heap first) and kept for the whole run.
  static CMAVOHeapCreator* GetTextHeap();
  static CMAVOHeapCreator* GetRecordHeap();

  char* text = nullptr;
  u32 length = 0;
  s32 refCount = 1;
  u32 hash = 0;

 private:
  CMAVOStringDataPtr() = default;
  // A record with room for length characters and a terminator; null when
  // no memory can be had.
  static CMAVOStringDataPtr* Make(u32 length);
  // A copy of the record's text with change applied to every character.
  static CMAVOStringDataPtr* CreateCased(const CMAVOStringDataPtr* from, char (*change)(char));
};

class CMAVOStringTable {
 public:
  virtual ~CMAVOStringTable();

  // The one table, made on first use and kept for the whole run.
  static CMAVOStringTable* Get();
  // h = 2h + c over the bytes, each taken as a signed 8-bit value, wrapping
  // at 32 bits.
  static u32 Hash(const char* text);

  // The record with exactly this text, or null. A hash of 0 is computed
  // from the text (it is only needed while the index is missing).
  CMAVOStringDataPtr* Find(const char* text, u32 hash);
  // The first node, in order, that carries the hash; null when none.
  CMAVOStringTableNode* FindFirstWithHash(u32 hash);
  void Insert(CMAVOStringTableNode* node);
  void Remove(CMAVOStringTableNode* node);
  // Takes every node out (the records are not freed).
  void Clear();
  // In-order neighbours; given null, the first and the last node.
  CMAVOStringTableNode* Next(CMAVOStringTableNode* node) const;
  CMAVOStringTableNode* Prev(CMAVOStringTableNode* node) const;

  CMAVOStringTableNode* GetRoot() const { return root; }
  u32 GetCount() const { return count; }

 private:
  void ReplaceChild(CMAVOStringTableNode* parent, CMAVOStringTableNode* from, CMAVOStringTableNode* to);
  CMAVOStringTableNode* RotateLeft(CMAVOStringTableNode* x);
  CMAVOStringTableNode* RotateRight(CMAVOStringTableNode* x);
  // Rotates a subtree whose root leans by 2; answers the new root and
  // whether the subtree became lower.
  CMAVOStringTableNode* Rebalance(CMAVOStringTableNode* x, bool* lowered);
  void RetraceRemoval(CMAVOStringTableNode* n);

  // The tree's hash gives texts that differ only early on one value (it
  // keeps just the last 32 characters), and such a run is searched one
  // record at a time. Look-ups by text go through an open-addressed index
  // keyed by a well-mixed hash of the whole text instead; the tree and its
  // order stay as they are. The index is at most half full; without memory
  // to grow it, it is dropped and look-ups search the tree until a later
  // insertion can make it again.
  struct IndexSlot {
    CMAVOStringDataPtr* record;
    u32 key;
  };
  static u32 IndexKey(const char* text);
  void InsertInTree(CMAVOStringTableNode* node);
  bool BuildIndex(u32 size);
  void IndexAdd(CMAVOStringDataPtr* record, u32 key);
  void IndexRemove(CMAVOStringDataPtr* record);

  CMAVOStringTableNode* root = nullptr;
  u32 count = 0;
  IndexSlot* index = nullptr;
  u32 indexSize = 0;  // a power of two, or 0 without an index
  u32 indexCount = 0;
};

// Writes the decimal text of value into buffer (at least 12 bytes); every
// caller passes a radix of 10.
char* MAVOIntToText(s32 value, char* buffer, int radix);

class CMAVOString {
 public:
  CMAVOString() = default;
  CMAVOString(const CMAVOString& other);
  CMAVOString(const char* text);  // NOLINT: texts convert implicitly
  CMAVOString(const char* text, s32 length);
  CMAVOString(const char* a, const char* b);
  explicit CMAVOString(s32 value);
  explicit CMAVOString(u32 value);
  CMAVOString(char c, s32 count);
  virtual ~CMAVOString();

  CMAVOString& operator=(const CMAVOString& other);
  bool operator==(const CMAVOString& other) const;
  bool operator!=(const CMAVOString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;
  CMAVOString& operator+=(const CMAVOString& other);
  CMAVOString& operator+=(const char* text);

  // The characters; null for the empty string.
  const char* c_str() const;
  u32 Length() const;
  // The character as a signed value; 0 for the empty string and past the end.
  s32 operator[](u32 index) const;
  // Index of the first occurrence at or after start, else -1.
  s32 Find(const char* text, u32 start = 0) const;
  s32 Find(char c, u32 start = 0) const;
  CMAVOString Left(u32 n) const;
  CMAVOString Right(u32 n) const;
  CMAVOString Mid(u32 start) const;
  CMAVOString DropRight(u32 n) const;
  void MakeLower();
  void MakeUpper();

  CMAVOStringDataPtr* GetData() const { return data; }

 private:
  CMAVOStringDataPtr* data = nullptr;
};

CMAVOString operator+(const CMAVOString& a, const CMAVOString& b);
CMAVOString operator+(const CMAVOString& a, const char* b);
CMAVOString operator+(const char* a, const CMAVOString& b);
