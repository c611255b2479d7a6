// The world object: a script object that owns one scene-graph object, its
// node. A KEC block makes the node (from a NIF file, from one named object
// of a NIF file, or as an empty NiNode), hangs it under the node of the
// enclosing world object, places it and can re-hang it under the dynamic or
// static root of the enclosing game world. It writes itself back as KEC
// text, clones its node for other users and turns its node to look along a
// direction (its local +y axis, +z up, +x to the right).
//
// NIF files come from the resource manager through a hook (the clone of a
// resource scene, or of one named object of it, already sharing the
// resource's properties); while no hook is set a NIF line makes no node.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiRefPtr.h"
#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;
class CMAVOGameWorld;
class CMAVOKelScriptWriter;

// What game objects reach in the resource manager, which the game's
// registration fills. Tests that replace hooks keep the whole struct in a
// zmtest::HooksGuard.
struct MAVOKelGameHooks {
  // Clones the scene of the named NIF file (objectName null) or the first
  // object of that name in it; null when the file or object is not there.
  // The resource manager's NIF resources; unset, NIF lines make no node.
  NiRefPtr<NiAVObject> (*nifClone)(const char* fileName, const char* objectName) = nullptr;
};
MAVOKelGameHooks& MAVOGetKelGameHooks();
// The clone through the hook; null while none is set.
NiRefPtr<NiAVObject> MAVOGameCloneNIF(const char* fileName, const char* objectName);

// The folder that debug exports (the ASCII mesh files) are written into;
// null or empty: nothing is written.
void MAVOSetDebugOutputFolder(const char* folder);
const char* MAVOGetDebugOutputFolder();

// Reads count numbers separated by commas (a comma before the first one as
// well when leadingComma). False, with the fault reported by the reader, at
// the first missing comma or number; values then holds what was read so far.
bool MAVOReadScriptNumbers(CMAVOCacheKelScriptCreator* reader, f32* values, u32 count, bool leadingComma = false);
// One whole number (a float is cut towards 0); false when there is none.
bool MAVOReadScriptWhole(CMAVOCacheKelScriptCreator* reader, s32* value);

class CMAVOKelGame : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  CMAVOKelGame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Takes the node out of its parent node and drops it.
  ~CMAVOKelGame() override;

  virtual void LoadNIF(const char* fileName);
  virtual void LoadNIFObject(const char* fileName, const char* objectName);
  virtual void CreateNode();

  int WriteScript(CMAVOKelScriptWriter* writer) override;
  void WriteNodeSource(CMAVOKelScriptWriter* writer);
  void WritePosition(CMAVOKelScriptWriter* writer);
  void WriteMatrix(CMAVOKelScriptWriter* writer);

  NiAVObject* GetNode() const { return m_spNode; }
  // Counted assignment; nothing is attached or detached. Stamps the frame.
  void SetNode(NiAVObject* node);
  void DetachNode();
  // The keyword actions. AttachTo and MakeDynamic/MakeStatic answer false
  // when the node or the parent they need is missing (nothing changes).
  bool AttachTo(const char* name);
  void MakeDynamic();
  void MakeStatic();
  void UpdateNode();
  // The downward update of a node changed in this frame, once per frame.
  void UpdateNewNode();
  // A clone of the node sharing its property objects; not held or attached.
  NiAVObject* CloneNode();
  void LookAlong(const NiPoint3& direction, const NiPoint3& up);
  void LookAt(const NiPoint3& target, const NiPoint3& up);

  u32 GetFrameStamp() const { return m_uiFrameStamp; }
  void StampFrame();
  const CMAVOString& GetNIFFileName() const { return m_kNIFFileName; }
  const CMAVOString& GetAttachName() const { return m_kAttachName; }
  const CMAVOString& GetObjectName() const { return m_kObjectName; }

  static int ScriptMatrix(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPosition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptScale(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptNIF(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptNIFGroup(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptNode(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAttach(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDynamic(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptStatic(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptUpdate(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 protected:
  // The node of the direct parent when the parent is a world object whose
  // node is an NiNode, else null.
  NiNode* ParentNode() const;
  // Takes the old node out of its parent node (the first step of every way
  // of making a node).
  void DetachOldNode();
  // Steps shared by the NIF ways of making the node: the old node taken out
  // of its parent, the clone made the node and the names recorded. False
  // (and no node) when the hook gives no clone.
  bool MakeNodeFromNIF(const char* fileName, const char* objectName);
  // Hangs the new node under the parent world object's node; true when it
  // was attached.
  bool AttachToParent();
  // The nearest ancestor that is a game world (or derived), or null.
  CMAVOGameWorld* EnclosingWorld() const;
  // Makes the node a child of the named root of the nearest enclosing game
  // world; selective-update set-up and flags as the root needs.
  void MoveUnderWorldRoot(bool dynamic);

  NiRefPtr<NiAVObject> m_spNode;
  u32 m_uiFrameStamp = 0;
  CMAVOString m_kNIFFileName;
  CMAVOString m_kAttachName;
  CMAVOString m_kObjectName;
};

// The clone's property entries refer to the source's property objects,
// position by position, over both trees walked together.
void MAVOShareProperties(NiAVObject* cloneRoot, NiAVObject* sourceRoot);
// Gives every NiNode of the clone the effect list of its counterpart in the
// source (source order, nothing twice): effects inside the source tree map
// to the object at the same place of the clone walk, others stay as they
// are. Changes nothing on a clone that already has the lists.
void MAVOCopyEffectLists(NiAVObject* cloneRoot, NiAVObject* sourceRoot);
// The clone a NIF resource hands out: the object cloned with its names,
// then its properties shared and its effect lists restored.
NiAVObject* MAVOCloneSharedScene(NiAVObject* source);
// Writes <name>.asc into the debug output folder (nothing without one or
// when the file cannot be opened); the name is reduced to one plain file
// name. Answers whether the file was written.
bool MAVOWriteMeshASC(const char* name, const f32* vertices, const u16* triangles, s32 vertexCount, s32 faceCount);
