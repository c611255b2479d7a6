/*
 * Implements the test node and controller, whose links and updates the stream and object tests
 * observe. Saving first registers an object and its children, then writes the child count and one
 * link per slot; loading reads that list and fills the slots again in ResolveLinks. In each step
 * the base class goes first, so that both directions handle the data in the same order.
 */
#include "tests/NiMain/NiTestObjects.h"

NiImplementRTTI(NiTestNode, NiObjectNET);
NiImplementRTTI(NiTestController, NiTimeController);

NiObject* NiTestNode::Create() { return MAVO_NEW NiTestNode; }

NiObject* NiTestNode::NewClone() {
  NiTestNode* pkClone = MAVO_NEW NiTestNode;
  CopyMembersTo(pkClone);
  // Children are cloned recursively and empty slots are kept. A child held twice is cloned twice,
  // and the links must not form a cycle.
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    NiObject* pkChild = m_kChildren.GetAt(i);
    pkClone->m_kChildren.Add(pkChild != nullptr ? pkChild->NewClone() : nullptr);
  }
  return pkClone;
}

void NiTestNode::ReadFromStream(NiStream& kStream) {
  NiObjectNET::ReadFromStream(kStream);
  kStream.ReadLinkIDList();
}

void NiTestNode::ResolveLinks(NiStream& kStream) {
  NiObjectNET::ResolveLinks(kStream);
  const u32 uiCount = kStream.GetNextLinkCount();
  for (u32 i = 0; i < uiCount; ++i) m_kChildren.SetAtAndGrow(i, kStream.GetNextLinkedObject());
}

bool NiTestNode::RegisterForSave(NiStream& kStream) {
  // A refusal by the base ends the walk here, without visiting the children.
  if (!NiObjectNET::RegisterForSave(kStream)) return false;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiObject* pkChild = m_kChildren.GetAt(i)) pkChild->RegisterForSave(kStream);
  }
  return true;
}

void NiTestNode::WriteToStream(NiStream& kStream) {
  NiObjectNET::WriteToStream(kStream);
  NiBinarySave(kStream, m_kChildren.GetSize());
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) kStream.WriteLinkID(m_kChildren.GetAt(i));
}

NiObject* NiTestController::Create() { return MAVO_NEW NiTestController; }

NiObject* NiTestController::NewClone() {
  NiTestController* pkClone = MAVO_NEW NiTestController;
  CopyMembersTo(pkClone);
  return pkClone;
}

void NiTestController::Update(f32 fTime) {
  // A time the gate rejects leaves the counter and the remembered values as they were.
  if (!PassesUpdateGate(fTime)) return;
  ++m_iApplied;
  m_fApplied = GetScaledTime();
  // Reads the target, as every real controller writes to it.
  const char* pcName = GetTarget()->GetName();
  m_kTargetName = pcName != nullptr ? pcName : "";
}

void NiRegisterTestLoaders() {
  NiStream::RegisterObjectLoaders();
  NiStream::AddLoader("NiTestNode", NiTestNode::Create);
  NiStream::AddLoader("NiTestController", NiTestController::Create);
}

std::vector<std::string> NiViewerLines(NiObject* pkObject) {
  NiTArray<char*> kStrings(8, 8);
  pkObject->AppendViewerStrings(&kStrings);
  std::vector<std::string> lines;
  for (u32 i = 0; i < kStrings.GetSize(); ++i) lines.emplace_back(kStrings.GetAt(i) ? kStrings.GetAt(i) : "(null)");
  // The texts were copied into std::string above, so the raw strings can be freed now.
  NiFreeViewerStrings(kStrings);
  return lines;
}
