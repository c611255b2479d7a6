// Sequences and keyframe managers: files of both forms, binding by names,
// the loop transform, cloning, the accumulated transform and the records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NiAnimation/NiKeyframeManager.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiAnimation/NiSequence.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiStringExtraData.h"
#include "NiSequenceTestSupport.h"
#include "tests/NiSystem/Console/DiscRoot.h"

namespace {

using K = NiAnimationKey;

// Holds no state of its own. gtest calls the static setup once, before the first test of the
// suite, so every test here relies on that one registration and none repeats it.
class NiSequenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// The second argument passed is the text's length plus 5, so "A" goes in with 6. The result is a
// new object that nobody holds yet; here it goes straight into Helper's list.
NiStringExtraData* StringData(const char* pcText) {
  NiStringExtraData* pkData = MAVO_NEW NiStringExtraData;
  pkData->SetValue(pcText, u32(std::strlen(pcText)) + 5);
  return pkData;
}

// An old sequence file's top object: text keys, then the given extra data,
// and one controller per phase, in order.
NiSequenceStreamHelper* Helper(const char* pcName, std::vector<NiExtraData*> kExtra, std::vector<float> kPhases) {
  // The helper is returned as a raw pointer, so the caller has to put it in an NiRefPtr. The extra
  // data and controllers hang on the helper itself.
  NiSequenceStreamHelper* pkHelper = MAVO_NEW NiSequenceStreamHelper;
  pkHelper->SetName(pcName);
  // Added back to front, because the newest extra data ends up at the head of the chain. For {A,
  // B} the calls are B, A and then the text keys, which leaves text keys, A, B. The text keys must
  // therefore be added last.
  for (auto it = kExtra.rbegin(); it != kExtra.rend(); ++it) pkHelper->AddExtraData(*it);
  pkHelper->AddExtraData(NiMakeTextKeys({{0.0f, "start"}, {1.0f, "end"}}));
  // The same reversal for controllers: SetTarget hooks each one in ahead of those already there.
  // For phases {0.5, 0.25} the 0.25 controller is attached first, and the finished chain reads
  // 0.5, 0.25.
  for (auto it = kPhases.rbegin(); it != kPhases.rend(); ++it) {
    NiKeyframeController* pkController = MAVO_NEW NiKeyframeController;
    pkController->SetPhase(*it);
    pkController->SetTarget(pkHelper);
  }
  return pkHelper;
}

// Conversion pairs the string data after the text keys with the helper's controllers by position:
// "A" gets the controller of phase 0.5, "B" the one of 0.25. The phases exist to tell the
// controllers apart after loading.
TEST_F(NiSequenceTest, OldFilesConvertTheirStreamHelper) {
  DiscRoot kDisc;
  NiRefPtr<NiSequenceStreamHelper> spWalk = Helper("walk", {StringData("A"), StringData("B")}, {0.5f, 0.25f});
  std::vector<u8> kFile = NiSaveTops({spWalk});
  // NiSaveTops writes the newest version, so the version word is overwritten to make the loader
  // treat these bytes as an old file.
  NiSetFileVersion(kFile, NiStream::PackVersion("4.1.0.2"));
  kDisc.Write("seq/walk.kf", kFile);
  // Another class after the text keys ends the pairing.
  NiRefPtr<NiSequenceStreamHelper> spOdd =
      Helper("odd", {StringData("A"), MAVO_NEW NiExtraData, StringData("B")}, {0.5f, 0.25f});
  std::vector<u8> kOdd = NiSaveTops({spOdd});
  NiSetFileVersion(kOdd, NiStream::PackVersion("4.1.0.2"));
  kDisc.Write("seq/odd.kf", kOdd);

  // The second row reaches the same file with other letter case and a backslash, and its given
  // name replaces the stored one. In the third row the plain extra data between "A" and "B" stops
  // the pairing, so one object remains although two controllers were saved.
  const struct {
    const char* pcFile;
    const char* pcGiven;
    const char* pcName;
    std::vector<std::string> kObjects;
  } akCases[] = {
      {"seq/walk.kf", nullptr, "walk", {"A", "B"}},
      {"SEQ\\walk.kf", "stroll", "stroll", {"A", "B"}},
      {"seq/odd.kf", nullptr, "odd", {"A"}},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcFile);
    NiRefPtr<NiSequence> spSequence = NiSequence::CreateFromFile(c.pcFile, 0, c.pcGiven);
    ASSERT_NE(spSequence, nullptr);
    EXPECT_STREQ(spSequence->GetName(), c.pcName);
    ASSERT_EQ(spSequence->GetCount(), c.kObjects.size());
    ASSERT_NE(spSequence->GetTextKeys(), nullptr);
    EXPECT_EQ(spSequence->GetTextKeys()->GetNumKeys(), 2u);
    // A null next shows that the text keys were cut out of the helper's extra data chain.
    // Otherwise the string data behind them would still hang on.
    EXPECT_EQ(spSequence->GetTextKeys()->GetNext(), nullptr);
    // Indexed by entry, in the order given to Helper. The "odd" file has one entry and so reads
    // 0.5 alone.
    const float afPhases[] = {0.5f, 0.25f};
    for (u32 i = 0; i < spSequence->GetCount(); ++i) {
      EXPECT_EQ(spSequence->GetObjectName(i), c.kObjects[i]);
      NiKeyframeController* pkController = spSequence->GetController(i);
      ASSERT_NE(pkController, nullptr);
      EXPECT_EQ(pkController->GetPhase(), afPhases[i]);
      // Unlinked from the helper's chain, which went with its stream.
      EXPECT_EQ(pkController->GetNext(), nullptr);
      EXPECT_EQ(pkController->GetTarget(), nullptr);
    }
  }
  // The helper is the file's one top object, at index 0, so index 1 is past the end and gives
  // null.
  EXPECT_EQ(NiSequence::CreateFromFile("seq/walk.kf", 1, nullptr), nullptr);
}

// The index counts top objects of any class, not sequences: in this file the node is 0 and the
// sequence is 1.
TEST_F(NiSequenceTest, CurrentFilesGiveTheSequenceAtTheIndex) {
  DiscRoot kDisc;
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiRefPtr<NiSequence> spRun = MAVO_NEW NiSequence("run");
  spRun->AddController("A", NiMoveController(0, {0, 0, 0}, 1, {1, 0, 0}));
  kDisc.Write("seq/two.kf", NiSaveTops({spNode, spRun}));
  // A null pcName marks a row that must fail. Index 2 is past the two top objects, and index 0
  // exists but is an NiNode, so both give null.
  const struct {
    u32 uiIndex;
    const char* pcGiven;
    const char* pcName;
  } akCases[] = {{1, nullptr, "run"}, {1, "sprint", "sprint"}, {2, nullptr, nullptr}, {0, nullptr, nullptr}};
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.uiIndex);
    NiRefPtr<NiSequence> spSequence = NiSequence::CreateFromFile("seq/two.kf", c.uiIndex, c.pcGiven);
    if (c.pcName == nullptr) {
      EXPECT_EQ(spSequence, nullptr);
      continue;
    }
    ASSERT_NE(spSequence, nullptr);
    EXPECT_STREQ(spSequence->GetName(), c.pcName);
    EXPECT_EQ(spSequence->GetCount(), 1u);
  }
  EXPECT_EQ(NiSequence::CreateFromFile("seq/missing.kf", 0, nullptr), nullptr);
}

// Builds scene trees inline, children in the order given. The nested nodes are held by their
// parents, so keeping the outermost node in an NiRefPtr keeps the whole tree alive.
NiNode* Named(const char* pcName, std::initializer_list<NiAVObject*> kChildren = {}) {
  NiNode* pkNode = MAVO_NEW NiNode;
  pkNode->SetName(pcName);
  for (NiAVObject* pkChild : kChildren) pkNode->AddChild(pkChild);
  return pkNode;
}

// Binding is one walk over the scene with an index into the sequence's entries. The index moves on
// when a node bears the name of the current entry, so a node passed before its entry's turn is not
// seen again.
TEST_F(NiSequenceTest, BindingFollowsTheNamesInDepthFirstOrder) {
  NiRefPtr<NiSequence> spAB = MAVO_NEW NiSequence("ab");
  // The controllers are null because binding goes by the entry names, and these cases need nothing
  // else.
  spAB->AddController("A", nullptr);
  spAB->AddController("B", nullptr);
  NiNode* pkB = nullptr;
  // pkB is assigned inside the initialiser to keep a plain pointer to the inner node. The node "x"
  // matches no entry and must be stepped over without ending the walk.
  NiRefPtr<NiNode> spInOrder = Named("A", {Named("x", {pkB = Named("B")})});
  u32 uiIndex = 0;
  EXPECT_TRUE(spAB->BindToScene(spInOrder, uiIndex));
  // The index is passed by reference and starts at 0; afterwards it equals the number of entries
  // matched, here both.
  EXPECT_EQ(uiIndex, 2u);
  EXPECT_EQ(spAB->GetBoundObject(0), spInOrder.Get());
  EXPECT_EQ(spAB->GetBoundObject(1), pkB);

  NiRefPtr<NiSequence> spFresh = MAVO_NEW NiSequence("ab");
  spFresh->AddController("A", nullptr);
  spFresh->AddController("B", nullptr);
  NiNode* pkA = nullptr;
  // The walk meets root, B, A. At B the wanted name is still "A", so B is passed by; then A
  // matches entry 0, and no node is left for entry 1.
  NiRefPtr<NiNode> spOutOfOrder = Named("root", {Named("B"), pkA = Named("A")});
  uiIndex = 0;
  EXPECT_FALSE(spFresh->BindToScene(spOutOfOrder, uiIndex));
  // A failed bind does not undo what it had matched: entry 0 stays bound to A while entry 1 is
  // null.
  EXPECT_EQ(spFresh->GetBoundObject(0), pkA);
  EXPECT_EQ(spFresh->GetBoundObject(1), nullptr);

  NiRefPtr<NiSequence> spEmpty = MAVO_NEW NiSequence("none");
  uiIndex = 0;
  // With no entries there is nothing left to find, so binding succeeds in any scene.
  EXPECT_TRUE(spEmpty->BindToScene(spOutOfOrder, uiIndex));
  // A bound object that goes is no longer named.
  spOutOfOrder = nullptr;
  EXPECT_EQ(spFresh->GetBoundObject(0), nullptr);
}

// A root controller turning a quarter about z, moving (0, 0, 0) to
// (0, 1, 0) and scaling from fFirstScale to 2 over one second.
NiKeyframeController* LoopingRoot(float fFirstScale) {
  NiKeyframeController* pkController = NiMoveController(0, {0, 0, 0}, 1, {0, 1, 0});
  NiAnimationKey* pkRot = NiLinRotKey::CreateArray(2);
  // Key 0 is given no time here, while key 1 is set to 1. The rotation thus runs over the same
  // second as the position keys.
  static_cast<NiLinRotKey*>(pkRot)[0].m_kQuat = NiQuaternion::kIdentity;
  static_cast<NiLinRotKey*>(pkRot)[1].m_fTime = 1.0f;
  static_cast<NiLinRotKey*>(pkRot)[1].m_kQuat = NiQuaternion::FromAngleAxis(kNiHalfPi, NiPoint3::kUnitZ);
  pkController->SetRotationKeys(pkRot, 2, K::KEY_LINEAR, false);
  NiAnimationKey* pkScale = NiLinFloatKey::CreateArray(2);
  static_cast<NiLinFloatKey*>(pkScale)[0].m_fValue = fFirstScale;
  static_cast<NiLinFloatKey*>(pkScale)[1].m_fTime = 1.0f;
  static_cast<NiLinFloatKey*>(pkScale)[1].m_fValue = 2.0f;
  pkController->SetScaleKeys(pkScale, 2, K::KEY_LINEAR, true);
  return pkController;
}

// The loop transform is what the root controller gains from its first key to its last: the
// rotation multiplied by the ratio of last to first scale, and the translation.
TEST_F(NiSequenceTest, LoopTransformOfTheRootController) {
  // Factors by row: 2 / 1 = 2; a first scale of 0 would divide by zero, so the ratio falls back to
  // 1; root index 5 with a single controller leaves the identity and a zero translation.
  const struct {
    const char* pcCase;
    float fFirstScale;
    u32 uiRoot;
    float fFactor;  // 0: the identity stays
  } akCases[] = {
      {"scale 1 to 2 doubles the rotation", 1.0f, 0, 2.0f},
      {"a first scale of 0 has ratio 1", 0.0f, 0, 1.0f},
      {"a root index past the controllers", 1.0f, 5, 0.0f},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcCase);
    NiRefPtr<NiSequence> spSequence = MAVO_NEW NiSequence("loop");
    spSequence->AddController("root", LoopingRoot(c.fFirstScale));
    spSequence->SetRootIndex(c.uiRoot);
    spSequence->ComputeLoopTransform();
    const NiMatrix3& kRotate = spSequence->GetLoopRotate();
    if (c.fFactor == 0.0f) {
      EXPECT_EQ(kRotate, NiMatrix3::kIdentity);
      EXPECT_EQ(spSequence->GetLoopTranslate(), NiPoint3::kZero);
      continue;
    }
    // A quarter turn about z takes x to y and y to -x, which gives the rows (0, -1, 0), (1, 0, 0),
    // (0, 0, 1), here times the factor. The comparison is a near one because the quaternion holds
    // rounded sines and cosines.
    const float afExpected[3][3] = {{0, -c.fFactor, 0}, {c.fFactor, 0, 0}, {0, 0, c.fFactor}};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(kRotate.GetEntry(r, k), afExpected[r][k], 1e-6f) << r << k;
    }
    // The translation is (0, 1, 0) for factor 2 as well as 1, so the scale ratio enters the
    // rotation and not the translation.
    EXPECT_EQ(spSequence->GetLoopTranslate(), NiPoint3(0, 1, 0));
  }
}

TEST_F(NiSequenceTest, ClonesNameThemselvesByTheCloneNameMode) {
  NiRefPtr<NiSequence> spSequence = MAVO_NEW NiSequence("walk");
  spSequence->AddController("A", NiMoveController(0, {0, 0, 0}, 1, {1, 0, 0}));
  // The literal holds two backslashes in a row. They come back as one forward slash, which the
  // clone's file name shows below.
  spSequence->SetFileName("seq\\\\walk.kf");
  spSequence->SetTextKeys(NiMakeTextKeys({{0.0f, "start"}}));
  // The mode is static and outlives this test, so the value found is kept and put back after the
  // loop.
  const u32 uiSaved = NiObject::cloneNameMode;
  for (u32 uiMode : {0u, 1u, 2u}) {
    SCOPED_TRACE(uiMode);
    NiObject::cloneNameMode = uiMode;
    NiRefPtr<NiObject> spClone = spSequence->NewClone();
    NiSequence* pkClone = NiKindCast<NiSequence>(spClone);
    ASSERT_NE(pkClone, nullptr);
    // Modes 0 and 1 leave the name alone; mode 2 appends "$".
    EXPECT_STREQ(pkClone->GetName(), uiMode == 2 ? "walk$" : "walk");
    EXPECT_STREQ(pkClone->GetFileName(), "seq/walk.kf");
    // Text keys are shared between original and clone, the same pointer, whereas controllers are
    // copied: another object with equal contents. A change to the text keys through either
    // sequence shows in both.
    EXPECT_EQ(pkClone->GetTextKeys(), spSequence->GetTextKeys());
    ASSERT_EQ(pkClone->GetCount(), 1u);
    EXPECT_NE(pkClone->GetController(0), spSequence->GetController(0));
    EXPECT_TRUE(pkClone->GetController(0)->Equals(spSequence->GetController(0)));
    EXPECT_EQ(NiObject::cloneNameMode, uiMode);
  }
  NiObject::cloneNameMode = uiSaved;
}

TEST_F(NiSequenceTest, RecordsRoundTrip) {
  NiRefPtr<NiSequence> spSequence = MAVO_NEW NiSequence("walk");
  spSequence->AddController("A", NiMoveController(0, {0, 0, 0}, 1, {1, 0, 0}));
  spSequence->AddController("B", NiMoveController(0, {0, 0, 0}, 2, {0, 1, 0}));
  spSequence->SetTextKeys(NiMakeTextKeys({{0.0f, "start"}, {2.0f, "end"}}));
  // A root index other than 0, so that a record losing the field would not compare equal by
  // chance.
  spSequence->SetRootIndex(1);
  NiRefPtr<NiSequenceStreamHelper> spHelper = Helper("walk", {StringData("A")}, {0.5f});
  // Both classes pass the same two checks: the loaded object equals the saved one, and saving it
  // again gives identical bytes. The second check also catches fields that Equals might not look
  // at.
  for (NiObject* pkObject : {static_cast<NiObject*>(spSequence), static_cast<NiObject*>(spHelper)}) {
    SCOPED_TRACE(pkObject->GetTypeRecord()->GetName());
    const std::vector<u8> kFile = NiSaveAlone(pkObject);
    NiRefPtr<NiObject> spLoaded = NiLoadAlone(kFile);
    ASSERT_NE(spLoaded, nullptr);
    EXPECT_TRUE(pkObject->Equals(spLoaded));
    EXPECT_EQ(NiSaveAlone(spLoaded), kFile);
  }
  // An entry count beyond the bytes left fails the load.
  std::vector<u8> kFile = NiSaveAlone(spSequence);
  std::vector<u8> kRecord = NiRecordOf(kFile, "NiSequence");
  // Offsets for the name "walk": length at 0, letters at 4, root index at 8, text keys link at 12,
  // count at 16 to 19. Another name length would move the bytes patched below.
  ASSERT_GE(kRecord.size(), 24u);
  // name (4 + 4), root index, text keys link, count
  kRecord[16] = 0xFF;
  kRecord[17] = 0xFF;
  kRecord[18] = 0xFF;
  kRecord[19] = 0x0F;
  EXPECT_EQ(NiLoadAlone(NiOneObjectFile("NiSequence", kRecord)), nullptr);
}

// Managers.

NiSequence* SimpleSequence(const char* pcName, std::initializer_list<const char*> kObjects) {
  // Gives each name a moving controller of its own. The sequence is returned unheld, so it must go
  // to a manager or into an NiRefPtr.
  NiSequence* pkSequence = MAVO_NEW NiSequence(pcName);
  for (const char* pcObject : kObjects)
    pkSequence->AddController(pcObject, NiMoveController(0, {0, 0, 0}, 1, {1, 1, 1}));
  return pkSequence;
}

TEST_F(NiSequenceTest, ManagerRecordsHoldLinksAndFileReferences) {
  DiscRoot kDisc;
  NiRefPtr<NiSequence> spRun = SimpleSequence("run", {"A"});
  // This file must exist before AddSequenceFromFile below, and again when the saved scene is
  // loaded, since the record holds the file's name and not the sequence.
  kDisc.Write("seq/run.kf", NiSaveTops({spRun}));

  NiRefPtr<NiNode> spScene = Named("A", {Named("B")});
  NiKeyframeManager* pkManager = MAVO_NEW NiKeyframeManager;
  // The target comes first: the calls below pass true to bind at once, and binding searches the
  // target's scene for "A" and "B".
  pkManager->SetTarget(spScene);
  ASSERT_TRUE(pkManager->AddSequence(SimpleSequence("walk", {"A", "B"}), true));
  ASSERT_TRUE(pkManager->AddSequence(SimpleSequence("jump", {"B"}), true));
  ASSERT_TRUE(pkManager->AddSequenceFromFile("SEQ\\run.kf", "dash", 0, true));
  // Backslashes become forward slashes but the letter case stays as given, and the saved bytes
  // below repeat "SEQ" for that reason.
  EXPECT_STREQ(pkManager->GetSequence("dash")->GetFileName(), "SEQ/run.kf");

  // Saving the node brings the manager along, as it sits in the node's controller chain.
  const std::vector<u8> kFile = NiSaveAlone(spScene);
  NiRefPtr<NiObject> spLoaded = NiLoadAlone(kFile);
  ASSERT_NE(spLoaded, nullptr);
  NiNode* pkScene = NiKindCast<NiNode>(spLoaded);
  NiKeyframeManager* pkLoaded = NiKindCast<NiKeyframeManager>(pkScene->GetControllers());
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_TRUE(pkLoaded->Equals(pkManager));
  EXPECT_EQ(NiSaveAlone(pkScene), kFile);
  // Loading finished by binding every sequence to the loaded scene.
  NiSequence* pkWalk = pkLoaded->GetSequence("walk");
  ASSERT_NE(pkWalk, nullptr);
  EXPECT_EQ(pkWalk->GetBoundObject(0), pkScene);
  EXPECT_EQ(pkWalk->GetBoundObject(1), pkScene->GetAt(0));
  EXPECT_EQ(pkLoaded->GetSequence("dash")->GetBoundObject(0), pkScene);
  EXPECT_EQ(pkWalk->GetOwner(), pkLoaded);

  // The file entry: flag 1, its name, file name and index; the others as
  // flag 0 and a link.
  NiAnimBytes kEntry;
  kEntry.U8(1).Str("dash").Str("SEQ/run.kf").U32(0);
  const std::vector<u8>& kBytes = kEntry.m_kBytes;
  // The entry is looked for anywhere in the file, so the check does not depend on where the
  // manager's record begins.
  EXPECT_NE(std::search(kFile.begin(), kFile.end(), kBytes.begin(), kBytes.end()), kFile.end());

  // Saved with every sequence as a link, the file's sequence travels inline.
  NiKeyframeManager::SetSaveByReference(false);
  const std::vector<u8> kInline = NiSaveAlone(spScene);
  NiKeyframeManager::SetSaveByReference(true);
  EXPECT_EQ(std::search(kInline.begin(), kInline.end(), kBytes.begin(), kBytes.end()), kInline.end());
  NiRefPtr<NiObject> spInline = NiLoadAlone(kInline);
  ASSERT_NE(spInline, nullptr);
  EXPECT_EQ(NiKindCast<NiKeyframeManager>(NiKindCast<NiNode>(spInline)->GetControllers())->GetSequences().GetCount(),
            3u);
}

TEST_F(NiSequenceTest, OldManagerRecordsHoldTheirSequencesInline) {
  DiscRoot kDisc;
  NiRefPtr<NiSequence> spRun = SimpleSequence("run", {"A"});
  kDisc.Write("seq/run.kf", NiSaveTops({spRun}));
  NiRefPtr<NiKeyframeManager> spEmpty = MAVO_NEW NiKeyframeManager;
  // An empty manager ends in its sequence count, four zero bytes. Cutting them off leaves the part
  // inherited from the controller, to which the old form's count and entries are then added by
  // hand.
  std::vector<u8> kControllerPart = NiRecordOf(NiSaveAlone(spEmpty), "NiKeyframeManager");
  ASSERT_GE(kControllerPart.size(), 4u);
  kControllerPart.resize(kControllerPart.size() - 4);  // its own count of 0
  NiRefPtr<NiKeyframeController> spController = MAVO_NEW NiKeyframeController;
  const std::vector<u8> kControllerRecord = NiRecordOf(NiSaveAlone(spController), "NiKeyframeController");
  NiRefPtr<NiTextKeyExtraData> spText = NiMakeTextKeys({{0.5f, "hit"}});
  const std::vector<u8> kTextRecord = NiRecordOf(NiSaveAlone(spText), "NiTextKeyExtraData");

  // Objects: 0 manager, 1 text keys, 2 to 4 controllers.
  NiAnimBytes kFile;
  const std::string kHeader = NiStream::kHeaderLine;
  kFile.m_kBytes.assign(kHeader.begin(), kHeader.end());
  // After the header line come the version and the number of objects, 5. The links below are
  // positions in that list, so the records have to follow in exactly this order.
  kFile.U32(NiStream::PackVersion("4.1.0.2")).U32(5);
  kFile.Str("NiKeyframeManager").Bytes(kControllerPart).U32(3);
  // Flag 0 in the old form: name, root index 0, text keys link 1, one entry, then "A" with
  // controller link 2. In the current form flag 0 is followed by just a link to a separate
  // sequence object.
  kFile.U8(0).Str("walk").U32(0).U32(1).U32(1).Str("A").U32(2);
  kFile.U8(1).Str("dash").Str("seq/run.kf").U32(0);
  // "jump" has root index 1, no text keys and two entries, "B" with object 3 and "C" with object
  // 4. The differing values show that each inline entry is read to its exact end.
  kFile.U8(0).Str("jump").U32(1).U32(NiStream::kNullLink).U32(2).Str("B").U32(3).Str("C").U32(4);
  kFile.Str("NiTextKeyExtraData").Bytes(kTextRecord);
  for (int i = 0; i < 3; ++i) kFile.Str("NiKeyframeController").Bytes(kControllerRecord);
  // The file closes with its top objects: one of them, object 0, the manager.
  kFile.U32(1).U32(0);

  NiStream kIn;
  ASSERT_TRUE(kIn.LoadMemory(kFile.m_kBytes.data(), u32(kFile.m_kBytes.size())));
  NiKeyframeManager* pkManager = NiKindCast<NiKeyframeManager>(kIn.GetObjectAt(0));
  ASSERT_NE(pkManager, nullptr);
  EXPECT_EQ(pkManager->GetSequences().GetCount(), 3u);
  NiSequence* pkWalk = pkManager->GetSequence("walk");
  NiSequence* pkJump = pkManager->GetSequence("jump");
  ASSERT_TRUE(pkWalk != nullptr && pkJump != nullptr);
  ASSERT_NE(pkWalk->GetTextKeys(), nullptr);
  EXPECT_STREQ(pkWalk->GetTextKeys()->GetKeys()[0].GetText(), "hit");
  ASSERT_EQ(pkWalk->GetCount(), 1u);
  EXPECT_STREQ(pkWalk->GetObjectName(0), "A");
  EXPECT_NE(pkWalk->GetController(0), nullptr);
  EXPECT_EQ(pkJump->GetTextKeys(), nullptr);
  EXPECT_EQ(pkJump->GetRootIndex(), 1u);
  ASSERT_EQ(pkJump->GetCount(), 2u);
  EXPECT_STREQ(pkJump->GetObjectName(1), "C");
  EXPECT_NE(pkJump->GetController(1), nullptr);
  // The three controller records are identical bytes, so the pointers are compared to prove that
  // the links 2, 3 and 4 led to separate objects.
  EXPECT_NE(pkJump->GetController(1), pkJump->GetController(0));
  EXPECT_NE(pkJump->GetController(0), pkWalk->GetController(0));
  EXPECT_STREQ(pkManager->GetSequence("dash")->GetFileName(), "seq/run.kf");
}

// Loading a manager opens the files its sequences name, and those hold managers too. The test
// passes by ending: a loader that followed the references blindly would recurse without limit.
TEST_F(NiSequenceTest, SequenceFilesThatReferenceThemselvesEnd) {
  DiscRoot kDisc;
  // Each file: a manager naming a file's sequence at index 1, and a
  // sequence at index 1.
  auto Write = [&kDisc](const char* pcFile, const char* pcTarget) {
    NiRefPtr<NiKeyframeManager> spManager = MAVO_NEW NiKeyframeManager;
    NiSequence* pkReference = SimpleSequence("ref", {});
    pkReference->SetFileName(pcTarget);
    pkReference->SetIndexInFile(1);
    // Added without binding, as this manager has no target. The file name and index are set
    // beforehand, so the manager saves the sequence as a file reference.
    spManager->AddSequence(pkReference, false);
    NiRefPtr<NiSequence> spOwn = SimpleSequence(pcFile, {});
    kDisc.Write(pcFile, NiSaveTops({spManager, spOwn}));
  };
  Write("seq/self.kf", "seq/self.kf");
  Write("seq/a.kf", "seq/b.kf");
  // a.kf leads to b.kf and that back to A.KF. The changed letter case means the loop is caught
  // only if file names are compared without regard to case.
  Write("seq/b.kf", "seq/A.KF");
  for (const char* pcFile : {"seq/self.kf", "seq/a.kf"}) {
    SCOPED_TRACE(pcFile);
    NiStream kIn;
    ASSERT_TRUE(kIn.LoadFile(pcFile));
    NiKeyframeManager* pkManager = NiKindCast<NiKeyframeManager>(kIn.GetObjectAt(0));
    ASSERT_NE(pkManager, nullptr);
    // The entry survives under its name even where following the file was cut short.
    EXPECT_NE(pkManager->GetSequence("ref"), nullptr);
  }
  NiRefPtr<NiKeyframeManager> spManager = MAVO_NEW NiKeyframeManager;
  for (const char* pcName :
       {"/seq/self.kf", "\\seq\\self.kf", "../seq/self.kf", "seq/../seq/self.kf", "c:seq/self.kf"}) {
    // Refused for the form of the name: a leading slash or backslash, a ".." step at the start or
    // inside, and a drive prefix. The plain relative name after the loop is accepted for the same
    // file and index.
    EXPECT_FALSE(spManager->AddSequenceFromFile(pcName, nullptr, 1, false)) << pcName;
  }
  EXPECT_TRUE(spManager->AddSequenceFromFile("seq/self.kf", nullptr, 1, false));
}

TEST_F(NiSequenceTest, AccumulatedRotationIsReorthonormalisedAgainstTheTargetScale) {
  NiMatrix3 kTurn;
  // The last three arguments, 0.6, 0 and 0.8, are of unit length, since 0.36 + 0.64 = 1. The
  // result is a pure rotation until Scaled multiplies it.
  kTurn.MakeRotation(0.6f, 0.6f, 0.0f, 0.8f);
  // The rows fit a comparison of the factor squared with the target's scale: 1.004 squared is
  // about 1.008, near enough to 1; 1.05 squared is 1.1025, too far; at scale 2 a factor of 1 is
  // too far, while 1.41421356 squared is 2.
  const struct {
    float fTargetScale;
    float fFactor;
    bool bUnit;  // false: stored as given
  } akCases[] = {
      {1.0f, 1.0f, false}, {1.0f, 1.004f, false}, {1.0f, 1.05f, true}, {2.0f, 1.0f, true}, {2.0f, 1.41421356f, false},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.fTargetScale * 10 + c.fFactor);
    NiRefPtr<NiNode> spTarget = MAVO_NEW NiNode;
    spTarget->SetScale(c.fTargetScale);
    NiRefPtr<NiKeyframeManager> spManager = MAVO_NEW NiKeyframeManager;
    spManager->SetTarget(spTarget);
    const NiMatrix3 kGiven = kTurn.Scaled(c.fFactor);
    spManager->SetAccumulatedTransform(kGiven, NiPoint3(1, 2, 3));
    NiMatrix3 kStored;
    NiPoint3 kTranslate;
    spManager->GetAccumulatedTransform(kStored, kTranslate);
    EXPECT_EQ(kTranslate, NiPoint3(1, 2, 3));
    if (!c.bUnit) {
      // An exact comparison: within the tolerance the matrix is stored untouched, not normalised
      // with a small error.
      EXPECT_EQ(kStored, kGiven);
      continue;
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(kStored.GetColumn(k).Length(), 1.0f, 1e-5f);
    // With both columns of unit length, a dot product of 1 means the same direction. Normalising
    // must therefore remove the scale without turning the axes.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(kStored.GetColumn(k).Dot(kTurn.GetColumn(k)), 1.0f, 1e-4f);
  }
}

TEST_F(NiSequenceTest, ManagersTakeSequencesNobodyOwns) {
  NiRefPtr<NiKeyframeManager> spFirst = MAVO_NEW NiKeyframeManager;
  NiRefPtr<NiKeyframeManager> spSecond = MAVO_NEW NiKeyframeManager;
  NiRefPtr<NiSequence> spWalk = SimpleSequence("walk", {"A"});
  EXPECT_TRUE(spFirst->AddSequence(spWalk, false));
  // A sequence has at most one owner. The second manager refuses it and stays empty, and the first
  // keeps its claim.
  EXPECT_FALSE(spSecond->AddSequence(spWalk, false));
  EXPECT_EQ(spWalk->GetOwner(), spFirst.Get());
  EXPECT_EQ(spSecond->GetSequences().GetCount(), 0u);
  // Binding fails without the named object: not added, and not owned, so
  // nothing dangles when the manager dies; another manager may take it.
  NiRefPtr<NiSequence> spLost = SimpleSequence("lost", {"nowhere"});
  EXPECT_FALSE(spSecond->AddSequence(spLost, true));
  EXPECT_EQ(spLost->GetOwner(), nullptr);
  EXPECT_EQ(spSecond->GetSequence("lost"), nullptr);
  {
    NiRefPtr<NiKeyframeManager> spBrief = MAVO_NEW NiKeyframeManager;
    EXPECT_FALSE(spBrief->AddSequence(spLost, true));
  }
  EXPECT_EQ(spLost->GetOwner(), nullptr);
  EXPECT_TRUE(spSecond->AddSequence(spLost, false));
  EXPECT_EQ(spLost->GetOwner(), spSecond.Get());
  // A new sequence of the same name replaces the old one.
  EXPECT_TRUE(spFirst->AddSequence(SimpleSequence("walk", {"B"}), false));
  EXPECT_EQ(spFirst->GetSequences().GetCount(), 1u);
  EXPECT_STREQ(spFirst->GetSequence("walk")->GetObjectName(0), "B");
  EXPECT_EQ(spWalk->GetOwner(), nullptr);
  // The manager goes; its sequences no longer name it.
  NiRefPtr<NiSequence> spKept = spFirst->GetSequence("walk");
  spFirst = nullptr;
  EXPECT_EQ(spKept->GetOwner(), nullptr);
}

TEST_F(NiSequenceTest, InactiveSequencesLeaveTheSceneAndClonesBindToTheClone) {
  NiNode* pkB = nullptr;
  NiRefPtr<NiNode> spScene = Named("A", {pkB = Named("B")});
  NiKeyframeManager* pkManager = MAVO_NEW NiKeyframeManager;
  pkManager->SetTarget(spScene);
  NiSequence* pkWalk = SimpleSequence("walk", {"A", "B"});
  ASSERT_TRUE(pkManager->AddSequence(pkWalk, true));

  const u32 uiSavedMode = NiObject::cloneNameMode;
  // Mode 1 keeps names as they are. With mode 2 the cloned sequence would be called "walk$", and
  // the lookup of "walk" below would find nothing.
  NiObject::cloneNameMode = 1;
  NiRefPtr<NiObject> spClone = spScene->MakeClone();
  NiObject::cloneNameMode = uiSavedMode;
  NiNode* pkClone = NiKindCast<NiNode>(spClone);
  ASSERT_NE(pkClone, nullptr);
  NiKeyframeManager* pkCloneManager = NiKindCast<NiKeyframeManager>(pkClone->GetControllers());
  ASSERT_NE(pkCloneManager, nullptr);
  EXPECT_TRUE(pkCloneManager->Equals(pkManager));
  NiSequence* pkCloneWalk = pkCloneManager->GetSequence("walk");
  ASSERT_NE(pkCloneWalk, nullptr);
  EXPECT_NE(pkCloneWalk, pkWalk);
  EXPECT_EQ(pkCloneWalk->GetOwner(), pkCloneManager);
  // The clone's entries point into the cloned tree, not back at the original nodes, so the two
  // scenes can be animated apart.
  EXPECT_EQ(pkCloneWalk->GetBoundObject(0), pkClone);
  EXPECT_EQ(pkCloneWalk->GetBoundObject(1), pkClone->GetAt(0));

  // Attached by hand, an inactive sequence's controllers still do not run.
  pkWalk->GetController(1)->SetTarget(pkB);
  pkWalk->GetController(1)->SetActive(false);
  // Held by value, so it keeps the transform from before the updates.
  const NiTransformRecord kBefore = pkB->GetLocalTransform();
  // The times cover the whole key range, in which the controller would carry B from (0, 0, 0) to
  // (1, 1, 1). Had it run, the translation would differ at the end.
  for (float fTime : {0.0f, 0.5f, 1.0f}) pkManager->Update(fTime);
  EXPECT_EQ(pkB->GetTranslate(), kBefore.m_kTranslate);
  EXPECT_EQ(pkB->GetRotate(), kBefore.m_kRotate);
}

}  // namespace
