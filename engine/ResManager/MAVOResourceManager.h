// Resources loaded by name: the resource instance base, the resource arena
// and the resource manager.
//
// Every asset the game loads by name is one resource instance per class and
// upper-cased name, a child of the resource manager. Arenas are named script
// objects that reference the instances a part of the game needs and decide
// when they load ("startloading", or any `res` line of an arena that does not
// defer loading) and when they may go ("flush"). Only an arena in use (mode
// 1) keeps its resources from being unloaded. The manager completes pending
// loads and carries out unload requests in its pre-stage 1 handler.
//
// Load states: 1 idle, 2 reading (a pack file is pending), 4 loaded, 12
// loaded with an unload requested, 0x100 ORed in while a kind's load runs and
// 0x108 when an unload was requested meanwhile.
#pragma once

#include "engine/Mem/MAVOAllocator.h"
#include "engine/Mem/MAVOHeapCreator.h"
#include "engine/System/mavokelscript.h"

class CMAVOFile;
class CMAVOResourceArena;
class CMAVOResourceManager;

enum : u32 {
  MAVO_RES_IDLE = 1,
  MAVO_RES_READING = 2,
  MAVO_RES_LOADED = 4,
  MAVO_RES_UNLOAD = 8,
  MAVO_RES_BUSY = 0x100,
};

class CAMAVOResourceInstance : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static void InitScript(CMAVOKelRegistration* registration);

  // Idle; neither stage handler runs.
  CAMAVOResourceInstance(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Deletes the pending file.
  ~CAMAVOResourceInstance() override;

  // Frees what the kind loaded; the state becomes idle.
  virtual void Unload() = 0;
  // Loads the resource at once from the named file.
  virtual void Load(const char* name) = 0;
  // While a `res` line is read: reads the resource name, names this fresh
  // instance and answers the instance to use (an existing one of exactly
  // this class and name, else this one), starting its load unless the
  // arena defers loading.
  virtual CAMAVOResourceInstance* Share(CMAVOCacheKelScriptCreator* reader, CMAVOResourceArena* arena);

  // merge 0 sets the word; merge 1: 1 and 2 set it, 4 keeps a pending
  // unload request (12), 8 is only recorded while busy (0x108), 0x100 is
  // ORed in, anything else is ignored.
  void SetLoadState(u32 state, u32 merge);
  void ClearLoadStateBits(u32 bits) { loadState &= ~bits; }
  u32 GetLoadState() const { return loadState; }
  // Begins the load of an idle instance: a pack entry becomes the pending
  // file and the manager polls at once; any other name loads now.
  void StartLoading();
  // Carries out an unload, or records it while a load runs; an arena in use
  // keeps the resource (its unload request is dropped).
  void ProcessUnload();
  CMAVOFile* GetPendingFile() const { return pendingFile; }
  void DeletePendingFile();
  // Whether an arena in use (mode 1), or one with the cached flag, holds a
  // reference to this instance.
  bool IsHeldByArenaInUse();
  bool IsHeldByCachedArena();

 protected:
  // Reads the quoted resource name of a `res` line, upper-cased.
  static CMAVOString ReadResourceName(CMAVOCacheKelScriptCreator* reader);
  // Steps 4 and 5 of sharing: the instance to use, its load started.
  CAMAVOResourceInstance* ShareWith(CAMAVOResourceInstance* found, CMAVOResourceArena* arena);

  CMAVOFile* pendingFile = nullptr;
  u32 loadState = MAVO_RES_IDLE;
};

class CMAVOResourceArena : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  // Null (nothing created) while there is no resource manager.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Becomes the resource manager's first child, whatever the parent.
  CMAVOResourceArena(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOResourceArena() override = default;

  // A block read under a name that an older arena of the same class has
  // is that arena read again: the older arena takes what this read gave
  // it (its resources, mode, flags and cached flag, in place of its own),
  // and this one, emptied and nameless, is deleted at the manager's next
  // update. So a script read again and again (a room's, a race's) keeps
  // one arena of each name, which lookups by name find. The manager's
  // default arena is never taken over.
  void OnScriptParsed() override;
  // Emptied by a later read of its name (above); deleted at the manager's
  // next update.
  bool IsRetired() const { return retired; }

  // Polls the manager; 1 when every resource is in state 4 exactly.
  int IsLoaded();
  void Flush();
  // Flushes the resources that other does not reference.
  void FlushExcept(CMAVOResourceArena* other);
  void Release() { mode = 2; }
  void StartLoading();
  void DeferLoading();
  bool IsDeferLoading() const { return (flags & 1) != 0; }
  // Whether the arena owns a reference to the instance.
  bool References(CMAVOKel* instance);
  // A reference to the instance unless there is one (made in the resource
  // heap).
  void AddResource(CMAVOKel* instance);

  static int ScriptFlush(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCached(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRes(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDeferLoading(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptStartLoading(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 cached = 0;
  u32 flags = 0;  // bit 0: defer loading
  u32 mode = 0;   // 0 none yet, 1 in use, 2 released

 private:
  bool retired = false;
};

class CMAVOResourceManager : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The resource instances and the arenas' links to them: a private heap made
  // on first use. Pointer-heavy records are about twice their console size
  // on the 64-bit host, so it is 0x40000 bytes rather than 0x20000.
  static constexpr u32 kResourceHeapSize = 0x40000;
  static CMAVOHeapCreator* GetResourceHeap();

  // Becomes the singleton, then makes the default arena "DEFAULT". Runs
  // pre-stage 1 only and never walks its children.
  CMAVOResourceManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOResourceManager() override;

  static CMAVOResourceManager* Get() { return ms_instance; }
  CMAVOResourceArena* GetDefaultArena() const { return defaultArena; }

  // The instance of the class (or a derived class) and name, loaded;
  // created and loaded when there is none.
  CAMAVOResourceInstance* FindOrLoadResource(u32 classId, const char* name);
  // The same lookup; a new instance is only created, named and referenced
  // by the default arena.
  CAMAVOResourceInstance* FindOrCreateResource(u32 classId, const char* name);
  // Completes pending reads and carries out unload requests; 1 while a read
  // is still outstanding (or when called from inside a poll), else 0.
  int Poll();
  // Flushes the arena of exactly this class with that name, if any.
  void FlushArena(const char* name);
  // Polls, then deletes the arenas a later read of their name retired.
  int PreStage1(u32 argument) override;

  // An instance of the class under the manager, made in the resource heap
  // (or, when the heap is full, with the allocator that was current); null
  // for a class without a create function.
  CAMAVOResourceInstance* CreateInstance(u32 classId);

 private:
  friend class CMAVOResourceArena;
  static inline CMAVOResourceManager* ms_instance = nullptr;
  CMAVOResourceArena* defaultArena = nullptr;
  u32 retiredArenas = 0;  // arenas waiting for PreStage1 to delete them
};

// Runs make() with the resource heap as the current allocator. When the heap
// cannot hold the object, says so once on the debug console and runs it
// again with the allocator that was current.
void MAVOReportResourceHeapFull();
template <class Make>
auto MAVOInResourceHeap(Make make) -> decltype(make()) {
  MAVORefPtr saved(MAVOCurrentAllocator);
  MAVOCurrentAllocator = CMAVOResourceManager::GetResourceHeap();
  auto result = make();
  MAVOCurrentAllocator = saved;
  if (result == nullptr) {
    MAVOReportResourceHeapFull();
    result = make();
  }
  return result;
}
