// Reads and writes NIF files: a text header line, a version word, a flat
// list of object records and a list of top objects, objects referring to
// each other by link ids (their positions in the list). Reading creates each
// object by its class name through the program-wide loader registry, lets it
// read its own record, resolves every link in a second pass and gives every
// object a last look at the finished graph in a third. Writing numbers every
// object reachable from the top objects once, depth first, and writes the
// records in that order.
//
// Everything read from a file is outside input: a read past the end fills
// the missing bytes with zeros and marks the stream, and the load then fails
// with "unexpected end of file"; counts and lengths are checked against the
// bytes left before anything is allocated for them; a link id that names no
// object resolves to null.
#pragma once

#include "NiMain/NiObject.h"
#include "NiMain/NiTArray.h"
#include "NiMain/NiTMap.h"
#include "NiMain/NiTStringMap.h"
#include "platform/os/types.h"

class NiByteStream;

// What the scene graph adds to loading: a pass over every loaded object of a
// file older than NiStream::kUpdateFlagsVersion, after the last pass, that
// works out the update flags newer files store. NiNode::RegisterLoaders
// fills it; unset, old files get no such pass. Tests that replace it keep
// the whole struct in a zmtest::HooksGuard.
struct NiStreamHooks {
  void (*oldFileFixup)(NiObject* pkObject) = nullptr;
};
NiStreamHooks& NiGetStreamHooks();

class NiStream {
 public:
  MAVO_ALLOC_OPERATORS

  using CreateFunction = NiObject* (*)();
  using SharedObjectMap = NiTStringMap<NiRefPtr<NiObject>>;

  enum ErrorCode : u32 {
    kErrorNone = 0,
    kErrorCannotOpen = 1,
    kErrorNotNif = 2,
    kErrorTooOld = 3,
    kErrorUnknownVersion = 4,
    kErrorNoCreateFunction = 5,
    kErrorEndOfFile = 6,
    kErrorTooDeep = 7,
  };
  // The deepest nesting of nodes a file may hold: every walk over a scene
  // graph (update, bounds, cloning, saving) recurses once per level, and
  // this many levels fit the stack with room to spare.
  static constexpr u32 kMaxNodeDepth = 2048;

  static constexpr u32 kNullLink = 0xFFFFFFFFu;
  static constexpr u32 kHeaderLineSize = 128;
  static constexpr u32 kClassNameSize = 256;
  static constexpr u32 kErrorTextSize = 256;
  // Files before this version do not store the scene objects' update flags.
  static constexpr u32 kUpdateFlagsVersion = 0x0401000C;
  static const char* const kHeaderLine;  // "Zarmindale File Format, Version 4.2.1.0\n"

  NiStream();
  virtual ~NiStream();

  NiStream(const NiStream&) = delete;
  NiStream& operator=(const NiStream&) = delete;

  // Finds a file that the NIF being read names (a texture image): the name
  // as given, the bare file name, the NIF's directory followed by the
  // name's directory, then the NIF's directory alone. On success the
  // caller's string is replaced by a heap copy (MAVOFree) of the candidate.
  virtual bool LocateFile(char*& pcName);

  // "a.b.c.d" packed as a << 24 | b << 16 | c << 8 | d; the text is taken
  // to at most 19 characters and numbers past the fourth add nothing.
  static u32 PackVersion(const char* pcVersion);
  // The window of versions a load accepts: "3.3.0.11" to "4.2.1.0".
  static constexpr u32 kMinimumVersion = 0x0303000B;
  static constexpr u32 kMaximumVersion = 0x04020100;

  // Loading.
  bool LoadFile(const char* pcName);
  bool LoadMemory(const void* pvBuffer, u32 uiSize);
  bool LoadFromFile(NiByteStream* pkStream);

  // Saving (always at the newest version).
  bool SaveFile(const char* pcName);
  // On success the caller owns the buffer (MAVOFree).
  bool SaveMemory(u8*& pucBuffer, u32& uiSize);
  bool SaveToFile(NiByteStream* pkStream);

  // Top objects: read from a file, or added before a save.
  void AddTopObject(NiObject* pkObject);
  void RemoveAllTopObjects();
  u32 GetObjectCount() const { return m_kTopObjects.GetSize(); }
  NiObject* GetObjectAt(u32 uiIndex) const { return m_kTopObjects.GetAt(uiIndex); }

  // A load lets go of its table of loaded objects at its end. A stream
  // asked to keep it (the tools, which list a file's objects) holds them
  // after a successful load too, in link order: GetLoadedObject(id) is the
  // object of link id `id`, until the next load or save.
  void SetKeepLoadedObjects(bool bKeep) { m_bKeepLoadedObjects = bKeep; }

  // The packed version of the file being read (0 before a header).
  u32 GetVersion() const { return m_uiVersion; }
  // The object count of the file being read (its header's).
  u32 GetFileObjectCount() const { return m_uiObjectCount; }
  const char* GetFileName() const { return m_pcFileName; }

  // First pass services (ReadFromStream).
  void RegisterLoadedObject(NiObject* pkObject);
  void ReplaceLastLoadedObject(NiObject* pkObject);
  NiObject* GetLoadedObject(u32 uiIndex) const;
  u32 GetLoadedObjectCount() const { return m_kObjects.GetSize(); }
  void ReadLinkID();
  // A u32 count, queued, then that many link ids.
  void ReadLinkIDList();
  void QueueLinkCount(u32 uiCount);
  // Null for length 0 (or a negative length), else a new string (MAVOFree).
  void ReadString(char*& pcString);
  // Reads a u32 length and that many characters into a buffer of
  // uiBufferSize bytes and terminates them; answers the length read. A
  // length that does not fit leaves the characters unread and the buffer
  // empty: the caller tells it by the answer.
  u32 ReadStringInto(char* pcBuffer, u32 uiBufferSize);

  // Second pass services (ResolveLinks). An empty queue, the null link and
  // an id that names no loaded object all give null (0 for a count).
  NiObject* GetNextLinkedObject();
  u32 GetNextLinkCount();

  // Save services.
  bool RegisterObjectForSave(NiObject* pkObject);
  // kNullLink for null and for an object that was never registered.
  u32 GetLinkID(const NiObject* pkObject) const;
  void WriteString(const char* pcString);
  // The object's link id as a u32.
  void WriteLinkID(const NiObject* pkObject);

  // The raw byte movement under the binary load and save operations. A
  // read that comes short fills the rest of dst with zeros and marks the
  // stream; answers the bytes actually read.
  u32 ReadBytes(void* pvDst, u32 uiBytes);
  void WriteBytes(const void* pvSrc, u32 uiBytes);
  // True when at least uiBytes are left to read. When not, the stream is
  // marked as cut short (the load will fail) and nothing should be
  // allocated for them. Streams whose length is unknown always answer true.
  bool CheckAvailable(u64 uiBytes);
  // True once a read came short or a count exceeded what was left.
  bool IsCutShort() const { return m_bCutShort; }
  // A record that cannot be read on (no memory for a block it announces)
  // fails the load the same way.
  void MarkCutShort() { m_bCutShort = true; }

  // Shared objects by name.
  void SetSharedObjectMap(SharedObjectMap* pkMap);
  SharedObjectMap* GetSharedObjectMap() const { return m_pkSharedObjects; }
  void AddSharedObject(const char* pcName, NiObject* pkObject);
  NiObject* FindSharedObject(const char* pcName) const;

  // The loader registry (program-wide): inserts the pair or replaces the
  // create function of the name. Answers 0. The name is not copied.
  static int AddLoader(const char* pcClassName, CreateFunction pfnCreate);
  static CreateFunction FindLoader(const char* pcClassName);
  // Registers the loaders of the object library's own concrete classes
  // (the extra data kinds). The scene, geometry and animation libraries
  // register theirs through their own registration functions; the program
  // calls them all at start-up, in library order.
  static void RegisterObjectLoaders();

  // The last failure of any stream.
  static u32 GetLastError() { return ms_uiLastError; }
  static const char* GetLastErrorMessage() { return ms_acLastErrorText; }
  static void ClearLastError();

 protected:
  // Puts a byte stream under the binary operations outside a whole load or
  // save (readers of embedded records and their tests); null ends it.
  void SetInputStream(NiByteStream* pkStream);
  void SetOutputStream(NiByteStream* pkStream) { m_pkOutput = pkStream; }

 private:
  bool ReadAll();
  bool ReadHeader();
  bool ReadObject();
  bool ReadTopObjects();
  bool WriteAll();
  void RemoveAllLoadedObjects();
  void ResetLinkQueues();
  bool FailCutShort();
  static void SetLastError(u32 uiCode, const char* pcFirst, const char* pcSecond);
  static void PushWord(u32*& puiArray, u32& uiSize, u32& uiCapacity, u32 uiValue);

  u32 m_uiVersion = 0;
  u32 m_uiObjectCount = 0;
  char* m_pcFileName = nullptr;
  NiTArray<NiRefPtr<NiObject>> m_kObjects{1024, 1024};
  NiByteStream* m_pkInput = nullptr;
  NiByteStream* m_pkOutput = nullptr;
  NiTArray<NiRefPtr<NiObject>> m_kTopObjects{1, 1};
  u32* m_puiLinkIds = nullptr;
  u32 m_uiLinkIdCount = 0;
  u32 m_uiLinkIdCapacity = 0;
  u32 m_uiLinkIdCursor = 0;
  u32* m_puiLinkCounts = nullptr;
  u32 m_uiLinkCountCount = 0;
  u32 m_uiLinkCountCapacity = 0;
  u32 m_uiLinkCountCursor = 0;
  // Made for each save and dropped at its end.
  NiTMap<const NiObject*, u32>* m_pkSaveMap = nullptr;
  bool m_bOwnsSharedObjects = true;
  bool m_bKeepLoadedObjects = false;
  SharedObjectMap* m_pkSharedObjects = nullptr;

  // The input's bytes left while a load runs (kUnknownLength when the byte
  // stream cannot tell), and whether a read came short.
  static constexpr u64 kUnknownLength = ~u64(0);
  u64 m_uiInputLeft = kUnknownLength;
  bool m_bCutShort = false;

  static u32 ms_uiLastError;
  static char ms_acLastErrorText[kErrorTextSize];
  // The file a load reads (LoadFile), named in its failures; else null.
  const char* m_pcLoadingName = nullptr;
};
