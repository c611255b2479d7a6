// The KEC script reader: reads an object script and builds the objects it
// describes.
//
// Syntax: a source is a sequence of statements read against a current
// object (at first the one given to the reader):
//   keyword arguments...          the current object's class binds it
//   class ClassName { ... }       a new child of the current object
//   class ClassName :: "name" { ... }   re-opens an existing object
//   { } ; endif                   braces count, ";" and endif are ignored
// Arguments are strings in double quotes, constant expressions, "," between
// values and "=" where a handler asks for it; line ends mean nothing. The
// reader's own keywords (include, ifdef, ifndef, var, pak, preloadopen,
// preloadclose, debugviewmask, trackmemory) work in every block.
//
// Memory-card data (saves, user tracks) is outside input and is read in
// card mode (a CMAVOKelScriptCardRules given to the reader): no include,
// pak, preloadopen, preloadclose or var; re-open only inside the subtree
// being loaded; classes only from the caller's list. A "MEM" source is card
// data whoever reads it: without a list its classes are not limited, but
// the rest holds.
//
// Malformed scripts are read on statement by statement; each error is
// reported through the script-error hook (MAVOTokenCache.h).
#pragma once

#include "engine/System/MAVOPreloadedFile.h"
#include "engine/System/MAVOUserDataScriptMethodTable.h"
#include "engine/System/mavokel.h"
#include "engine/Token/MAVOTokenCache.h"

// What a card-mode reader may create.
struct CMAVOKelScriptCardRules {
  const u32* classIds;  // the classes that may be created or re-opened
  u32 classCount;
};

class CMAVOCacheKelScriptCreator : public CMAVOTokenCache {
 public:
  // How deep blocks, includes and pack scopes may nest; a deeper block is
  // reported and passed over.
  static constexpr u32 kMaxNesting = 200;

  // Reads the source against the current object; with parseNow the whole
  // source is read at once. With card rules the reader runs in card mode.
  CMAVOCacheKelScriptCreator(const char* source, CMAVOKel* current, u32 sourceKind, u32 window, int parseNow,
                             const CMAVOKelScriptCardRules* cardRules = nullptr);
  // Closes the files it still keeps loaded.
  ~CMAVOCacheKelScriptCreator() override;

  // Registers the reader's keywords and constants (once).
  static void RegisterWords();

  void ParseBody();
  CMAVOKel* GetCurrentObject() const { return m_current; }
  bool IsCardMode() const { return m_cardRules != nullptr; }
  bool IsCardData() const override { return IsCardMode() || CMAVOTokenCache::IsCardData(); }

  virtual int TryKeyword();
  // Runs a keyword table against the current token: 1 when an entry bound
  // it (whatever the handler answered), else 0.
  int RunMethodTable(const MAVOKelScriptMethod* table);

  // Argument readers. The token read is consumed in every case.
  void ReadString(CMAVOString& target);
  CMAVOString ReadStringValue();
  s32 ReadInt();
  f32 ReadFloat();
  s32 ReadComma();
  s32 ReadEquals();

  int ReportError(CMAVOToken* token, const char* expected);
  void FormatError(CMAVOToken* token, const char* expected) override;
  // A token's place, keywords described by name, for a report made once
  // the token's batch may be gone (ReportAt).
  CMAVOTokenPlace PlaceOf(CMAVOToken* token) const { return Place(token, true); }
  // The innermost reader still reading (the one whose statement runs now),
  // or null.
  static CMAVOCacheKelScriptCreator* Reading();

  // The reader's keywords.
  static int KeywordClass(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int KeywordInclude(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int KeywordIfdef(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int KeywordIfndef(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int KeywordDebugViewMask(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int KeywordTrackMemory(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int KeywordVar(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int KeywordPak(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int KeywordPreloadOpen(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int KeywordPreloadClose(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  CMAVOPreloadedFile* FirstPreloaded() { return m_preloaded.first; }
  u32 PreloadedCount() const { return m_preloaded.count; }

 private:
  friend struct CMAVOPreloadedFileKind;

  // Skips tokens as ParseBody would read them, up to the brace that ends
  // the body (or the end of the source).
  void SkipBody();
  // Skips a brace block when one follows.
  void SkipBlockIfAny();
  // Skips a region of ifdef/ifndef up to its endif.
  void SkipConditional();
  bool MayCreate(u32 classId) const;
  bool InLoadedSubtree(CMAVOKel* object) const;

  // Whether a reader that is still reading (this one or one it stands in)
  // reads the named file.
  bool IsReading(const char* fileName) const;

  MAVOListRecord<CMAVOPreloadedFile> m_preloaded;
  CMAVOCacheKelScriptCreator* m_outer;  // the reader that was reading when this one began
  CMAVOKel* m_current;
  CMAVOKel* m_start;  // the object given to the reader
  const CMAVOKelScriptCardRules* m_cardRules;
};

// The ids of the ifdef and ifndef keywords (registered on first use).
s32 MAVOKelIfdefToken();
s32 MAVOKelIfndefToken();
