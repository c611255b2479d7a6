/*
 * Supplies the geometry tests with a small triangle mesh, a renderer that logs its calls, a
 * hand-writer for file records and a fake set of collision functions. NiInstallFakeCollision
 * clears one shared log and fills the global hook table; from then on collision calls made through
 * that table land in the fakes, which note their arguments in the log and give the answers a test
 * has set there. NiRemoveCollisionFunctions empties the table again, and a test that installs the
 * fakes has to call it. The mesh classes must be registered before a stream can load them by name.
 */
#include "tests/NiMain/NiGeometryTestObjects.h"

#include <cmath>
#include <cstring>

#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "tests/support/SceneFiles.h"

NiImplementRTTI(NiTestTriData, NiTriBasedGeomData);
NiImplementRTTI(NiTestTriGeom, NiTriBasedGeom);

// Copies both lists into arrays the object owns. ReplaceArrays also computes the bound from the
// points. Counts are cut to 16 bits, and indices that do not fill a triangle are stored but not
// counted: seven indices make two triangles.
NiTestTriData::NiTestTriData(const std::vector<NiPoint3>& kPoints, const std::vector<u16>& kIndices) {
  NiPoint3* pkPoints = MAVO_NEW_ARRAY(NiPoint3, kPoints.size());
  for (std::size_t i = 0; i < kPoints.size(); ++i) pkPoints[i] = kPoints[i];
  ReplaceArrays(u16(kPoints.size()), pkPoints, nullptr, nullptr, nullptr);
  m_usTriangles = u16(kIndices.size() / 3);
  m_pusList = MAVO_NEW_ARRAY(u16, kIndices.size());
  for (std::size_t i = 0; i < kIndices.size(); ++i) m_pusList[i] = kIndices[i];
}

NiTestTriData::~NiTestTriData() { MAVODeleteArray(m_pusList); }

// The base class has to read first, since it supplies m_usTriangles, from which the length of the
// index list follows.
void NiTestTriData::ReadFromStream(NiStream& kStream) {
  NiTriBasedGeomData::ReadFromStream(kStream);
  // Widened before multiplying: 65535 triangles need 196605 indices, more than 16 bits hold.
  const u32 uiIndices = u32(m_usTriangles) * 3;
  // Checked in bytes, two per index, before anything is allocated, so a file announcing more than
  // it holds cannot cause a large allocation. On this return the list stays as it was.
  if (uiIndices == 0 || !kStream.CheckAvailable(uiIndices * 2)) return;
  m_pusList = MAVO_NEW_ARRAY(u16, uiIndices);
  NiBinaryLoad(kStream, m_pusList, uiIndices);
}

void NiTestTriData::WriteToStream(NiStream& kStream) {
  NiTriBasedGeomData::WriteToStream(kStream);
  if (m_pusList != nullptr) NiBinarySave(kStream, m_pusList, u32(m_usTriangles) * 3);
}

// Only makes the normals array or zeroes it; no normal is worked out from the triangles. Marking
// the change goes with every rewrite of the array.
void NiTestTriData::CalculateNormals() {
  CreateNormals(true);
  MarkAsChanged(NORMAL_MASK);
}

// Triangle 2 uses list entries 6, 7 and 8. Neither the triangle number nor the list is checked, so
// the caller must stay below the triangle count.
void NiTestTriData::GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const {
  usI0 = m_pusList[3 * usTriangle];
  usI1 = m_pusList[3 * usTriangle + 1];
  usI2 = m_pusList[3 * usTriangle + 2];
}

// Hands out the object's own list, not a copy, so the caller must not free it. The lengths are
// null because a plain triangle list has no strips to measure.
void NiTestTriData::GetIndexData(u16& usPrimitives, u16*& pusLengths, u16*& pusList, u32& uiIndices) const {
  usPrimitives = m_usTriangles;
  pusLengths = nullptr;
  pusList = m_pusList;
  uiIndices = u32(m_usTriangles) * 3;
}

NiObject* NiTestTriGeom::NewClone() {
  NiTestTriGeom* pkClone = MAVO_NEW NiTestTriGeom;
  CopyMembersTo(pkClone);
  return pkClone;
}

// The cast is unchecked: this geometry must only be given NiTestTriData. Without data no tree is
// built.
void NiTestTriGeom::CreateCollisionData(u32 uiSplitThreshold) {
  NiTestTriData* pkData = static_cast<NiTestTriData*>(GetModelData());
  if (pkData == nullptr) return;
  BuildOBBRoot(pkData->GetTriangleCount(), pkData->GetIndexList(), uiSplitThreshold);
}

// The results point into the model's vertex array, so they are valid only until ReplaceArrays
// exchanges it.
void NiTestTriGeom::GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  u16 i0, i1, i2;
  GetTriData()->GetTriangleIndices(usTriangle, i0, i1, i2);
  NiPoint3* pkV = GetTriData()->GetVertices();
  pkP0 = pkV + i0;
  pkP1 = pkV + i1;
  pkP2 = pkV + i2;
}

// Reads the world cache as it stands and does not refresh it; after a move the caller has to run
// UpdateWorldVertices first or gets the old positions. With no cache all three pointers are null.
void NiTestTriGeom::GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  NiPoint3* pkV = GetWorldVertices();
  if (pkV == nullptr) {
    pkP0 = pkP1 = pkP2 = nullptr;
    return;
  }
  u16 i0, i1, i2;
  GetTriData()->GetTriangleIndices(usTriangle, i0, i1, i2);
  pkP0 = pkV + i0;
  pkP1 = pkV + i1;
  pkP2 = pkV + i2;
}

void NiTestTriGeom::Display(NiCamera* pkCamera) {
  // A null answer means there is nothing left to draw here, as when an accumulator has taken the
  // geometry.
  if (NiRenderer* pkRenderer = PrepareDisplay(pkCamera)) {
    pkRenderer->DrawTriShape(nullptr, GetSkinInstance(), GetWorldTransform(), GetWorldBound());
  }
}

std::vector<std::string> NiLoggingRenderer::ms_kLog;

void NiLoggingRenderer::SetStates(NiPropertyState* pkProperties, NiDynamicEffectState* pkEffects) {
  // The base class stores the states, which tests read back through GetPropertyState; without this
  // call only the log line would remain.
  NiRenderer::SetStates(pkProperties, pkEffects);
  ms_kLog.push_back("states");
}

void NiLoggingRenderer::DrawTriShape(NiTriShapeData*, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                     const NiBound& kWorldBound) {
  ms_kLog.push_back("draw");
  // The skin is kept as a plain pointer, while the transform and bound are copied and so show the
  // values at the time of the draw.
  m_pkDrawnSkin = pkSkin;
  m_kDrawnWorld = kWorld;
  m_kDrawnBound = kWorldBound;
}

// Stand-in collision functions.

namespace {
NiFakeCollisionLog g_kLog;

// Records what a tree would be built from. The indices are copied, but the model and world
// positions are kept as pointers so that a test can compare them with the geometry's arrays.
NiOBBRoot* FakeCreateTree(u16 usTriangles, const u16* pusIndices, const NiPoint3* pkModel, NiPoint3* pkWorld,
                          u32 uiSplitThreshold) {
  NiFakeTree* pkTree = new NiFakeTree;
  pkTree->m_usTriangles = usTriangles;
  pkTree->m_kIndices.assign(pusIndices, pusIndices + 3 * usTriangles);
  pkTree->m_pkModel = pkModel;
  pkTree->m_pkWorld = pkWorld;
  pkTree->m_uiSplitThreshold = uiSplitThreshold;
  ++g_kLog.m_iTreesMade;
  // The real tree type is only a disguise here: the pointer may be used by these fakes alone,
  // which cast it back.
  return reinterpret_cast<NiOBBRoot*>(pkTree);
}

void FakeDeleteTree(NiOBBRoot* pkRoot) {
  delete NiAsFakeTree(pkRoot);
  ++g_kLog.m_iTreesDeleted;
}

void FakeSetMotion(NiOBBRoot* pkRoot, f32 fTime, const NiPoint3& kVelocity) {
  NiAsFakeTree(pkRoot)->m_fTime = fTime;
  NiAsFakeTree(pkRoot)->m_kVelocity = kVelocity;
}

void FakeSetTransform(NiOBBRoot* pkRoot, const NiTransformRecord& kWorld) {
  NiFakeTree* pkTree = NiAsFakeTree(pkRoot);
  // Setting an equal transform again is not a change, so the count tells how often the tree really
  // moved and not how often it was called.
  if (!(pkTree->m_kTransform != kWorld)) return;
  pkTree->m_kTransform = kWorld;
  ++pkTree->m_uiChangeCount;
}

u32 FakeGetChangeCount(const NiOBBRoot* pkRoot) { return reinterpret_cast<const NiFakeTree*>(pkRoot)->m_uiChangeCount; }

// Looks at neither tree; the test picks the answer in advance through m_iTreeAnswer and afterwards
// checks the depths that arrived.
int FakeTestTrees(NiOBBRoot*, NiOBBRoot*, s32 iDepth, s32 iOtherDepth) {
  g_kLog.m_kCalls.push_back("test-trees");
  g_kLog.m_aiDepth[0] = iDepth;
  g_kLog.m_aiDepth[1] = iOtherDepth;
  return g_kLog.m_iTreeAnswer;
}

int FakeFindTrees(NiOBBRoot*, NiOBBRoot*, NiAVObject* pkSelf, NiAVObject* pkOther, NiAVObject* pkFirst,
                  NiAVObject* pkSecond, s32 iDepth, s32 iOtherDepth) {
  g_kLog.m_kCalls.push_back("find-trees");
  g_kLog.m_aiDepth[0] = iDepth;
  g_kLog.m_aiDepth[1] = iOtherDepth;
  // Stored in argument order, so a test can see whether the caller swapped the two sides.
  g_kLog.m_apkFindObjects[0] = pkSelf;
  g_kLog.m_apkFindObjects[1] = pkOther;
  g_kLog.m_apkFindObjects[2] = pkFirst;
  g_kLog.m_apkFindObjects[3] = pkSecond;
  return g_kLog.m_iTreeAnswer;
}

// Reports one hit on the given object whatever the ray is, so it tests how picks are passed on and
// not where they land.
int FakePickRay(NiOBBRoot*, const NiPoint3&, const NiPoint3&, NiRayPick& kPick, int& iHit, NiAVObject* pkObject, u32) {
  g_kLog.m_kCalls.push_back("pick");
  NiRayPickRecord* pkRecord = MAVO_NEW NiRayPickRecord;
  pkRecord->m_spObject = pkObject;
  kPick.AddRecord(pkRecord);
  iHit = 1;
  return 1;
}

// For the unit triangle this is (1/3, 1/3, 0).
NiPoint3 Centroid(NiPoint3* const apk[3]) {
  const NiPoint3 kSum = *apk[0] + *apk[1] + *apk[2];
  return NiPoint3(kSum.x / 3.0f, kSum.y / 3.0f, kSum.z / 3.0f);
}

// Triangles "touch" when their centroids, each moved by its velocity over
// the span, come closer than the touch distance.
bool Touch(NiPoint3* const apkA[3], const NiPoint3& kVelocityA, NiPoint3* const apkB[3], const NiPoint3& kVelocityB,
           f32 fTime) {
  // Counted before the distance is known, so misses are included.
  ++g_kLog.m_iPairsTested;
  const NiPoint3 kA = Centroid(apkA) + fTime * kVelocityA;
  const NiPoint3 kB = Centroid(apkB) + fTime * kVelocityB;
  // Strictly less: centroids exactly at the touch distance do not touch, and a distance of 0 never
  // lets anything touch.
  return (kA - kB).Length() < g_kLog.m_fTouchDistance;
}

int FakeTestPair(NiPoint3* const apkA[3], const NiPoint3& kVelocityA, NiPoint3* const apkB[3],
                 const NiPoint3& kVelocityB, f32 fTime) {
  g_kLog.m_kCalls.push_back("pair");
  return Touch(apkA, kVelocityA, apkB, kVelocityB, fTime) ? 1 : 0;
}

// On a miss the output arguments are left untouched. On a touch the time is the end of the span,
// the point is the first triangle's centroid before it moves, and the normals are fixed and
// written only when asked for.
int FakeFindPair(NiPoint3* const apkA[3], const NiPoint3& kVelocityA, NiPoint3* const apkB[3],
                 const NiPoint3& kVelocityB, f32 fTime, f32& fContactTime, NiPoint3& kContact, bool bNormals,
                 NiPoint3& kNormalA, NiPoint3& kNormalB) {
  g_kLog.m_kCalls.push_back("pair");
  if (!Touch(apkA, kVelocityA, apkB, kVelocityB, fTime)) return 0;
  fContactTime = fTime;
  kContact = Centroid(apkA);
  if (bNormals) {
    kNormalA = NiPoint3(0, 0, 1);
    kNormalB = NiPoint3(0, 0, -1);
  }
  return 1;
}
}  // namespace

// Valid only for pointers that came from FakeCreateTree.
NiFakeTree* NiAsFakeTree(NiOBBRoot* pkRoot) { return reinterpret_cast<NiFakeTree*>(pkRoot); }

NiFakeCollisionLog& NiInstallFakeCollision() {
  // Assigned in place, so a reference kept from an earlier install stays valid and sees the
  // cleared log.
  g_kLog = NiFakeCollisionLog();
  NiTriBasedGeomHooks kFunctions;
  kFunctions.m_pfnCreateTree = FakeCreateTree;
  kFunctions.m_pfnDeleteTree = FakeDeleteTree;
  kFunctions.m_pfnSetMotion = FakeSetMotion;
  kFunctions.m_pfnSetTransform = FakeSetTransform;
  kFunctions.m_pfnGetChangeCount = FakeGetChangeCount;
  kFunctions.m_pfnTestTrees = FakeTestTrees;
  kFunctions.m_pfnFindTrees = FakeFindTrees;
  kFunctions.m_pfnPickRay = FakePickRay;
  kFunctions.m_pfnTestTrianglePair = FakeTestPair;
  kFunctions.m_pfnFindTrianglePair = FakeFindPair;
  // Replaces the whole table at once, so no function from an earlier setup stays behind.
  NiGetTriBasedGeomHooks() = kFunctions;
  return g_kLog;
}

std::vector<NiHeardContact>& NiHeardContacts() {
  static std::vector<NiHeardContact> s_kHeard;
  return s_kHeard;
}

int& NiFirstContactAnswer() {
  static int s_iAnswer = 0;
  return s_iAnswer;
}

int NiListenToContact(NiCollisionRecord* pkRecord) {
  std::vector<NiHeardContact>& kHeard = NiHeardContacts();
  kHeard.push_back({pkRecord->m_pkObject0, pkRecord->m_pkObject1, pkRecord->m_pkPart0, pkRecord->m_pkPart1,
                    pkRecord->m_fTime, pkRecord->m_kPoint, pkRecord->m_kNormal0, pkRecord->m_kNormal1});
  // Only the contact that makes the list one entry long gets the chosen answer; later ones get 0.
  // The list is not emptied here, so a test that wants its own first contact has to clear it
  // beforehand.
  return kHeard.size() == 1 ? NiFirstContactAnswer() : 0;
}

void NiRemoveCollisionFunctions() { NiGetTriBasedGeomHooks() = NiTriBasedGeomHooks{}; }

// The names given to AddLoader must match the class names written in the files, since the stream
// picks the loader by that name.
void NiRegisterGeometryTestClasses() {
  NiStream::RegisterObjectLoaders();
  NiNode::RegisterLoaders();
  NiSkinInstance::RegisterLoaders();
  NiStream::AddLoader("NiTestTriData", NiTestTriData::Create);
  NiStream::AddLoader("NiTestTriGeom", NiTestTriGeom::Create);
}

std::vector<NiPoint3> NiUnitTrianglePoints() { return {NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)}; }

// Stores the float's bit pattern: 1.0f becomes 0x3F800000, where a conversion to u32 would give 1.
// The memcpy avoids reading a float through an integer pointer.
NiGeomBytes& NiGeomBytes::F32(f32 f) {
  u32 uiBits = 0;
  std::memcpy(&uiBits, &f, 4);
  return U32(uiBits);
}

// Writes the fields in file order, all at neutral values; the caller appends the links or lists of
// the derived class directly afterwards.
NiGeomBytes& NiGeomBytes::AVObject() {
  U32(0).U32(NiStream::kNullLink).U32(NiStream::kNullLink);  // no name, extra data, controller
  U16(0x0004);                                               // flags: USE_OBBS
  Floats({0, 0, 0});                                         // translation
  Floats({1, 0, 0, 0, 1, 0, 0, 0, 1});                       // rotation
  F32(1.0f);                                                 // scale
  Floats({0, 0, 0});                                         // velocity
  U32(0);                                                    // properties
  return U8(0);                                              // no collision volume
}

std::vector<u8> NiSaveBytes(NiObject* pkObject) { return zmtest::NifBytes(pkObject); }

std::vector<std::string> NiGeomViewerLines(NiObject* pkObject) {
  NiTArray<char*> kStrings(8, 8);
  pkObject->AppendViewerStrings(&kStrings);
  std::vector<std::string> kLines;
  // Null slots become empty lines so that positions in the result match those in the array. The
  // text is copied because the next call frees the originals.
  for (u32 i = 0; i < kStrings.GetSize(); ++i) kLines.push_back(kStrings.GetAt(i) != nullptr ? kStrings.GetAt(i) : "");
  NiFreeViewerStrings(kStrings);
  return kLines;
}
