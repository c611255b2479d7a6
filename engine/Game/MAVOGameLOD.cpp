/*
 * Builds a level-of-detail group from script lines. The constructor makes the NiLODNode. While the
 * group's block is read, `lod` leaves a near and far distance in m_fNear and m_fFar, and the next
 * world object created takes that pair as the range of its level. The `lod` line must therefore
 * come before the object it belongs to. WriteScript puts the lines back in that same order.
 */
#include "engine/Game/MAVOGameLOD.h"

#include <iterator>

#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The cast is unchecked, so these handlers may run only while a CMAVOGameLOD is the reader's
// current object.
CMAVOGameLOD* Current(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGameLOD*>(reader->GetCurrentObject());
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGameLOD)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kKeywords[] = {{"lod", CMAVOGameLOD::ScriptLOD}, {"offset", CMAVOGameLOD::ScriptOffset}};
// Sized from kKeywords plus one entry, so it grows by itself when a keyword is added.
MAVOKelScriptMethod s_methods[std::size(kKeywords) + 1] = {};

}  // namespace

void CMAVOGameLOD::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_methods);
}

void CMAVOGameLOD::RegisterWords() { MAVORegisterScriptWords(s_methods, kKeywords); }

int CMAVOGameLOD::ScriptLOD(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOGameLOD* lod = Current(reader);
  // Only stored here. The pair stays until the next `lod` line, so two world objects after one
  // line get the same range.
  lod->m_fNear = reader->ReadFloat();
  reader->ReadComma();
  lod->m_fFar = reader->ReadFloat();
  return 1;
}

int CMAVOGameLOD::ScriptOffset(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Read before the node is checked, so the numbers are consumed even when there is no NiLODNode
  // to take them.
  NiPoint3 centre;
  *reader >> centre;
  if (NiLODNode* node = Current(reader)->GetLODNode()) node->SetModelCenter(centre);
  return 1;
}

CMAVOGameLOD::CMAVOGameLOD(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  NiRefPtr<NiLODNode> node = MAVO_NEW NiLODNode;
  if (NiNode* parentNode = ParentNode()) parentNode->AddChild(node);
  SetNode(node);
  // Every level is updated, not only the one shown.
  node->SetUpdateOnlyActive(false);
  SetEnableStage(0);
}

void CMAVOGameLOD::CreateNode() {}

// A null child or one that is not a world object uses up no level. With `lod` 0, 50, a world
// object, `lod` 50, 200 and a second world object, level 0 gets 0 to 50 and level 1 gets 50 to
// 200.
void CMAVOGameLOD::OnChildCreated(CMAVOKel* child) {
  if (child == nullptr || !child->IsA(CMAVOKelGame::ms_classId)) return;
  if (NiLODNode* node = GetLODNode()) node->SetRange(static_cast<u32>(m_iNextLevel), m_fNear, m_fFar);
  ++m_iNextLevel;
}

int CMAVOGameLOD::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOKelGame::WriteScript(writer);
  NiLODNode* node = GetLODNode();
  if (node != nullptr) {
    const NiPoint3& centre = node->GetModelCenter();
    if (centre.x != 0.0f || centre.y != 0.0f || centre.z != 0.0f) {
      writer->WriteKey("offset");
      *writer << centre;
    }
  }
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (node != nullptr && child->IsA(CMAVOKelGame::ms_classId)) {
      NiAVObject* childNode = static_cast<CMAVOKelGame*>(child)->GetNode();
      // The level is found by comparing node pointers, not by counting children, since children
      // that are not world objects hold no level. A child without a node, or whose node is not in
      // the array, is written without a `lod` line.
      for (u32 i = 0; childNode != nullptr && i < node->GetArrayCount(); ++i) {
        if (node->GetAt(i) != childNode) continue;
        const NiLODNode::Range* range = node->GetRange(i);
        writer->WriteKey("lod");
        writer->WriteFloat(range != nullptr ? range->m_fNear : 0.0f);
        writer->WriteFloat(range != nullptr ? range->m_fFar : 0.0f);
        break;
      }
    }
    writer->WriteObject(child);
  }
  return 0;
}
