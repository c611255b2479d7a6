/*
 * Loads and saves whole object graphs over a byte stream, and keeps the registry that turns class
 * names into objects. A load runs through ReadAll: header, records, top objects, then the passes
 * that resolve links and finish the objects. A save runs through WriteAll, which numbers the
 * objects before it writes the first byte. Both use m_kObjects, where an object's position is its
 * link id, so a load or save discards what the table held before. Short reads set m_bCutShort
 * instead of stopping at once, and the load steps check it and fail.
 */
#include "NiMain/NiStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NiMain/NiExtraData.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStringExtraData.h"
#include "NiMain/NiVertWeightsExtraData.h"
#include "NiMain/Pak/MAVOFile.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "NiSystem/Console/NiFilename.h"
#include "NiSystem/Console/NiMemStream.h"
#include "NiSystem/Console/NiSystem.h"
#include "NiSystem/Console/nifile.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kStreamUnit = "NiMain/NiStream";
constexpr const char* kSignature = "Zarmindale File Format";
constexpr u32 kSaveBufferSize = 10240;

using LoaderRegistry = NiTStringMap<NiStream::CreateFunction>;
// Made by the first AddLoader; lives for the whole program.
LoaderRegistry* s_pkLoaders = nullptr;

// The text must not be null. The copy includes the terminator, belongs to the caller and is null
// when there is no memory.
char* CopyString(const char* pcText) {
  const std::size_t n = std::strlen(pcText) + 1;
  char* pcCopy = static_cast<char*>(MAVOAlloc(n, __LINE__, kStreamUnit));
  if (pcCopy != nullptr) std::memcpy(pcCopy, pcText, n);
  return pcCopy;
}

// The bytes the byte stream still holds (memory streams and files know).
u64 BytesLeft(NiByteStream* pkStream, u64 uiUnknown) {
  // A missing stream and one that cannot tell its size both give the caller's own marker for
  // unknown.
  const u64 uiLeft = pkStream != nullptr ? pkStream->GetBytesLeft() : NiByteStream::kUnknownSize;
  return uiLeft == NiByteStream::kUnknownSize ? uiUnknown : uiLeft;
}

}  // namespace

const char* const NiStream::kHeaderLine = "Zarmindale File Format, Version 4.2.1.0\n";
u32 NiStream::ms_uiLastError = 0;
char NiStream::ms_acLastErrorText[NiStream::kErrorTextSize] = {};

// Made at the first call, so code that runs during static initialisation can already fill it.
NiStreamHooks& NiGetStreamHooks() {
  static NiStreamHooks hooks;
  return hooks;
}

NiStream::NiStream() {
  // The error is shared by all streams, so merely making another stream wipes it: read the code
  // and message first.
  ClearLastError();
  m_pkSharedObjects = MAVO_NEW SharedObjectMap(37, true);
}

// Byte streams are never the stream's: a load or save clears its own when
// it ends, and one set by hand belongs to whoever set it.
NiStream::~NiStream() {
  RemoveAllTopObjects();
  RemoveAllLoadedObjects();
  MAVOFree(m_pcFileName);
  // A map handed in through SetSharedObjectMap stays with its owner.
  if (m_bOwnsSharedObjects) delete m_pkSharedObjects;
  delete m_pkSaveMap;
  MAVOFree(m_puiLinkIds);
  MAVOFree(m_puiLinkCounts);
}

void NiStream::ClearLastError() {
  ms_uiLastError = kErrorNone;
  ms_acLastErrorText[0] = '\0';
}

void NiStream::SetLastError(u32 uiCode, const char* pcFirst, const char* pcSecond) {
  ms_uiLastError = uiCode;
  // Long file or class names are cut to the text's room.
  int iWritten = 0;
  if (pcSecond != nullptr) {
    iWritten = std::snprintf(ms_acLastErrorText, sizeof(ms_acLastErrorText), "%s %s", pcFirst, pcSecond);
  } else if (pcFirst != nullptr) {
    iWritten = std::snprintf(ms_acLastErrorText, sizeof(ms_acLastErrorText), "%s", pcFirst);
  }
  // With no text given iWritten is still 0, so the message of an earlier failure does not stay
  // beside the new code.
  if (iWritten <= 0) ms_acLastErrorText[0] = '\0';
}

u32 NiStream::PackVersion(const char* pcVersion) {
  char acText[20] = {};
  // At most 19 characters are copied into a zeroed array of 20, so the text is terminated however
  // long the input is.
  if (pcVersion != nullptr) std::strncpy(acText, pcVersion, sizeof(acText) - 1);
  u32 uiPacked = 0;
  const char* pcField = acText;
  for (int i = 0; i < 4 && pcField != nullptr; ++i) {
    const u32 uiValue = u32(std::strtol(pcField, nullptr, 10));
    uiPacked += uiValue << (8 * (3 - i));
    pcField = std::strchr(pcField, '.');
    if (pcField != nullptr) ++pcField;
  }
  return uiPacked;
}

// ---------------------------------------------------------------- loading

bool NiStream::LoadFile(const char* pcName) {
  MAVOFree(m_pcFileName);
  // A private copy, because NiStandardizePath rewrites the text in place.
  m_pcFileName = pcName != nullptr ? CopyString(pcName) : nullptr;
  NiStandardizePath(m_pcFileName);
  CMAVOFile kFile(m_pcFileName != nullptr ? m_pcFileName : "", 0);
  if (!kFile.IsGood()) {
    SetLastError(kErrorCannotOpen, m_pcFileName != nullptr ? m_pcFileName : "", "cannot load file");
    return false;
  }
  const u64 uiLength = kFile.GetSize();
  // kFile lives on this function's stack, so m_pkInput must be null again before returning.
  m_pkInput = &kFile;
  m_uiInputLeft = uiLength;
  m_pcLoadingName = m_pcFileName;
  const bool bResult = ReadAll();
  m_pcLoadingName = nullptr;
  m_pkInput = nullptr;
  return bResult;
}

bool NiStream::LoadMemory(const void* pvBuffer, u32 uiSize) {
  NiMemStream kMemory(pvBuffer, uiSize);
  return LoadFromFile(&kMemory);
}

bool NiStream::LoadFromFile(NiByteStream* pkStream) {
  if (pkStream == nullptr) {
    SetLastError(kErrorCannotOpen, nullptr, nullptr);
    return false;
  }
  if (!pkStream->IsGood()) return false;
  m_pkInput = pkStream;
  m_uiInputLeft = BytesLeft(pkStream, kUnknownLength);
  const bool bResult = ReadAll();
  m_pkInput = nullptr;
  return bResult;
}

void NiStream::SetInputStream(NiByteStream* pkStream) {
  m_pkInput = pkStream;
  m_uiInputLeft = BytesLeft(pkStream, kUnknownLength);
  m_bCutShort = false;
}

// Fills the whole destination whatever the input holds, so callers may use the value and check the
// mark later. With 3 bytes left, a request for 4 reads 3, zeroes the last one, sets m_bCutShort
// and answers 3. An unknown length is the largest u64, so it never limits the request.
u32 NiStream::ReadBytes(void* pvDst, u32 uiBytes) {
  if (uiBytes == 0) return 0;
  u32 uiGot = 0;
  if (m_pkInput != nullptr) {
    // Never ask beyond the known end.
    const u32 uiAsk = m_uiInputLeft < uiBytes ? u32(m_uiInputLeft) : uiBytes;
    if (uiAsk != 0) uiGot = m_pkInput->Read(pvDst, uiAsk);
    if (uiGot > uiAsk) uiGot = uiAsk;
    // The unknown marker must not be counted down, or it would turn into an ordinary length.
    if (m_uiInputLeft != kUnknownLength) m_uiInputLeft -= uiGot;
  }
  if (uiGot < uiBytes) {
    std::memset(static_cast<u8*>(pvDst) + uiGot, 0, uiBytes - uiGot);
    m_bCutShort = true;
  }
  return uiGot;
}

// Not a pure question: a false answer also sets m_bCutShort, which makes the load fail later even
// if the caller carries on.
bool NiStream::CheckAvailable(u64 uiBytes) {
  if (m_uiInputLeft == kUnknownLength || uiBytes <= m_uiInputLeft) return true;
  m_bCutShort = true;
  return false;
}

bool NiStream::FailCutShort() {
  SetLastError(kErrorEndOfFile, "unexpected end of file", nullptr);
  return false;
}

bool NiStream::ReadHeader() {
  char acLine[kHeaderLineSize];
  // The text line is read past ReadBytes: take its bytes off what is left.
  const u32 uiConsumed = m_pkInput->GetLine(acLine, sizeof(acLine));
  // Held at zero, since an unsigned count that went below it would wrap to a huge number of bytes
  // left.
  if (m_uiInputLeft != kUnknownLength) m_uiInputLeft -= uiConsumed < m_uiInputLeft ? uiConsumed : m_uiInputLeft;
  // Only the words before the version are compared. The version text in the line is ignored, and
  // the binary word that follows decides.
  if (std::strncmp(acLine, kSignature, std::strlen(kSignature)) != 0) {
    SetLastError(kErrorNotNif, "is not a NIF file", nullptr);
    return false;
  }
  NiBinaryLoad(*this, m_uiVersion);
  // Checked before the range, because a short read leaves zeros in the version and would otherwise
  // be reported as too old.
  if (m_bCutShort) return FailCutShort();
  if (m_uiVersion < kMinimumVersion) {
    SetLastError(kErrorTooOld, "NIF version is too old", nullptr);
    return false;
  }
  if (m_uiVersion > kMaximumVersion) {
    SetLastError(kErrorUnknownVersion, "unknown NIF version", nullptr);
    return false;
  }
  NiBinaryLoad(*this, m_uiObjectCount);
  if (m_bCutShort) return FailCutShort();
  return true;
}

u32 NiStream::ReadStringInto(char* pcBuffer, u32 uiBufferSize) {
  u32 uiLength = 0;
  NiBinaryLoad(*this, uiLength);
  // Terminated before anything can fail, so the caller can put the buffer in a message on every
  // path.
  if (uiBufferSize != 0) pcBuffer[0] = '\0';
  if (m_bCutShort || !CheckAvailable(uiLength)) return uiLength;
  // The terminator needs a byte too: in a buffer of 256 the longest string that fits is 255. For a
  // longer one the rest stays unread, the stream no longer stands at the next value, and the
  // caller has to give up, as ReadObject does.
  if (uiLength >= uiBufferSize) {
    // Does not fit: keep as much as fits, for the caller's message.
    if (uiBufferSize != 0) {
      NiBinaryLoad(*this, reinterpret_cast<u8*>(pcBuffer), uiBufferSize - 1);
      pcBuffer[uiBufferSize - 1] = '\0';
    }
    return uiLength;
  }
  NiBinaryLoad(*this, reinterpret_cast<u8*>(pcBuffer), uiLength);
  pcBuffer[uiLength] = '\0';
  return uiLength;
}

void NiStream::ReadString(char*& pcString) {
  s32 iLength = 0;
  NiBinaryLoad(*this, iLength);
  pcString = nullptr;
  // WriteString stores both null and an empty string as length 0, so both come back as null. The
  // length is compared with the bytes left before memory is taken for it.
  if (iLength <= 0 || !CheckAvailable(u64(iLength))) return;
  pcString = static_cast<char*>(MAVOAlloc(std::size_t(iLength) + 1, __LINE__, kStreamUnit));
  if (pcString == nullptr) {
    // No room for it: the record cannot be read on.
    m_bCutShort = true;
    return;
  }
  NiBinaryLoad(*this, reinterpret_cast<u8*>(pcString), u32(iLength));
  pcString[iLength] = '\0';
}

bool NiStream::ReadObject() {
  char acClassName[kClassNameSize];
  const u32 uiLength = ReadStringInto(acClassName, sizeof(acClassName));
  if (m_bCutShort) return FailCutShort();
  // A name that did not fit is only a prefix, so it is not looked up: it might match a different
  // class.
  CreateFunction pfnCreate = uiLength < sizeof(acClassName) ? FindLoader(acClassName) : nullptr;
  NiObject* pkObject = pfnCreate != nullptr ? pfnCreate() : nullptr;
  if (pkObject == nullptr) {
    SetLastError(kErrorNoCreateFunction, "cannot find create function", acClassName);
    return false;
  }
  // Held by the object table from its first step on.
  NiRefPtr<NiObject> spObject = pkObject;
  // The local reference keeps the object alive for the whole read, even if its entry in the table
  // is replaced meanwhile.
  pkObject->ReadFromStream(*this);
  if (m_bCutShort) return FailCutShort();
  return true;
}

bool NiStream::ReadTopObjects() {
  u32 uiCount = 0;
  NiBinaryLoad(*this, uiCount);
  // Multiplied in 64 bits: in 32 bits a count of 0x40000001 times 4 would wrap to 4 and pass the
  // check. Resize relies on this check to keep its size within what the file can hold.
  if (m_bCutShort || !CheckAvailable(u64(uiCount) * 4)) return FailCutShort();
  m_kTopObjects.Resize(uiCount);
  for (u32 i = 0; i < uiCount && !m_bCutShort; ++i) {
    u32 uiLink = kNullLink;
    NiBinaryLoad(*this, uiLink);
    // The links can be looked up at once because every record has been read by now. A null link
    // keeps its slot, so positions match the file.
    m_kTopObjects.SetAtAndGrow(i, uiLink != kNullLink ? GetLoadedObject(uiLink) : nullptr);
  }
  if (m_bCutShort) return FailCutShort();
  return true;
}

// Only the counters go back to zero. The arrays and their capacities stay for the next load.
void NiStream::ResetLinkQueues() {
  m_uiLinkIdCount = m_uiLinkIdCursor = 0;
  m_uiLinkCountCount = m_uiLinkCountCursor = 0;
}

bool NiStream::ReadAll() {
  m_bCutShort = false;
  // Nothing queued by an earlier, failed load may reach this one.
  ResetLinkQueues();
  // Link ids are positions in this table, so it must be empty before the first record registers
  // itself.
  RemoveAllLoadedObjects();
  if (!ReadHeader()) return false;
  // Done only after the header is accepted: a file refused there leaves the earlier top objects in
  // place, while a failure further on does not.
  RemoveAllTopObjects();
  for (u32 i = 0; i < m_uiObjectCount; ++i) {
    // The header's count is not checked beforehand. A count that is too large ends here, at the
    // first record that runs past the end.
    if (!ReadObject()) return false;
  }
  if (!ReadTopObjects()) return false;
  const u32 uiCount = m_kObjects.GetSize();
  for (u32 i = 0; i < uiCount; ++i) {
    // The queues are first in, first out, so objects must take their links in the order they read
    // them. If the first record queued two ids and the second one, the first must take exactly
    // two, or every later object gets the wrong links.
    if (NiObject* pkObject = m_kObjects.GetAt(i)) pkObject->ResolveLinks(*this);
  }
  // A graph nested past the limit is refused before anything walks it.
  if (NiNode::NestingDepth(m_kObjects) > kMaxNodeDepth) {
    char acText[kErrorTextSize];
    std::snprintf(acText, sizeof(acText), "nests nodes deeper than %u levels", kMaxNodeDepth);
    SetLastError(kErrorTooDeep, m_pcLoadingName != nullptr ? m_pcLoadingName : "the file", acText);
    if (m_pcLoadingName != nullptr) OSReport("NiStream: %s\n", ms_acLastErrorText);
    RemoveAllTopObjects();
    RemoveAllLoadedObjects();
    ResetLinkQueues();
    return false;
  }
  // A loop of its own, so that every object has its links before the first one is finished.
  for (u32 i = 0; i < uiCount; ++i) {
    if (NiObject* pkObject = m_kObjects.GetAt(i)) pkObject->FinishLoading();
  }
  const NiStreamHooks& kHooks = NiGetStreamHooks();
  if (m_uiVersion < kUpdateFlagsVersion && kHooks.oldFileFixup != nullptr) {
    for (u32 i = 0; i < uiCount; ++i) {
      if (NiObject* pkObject = m_kObjects.GetAt(i)) kHooks.oldFileFixup(pkObject);
    }
  }
  // The top objects hold references to what they reach. Loaded objects that nothing else refers to
  // are released here.
  if (!m_bKeepLoadedObjects) RemoveAllLoadedObjects();
  ResetLinkQueues();
  return true;
}

void NiStream::RemoveAllLoadedObjects() {
  while (m_kObjects.GetSize() != 0) m_kObjects.RemoveAt(m_kObjects.GetSize() - 1);
}

// The position given here becomes the object's link id, so each record must register one object,
// in file order.
void NiStream::RegisterLoadedObject(NiObject* pkObject) { m_kObjects.Add(pkObject); }

// Swaps the object but keeps its position, so links to that id reach the replacement.
void NiStream::ReplaceLastLoadedObject(NiObject* pkObject) {
  if (m_kObjects.GetSize() != 0) m_kObjects.SetAt(m_kObjects.GetSize() - 1, pkObject);
}

NiObject* NiStream::GetLoadedObject(u32 uiIndex) const { return m_kObjects.GetAt(uiIndex); }

void NiStream::PushWord(u32*& puiArray, u32& uiSize, u32& uiCapacity, u32 uiValue) {
  if (uiSize == uiCapacity) {
    // The capacity grows 1, 2, 4, 8 and so on, which keeps the copying small for long queues. The
    // old array is freed only after its words have been copied.
    const u32 uiNew = uiCapacity != 0 ? uiCapacity * 2 : 1;
    u32* puiGrown = static_cast<u32*>(MAVOAlloc(std::size_t(uiNew) * sizeof(u32), __LINE__, kStreamUnit));
    if (puiGrown == nullptr) return;
    if (uiSize != 0) std::memcpy(puiGrown, puiArray, std::size_t(uiSize) * sizeof(u32));
    MAVOFree(puiArray);
    puiArray = puiGrown;
    uiCapacity = uiNew;
  }
  puiArray[uiSize++] = uiValue;
}

// The id is queued, not looked up, because it may name an object whose record comes later in the
// file.
void NiStream::ReadLinkID() {
  u32 uiLink = kNullLink;
  NiBinaryLoad(*this, uiLink);
  PushWord(m_puiLinkIds, m_uiLinkIdCount, m_uiLinkIdCapacity, uiLink);
}

void NiStream::ReadLinkIDList() {
  u32 uiCount = 0;
  NiBinaryLoad(*this, uiCount);
  // Every id takes four bytes: a count beyond the file is cut short.
  if (!CheckAvailable(u64(uiCount) * 4)) uiCount = 0;
  // ResolveLinks takes the count back through GetNextLinkCount to know how many ids are its own,
  // so even a zero has to be queued.
  QueueLinkCount(uiCount);
  for (u32 i = 0; i < uiCount && !m_bCutShort; ++i) ReadLinkID();
}

void NiStream::QueueLinkCount(u32 uiCount) {
  PushWord(m_puiLinkCounts, m_uiLinkCountCount, m_uiLinkCountCapacity, uiCount);
}

NiObject* NiStream::GetNextLinkedObject() {
  if (m_uiLinkIdCursor >= m_uiLinkIdCount) return nullptr;
  // The cursor moves on for a null link too, which keeps the following links in step with their
  // readers.
  const u32 uiLink = m_puiLinkIds[m_uiLinkIdCursor++];
  return uiLink != kNullLink ? GetLoadedObject(uiLink) : nullptr;
}

u32 NiStream::GetNextLinkCount() {
  if (m_uiLinkCountCursor >= m_uiLinkCountCount) return 0;
  return m_puiLinkCounts[m_uiLinkCountCursor++];
}

// ---------------------------------------------------------------- saving

void NiStream::AddTopObject(NiObject* pkObject) { m_kTopObjects.Add(pkObject); }

void NiStream::RemoveAllTopObjects() {
  while (m_kTopObjects.GetSize() != 0) m_kTopObjects.RemoveAt(m_kTopObjects.GetSize() - 1);
}

bool NiStream::SaveFile(const char* pcName) {
  // A null name saves under the name of the last load or save, and fails if there was none.
  if (pcName != nullptr) {
    MAVOFree(m_pcFileName);
    m_pcFileName = CopyString(pcName);
    NiStandardizePath(m_pcFileName);
  }
  if (m_pcFileName == nullptr) return false;
  NiFile* pkFile = MAVO_NEW NiFile(m_pcFileName, 1, kSaveBufferSize);
  if (pkFile == nullptr) return false;
  const bool bResult = pkFile->IsGood() && SaveToFile(pkFile);
  delete pkFile;
  return bResult;
}

bool NiStream::SaveMemory(u8*& pucBuffer, u32& uiSize) {
  NiMemStream kMemory;
  const bool bResult = SaveToFile(&kMemory);
  // Taken while the memory stream still holds its buffer, before DetachBuffer hands it to the
  // caller.
  uiSize = kMemory.GetSize();
  pucBuffer = kMemory.DetachBuffer();
  return bResult;
}

bool NiStream::SaveToFile(NiByteStream* pkStream) {
  if (pkStream == nullptr) return false;
  m_pkOutput = pkStream;
  const bool bResult = WriteAll();
  m_pkOutput = nullptr;
  return bResult;
}

void NiStream::WriteBytes(const void* pvSrc, u32 uiBytes) {
  if (m_pkOutput != nullptr && uiBytes != 0) m_pkOutput->Write(pvSrc, uiBytes);
}

// Answers true only the first time an object is seen during a save. A repeat, a null object or a
// call outside a save gives false, so a walk that stops on false visits shared objects once and
// does not run round a cycle.
bool NiStream::RegisterObjectForSave(NiObject* pkObject) {
  if (pkObject == nullptr || m_pkSaveMap == nullptr) return false;
  u32 uiId = 0;
  if (m_pkSaveMap->Lookup(pkObject, uiId)) return false;
  // The id is the size before the object is added, which is the position it is about to take: 0
  // for the first.
  m_pkSaveMap->Insert(pkObject, m_kObjects.GetSize());
  m_kObjects.Add(pkObject);
  return true;
}

u32 NiStream::GetLinkID(const NiObject* pkObject) const {
  u32 uiId = kNullLink;
  if (pkObject == nullptr || m_pkSaveMap == nullptr || !m_pkSaveMap->Lookup(pkObject, uiId)) return kNullLink;
  return uiId;
}

void NiStream::WriteString(const char* pcString) {
  // The terminator is not stored; readers add their own.
  const u32 uiLength = pcString != nullptr ? u32(std::strlen(pcString)) : 0;
  NiBinarySave(*this, uiLength);
  WriteBytes(pcString, uiLength);
}

void NiStream::WriteLinkID(const NiObject* pkObject) { NiBinarySave(*this, GetLinkID(pkObject)); }

bool NiStream::WriteAll() {
  delete m_pkSaveMap;
  m_pkSaveMap = MAVO_NEW NiTMap<const NiObject*, u32>(37);
  // The load table now serves as the save list, so objects kept from a load are dropped and
  // numbering starts at 0.
  RemoveAllLoadedObjects();
  const u32 uiTopCount = m_kTopObjects.GetSize();
  for (u32 i = 0; i < uiTopCount; ++i) {
    // Registration has to finish before anything is written: the object count precedes the
    // records, and a record may link to an object that comes after it.
    if (NiObject* pkTop = m_kTopObjects.GetAt(i)) pkTop->RegisterForSave(*this);
  }
  WriteBytes(kHeaderLine, u32(std::strlen(kHeaderLine)));
  NiBinarySave(*this, kMaximumVersion);
  const u32 uiCount = m_kObjects.GetSize();
  NiBinarySave(*this, uiCount);
  for (u32 i = 0; i < uiCount; ++i) m_kObjects.GetAt(i)->WriteToStream(*this);
  NiBinarySave(*this, uiTopCount);
  // A null top object is written as kNullLink and not left out, so the number of ids matches the
  // count before them.
  for (u32 i = 0; i < uiTopCount; ++i) NiBinarySave(*this, GetLinkID(m_kTopObjects.GetAt(i)));
  // Releases the references the numbering took; the top objects remain.
  RemoveAllLoadedObjects();
  delete m_pkSaveMap;
  m_pkSaveMap = nullptr;
  return true;
}

// ---------------------------------------------------------------- shared objects

void NiStream::SetSharedObjectMap(SharedObjectMap* pkMap) {
  if (pkMap != nullptr) {
    // Only a map the stream made itself is deleted. The new one is borrowed and must outlive its
    // use here.
    if (m_bOwnsSharedObjects) delete m_pkSharedObjects;
    m_pkSharedObjects = pkMap;
    m_bOwnsSharedObjects = false;
    return;
  }
  // Null asks for a private map. One that is already there is kept with its entries; a borrowed
  // one is let go without being deleted.
  if (m_bOwnsSharedObjects && m_pkSharedObjects != nullptr) return;
  m_pkSharedObjects = MAVO_NEW SharedObjectMap(37, true);
  m_bOwnsSharedObjects = true;
}

void NiStream::AddSharedObject(const char* pcName, NiObject* pkObject) {
  if (m_pkSharedObjects != nullptr && pcName != nullptr) m_pkSharedObjects->Insert(pcName, pkObject);
}

NiObject* NiStream::FindSharedObject(const char* pcName) const {
  NiRefPtr<NiObject> spObject;
  if (m_pkSharedObjects == nullptr || pcName == nullptr || !m_pkSharedObjects->Lookup(pcName, spObject)) return nullptr;
  // The answer is a bare pointer kept alive by the map's own reference. A caller that needs it
  // beyond the life of that entry must take a reference.
  return spObject;
}

// ---------------------------------------------------------------- loader registry

int NiStream::AddLoader(const char* pcClassName, CreateFunction pfnCreate) {
  if (s_pkLoaders == nullptr) s_pkLoaders = MAVO_NEW LoaderRegistry(37, false);
  if (s_pkLoaders != nullptr && pcClassName != nullptr) s_pkLoaders->Insert(pcClassName, pfnCreate);
  return 0;
}

NiStream::CreateFunction NiStream::FindLoader(const char* pcClassName) {
  CreateFunction pfnCreate = nullptr;
  if (s_pkLoaders == nullptr || pcClassName == nullptr || !s_pkLoaders->Lookup(pcClassName, pfnCreate)) return nullptr;
  return pfnCreate;
}

void NiStream::RegisterObjectLoaders() {
  // The text must equal the class name that begins a record, or ReadObject cannot find the create
  // function.
  AddLoader("NiExtraData", NiExtraData::Create);
  AddLoader("NiStringExtraData", NiStringExtraData::Create);
  AddLoader("NiVertWeightsExtraData", NiVertWeightsExtraData::Create);
}

// ---------------------------------------------------------------- external files

bool NiStream::LocateFile(char*& pcName) {
  if (pcName == nullptr) return false;
  const u32 uiMax = NiFilename::GetMaxPathLength();
  char* pcNifDir = static_cast<char*>(MAVOAlloc(uiMax, __LINE__, kStreamUnit));
  char* pcCandidate = static_cast<char*>(MAVOAlloc(uiMax, __LINE__, kStreamUnit));
  bool bFound = false;
  if (pcNifDir != nullptr && pcCandidate != nullptr) {
    pcNifDir[0] = '\0';
    // A load from memory sets no file name, and the folder may then stay empty.
    if (m_pcFileName != nullptr) {
      NiFilename kNif(m_pcFileName);
      // With base name and extension blanked, the full path is the NIF's folder alone.
      kNif.SetBase("");
      kNif.SetExt("");
      kNif.GetFullPath(pcNifDir, uiMax);
      NiStandardizePath(pcNifDir);
    }
    NiFilename kNameParts(pcName);
    // The bare base name and extension, then placed under the NIF's folder.
    NiFilename kTrial("");
    kTrial.SetBase(kNameParts.GetBase());
    kTrial.SetExt(kNameParts.GetExt());
    auto exists = [&](bool bStandardize) {
      if (pcCandidate[0] == '\0') return false;
      if (bStandardize) NiStandardizePath(pcCandidate);
      // An answer of 0 is taken to mean that the file exists.
      return NiFileExists(pcCandidate) == 0;
    };
    // All attempts write into the same pcCandidate, so the search must stop at the first hit for
    // the buffer to still hold it. For "tex/b.bmp" named by a NIF in folder "a", the order is
    // tex/b.bmp, b.bmp, b.bmp under a and tex, then b.bmp under a.
    bFound = (kNameParts.GetFullPath(pcCandidate, uiMax) && exists(true)) ||
             (kTrial.GetFullPath(pcCandidate, uiMax) && exists(false));
    if (!bFound) {
      kTrial.SetDir(pcNifDir);
      kTrial.SetSubDir(kNameParts.GetDir());
      bFound = kTrial.GetFullPath(pcCandidate, uiMax) && exists(true);
    }
    if (!bFound) {
      kTrial.SetSubDir("");
      bFound = kTrial.GetFullPath(pcCandidate, uiMax) && exists(true);
    }
    if (bFound) {
      // Copied before the caller's string is freed: if there is no memory, pcName stays as it was
      // and the answer is false.
      char* pcCopy = CopyString(pcCandidate);
      if (pcCopy != nullptr) {
        MAVOFree(pcName);
        pcName = pcCopy;
      } else {
        bFound = false;
      }
    }
  }
  // Reached on every path after the allocations, also when only one of them succeeded.
  MAVOFree(pcNifDir);
  MAVOFree(pcCandidate);
  return bFound;
}
