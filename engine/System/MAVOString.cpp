#include "engine/System/MAVOString.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/Mem/MAVOSmallObjAllocator.h"
#include "engine/Mem/MAVOSystemAllocator.h"

// ---- Heaps -----------------------------------------------------------------------
//
// The console's heaps held 262168 bytes of characters and 360000 bytes of
// records. Characters take the same room here, so the text heap keeps its
// size; a record holds six pointers on a 64-bit host, so the record heap
// holds as many records as the console's did (360000 bytes of 64-byte heap
// blocks) at the host's record block size. Should either heap fill up, the
// block comes from the default small-block allocator instead (a text too
// long for it goes on to the system allocator): a string never silently
// loses its text, every block still goes back to the owner its header
// names, and the many records of a long script cost no walk over the
// system heap's free list each.
namespace {
constexpr u32 kTextHeapSize = 262168;
constexpr u32 kConsoleRecordBlock = 64;
constexpr u32 kRecordHeapSize =
    360000 / kConsoleRecordBlock * MAVOHeapNeed(sizeof(CMAVOStringDataPtr) + kMAVOBlockHeaderSize);

CMAVOHeapCreator* MakeStringHeap(u32 size) {
  // The heap's block comes from the default allocator, never from a
  // temporary heap that a scope has made current.
  MAVORefPtr saved = MAVOCurrentAllocator;
  MAVOCurrentAllocator = nullptr;
  CMAVOHeapCreator* heap = MAVO_NEW CMAVOHeapCreator(size);
  MAVOCurrentAllocator = saved;
  if (heap == nullptr) OSPanic(__FILE__, __LINE__, "No memory for a string heap\n");
  heap->AddRef();  // held for the whole run
  return heap;
}

void* AllocFrom(CMAVOHeapCreator* heap, u32 size, int line) {
  void* p = MAVOAllocIn(heap, size, line, __FILE__);
  if (p == nullptr) p = MAVOAllocIn(CMAVOSmallObjAllocator::Get(), size, line, __FILE__);
  return p;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
}  // namespace

CMAVOHeapCreator* CMAVOStringDataPtr::GetTextHeap() {
  static CMAVOHeapCreator* const heap = MakeStringHeap(kTextHeapSize);
  return heap;
}

CMAVOHeapCreator* CMAVOStringDataPtr::GetRecordHeap() {
  GetTextHeap();
  static CMAVOHeapCreator* const heap = MakeStringHeap(kRecordHeapSize);
  return heap;
}

// ---- Records ----------------------------------------------------------------------

CMAVOStringDataPtr::~CMAVOStringDataPtr() { MAVOFree(text); }

CMAVOStringDataPtr* CMAVOStringDataPtr::Make(u32 length) {
  void* place = AllocFrom(GetRecordHeap(), sizeof(CMAVOStringDataPtr), __LINE__);
  if (place == nullptr) return nullptr;
  CMAVOStringDataPtr* record = ::new (place) CMAVOStringDataPtr();
  record->text = static_cast<char*>(AllocFrom(GetTextHeap(), length + 1, __LINE__));
  if (record->text == nullptr) {
    delete record;
    return nullptr;
  }
  record->length = length;
  record->text[length] = '\0';
  return record;
}

CMAVOStringDataPtr* CMAVOStringDataPtr::Create(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  // Most texts are interned already (names are made again and again from
  // script text): look first, and build a record only for a new text. The
  // result is the same as building one and interning it.
  CMAVOStringDataPtr* found = CMAVOStringTable::Get()->Find(text, CMAVOStringTable::Hash(text));
  if (found != nullptr) {
    AddRef(found);
    return found;
  }
  const u32 length = static_cast<u32>(std::strlen(text));
  CMAVOStringDataPtr* record = Make(length);
  if (record == nullptr) return nullptr;
  std::memcpy(record->text, text, length);
  return Intern(record);
}

CMAVOStringDataPtr* CMAVOStringDataPtr::CreateFromLength(const char* text, s32 length) {
  if (text == nullptr || length <= 0) return nullptr;
  const u32 n = static_cast<u32>(strnlen(text, static_cast<std::size_t>(length)));
  CMAVOStringDataPtr* record = Make(n);
  if (record == nullptr) return nullptr;
  std::memcpy(record->text, text, n);
  return Intern(record);
}

CMAVOStringDataPtr* CMAVOStringDataPtr::CreateJoined(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return nullptr;
  const u32 na = static_cast<u32>(std::strlen(a));
  const u32 nb = static_cast<u32>(std::strlen(b));
  CMAVOStringDataPtr* record = Make(na + nb);
  if (record == nullptr) return nullptr;
  std::memcpy(record->text, a, na);
  std::memcpy(record->text + na, b, nb);
  return Intern(record);
}

CMAVOStringDataPtr* CMAVOStringDataPtr::CreateRepeated(char c, s32 count) {
  if (c == '\0' || count <= 0) return nullptr;
  CMAVOStringDataPtr* record = Make(static_cast<u32>(count));
  if (record == nullptr) return nullptr;
  std::memset(record->text, c, static_cast<std::size_t>(count));
  return Intern(record);
}

CMAVOStringDataPtr* CMAVOStringDataPtr::CreateCased(const CMAVOStringDataPtr* from, char (*change)(char)) {
  if (from == nullptr) return nullptr;
  CMAVOStringDataPtr* record = Make(from->length);
  if (record == nullptr) return nullptr;
  for (u32 i = 0; i < from->length; ++i) record->text[i] = change(from->text[i]);
  return Intern(record);
}

CMAVOStringDataPtr* CMAVOStringDataPtr::CreateLower(const CMAVOStringDataPtr* record) {
  return CreateCased(record, [](char c) { return IsUpper(c) ? static_cast<char>(c + 32) : c; });
}

CMAVOStringDataPtr* CMAVOStringDataPtr::CreateUpper(const CMAVOStringDataPtr* record) {
  return CreateCased(record, [](char c) { return IsLower(c) ? static_cast<char>(c - 32) : c; });
}

CMAVOStringDataPtr* CMAVOStringDataPtr::Intern(CMAVOStringDataPtr* record) {
  CMAVOStringTable* table = CMAVOStringTable::Get();
  const u32 hash = CMAVOStringTable::Hash(record->text);
  CMAVOStringDataPtr* found = table->Find(record->text, hash);
  if (found != nullptr) {
    delete record;
    AddRef(found);
    return found;
  }
  record->hash = hash;
  table->Insert(record);
  return record;
}

void CMAVOStringDataPtr::AddRef(CMAVOStringDataPtr* record) {
  if (record != nullptr) ++record->refCount;
}

void CMAVOStringDataPtr::Release(CMAVOStringDataPtr* record) {
  if (record == nullptr) return;
  if (--record->refCount != 0) return;
  if (record->ownerTable != nullptr) record->ownerTable->Remove(record);
  delete record;
}

// ---- Intern table -------------------------------------------------------------------

CMAVOStringTable::~CMAVOStringTable() {
  Clear();
  MAVOFree(index);
}

CMAVOStringTable* CMAVOStringTable::Get() {
  // Kept for the whole run, so strings released by static destructors still
  // find it.
  alignas(CMAVOStringTable) static unsigned char storage[sizeof(CMAVOStringTable)];
  static CMAVOStringTable* const table = ::new (storage) CMAVOStringTable();
  return table;
}

u32 CMAVOStringTable::Hash(const char* text) {
  u32 h = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    h = 2 * h + static_cast<u32>(static_cast<s32>(static_cast<s8>(*p)));
  }
  return h;
}

CMAVOStringTableNode* CMAVOStringTable::FindFirstWithHash(u32 hash) {
  CMAVOStringTableNode* n = root;
  while (n != nullptr) {
    const u32 h = static_cast<CMAVOStringDataPtr*>(n)->hash;
    if (hash == h) break;
    n = hash > h ? n->right : n->left;
  }
  if (n == nullptr) return nullptr;
  for (CMAVOStringTableNode* p = Prev(n); p != nullptr && static_cast<CMAVOStringDataPtr*>(p)->hash == hash;
       p = Prev(p)) {
    n = p;
  }
  return n;
}

// ---- Index by text ----------------------------------------------------------------

u32 CMAVOStringTable::IndexKey(const char* text) {
  // FNV-1a over the bytes, then a final avalanche so that the low bits,
  // which pick the slot, depend on every character.
  u32 h = 2166136261u;
  for (const char* p = text; *p != '\0'; ++p) h = (h ^ static_cast<u8>(*p)) * 16777619u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

namespace {
// An empty index of size slots from the system allocator (the index lives
// as long as the table, never in a temporary heap a scope has made
// current), or null without memory for it.
template <class Slot>
Slot* NewIndex(u32 size) {
  auto* slots = static_cast<Slot*>(MAVOAllocIn(CMAVOSystemAllocator::Get(), size * sizeof(Slot), __LINE__, __FILE__));
  if (slots != nullptr) {
    for (u32 i = 0; i < size; ++i) slots[i] = Slot{nullptr, 0};
  }
  return slots;
}
}  // namespace

bool CMAVOStringTable::BuildIndex(u32 size) {
  IndexSlot* slots = NewIndex<IndexSlot>(size);
  if (slots == nullptr) return false;
  MAVOFree(index);
  index = slots;
  indexSize = size;
  indexCount = 0;
  for (CMAVOStringTableNode* n = Next(nullptr); n != nullptr; n = Next(n)) {
    CMAVOStringDataPtr* record = static_cast<CMAVOStringDataPtr*>(n);
    IndexAdd(record, IndexKey(record->text));
  }
  return true;
}

void CMAVOStringTable::IndexAdd(CMAVOStringDataPtr* record, u32 key) {
  u32 i = key & (indexSize - 1);
  while (index[i].record != nullptr) i = (i + 1) & (indexSize - 1);
  index[i] = IndexSlot{record, key};
  ++indexCount;
}

void CMAVOStringTable::IndexRemove(CMAVOStringDataPtr* record) {
  const u32 mask = indexSize - 1;
  u32 i = IndexKey(record->text) & mask;
  while (index[i].record != record) {
    if (index[i].record == nullptr) return;  // not indexed
    i = (i + 1) & mask;
  }
  // Backward shift: move up every later slot of the run that may sit at the
  // hole, so that no search stops early at an empty slot.
  for (u32 j = (i + 1) & mask; index[j].record != nullptr; j = (j + 1) & mask) {
    const u32 home = index[j].key & mask;
    // The entry at j may fill the hole at i unless its home lies in (i, j].
    const bool homeBetween = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!homeBetween) {
      index[i] = index[j];
      i = j;
    }
  }
  index[i] = IndexSlot{nullptr, 0};
  --indexCount;
}

CMAVOStringDataPtr* CMAVOStringTable::Find(const char* text, u32 hash) {
  if (index != nullptr) {
    const u32 key = IndexKey(text);
    for (u32 i = key & (indexSize - 1); index[i].record != nullptr; i = (i + 1) & (indexSize - 1)) {
      if (index[i].key == key && std::strcmp(index[i].record->text, text) == 0) return index[i].record;
    }
    return nullptr;
  }
  if (hash == 0) hash = Hash(text);
  for (CMAVOStringTableNode* n = FindFirstWithHash(hash);
       n != nullptr && static_cast<CMAVOStringDataPtr*>(n)->hash == hash; n = Next(n)) {
    CMAVOStringDataPtr* record = static_cast<CMAVOStringDataPtr*>(n);
    if (std::strcmp(record->text, text) == 0) return record;
  }
  return nullptr;
}

CMAVOStringTableNode* CMAVOStringTable::Next(CMAVOStringTableNode* n) const {
  if (n == nullptr) {
    n = root;
    while (n != nullptr && n->left != nullptr) n = n->left;
    return n;
  }
  if (n->right != nullptr) {
    n = n->right;
    while (n->left != nullptr) n = n->left;
    return n;
  }
  while (n->parent != nullptr && n == n->parent->right) n = n->parent;
  return n->parent;
}

CMAVOStringTableNode* CMAVOStringTable::Prev(CMAVOStringTableNode* n) const {
  if (n == nullptr) {
    n = root;
    while (n != nullptr && n->right != nullptr) n = n->right;
    return n;
  }
  if (n->left != nullptr) {
    n = n->left;
    while (n->right != nullptr) n = n->right;
    return n;
  }
  while (n->parent != nullptr && n == n->parent->left) n = n->parent;
  return n->parent;
}

void CMAVOStringTable::ReplaceChild(CMAVOStringTableNode* parent, CMAVOStringTableNode* from,
                                    CMAVOStringTableNode* to) {
  if (parent == nullptr) {
    root = to;
  } else if (parent->left == from) {
    parent->left = to;
  } else {
    parent->right = to;
  }
  if (to != nullptr) to->parent = parent;
}

CMAVOStringTableNode* CMAVOStringTable::RotateLeft(CMAVOStringTableNode* x) {
  CMAVOStringTableNode* y = x->right;
  ReplaceChild(x->parent, x, y);
  x->right = y->left;
  if (y->left != nullptr) y->left->parent = x;
  y->left = x;
  x->parent = y;
  return y;
}

CMAVOStringTableNode* CMAVOStringTable::RotateRight(CMAVOStringTableNode* x) {
  CMAVOStringTableNode* y = x->left;
  ReplaceChild(x->parent, x, y);
  x->left = y->right;
  if (y->right != nullptr) y->right->parent = x;
  y->right = x;
  x->parent = y;
  return y;
}

CMAVOStringTableNode* CMAVOStringTable::Rebalance(CMAVOStringTableNode* x, bool* lowered) {
  const s32 side = x->balance > 0 ? 1 : -1;  // the heavy side
  CMAVOStringTableNode* y = side > 0 ? x->right : x->left;
  if (y->balance == -side) {
    // Double rotation: the child leans the other way.
    CMAVOStringTableNode* z = side > 0 ? y->left : y->right;
    if (side > 0) {
      RotateRight(y);
      RotateLeft(x);
    } else {
      RotateLeft(y);
      RotateRight(x);
    }
    x->balance = z->balance == side ? -side : 0;
    y->balance = z->balance == -side ? side : 0;
    z->balance = 0;
    *lowered = true;
    return z;
  }
  CMAVOStringTableNode* top = side > 0 ? RotateLeft(x) : RotateRight(x);
  if (y->balance == 0) {
    // Only after a removal: the height stays, both lean by one.
    x->balance = side;
    y->balance = -side;
    *lowered = false;
  } else {
    x->balance = 0;
    y->balance = 0;
    *lowered = true;
  }
  return top;
}

void CMAVOStringTable::Insert(CMAVOStringTableNode* node) {
  InsertInTree(node);
  CMAVOStringDataPtr* record = static_cast<CMAVOStringDataPtr*>(node);
  if (indexSize != 0 && (indexCount + 1) * 2 <= indexSize) {
    IndexAdd(record, IndexKey(record->text));
    return;
  }
  u32 size = indexSize != 0 ? indexSize * 2 : 64;
  while (size < count * 2) size *= 2;
  if (index != nullptr) {
    // A full index holds every record but the new one: each slot moves by
    // the key it keeps, without a walk over the tree or the texts.
    if (IndexSlot* slots = NewIndex<IndexSlot>(size)) {
      IndexSlot* old = index;
      const u32 oldSize = indexSize;
      index = slots;
      indexSize = size;
      indexCount = 0;
      for (u32 i = 0; i < oldSize; ++i) {
        if (old[i].record != nullptr) IndexAdd(old[i].record, old[i].key);
      }
      MAVOFree(old);
      IndexAdd(record, IndexKey(record->text));
      return;
    }
  } else if (BuildIndex(size)) {
    return;  // made from the tree, the new record included
  }
  // No room for a larger index: the tree serves look-ups until a later
  // insertion finds room to make it again.
  MAVOFree(index);
  index = nullptr;
  indexSize = indexCount = 0;
}

void CMAVOStringTable::InsertInTree(CMAVOStringTableNode* node) {
  ++count;
  node->ownerTable = this;
  node->left = node->right = nullptr;
  node->balance = 0;
  if (root == nullptr) {
    node->parent = nullptr;
    root = node;
    return;
  }
  const u32 hash = static_cast<CMAVOStringDataPtr*>(node)->hash;
  CMAVOStringTableNode* p = root;
  for (;;) {
    // Equal hashes go right, so they stay in the order of insertion.
    CMAVOStringTableNode*& slot = hash >= static_cast<CMAVOStringDataPtr*>(p)->hash ? p->right : p->left;
    if (slot == nullptr) {
      slot = node;
      node->parent = p;
      break;
    }
    p = slot;
  }
  p->balance += node == p->right ? 1 : -1;
  CMAVOStringTableNode* n = p;
  for (;;) {
    if (n->balance == 0) break;
    if (n->balance == 2 || n->balance == -2) {
      bool lowered;
      Rebalance(n, &lowered);
      break;
    }
    CMAVOStringTableNode* g = n->parent;
    if (g == nullptr) break;
    g->balance += n == g->right ? 1 : -1;
    n = g;
  }
}

void CMAVOStringTable::RetraceRemoval(CMAVOStringTableNode* n) {
  while (n != nullptr) {
    if (n->balance == 1 || n->balance == -1) break;  // height unchanged
    if (n->balance == 2 || n->balance == -2) {
      bool lowered;
      n = Rebalance(n, &lowered);
      if (!lowered) break;
    }
    // This subtree became lower: its parent leans away from it.
    CMAVOStringTableNode* g = n->parent;
    if (g == nullptr) break;
    g->balance += n == g->left ? 1 : -1;
    n = g;
  }
}

void CMAVOStringTable::Remove(CMAVOStringTableNode* node) {
  if (index != nullptr) IndexRemove(static_cast<CMAVOStringDataPtr*>(node));
  --count;
  CMAVOStringTableNode* parent = node->parent;
  CMAVOStringTableNode* retraceFrom;
  if (node->left == nullptr && node->right == nullptr) {
    if (parent != nullptr) parent->balance += node == parent->left ? 1 : -1;
    ReplaceChild(parent, node, nullptr);
    retraceFrom = parent;
  } else {
    // The in-order predecessor replaces a node that leans left or not at
    // all, the successor one that leans right.
    const bool usePredecessor = node->balance <= 0;
    CMAVOStringTableNode* r = usePredecessor ? node->left : node->right;
    if (usePredecessor) {
      while (r->right != nullptr) r = r->right;
    } else {
      while (r->left != nullptr) r = r->left;
    }
    CMAVOStringTableNode* rParent = r->parent;
    CMAVOStringTableNode* rChild = r->left != nullptr ? r->left : r->right;
    rParent->balance += r == rParent->left ? 1 : -1;
    ReplaceChild(rParent, r, rChild);

    r->left = node->left;
    r->right = node->right;
    r->balance = node->balance;
    if (r->left != nullptr) r->left->parent = r;
    if (r->right != nullptr) r->right->parent = r;
    ReplaceChild(parent, node, r);
    retraceFrom = rParent == node ? r : rParent;
  }
  node->ownerTable = nullptr;
  node->parent = node->left = node->right = nullptr;
  node->balance = 0;
  RetraceRemoval(retraceFrom);
}

void CMAVOStringTable::Clear() {
  while (root != nullptr) Remove(root);
}

// ---- Strings --------------------------------------------------------------------------

char* MAVOIntToText(s32 value, char* buffer, int) {
  std::snprintf(buffer, 12, "%d", value);
  return buffer;
}

CMAVOString::CMAVOString(const CMAVOString& other) : data(other.data) { CMAVOStringDataPtr::AddRef(data); }
CMAVOString::CMAVOString(const char* text) : data(CMAVOStringDataPtr::Create(text)) {}
CMAVOString::CMAVOString(const char* text, s32 length) : data(CMAVOStringDataPtr::CreateFromLength(text, length)) {}
CMAVOString::CMAVOString(const char* a, const char* b) : data(CMAVOStringDataPtr::CreateJoined(a, b)) {}
CMAVOString::CMAVOString(s32 value) {
  char buffer[12];
  data = CMAVOStringDataPtr::Create(MAVOIntToText(value, buffer, 10));
}
CMAVOString::CMAVOString(u32 value) : CMAVOString(static_cast<s32>(value)) {}
CMAVOString::CMAVOString(char c, s32 count) : data(CMAVOStringDataPtr::CreateRepeated(c, count)) {}

CMAVOString::~CMAVOString() { CMAVOStringDataPtr::Release(data); }

CMAVOString& CMAVOString::operator=(const CMAVOString& other) {
  CMAVOStringDataPtr::AddRef(other.data);
  CMAVOStringDataPtr::Release(data);
  data = other.data;
  return *this;
}

bool CMAVOString::operator==(const CMAVOString& other) const { return data != nullptr && data == other.data; }
bool CMAVOString::operator!=(const CMAVOString& other) const { return !(*this == other); }

bool CMAVOString::operator==(const char* text) const {
  if (data == nullptr) return text == nullptr;
  return text != nullptr && std::strcmp(data->text, text) == 0;
}
bool CMAVOString::operator!=(const char* text) const { return !(*this == text); }

CMAVOString& CMAVOString::operator+=(const CMAVOString& other) { return *this = *this + other; }
CMAVOString& CMAVOString::operator+=(const char* text) { return *this = *this + text; }

CMAVOString operator+(const CMAVOString& a, const CMAVOString& b) {
  if (a.GetData() == nullptr) return b;
  if (b.GetData() == nullptr) return a;
  return CMAVOString(a.c_str(), b.c_str());
}
CMAVOString operator+(const CMAVOString& a, const char* b) {
  if (b == nullptr) return a;
  if (a.GetData() == nullptr) return CMAVOString(b);
  return CMAVOString(a.c_str(), b);
}
CMAVOString operator+(const char* a, const CMAVOString& b) {
  if (a == nullptr) return b;
  if (b.GetData() == nullptr) return CMAVOString(a);
  return CMAVOString(a, b.c_str());
}

const char* CMAVOString::c_str() const { return data != nullptr ? data->text : nullptr; }
u32 CMAVOString::Length() const { return data != nullptr ? data->length : 0; }

s32 CMAVOString::operator[](u32 index) const {
  if (data == nullptr || index >= data->length) return 0;
  return static_cast<s8>(data->text[index]);
}

s32 CMAVOString::Find(const char* text, u32 start) const {
  if (data == nullptr || text == nullptr || start > data->length) return -1;
  const char* hit = std::strstr(data->text + start, text);
  return hit != nullptr ? static_cast<s32>(hit - data->text) : -1;
}

s32 CMAVOString::Find(char c, u32 start) const {
  if (data == nullptr || start > data->length) return -1;
  const void* hit = std::memchr(data->text + start, c, data->length - start);
  return hit != nullptr ? static_cast<s32>(static_cast<const char*>(hit) - data->text) : -1;
}

// Counts and start indices past the length are clamped to it.
CMAVOString CMAVOString::Left(u32 n) const {
  if (data == nullptr || n == 0) return CMAVOString();
  if (n >= data->length) return *this;
  return CMAVOString(data->text, static_cast<s32>(n));
}

CMAVOString CMAVOString::Right(u32 n) const {
  if (data == nullptr) return CMAVOString();
  if (n > data->length) n = data->length;
  return CMAVOString(data->text + (data->length - n));
}

CMAVOString CMAVOString::Mid(u32 start) const {
  if (data == nullptr) return CMAVOString();
  if (start > data->length) start = data->length;
  return CMAVOString(data->text + start);
}

CMAVOString CMAVOString::DropRight(u32 n) const {
  if (data == nullptr) return CMAVOString();
  if (n > data->length) n = data->length;
  return CMAVOString(data->text, static_cast<s32>(data->length - n));
}

void CMAVOString::MakeLower() {
  CMAVOStringDataPtr* lower = CMAVOStringDataPtr::CreateLower(data);
  CMAVOStringDataPtr::Release(data);
  data = lower;
}

void CMAVOString::MakeUpper() {
  CMAVOStringDataPtr* upper = CMAVOStringDataPtr::CreateUpper(data);
  CMAVOStringDataPtr::Release(data);
  data = upper;
}
