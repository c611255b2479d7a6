/*
 * Gives a script object a scene-graph node: it loads or creates the node, hangs it under the
 * parent object's node, places it, and writes it back as script lines. The keyword handlers read
 * their arguments first and then act on the reader's current object. Setting, attaching or
 * transforming the node through these methods stamps the object with the display's frame counter,
 * and UpdateNewNode uses the stamp to refresh the node on demand within that frame. NIF files are
 * loaded through a hook, without which no node is made from a file. Free functions read script
 * numbers, let clones share properties and effects with their source, and dump a mesh as text.
 */
#include "engine/Game/mavokelgame.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "NiMain/NiDynamicEffect.h"
#include "engine/Game/mavogameworld.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOToken.h"
#include "platform/os/HostFile.h"

namespace {

MAVOKelGameHooks s_kelGameHooks;
// Empty means that no folder is set, which turns the mesh export off.
std::string s_debugFolder;

CMAVOKelGame* KelGameCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOKelGame*>(reader->GetCurrentObject());
}

// The keyword lines that act on the node: without one the line is reported
// and ignored.
CMAVOKelGame* WithNode(CMAVOCacheKelScriptCreator* reader) {
  // Handlers call this after reading their arguments, so that a refused line is still consumed.
  CMAVOKelGame* object = KelGameCurrent(reader);
  if (object->GetNode() != nullptr) return object;
  reader->ReportError(reader->GetCursor(), "A node (nif, nifgroup or node) before this line");
  return nullptr;
}

// The object as a world object, or null.
CMAVOKelGame* AsGame(CMAVOKelChildList* list) {
  // The IsObject test has to come first: a child list need not be an object, and the downcast
  // below is valid only when it is.
  if (list == nullptr || !list->IsObject()) return nullptr;
  CMAVOKel* object = static_cast<CMAVOKel*>(list);
  return object->IsA(CMAVOKelGame::ms_classId) ? static_cast<CMAVOKelGame*>(object) : nullptr;
}

NiPoint3 Normalised(const NiPoint3& v) {
  const f32 length = v.Length();
  // The negated comparison also catches a NaN length, which "length <= 0.000001f" would let
  // through to the division.
  if (!(length > 0.000001f)) return NiPoint3(0.0f, 0.0f, 0.0f);
  return NiPoint3(v.x / length, v.y / length, v.z / length);
}

// v x R: the row vector times the matrix.
NiPoint3 RowTimes(const NiPoint3& v, const NiMatrix3& m) {
  // For a rotation matrix this equals multiplying by the inverse, so it takes a world direction
  // into the axes of the node that has this rotation.
  return NiPoint3(v.Dot(m.GetColumn(0)), v.Dot(m.GetColumn(1)), v.Dot(m.GetColumn(2)));
}

// The objects of a depth-first walk, in order.
void CollectWalk(NiAVObject* root, NiTArray<NiAVObject*>& objects) {
  // An object's index in the array is its position in the walk, which MAVOCopyEffectLists uses to
  // match the objects of two trees.
  CMAVONodeIterator walk(root);
  while (NiAVObject* object = walk.Next()) objects.Add(object);
}

}  // namespace

MAVOKelGameHooks& MAVOGetKelGameHooks() { return s_kelGameHooks; }

NiRefPtr<NiAVObject> MAVOGameCloneNIF(const char* fileName, const char* objectName) {
  return s_kelGameHooks.nifClone != nullptr ? s_kelGameHooks.nifClone(fileName, objectName) : nullptr;
}

void MAVOSetDebugOutputFolder(const char* folder) { s_debugFolder = folder != nullptr ? folder : ""; }

// The pointer belongs to the stored string and goes stale when the folder is set again.
const char* MAVOGetDebugOutputFolder() { return s_debugFolder.empty() ? nullptr : s_debugFolder.c_str(); }

// ---- Script values ----------------------------------------------------------

bool MAVOReadScriptNumbers(CMAVOCacheKelScriptCreator* reader, f32* values, u32 count, bool leadingComma) {
  // Fills the values from the front and stops at the first failure, so after false the earlier
  // entries are already overwritten and the others untouched. With leadingComma a count of 2 reads
  // ", 1, 2.5", without it "1, 2.5".
  for (u32 i = 0; i < count; ++i) {
    // A missing comma is reported by the comma reader.
    if ((i > 0 || leadingComma) && reader->ReadComma() != ',') return false;
    s32 whole = 0;
    f32 number = 0.0f;
    // Evaluate answers 1 for a float result and 2 for a whole one, each in its own variable; a
    // whole result is converted, so scripts may write 1 for 1.0.
    switch (reader->Evaluate(&whole, &number)) {
      case 1:
        values[i] = number;
        break;
      case 2:
        values[i] = static_cast<f32>(whole);
        break;
      default:
        reader->ReportError(reader->GetCursor(), "a number");
        return false;
    }
  }
  return true;
}

bool MAVOReadScriptWhole(CMAVOCacheKelScriptCreator* reader, s32* value) {
  s32 whole = 0;
  f32 number = 0.0f;
  // A float result is accepted and truncated, not reported. On failure the caller's value stays as
  // it was.
  switch (reader->Evaluate(&whole, &number)) {
    case 1:
      *value = MAVOTruncateToInt(number);
      return true;
    case 2:
      *value = whole;
      return true;
    default:
      reader->ReportError(reader->GetCursor(), "a whole number");
      return false;
  }
}

// ---- Class and script words -------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOKelGame)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kKelGameKeywords[] = {
    {"matrix", CMAVOKelGame::ScriptMatrix},     {"position", CMAVOKelGame::ScriptPosition},
    {"scale", CMAVOKelGame::ScriptScale},       {"nif", CMAVOKelGame::ScriptNIF},
    {"nifgroup", CMAVOKelGame::ScriptNIFGroup}, {"node", CMAVOKelGame::ScriptNode},
    {"attach", CMAVOKelGame::ScriptAttach},     {"dynamic", CMAVOKelGame::ScriptDynamic},
    {"static", CMAVOKelGame::ScriptStatic},     {"update", CMAVOKelGame::ScriptUpdate},
};
MAVOKelScriptMethod s_kelGameMethods[std::size(kKelGameKeywords) + 1] = {};

}  // namespace

void CMAVOKelGame::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_kelGameMethods);
}

void CMAVOKelGame::RegisterWords() { MAVORegisterScriptWords(s_kelGameMethods, kKelGameKeywords); }

// The matrix is read before the node is looked for, so the reader moves past the numbers even when
// the line is ignored. The other handlers with arguments keep the same order.
int CMAVOKelGame::ScriptMatrix(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiMatrix3 rotation;
  *reader >> rotation;
  if (CMAVOKelGame* object = WithNode(reader)) {
    object->m_spNode->SetRotate(rotation);
    object->StampFrame();
  }
  return 1;
}

int CMAVOKelGame::ScriptPosition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiPoint3 position;
  *reader >> position;
  if (CMAVOKelGame* object = WithNode(reader)) {
    object->m_spNode->SetTranslate(position);
    object->StampFrame();
  }
  return 1;
}

int CMAVOKelGame::ScriptScale(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const f32 scale = reader->ReadFloat();
  if (CMAVOKelGame* object = WithNode(reader)) {
    // The sign is dropped: a script value of -2 sets a scale of 2.
    object->m_spNode->SetScale(std::fabs(scale));
    object->StampFrame();
  }
  return 1;
}

int CMAVOKelGame::ScriptNIF(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString file;
  reader->ReadString(file);
  // The loader is handed an empty string in place of a null one.
  KelGameCurrent(reader)->LoadNIF(file.c_str() != nullptr ? file.c_str() : "");
  return 1;
}

int CMAVOKelGame::ScriptNIFGroup(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString file;
  CMAVOString object;
  reader->ReadString(file);
  reader->ReadComma();
  reader->ReadString(object);
  KelGameCurrent(reader)->LoadNIFObject(file.c_str() != nullptr ? file.c_str() : "",
                                        object.c_str() != nullptr ? object.c_str() : "");
  return 1;
}

int CMAVOKelGame::ScriptNode(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  KelGameCurrent(reader)->CreateNode();
  return 1;
}

int CMAVOKelGame::ScriptAttach(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString name;
  reader->ReadString(name);
  CMAVOKelGame* object = WithNode(reader);
  if (object == nullptr) return 1;
  // Tested here so that the script line gets an error report; AttachTo would only answer false.
  if (object->ParentNode() == nullptr) {
    reader->ReportError(reader->GetCursor(), "A parent world object with a node for attach");
    return 1;
  }
  object->AttachTo(name.c_str() != nullptr ? name.c_str() : "");
  return 1;
}

int CMAVOKelGame::ScriptDynamic(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  if (CMAVOKelGame* object = WithNode(reader)) object->MakeDynamic();
  return 1;
}

int CMAVOKelGame::ScriptStatic(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  if (CMAVOKelGame* object = WithNode(reader)) object->MakeStatic();
  return 1;
}

int CMAVOKelGame::ScriptUpdate(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  if (CMAVOKelGame* object = WithNode(reader)) object->UpdateNode();
  return 1;
}

// ---- The object -------------------------------------------------------------

CMAVOKelGame::CMAVOKelGame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {}

CMAVOKelGame::~CMAVOKelGame() {
  // The parent node holds its own reference, so without this step the node would stay in the scene
  // after its object is gone.
  DetachOldNode();
  m_spNode = nullptr;
}

// Marks the node as changed in the current frame; UpdateNewNode acts only while the stamp equals
// the counter.
void CMAVOKelGame::StampFrame() { m_uiFrameStamp = CMAVONDLInterface::Get()->frameCounter; }

NiNode* CMAVOKelGame::ParentNode() const {
  // Looks at the direct parent only. The answer is null when that is not a world object, has no
  // node, or has a leaf in place of a node that can hold children.
  CMAVOKelGame* parent = AsGame(GetParent());
  return parent != nullptr ? NiKindCast<NiNode>(parent->GetNode()) : nullptr;
}

void CMAVOKelGame::DetachOldNode() {
  // The member's own reference keeps the node alive when the parent lets go of it.
  if (m_spNode != nullptr && m_spNode->GetParent() != nullptr) m_spNode->GetParent()->RemoveChild(m_spNode);
}

bool CMAVOKelGame::AttachToParent() {
  NiNode* parentNode = ParentNode();
  // Failing here is no error for the loaders: the object keeps its node, just unattached.
  if (parentNode == nullptr || m_spNode == nullptr) return false;
  parentNode->AddChild(m_spNode);
  StampFrame();
  return true;
}

bool CMAVOKelGame::MakeNodeFromNIF(const char* fileName, const char* objectName) {
  // The old node leaves the scene before the load, so a failed load leaves the object with no node
  // instead of the previous one. The two names are stored only on success, because write-back
  // picks its source line from them.
  DetachOldNode();
  NiRefPtr<NiAVObject> spClone = MAVOGameCloneNIF(fileName, objectName);
  if (spClone == nullptr) {
    m_spNode = nullptr;
    return false;
  }
  SetNode(spClone);
  m_kNIFFileName = CMAVOString(fileName);
  m_kObjectName = objectName != nullptr ? CMAVOString(objectName) : CMAVOString();
  return true;
}

void CMAVOKelGame::LoadNIF(const char* fileName) {
  if (MakeNodeFromNIF(fileName, nullptr)) AttachToParent();
}

void CMAVOKelGame::LoadNIFObject(const char* fileName, const char* objectName) {
  // Re-centred only when it hangs under the parent's node.
  if (MakeNodeFromNIF(fileName, objectName) && AttachToParent()) {
    // Any translation the clone came with is dropped, so it sits at the parent's origin; a whole
    // file loaded by LoadNIF keeps its own.
    m_spNode->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
  }
}

void CMAVOKelGame::CreateNode() {
  DetachOldNode();
  SetNode(NiRefPtr<NiNode>(MAVO_NEW NiNode));
  // Clearing the file name is enough to make write-back choose the "node" line, since
  // WriteNodeSource ignores an object name that has no file name.
  m_kNIFFileName = CMAVOString();
  AttachToParent();
}

// Only swaps the reference and stamps the frame. Taking the old node out of the scene and hanging
// the new one in it is up to the caller.
void CMAVOKelGame::SetNode(NiAVObject* node) {
  m_spNode = node;
  StampFrame();
}

void CMAVOKelGame::DetachNode() { DetachOldNode(); }

bool CMAVOKelGame::AttachTo(const char* name) {
  NiNode* parentNode = ParentNode();
  if (m_spNode == nullptr || parentNode == nullptr) return false;
  // Only a node can hold the node: any other object of that name counts as
  // a name the scene lacks.
  NiNode* target = NiKindCast<NiNode>(parentNode->FindObjectByName(name));
  // The name is recorded only when it was found, so a failed search adds no new "attach" line to
  // the write-back; the node then hangs directly under the parent's node.
  if (target != nullptr) {
    target->AddChild(m_spNode);
    m_kAttachName = CMAVOString(name);
  } else {
    parentNode->AddChild(m_spNode);
  }
  StampFrame();
  return true;
}

CMAVOGameWorld* CMAVOKelGame::EnclosingWorld() const {
  // Starts at the parent, so a world does not count as its own enclosing world. The nearest world
  // wins, and the walk ends at the first list that is not an object.
  for (CMAVOKelChildList* list = GetParent(); list != nullptr && list->IsObject();
       list = static_cast<CMAVOKel*>(list)->GetParent()) {
    CMAVOKel* object = static_cast<CMAVOKel*>(list);
    if (object->IsA(CMAVOGameWorld::ms_classId)) return static_cast<CMAVOGameWorld*>(object);
  }
  return nullptr;
}

void CMAVOKelGame::MoveUnderWorldRoot(bool dynamic) {
  // Does nothing without a node, an enclosing world or the wanted root; a world made from a single
  // leaf object, for example, has no roots.
  if (m_spNode == nullptr) return;
  CMAVOGameWorld* world = EnclosingWorld();
  if (world == nullptr) return;
  NiNode* root = dynamic ? world->GetDynamicRoot() : world->GetStaticRoot();
  if (root == nullptr) return;
  root->AddChild(m_spNode, true);
  bool selective = false;
  bool rigid = false;
  m_spNode->SetSelectiveUpdateFlags(selective, dynamic, rigid);
  // These two set the node's own flags to the requested kind, whatever the call above left in
  // them. The world updates only its dynamic root each frame, so a static node is outside that
  // pass.
  m_spNode->SetSelectiveUpdate(dynamic);
  m_spNode->SetSelectiveUpdateTransforms(dynamic);
}

void CMAVOKelGame::MakeDynamic() { MoveUnderWorldRoot(true); }

void CMAVOKelGame::MakeStatic() { MoveUnderWorldRoot(false); }

void CMAVOKelGame::UpdateNode() {
  // Refreshes the whole subtree at time 0, whatever the stamp says, and leaves the stamp alone.
  // UpdateNewNode is the lighter variant: it runs only on a stamp from the current frame and
  // updates no controllers.
  if (m_spNode == nullptr) return;
  m_spNode->Update(0.0f, true);
  m_spNode->PropagateProperties();
  m_spNode->PropagateEffects();
  m_spNode->ComputeModelBound();
}

void CMAVOKelGame::UpdateNewNode() {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  if (m_spNode == nullptr || m_uiFrameStamp != display->frameCounter) return;
  m_spNode->UpdateDownward(display->GetFrameStartTime(), false);
  // Stepping the stamp back makes a second call in the same frame do nothing: at counter 120 a
  // stamp of 120 updates and becomes 119, which no longer matches. A later move in that frame
  // stamps 120 again and re-enables the update.
  m_uiFrameStamp = display->frameCounter - 1;
}

NiAVObject* CMAVOKelGame::CloneNode() {
  if (m_spNode == nullptr) return nullptr;
  NiAVObject* clone = NiKindCast<NiAVObject>(m_spNode->MakeClone());
  // The clone shares the source's properties, but effect lists are not matched here as
  // MAVOCloneSharedScene does. It is returned unattached, so the caller has to hang it somewhere
  // or hold it.
  MAVOShareProperties(clone, m_spNode);
  return clone;
}

void CMAVOKelGame::LookAlong(const NiPoint3& direction, const NiPoint3& up) {
  if (m_spNode == nullptr) return;
  // Builds three perpendicular axes; up need not be perpendicular to direction. Direction (0, 1,
  // 0) with up (0, 0, 1) gives right (1, 0, 0) and upright (0, 0, 1), which makes the identity
  // matrix: an unrotated node faces +y with +z up. The two arguments must not be zero or parallel,
  // as the cross product then vanishes and Normalised answers zero axes.
  NiPoint3 right = Normalised(direction.Cross(up));
  NiPoint3 upright = Normalised(direction.Cross(up).Cross(direction));
  NiPoint3 along = Normalised(direction);
  if (NiNode* parent = m_spNode->GetParent()) {
    // The axes are in world space but the node stores a rotation relative to its parent. For a
    // parent turned a quarter about z, with columns (0, 1, 0), (-1, 0, 0) and (0, 0, 1), the world
    // direction (0, 1, 0) becomes (1, 0, 0), the parent's own x axis. This needs the parent's
    // world rotation to be current.
    const NiMatrix3& rotation = parent->GetWorldRotate();
    right = RowTimes(right, rotation);
    along = RowTimes(along, rotation);
    upright = RowTimes(upright, rotation);
  }
  NiMatrix3 local;
  local.SetColumns(right, along, upright);
  m_spNode->SetRotate(local);
  StampFrame();
}

void CMAVOKelGame::LookAt(const NiPoint3& target, const NiPoint3& up) {
  if (m_spNode == nullptr) return;
  // A node placed in this frame may still have an old world position; without the refresh the
  // direction would be measured from there. The target is a point in world space.
  UpdateNewNode();
  LookAlong(target - m_spNode->GetWorldTranslate(), up);
}

// ---- Write-back -------------------------------------------------------------

int CMAVOKelGame::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOKelScript::WriteScript(writer);
  // The transform lines come from the node: an object without one writes
  // only its script-object keys.
  if (m_spNode == nullptr) return 1;
  // The source line has to come before the others: on reading back, attach and the transform
  // keywords are refused without a node, and a "nifgroup" line resets the translation that
  // "position" then restores.
  WriteNodeSource(writer);
  if (m_kAttachName.Length() != 0) {
    writer->WriteKey("attach");
    writer->WriteStringObject(m_kAttachName);
  }
  WritePosition(writer);
  WriteMatrix(writer);
  writer->WriteKey("scale");
  writer->WriteFloat(m_spNode->GetScale());
  return 1;
}

void CMAVOKelGame::WriteNodeSource(CMAVOKelScriptWriter* writer) {
  if (m_kNIFFileName.Length() != 0 && m_kObjectName.Length() != 0) {
    writer->WriteKey("nifgroup");
    writer->WriteStringObject(m_kNIFFileName);
    writer->WriteStringObject(m_kObjectName);
  } else if (m_kNIFFileName.Length() == 0) {
    writer->WriteKey("node");
  } else {
    writer->WriteKey("nif");
    writer->WriteStringObject(m_kNIFFileName);
  }
}

// The translation and rotation written are relative to the parent node, the same values that the
// "position" and "matrix" keywords set.
void CMAVOKelGame::WritePosition(CMAVOKelScriptWriter* writer) {
  if (m_spNode == nullptr) return;
  writer->WriteKey("position");
  *writer << m_spNode->GetTranslate();
}

void CMAVOKelGame::WriteMatrix(CMAVOKelScriptWriter* writer) {
  if (m_spNode == nullptr) return;
  writer->WriteKey("matrix");
  *writer << m_spNode->GetRotate();
}

// ---- Cloning ----------------------------------------------------------------

void MAVOShareProperties(NiAVObject* cloneRoot, NiAVObject* sourceRoot) {
  // Walks both trees in step and pairs objects purely by their position in the walk, so the trees
  // must have the same shape for the pairs to correspond. The walk ends as soon as either tree
  // runs out.
  if (cloneRoot == nullptr || sourceRoot == nullptr) return;
  CMAVONodeIterator cloneWalk(cloneRoot);
  CMAVONodeIterator sourceWalk(sourceRoot);
  while (NiAVObject* source = sourceWalk.Next()) {
    NiAVObject* clone = cloneWalk.Next();
    if (clone == nullptr) break;
    // Rebuild the clone's list entry by entry: the source's property where
    // the source has one at that position, else the clone's own.
    auto& cloneList = clone->GetPropertyList();
    const auto& sourceList = source->GetPropertyList();
    // The extra entry keeps the initial size above zero for an empty list.
    NiTArray<NiRefPtr<NiProperty>> entries(cloneList.Count() + 1, 4);
    const auto* sourceEntry = sourceList.GetHead();
    bool changed = false;
    for (const auto* entry = cloneList.GetHead(); entry != nullptr; entry = entry->GetNext()) {
      // Null entries are passed over in both lists, so the pairs are formed from the real
      // properties only. A source list P, Q against a clone list P2, Q2, R2 gives P, Q, R2; source
      // entries beyond the clone's count are not added.
      if (entry->GetItem() == nullptr) continue;
      NiProperty* chosen = entry->GetItem();
      while (sourceEntry != nullptr && sourceEntry->GetItem() == nullptr) sourceEntry = sourceEntry->GetNext();
      if (sourceEntry != nullptr) {
        NiProperty* shared = sourceEntry->GetItem();
        if (shared != chosen) changed = true;
        chosen = shared;
        sourceEntry = sourceEntry->GetNext();
      }
      entries.Add(NiRefPtr<NiProperty>(chosen));
    }
    // A list that already shares everything is left untouched.
    if (!changed) continue;
    // The array holds references, so the clone's own properties that were kept survive the
    // clearing.
    cloneList.RemoveAll();
    for (u32 i = 0; i < entries.GetSize(); ++i) cloneList.AddTail(entries.GetAt(i));
  }
}

void MAVOCopyEffectLists(NiAVObject* cloneRoot, NiAVObject* sourceRoot) {
  if (cloneRoot == nullptr || sourceRoot == nullptr) return;
  NiTArray<NiAVObject*> sources(16, 16);
  NiTArray<NiAVObject*> clones(16, 16);
  // Both walks are stored, because an effect may sit anywhere in the source tree and its
  // counterpart is looked up by index.
  CollectWalk(sourceRoot, sources);
  CollectWalk(cloneRoot, clones);
  const u32 pairs = sources.GetSize() < clones.GetSize() ? sources.GetSize() : clones.GetSize();
  for (u32 i = 0; i < pairs; ++i) {
    NiNode* source = NiKindCast<NiNode>(sources.GetAt(i));
    NiNode* clone = NiKindCast<NiNode>(clones.GetAt(i));
    if (source == nullptr || clone == nullptr) continue;
    NiTArray<NiDynamicEffect*> effects(source->GetEffectList().Count() + 1, 4);
    // Gathered into an array first so that the loop below can run from last to first.
    for (const auto* entry = source->GetEffectList().GetHead(); entry != nullptr; entry = entry->GetNext()) {
      if (entry->GetItem() != nullptr) effects.Add(entry->GetItem());
    }
    // Last to first with head inserts: the clone's list keeps the source's
    // order, and an effect it already has is not attached again.
    for (u32 e = effects.GetSize(); e-- > 0;) {
      NiDynamicEffect* effect = effects.GetAt(e);
      // An effect from outside the source tree is not found by the search and stays itself, so
      // source and clone then share it. One found at index 7 of the source walk is replaced by the
      // object at index 7 of the clone walk.
      NiDynamicEffect* counterpart = effect;
      for (u32 k = 0; k < sources.GetSize(); ++k) {
        if (sources.GetAt(k) != effect) continue;
        // An effect of the source tree acts on the clone through its own
        // counterpart; without one (trees of different shapes) it is left
        // out rather than shared.
        counterpart = k < clones.GetSize() ? NiKindCast<NiDynamicEffect>(clones.GetAt(k)) : nullptr;
        break;
      }
      if (counterpart != nullptr) clone->AttachEffect(counterpart);
    }
  }
}

NiAVObject* MAVOCloneSharedScene(NiAVObject* source) {
  if (source == nullptr) return nullptr;
  // Clones keep their names (attach and the world's roots look for them);
  // the mode stays set, as the NIF resource leaves it.
  NiObject::cloneNameMode = 1;
  NiAVObject* clone = NiKindCast<NiAVObject>(source->MakeClone());
  // Both helpers rely on matching walks, which is why they run on the fresh clone before anything
  // is hung under it. They also accept null, so a failed clone comes back as null.
  MAVOShareProperties(clone, source);
  MAVOCopyEffectLists(clone, source);
  return clone;
}

// ---- Mesh export ------------------------------------------------------------

bool MAVOWriteMeshASC(const char* name, const f32* vertices, const u16* triangles, s32 vertexCount, s32 faceCount) {
  const char* folder = MAVOGetDebugOutputFolder();
  if (folder == nullptr) return false;
  // One plain file name: separators and drive colons become '_', leading
  // dots are dropped.
  std::string fileName;
  // Only the file name is altered: "../mesh:1" loses its dots and becomes "_mesh_1.asc", while the
  // text inside the file shows the name as given.
  for (const char* c = name != nullptr ? name : ""; *c != '\0'; ++c) {
    const char ch = *c;
    if (fileName.empty() && ch == '.') continue;
    fileName += (ch == '/' || ch == '\\' || ch == ':') ? '_' : ch;
  }
  // A null or empty name, or one made only of dots, ends up as "_.asc".
  if (fileName.empty()) fileName.push_back('_');
  std::string path(folder);
  // The folder has at least one character here, as an empty one is answered as null above, so
  // back() is valid.
  if (path.back() != '/') path.push_back('/');
  path.append(fileName);
  path.append(".asc");
  HostFileReplacement out;
  if (!out.Open(path)) return false;
  std::FILE* file = out.File();
  const char* text = name != nullptr ? name : "";
  std::fprintf(file, "Named object: \"%s\"\n", text);
  std::fprintf(file, "Tri-mesh, Vertices: %d   Faces: %d\n", vertexCount, faceCount);
  std::fprintf(file, "Mapped\nVertex list:\n");
  // Three floats per vertex: vertex 2 uses entries 6, 7 and 8. The array must hold 3 * vertexCount
  // floats, and a count of zero writes only the heading. The texture coordinates are constants
  // because none are passed in.
  for (s32 i = 0; i < vertexCount; ++i) {
    std::fprintf(file, "Vertex %d: X:%f  Y:%f  Z:%f  U:0.0  V:1.0\n", i, double(vertices[3 * i]),
                 double(vertices[3 * i + 1]), double(vertices[3 * i + 2]));
  }
  std::fprintf(file, "Face list:\n");
  // Three indices per face, laid out like the vertices, so the triangle array must hold 3 *
  // faceCount entries. Indices are written as they are, counted from zero like the vertex lines,
  // and are not compared with vertexCount.
  for (s32 j = 0; j < faceCount; ++j) {
    std::fprintf(file, "Face %d:  A:%d B:%d C:%d AB:1 BC:1 CA 1\n", j, int(triangles[3 * j]), int(triangles[3 * j + 1]),
                 int(triangles[3 * j + 2]));
    std::fprintf(file, "Material:\"%s\"\n", text);
    std::fprintf(file, "Smoothing: 1\n");
  }
  // The answer is that of the commit; a missing folder or a failed open has already answered
  // false.
  return out.Commit();
}
