#include "game/TrackManager/CZMTrackLaneLinkList.h"

#include <iterator>
#include <vector>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

bool TrackLaneLinkListIsChar(const CMAVOToken* token, char c) {
  return token != nullptr && token->GetKind() == MAVO_TOKEN_CHAR && token->GetChar() == c;
}

bool IsOperand(const CMAVOToken* token) {
  if (token == nullptr) return false;
  const u32 kind = token->GetKind();
  return kind == MAVO_TOKEN_INT || kind == MAVO_TOKEN_INT_CONSTANT || kind == MAVO_TOKEN_FLOAT ||
         kind == MAVO_TOKEN_FLOAT_CONSTANT;
}

s32 OperandValue(const CMAVOToken* token) {
  switch (token->GetKind()) {
    case MAVO_TOKEN_INT:
      return static_cast<s32>(token->GetRawValue());
    case MAVO_TOKEN_INT_CONSTANT:
      return static_cast<s32>(token->GetInfo()->GetValue());
    case MAVO_TOKEN_FLOAT:
      return MAVOTruncateToInt(MAVOBitsFloat(token->GetRawValue()));
    default:
      return MAVOTruncateToInt(MAVOBitsFloat(token->GetInfo()->GetValue()));
  }
}

// One id of the list. The expression reader would take two operands in a
// row ("3 5") as one expression worth the last of them; in a list the first
// one is the id and the second is left to be reported as a missing comma.
s32 ReadId(CMAVOCacheKelScriptCreator* reader) {
  CMAVOToken* first = reader->AdvanceKeep();
  if (first == nullptr) return reader->ReadInt();
  if (IsOperand(first)) {
    CMAVOToken* second = reader->AdvanceKeep();
    if (second == nullptr) return OperandValue(first);
    reader->StepBack();
    if (IsOperand(second)) return OperandValue(first);
  }
  reader->StepBack();
  return reader->ReadInt();
}

}  // namespace

MAVO_DEFINE_CREATE(CZMTrackLaneLinkList)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kTrackLaneLinkListKeywords[] = {{"pieceids", CZMTrackLaneLinkList::ScriptPieceIds}};
MAVOKelScriptMethod s_trackLaneLinkListMethods[std::size(kTrackLaneLinkListKeywords) + 1] = {};

}  // namespace

void CZMTrackLaneLinkList::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_trackLaneLinkListMethods);
}

void CZMTrackLaneLinkList::RegisterWords() {
  MAVORegisterScriptWords(s_trackLaneLinkListMethods, kTrackLaneLinkListKeywords);
}

CZMTrackLaneLinkList::CZMTrackLaneLinkList(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  propagatestage = 0;
  enablestage = 0;
}

CZMTrackLaneLinkList::~CZMTrackLaneLinkList() { SetPieceIds(nullptr, 0); }

void CZMTrackLaneLinkList::SetPieceIds(const s32* ids, s32 count) {
  if (m_piPieceIds != nullptr) MAVODeleteArray(m_piPieceIds);
  m_piPieceIds = nullptr;
  m_iCount = 0;
  if (ids == nullptr || count <= 0) return;
  m_piPieceIds = MAVO_NEW s32[count];
  if (m_piPieceIds == nullptr) return;
  for (s32 i = 0; i < count; ++i) m_piPieceIds[i] = ids[i];
  m_iCount = count;
}

int CZMTrackLaneLinkList::ScriptPieceIds(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  auto* list = static_cast<CZMTrackLaneLinkList*>(reader->GetCurrentObject());
  CMAVOToken* token = reader->NextToken();
  if (!TrackLaneLinkListIsChar(token, '{')) {
    reader->ReportError(token, "Missing open brace");
    return 1;
  }
  // An empty pair of braces is an empty list.
  CMAVOToken* ahead = reader->AdvanceKeep();
  if (TrackLaneLinkListIsChar(ahead, '}')) {
    list->SetPieceIds(nullptr, 0);
    return 1;
  }
  if (ahead != nullptr) reader->StepBack();
  std::vector<s32> ids;
  // The list ends at '}' or at the first token that is not a character; a
  // stray character is reported and read on as after a comma.
  while (token != nullptr && token->GetKind() == MAVO_TOKEN_CHAR && token->GetChar() != '}') {
    ids.push_back(ReadId(reader));
    token = reader->NextToken();
    if (!TrackLaneLinkListIsChar(token, ',') && !TrackLaneLinkListIsChar(token, '}'))
      reader->ReportError(token, "Expecting comma or close brace");
  }
  list->SetPieceIds(ids.data(), static_cast<s32>(ids.size()));
  return 1;
}
