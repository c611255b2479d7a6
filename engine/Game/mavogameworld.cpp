#include "engine/Game/mavogameworld.h"

#include <cstring>

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

constexpr const char* kDynamicRoot = "dynamic_root";
constexpr const char* kStaticRoot = "static_root";
constexpr const char* kSceneRoot = "Scene Root";

NiNode* NamedNode(const char* name) {
  NiNode* node = MAVO_NEW NiNode;
  node->SetName(name);
  return node;
}

// The first direct child of that name that is a node, or null.
NiNode* DirectChildNode(NiNode* scene, const char* name) {
  for (u32 i = 0; i < scene->GetArrayCount(); ++i) {
    NiAVObject* child = scene->GetAt(i);
    if (child == nullptr || child->GetName() == nullptr) continue;
    if (std::strcmp(child->GetName(), name) == 0) {
      if (NiNode* node = NiKindCast<NiNode>(child)) return node;
    }
  }
  return nullptr;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGameWorld)

void CMAVOGameWorld::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, nullptr);
}

CMAVOGameWorld::CMAVOGameWorld(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {}

CMAVOGameWorld::~CMAVOGameWorld() { ReleaseRoots(); }

void CMAVOGameWorld::ReleaseRoots() {
  if (NiNode* node = NiKindCast<NiNode>(m_spNode)) {
    if (m_spDynamicRoot != nullptr && m_spDynamicRoot->GetParent() == node) node->RemoveChild(m_spDynamicRoot);
    if (m_spStaticRoot != nullptr && m_spStaticRoot->GetParent() == node) node->RemoveChild(m_spStaticRoot);
  }
  m_spDynamicRoot = nullptr;
  m_spStaticRoot = nullptr;
}

int CMAVOGameWorld::PreStage2(u32) {
  if (m_spDynamicRoot != nullptr) m_spDynamicRoot->UpdateSelective(CMAVONDLInterface::Get()->GetFrameStartTime());
  return 0;
}

void CMAVOGameWorld::FindRoots(NiNode* scene, bool directChildrenOnly) {
  NiNode* dynamicRoot = directChildrenOnly ? DirectChildNode(scene, kDynamicRoot)
                                           : NiKindCast<NiNode>(scene->FindObjectByName(kDynamicRoot));
  if (dynamicRoot == nullptr) {
    dynamicRoot = NamedNode(kDynamicRoot);
    scene->AddChild(dynamicRoot);
  }
  m_spDynamicRoot = dynamicRoot;
  bool selective = false;
  bool rigid = false;
  dynamicRoot->SetSelectiveUpdateFlags(selective, true, rigid);
  dynamicRoot->SetSelectiveUpdate(true);
  dynamicRoot->SetSelectiveUpdateTransforms(true);
  dynamicRoot->Update(0.0f, true);
  dynamicRoot->PropagateProperties();
  dynamicRoot->PropagateEffects();
  dynamicRoot->ComputeModelBound();

  NiNode* staticRoot = directChildrenOnly ? DirectChildNode(scene, kStaticRoot)
                                          : NiKindCast<NiNode>(scene->FindObjectByName(kStaticRoot));
  if (staticRoot == nullptr) {
    staticRoot = NamedNode(kStaticRoot);
    scene->AddChild(staticRoot);
  }
  m_spStaticRoot = staticRoot;
}

// The world's node is never hung under a parent node: the world object's
// attach step is left out of all three ways of making it.
void CMAVOGameWorld::LoadNIF(const char* fileName) {
  m_spDynamicRoot = nullptr;
  m_spStaticRoot = nullptr;
  if (!MakeNodeFromNIF(fileName, nullptr)) return;
  NiRefPtr<NiAVObject> spScene = m_spNode;
  NiRefPtr<NiNode> spSceneRoot = NamedNode(kSceneRoot);
  NiNode* scene = NiKindCast<NiNode>(spScene);
  if (scene == nullptr) {
    // A file whose root is a single leaf: it becomes the static root's one
    // object.
    m_spStaticRoot = NamedNode(kStaticRoot);
    m_spDynamicRoot = NamedNode(kDynamicRoot);
    m_spStaticRoot->AddChild(spScene);
  } else {
    // Only the file root's direct children count as the roots: a deeper one
    // would be moved under itself below.
    FindRoots(scene, true);
    scene->RemoveChild(m_spStaticRoot);
    scene->RemoveChild(m_spDynamicRoot);
    for (u32 i = 0; i < scene->GetArrayCount(); ++i) {
      NiAVObject* child = scene->GetAt(i);
      if (child == nullptr) continue;
      NiRefPtr<NiAVObject> spChild = child;
      scene->RemoveChild(child);
      m_spStaticRoot->AddChild(spChild);
    }
  }
  SetNode(spSceneRoot);
  spSceneRoot->AddChild(m_spStaticRoot);
  spSceneRoot->AddChild(m_spDynamicRoot);
}

void CMAVOGameWorld::LoadNIFObject(const char* fileName, const char* objectName) {
  m_spDynamicRoot = nullptr;
  m_spStaticRoot = nullptr;
  if (!MakeNodeFromNIF(fileName, objectName)) return;
  // A leaf object has nowhere to hang the roots: the world keeps none.
  if (NiNode* scene = NiKindCast<NiNode>(m_spNode)) FindRoots(scene, false);
}

void CMAVOGameWorld::CreateNode() {
  DetachOldNode();
  NiRefPtr<NiNode> node = MAVO_NEW NiNode;
  SetNode(node);
  m_kNIFFileName = CMAVOString();
  m_kObjectName = CMAVOString();
  m_spDynamicRoot = NamedNode(kDynamicRoot);
  m_spStaticRoot = NamedNode(kStaticRoot);
  node->AddChild(m_spDynamicRoot);
  node->AddChild(m_spStaticRoot);
}
