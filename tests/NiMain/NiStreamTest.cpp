/*
 * Exercises NiStream by building files in memory, loading them and checking the objects, counts
 * and error codes that come out. Input comes from two sources: graphs of test objects saved by a
 * stream, and byte sequences put together by hand with NifBytes for files a save would not write.
 * The last error is read through static calls and cleared when a stream is constructed, so a test
 * has to read it before it makes the next stream. Two helpers near the end serve the damage tests:
 * one writes a file with many record kinds, the other walks whatever a load produced.
 */
#include "NiMain/NiStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiExtraData.h"
#include "NiMain/NiStringExtraData.h"
#include "NiMain/NiVertWeightsExtraData.h"
#include "tests/NiMain/NiStreamBytes.h"
#include "tests/NiMain/NiTestObjects.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/support/HooksGuard.h"

namespace {

// GoogleTest builds a new fixture for each test, so tests share nothing through it. The loader
// registry and the last error are static and do outlive a single test.
class NiStreamTest : public ::testing::Test {
 protected:
  // Records name their class, and a load fails with code 5 when no loader is found for the name,
  // so the test classes have to be registered before a test loads them.
  void SetUp() override { NiRegisterTestLoaders(); }

  // Returns the stream's own result without asserting, because many tests expect a failure. An
  // empty vector is passed on as size 0.
  static bool Load(NiStream& stream, const std::vector<u8>& bytes) {
    return stream.LoadMemory(bytes.data(), u32(bytes.size()));
  }
  static std::vector<u8> Save(NiStream& stream) { return NiStreamSavedBytes(stream); }
};

TEST_F(NiStreamTest, PackVersion) {
  struct Case {
    const char* text;
    u32 packed;
  } cases[] = {
      {"3.3.0.11", 0x0303000B}, {"4.2.1.0", 0x04020100},
      {"4.1.0.12", 0x0401000C}, {"4.2.1.0.7", 0x04020100},  // a fifth number adds nothing
      {"4.2", 0x04020000},      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NiStream::PackVersion(c.text), c.packed) << c.text;
  // The limits of the accepted window are tied to their text forms here, so changing either
  // constant also means changing these lines.
  EXPECT_EQ(NiStream::kMinimumVersion, NiStream::PackVersion("3.3.0.11"));
  EXPECT_EQ(NiStream::kMaximumVersion, NiStream::PackVersion("4.2.1.0"));
}

// The header line, the version window and the failures a load reports.
TEST_F(NiStreamTest, HeaderVersionWindowAndErrorCodes) {
  // Builds the smallest complete file: header line, version word, an object count of 0 and a
  // top-object count of 0. Line and word are separate arguments so that a case can let them
  // disagree.
  auto empty = [](const std::string& line, u32 version) {
    return NifBytes().Raw(line).U32(version).U32(0).U32(0).bytes;
  };
  const std::string good = "Zarmindale File Format, Version 4.2.1.0\n";
  // Code 0 stands for a successful load with an empty message. Both ends of the version window are
  // inside it: 0x0303000B loads and 0x0303000A is too old, 0x04020100 loads and 0x04020101 is
  // unknown. The truncated cases stop at different stages, from half a version word to a missing
  // top-object list, and all report code 6.
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    u32 code;
    const char* text;
  } cases[] = {
      {"oldest", empty(good, 0x0303000B), 0, ""},
      {"newest", empty(good, 0x04020100), 0, ""},
      {"the word decides, not the text", empty("Zarmindale File Format, Version 2.3\r\n", 0x04000002), 0, ""},
      {"one below the window", empty(good, 0x0303000A), 3, "NIF version is too old"},
      {"one above the window", empty(good, 0x04020101), 4, "unknown NIF version"},
      {"other text", empty("Some Other File Format, Version 4.2.1.0\n", 0x04020100), 2, "is not a NIF file"},
      {"space in front", empty(" Zarmindale File Format, Version 4.2.1.0\n", 0x04020100), 2, "is not a NIF file"},
      {"empty file", {}, 2, "is not a NIF file"},
      {"unknown class", NifBytes().Header(0x04020100, 1).Str("NiBogusThing").bytes, 5,
       "cannot find create function NiBogusThing"},
      {"cut after the line", NifBytes().Raw(good).U16(0x0100).bytes, 6, "unexpected end of file"},
      {"cut in a record", NifBytes().Header(0x04020100, 1).Str("NiExtraData").U32(0xFFFFFFFF).bytes, 6,
       "unexpected end of file"},
      {"objects missing", NifBytes().Header(0x04020100, 3).bytes, 6, "unexpected end of file"},
      {"top objects missing", NifBytes().Header(0x04020100, 0).bytes, 6, "unexpected end of file"},
  };
  for (const Case& c : cases) {
    // Made inside the loop, so each case starts with a cleared error and no objects from the case
    // before.
    NiStream stream;
    EXPECT_EQ(Load(stream, c.bytes), c.code == 0) << c.what;
    EXPECT_EQ(NiStream::GetLastError(), c.code) << c.what;
    EXPECT_STREQ(NiStream::GetLastErrorMessage(), c.text) << c.what;
  }

  // A null file gives code 1 with no text, while a missing path gives the same code with the path
  // in the message.
  NiStream stream;
  EXPECT_FALSE(stream.LoadFromFile(nullptr));
  EXPECT_EQ(NiStream::GetLastError(), 1u);
  EXPECT_STREQ(NiStream::GetLastErrorMessage(), "");

  DiscRoot root;
  EXPECT_FALSE(stream.LoadFile("models\\missing.nif"));
  EXPECT_EQ(NiStream::GetLastError(), 1u);
  // The path is reported with forward slashes although it was passed with a backslash.
  EXPECT_STREQ(NiStream::GetLastErrorMessage(), "models/missing.nif cannot load file");
  // A new stream clears the last error.
  NiStream fresh;
  EXPECT_EQ(NiStream::GetLastError(), 0u);
}

TEST_F(NiStreamTest, LoadsAFileFromTheDisc) {
  DiscRoot root;
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  node->SetName("disc");
  NiStream out;
  out.AddTopObject(node);
  root.Write("models/disc.nif", Save(out));
  NiStream in;
  // The directory is written as models and opened as MODELS, so the lookup must not depend on its
  // case.
  ASSERT_TRUE(in.LoadFile("MODELS/disc.nif"));
  EXPECT_EQ(in.GetVersion(), 0x04020100u);
  ASSERT_EQ(in.GetObjectCount(), 1u);
  EXPECT_TRUE(node->Equals(in.GetObjectAt(0)));
}

// Links resolve by position in the file; the null link, ids beyond the
// objects and links to objects of the wrong class resolve to null.
TEST_F(NiStreamTest, LinkIdsAndNullLinks) {
  // A node record holds the class name, its own name, the extra data link, the controller link, a
  // child count and the child links. Node 0 has four children: object 1, the null link, the
  // out-of-range id 99 and object 2. After the three records comes the top-object list: count 3,
  // then ids 0, null and 7.
  const std::vector<u8> bytes = NifBytes()
                                    .Header(0x04020100, 3)
                                    // 0: a node whose extra data link names a node (wrong class)
                                    .Str("NiTestNode")
                                    .Str("root")
                                    .U32(2)
                                    .U32(0xFFFFFFFF)
                                    .U32(4)
                                    .U32(1)
                                    .U32(0xFFFFFFFF)
                                    .U32(99)
                                    .U32(2)
                                    // 1: extra data
                                    .Str("NiExtraData")
                                    .U32(0xFFFFFFFF)
                                    .U32(0)
                                    // 2: a second node
                                    .Str("NiTestNode")
                                    .U32(0)
                                    .U32(0xFFFFFFFF)
                                    .U32(0xFFFFFFFF)
                                    .U32(0)
                                    .U32(3)
                                    .U32(0)
                                    .U32(0xFFFFFFFF)
                                    .U32(7)
                                    .bytes;
  NiStream stream;
  ASSERT_TRUE(Load(stream, bytes)) << NiStream::GetLastErrorMessage();
  // Links that resolve to null still take their place in the list, so the count stays 3 and later
  // positions do not shift. The child list of the root keeps its four entries in the same way.
  ASSERT_EQ(stream.GetObjectCount(), 3u);
  NiTestNode* root = NiKindCast<NiTestNode>(stream.GetObjectAt(0));
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetName(), "root");
  EXPECT_EQ(stream.GetObjectAt(1), nullptr);
  EXPECT_EQ(stream.GetObjectAt(2), nullptr);  // 7 names no object
  EXPECT_EQ(root->GetExtraData(), nullptr);   // a node is no extra data
  ASSERT_EQ(root->GetChildCount(), 4u);
  EXPECT_TRUE(IsExactKindOf(root->GetChild(0), NiExtraData::ms_kRTTI));
  EXPECT_EQ(root->GetChild(1), nullptr);
  EXPECT_EQ(root->GetChild(2), nullptr);
  NiTestNode* second = NiKindCast<NiTestNode>(root->GetChild(3));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetName(), nullptr);  // name length 0
  // The value must be exactly 1 for both nodes, whether the object is a top object or is reached
  // only as a child.
  EXPECT_EQ(root->m_iFinished, 1);
  EXPECT_EQ(second->m_iFinished, 1);
}

// Ids are given depth first from the top objects; an object reachable twice
// is written once, under the id it got first.
TEST_F(NiStreamTest, SaveNumbersSharedObjectsOnce) {
  NiRefPtr<NiTestNode> a = MAVO_NEW NiTestNode, b = MAVO_NEW NiTestNode, c = MAVO_NEW NiTestNode,
                       d = MAVO_NEW NiTestNode;
  NiRefPtr<NiExtraData> shared = MAVO_NEW NiExtraData;
  a->SetName("a");
  b->SetName("b");
  c->SetName("c");
  d->SetName("d");
  a->AddChild(b);
  a->AddChild(c);
  b->AddChild(shared);
  c->AddChild(shared);
  d->AddChild(shared);
  NiStream out;
  out.AddTopObject(a);
  out.AddTopObject(d);
  // Numbering goes down through a first: a is 0, b is 1, shared is 2 through b, c is 3 and d is 4.
  // The later links from c and d to shared reuse id 2.
  const std::vector<u8> bytes = Save(out);
  // The header line is 40 bytes long with its newline, so the version word starts at offset 40 and
  // the object count at 44.
  EXPECT_EQ(NiDecodeLE32(&bytes[40]), 0x04020100u);
  EXPECT_EQ(NiDecodeLE32(&bytes[44]), 5u);  // a, b, shared, c, d
  // The top-object list: count 2, then the ids of a and d.
  const std::size_t end = bytes.size();
  EXPECT_EQ(NiDecodeLE32(&bytes[end - 12]), 2u);
  EXPECT_EQ(NiDecodeLE32(&bytes[end - 8]), 0u);
  EXPECT_EQ(NiDecodeLE32(&bytes[end - 4]), 4u);
  // Top objects stay after a save; the object table does not.
  EXPECT_EQ(out.GetObjectCount(), 2u);
  EXPECT_EQ(out.GetLoadedObjectCount(), 0u);
  // Ids exist only while the object table is filled, so after the save even a top object has none.
  EXPECT_EQ(out.GetLinkID(a), NiStream::kNullLink);

  NiStream in;
  ASSERT_TRUE(Load(in, bytes));
  ASSERT_EQ(in.GetObjectCount(), 2u);
  auto* a2 = NiKindCast<NiTestNode>(in.GetObjectAt(0));
  auto* d2 = NiKindCast<NiTestNode>(in.GetObjectAt(1));
  ASSERT_TRUE(a2 && d2);
  auto* b2 = NiKindCast<NiTestNode>(a2->GetChild(0));
  auto* c2 = NiKindCast<NiTestNode>(a2->GetChild(1));
  ASSERT_TRUE(b2 && c2);
  EXPECT_STREQ(c2->GetName(), "c");
  EXPECT_NE(b2->GetChild(0), nullptr);
  // Pointer equality shows that the three links lead to one object and not to equal copies.
  EXPECT_EQ(b2->GetChild(0), c2->GetChild(0));
  EXPECT_EQ(b2->GetChild(0), d2->GetChild(0));
  // Held by the three nodes only: the stream's table is empty again.
  EXPECT_EQ(b2->GetChild(0)->GetRefCount(), 3u);
  EXPECT_EQ(in.GetLoadedObjectCount(), 0u);
}

// A stream asked to keep its loaded objects lists every one after the load,
// by link id; a later load replaces them.
TEST_F(NiStreamTest, KeptLoadedObjectsStayInLinkOrder) {
  NiRefPtr<NiTestNode> a = MAVO_NEW NiTestNode, b = MAVO_NEW NiTestNode, c = MAVO_NEW NiTestNode;
  NiRefPtr<NiExtraData> shared = MAVO_NEW NiExtraData;
  a->SetName("a");
  b->SetName("b");
  c->SetName("c");
  a->AddChild(b);
  a->AddChild(shared);
  b->AddChild(shared);
  NiStream out;
  out.AddTopObject(c);
  out.AddTopObject(a);
  const std::vector<u8> bytes = Save(out);

  NiStream in;
  // Has to be set before the load; by default the table is emptied when a load succeeds, as the
  // previous test checks.
  in.SetKeepLoadedObjects(true);
  ASSERT_TRUE(Load(in, bytes));
  // c, then a, b and the extra data a reaches through b first.
  const char* const names[] = {"c", "a", "b", nullptr};
  ASSERT_EQ(in.GetLoadedObjectCount(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    NiObject* object = in.GetLoadedObject(i);
    ASSERT_NE(object, nullptr) << i;
    // A null name marks the slot of the extra data object, which is recognised by its type record
    // instead.
    if (names[i] == nullptr) {
      EXPECT_EQ(object->GetTypeRecord(), &NiExtraData::ms_kRTTI) << i;
    } else {
      ASSERT_NE(NiKindCast<NiTestNode>(object), nullptr) << i;
      EXPECT_STREQ(NiKindCast<NiTestNode>(object)->GetName(), names[i]) << i;
    }
  }
  // Here the top objects c and a happen to have ids 0 and 1, so both lists start with the same two
  // objects. In general a link id is not a top-object position.
  EXPECT_EQ(in.GetLoadedObject(0), in.GetObjectAt(0));
  EXPECT_EQ(in.GetLoadedObject(1), in.GetObjectAt(1));

  // This file holds a single object. A count of 1 after loading it shows that the four kept
  // objects were replaced, since adding to them would give 5.
  const std::vector<u8> alone = [&] {
    NiStream one;
    one.AddTopObject(shared);
    return Save(one);
  }();
  ASSERT_TRUE(Load(in, alone));
  EXPECT_EQ(in.GetLoadedObjectCount(), 1u);
}

TEST_F(NiStreamTest, TopObjectsAreReplacedByALoadButKeptByAFailedHeader) {
  NiRefPtr<NiTestNode> mine = MAVO_NEW NiTestNode;
  NiStream stream;
  stream.AddTopObject(mine);
  // Version 0x01000000 is below the window, so the load stops in the header before the existing
  // top objects are touched.
  EXPECT_FALSE(Load(stream, NifBytes().Header(0x01000000, 0).bytes));
  EXPECT_EQ(stream.GetObjectCount(), 1u);
  // This header is accepted and the failure comes later, at the unknown class. By then the old top
  // objects have been dropped.
  EXPECT_FALSE(Load(stream, NifBytes().Header(0x04020100, 1).Str("NiBogus").bytes));
  EXPECT_EQ(stream.GetObjectCount(), 0u);
  stream.AddTopObject(mine);
  stream.RemoveAllTopObjects();
  EXPECT_EQ(stream.GetObjectCount(), 0u);
  // Only the local pointer is left, so each removal must also have released the stream's
  // reference.
  EXPECT_EQ(mine->GetRefCount(), 1u);
}

// A stream that failed half way through a file loads the next file with the
// right ids: nothing of the failed load is left in its tables or queues.
TEST_F(NiStreamTest, AFailedLoadLeavesNothingForTheNext) {
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  node->SetName("second");
  node->AddChild(MAVO_NEW NiExtraData);
  NiStream out;
  out.AddTopObject(node);
  const std::vector<u8> good = Save(out);
  // The first record is complete and has a child link to object 0, which is itself; the second
  // names an unknown class. The load therefore fails with one object in the table and a link still
  // waiting to be resolved.
  const std::vector<u8> bad = NifBytes()
                                  .Header(0x04020100, 2)
                                  .Str("NiTestNode")
                                  .U32(0)
                                  .U32(0xFFFFFFFF)
                                  .U32(0xFFFFFFFF)
                                  .U32(1)
                                  .U32(0)
                                  .Str("NiBogus")
                                  .bytes;
  NiStream stream;
  EXPECT_FALSE(Load(stream, bad));
  EXPECT_EQ(stream.GetLoadedObjectCount(), 1u);  // kept until the next load
  ASSERT_TRUE(Load(stream, good));
  ASSERT_EQ(stream.GetObjectCount(), 1u);
  EXPECT_TRUE(node->Equals(stream.GetObjectAt(0)));
  auto* loaded = NiKindCast<NiTestNode>(stream.GetObjectAt(0));
  ASSERT_NE(loaded, nullptr);
  // The good file's child is object 1. If the waiting link 0 of the failed load were used for it,
  // the child would be the node itself and this class check would fail.
  EXPECT_TRUE(IsExactKindOf(loaded->GetChild(0), NiExtraData::ms_kRTTI));
}

TEST_F(NiStreamTest, SharedObjectMap) {
  NiStream stream;
  NiRefPtr<NiExtraData> first = MAVO_NEW NiExtraData, second = MAVO_NEW NiExtraData;
  char name[] = "wheel.tga";
  stream.AddSharedObject(name, first);
  name[0] = 'W';  // the map keeps its own copy of the name
  EXPECT_EQ(stream.FindSharedObject("wheel.tga"), first.Get());
  EXPECT_EQ(stream.FindSharedObject("Wheel.tga"), nullptr);
  // Adding under a name already present replaces the entry. The map holds a reference to its
  // value, so first falls back to 1 and second rises to 2.
  stream.AddSharedObject("wheel.tga", second);
  EXPECT_EQ(stream.FindSharedObject("wheel.tga"), second.Get());
  EXPECT_EQ(first->GetRefCount(), 1u);
  EXPECT_EQ(second->GetRefCount(), 2u);

  // A caller's map is used and never freed by the stream; null goes back to
  // a map of the stream's own.
  NiStream::SharedObjectMap callers(37, true);
  stream.SetSharedObjectMap(&callers);
  EXPECT_EQ(second->GetRefCount(), 1u);  // the stream's own map went
  stream.AddSharedObject("tyre.tga", first);
  NiObject* found = nullptr;
  // Lookup fills a smart pointer, which is copied to a plain pointer for the comparison.
  NiRefPtr<NiObject> value;
  EXPECT_TRUE(callers.Lookup("tyre.tga", value));
  found = value;
  EXPECT_EQ(found, first.Get());
  // The map callers is declared after the stream and so destroyed before it; after this call the
  // stream no longer refers to it.
  stream.SetSharedObjectMap(nullptr);
  EXPECT_NE(stream.GetSharedObjectMap(), &callers);
  EXPECT_EQ(stream.FindSharedObject("tyre.tga"), nullptr);
}

// Two loaders that make different classes, so that the result of a load shows which of them was
// called.
NiObject* CreatePlainExtra() { return MAVO_NEW NiExtraData; }
NiObject* CreateStringExtra() { return MAVO_NEW NiStringExtraData; }

TEST_F(NiStreamTest, LoaderRegistryReplacesByName) {
  EXPECT_EQ(NiStream::AddLoader("NiTestSwap", CreatePlainExtra), 0);
  EXPECT_EQ(NiStream::FindLoader("NiTestSwap"), &CreatePlainExtra);
  // Replacing an entry returns 0 just as adding a new one does, so the return value does not tell
  // them apart.
  EXPECT_EQ(NiStream::AddLoader("NiTestSwap", CreateStringExtra), 0);
  EXPECT_EQ(NiStream::FindLoader("NiTestSwap"), &CreateStringExtra);
  EXPECT_EQ(NiStream::FindLoader("nitestswap"), nullptr);  // case counts
  // The record names the class; the loader found for it decides what is made.
  const std::vector<u8> bytes =
      NifBytes().Header(0x04020100, 1).Str("NiTestSwap").U32(0xFFFFFFFF).U32(0).Str("made").U32(1).U32(0).bytes;
  NiStream stream;
  ASSERT_TRUE(Load(stream, bytes));
  // The record carries a string after the payload length, which only the second loader's class
  // reads. With the plain loader the record would end earlier, and the string length 4 would be
  // taken for the top-object count.
  auto* made = NiKindCast<NiStringExtraData>(stream.GetObjectAt(0));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetValue(), "made");
}

// Files before 4.1.0.12 get the old-file pass on every object; newer ones
// do not.
TEST_F(NiStreamTest, OldFilesGetTheFixupPass) {
  // Static because the hook is a lambda without captures, which can still reach a variable of
  // static storage.
  static std::vector<NiObject*> seen;
  NiStreamHooks counting;
  counting.oldFileFixup = [](NiObject* object) { seen.push_back(object); };
  const zmtest::HooksGuard<NiStreamHooks> guard(NiGetStreamHooks(), counting);
  for (u32 version : {0x0401000Bu, 0x0401000Cu}) {
    // The list survives from one version to the next, so it must be emptied before each load.
    seen.clear();
    const std::vector<u8> bytes = NifBytes()
                                      .Header(version, 2)
                                      .Str("NiTestNode")
                                      .U32(0)
                                      .U32(0xFFFFFFFF)
                                      .U32(0xFFFFFFFF)
                                      .U32(1)
                                      .U32(1)
                                      .Str("NiExtraData")
                                      .U32(0xFFFFFFFF)
                                      .U32(0)
                                      .U32(1)
                                      .U32(0)
                                      .bytes;
    NiStream stream;
    ASSERT_TRUE(Load(stream, bytes));
    // 0x0401000B is the last version that gets the pass and 0x0401000C the first that does not.
    // The expected 2 counts the node and its child, although only the node is a top object.
    EXPECT_EQ(seen.size(), version < 0x0401000C ? 2u : 0u) << std::hex << version;
  }
}

TEST_F(NiStreamTest, LocateFileTriesTheCandidatesInOrder) {
  // In the first three cases two candidates exist and the preferred one must win. The name as
  // given and the bare file name each come before the model's directory joined with the name, and
  // that comes before the bare name in the model's directory. A file in an unrelated directory is
  // not found.
  struct Case {
    std::vector<const char*> present;
    const char* found;  // null: not found
  } cases[] = {
      {{"tex/wheel.tga", "models/tex/wheel.tga"}, "tex/wheel.tga"},
      {{"wheel.tga", "models/tex/wheel.tga"}, "wheel.tga"},
      {{"models/tex/wheel.tga", "models/wheel.tga"}, "models/tex/wheel.tga"},
      {{"models/wheel.tga"}, "models/wheel.tga"},
      {{"other/wheel.tga"}, nullptr},
  };
  for (const Case& c : cases) {
    DiscRoot root;
    for (const char* path : c.present) root.Write(path, std::string("x"));
    NiStream stream;
    stream.LoadFile("models\\car.nif");  // not there: only the name is kept
    // The longest candidate, models/tex/wheel.tga, needs 21 bytes with its terminator, so 32 are
    // enough for any result.
    char* name = static_cast<char*>(MAVOAlloc(32, __LINE__, __FILE__));
    std::strcpy(name, "tex\\wheel.tga");
    EXPECT_EQ(stream.LocateFile(name), c.found != nullptr) << c.present[0];
    // On success the name holds the path that was found, with forward slashes. On failure it keeps
    // its original text, backslash included.
    EXPECT_STREQ(name, c.found != nullptr ? c.found : "tex\\wheel.tga") << c.present[0];
    MAVOFree(name);
  }
}

TEST_F(NiStreamTest, CopyThroughStreamKeepsWhatIsStreamed) {
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  node->SetName("copied");
  NiStringExtraData* text = MAVO_NEW NiStringExtraData;
  text->SetValue("hello", 5);
  node->AddExtraData(text);
  NiRefPtr<NiObject> copy = NiObject::CopyThroughStream(node);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.Get(), node.Get());
  EXPECT_TRUE(node->Equals(copy));
  // Only the returned pointer holds the copy; the stream used to make it keeps no reference.
  EXPECT_EQ(copy->GetRefCount(), 1u);
}

// A small file with every record kind of the library, written by the
// stream itself.
std::vector<u8> FixtureFile() {
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  node->SetName("fixture");
  NiVertWeightsExtraData* weights = MAVO_NEW NiVertWeightsExtraData;
  const f32 values[2] = {0.5f, 0.25f};
  weights->SetWeights(values, 2, 10);
  node->AddExtraData(weights);
  NiStringExtraData* text = MAVO_NEW NiStringExtraData;
  text->SetValue("text", 4);
  node->AddExtraData(text);
  NiExtraData* plain = MAVO_NEW NiExtraData;
  // The payload is three bytes without a terminator, since the length is passed on its own.
  plain->SetPayload("pay", 3);
  node->AddExtraData(plain);
  (MAVO_NEW NiTestController)->SetTarget(node);
  (MAVO_NEW NiTestController)->SetTarget(node);
  NiTestNode* child = MAVO_NEW NiTestNode;
  node->AddChild(child);
  // This object is already in the node's extra data, so the file also contains an object reached
  // by two kinds of link.
  node->AddChild(plain);
  NiStream out;
  out.AddTopObject(node);
  u8* buffer = nullptr;
  u32 size = 0;
  out.SaveMemory(buffer, size);
  // The bytes are copied out first because the saved buffer belongs to the caller and is freed on
  // the next line.
  std::vector<u8> bytes(buffer, buffer + size);
  MAVOFree(buffer);
  return bytes;
}

// Walks everything a loaded graph offers, so that a broken chain shows as a
// hang or a bad access.
void Exercise(NiStream& stream) {
  for (u32 i = 0; i < stream.GetObjectCount(); ++i) {
    NiObject* top = stream.GetObjectAt(i);
    // A top-object link may have resolved to null, which is a valid result of a load.
    if (top == nullptr) continue;
    NiViewerLines(top);
    if (auto* net = NiKindCast<NiObjectNET>(top)) {
      NiExtraData::CountChain(net->GetExtraData());
      NiTimeController::CountChain(net->GetControllers());
      // The result is not needed; comparing the object with itself makes the comparison go through
      // its data.
      net->Equals(net);
    }
  }
}

TEST_F(NiStreamTest, EveryCutOfAFileFailsCleanly) {
  const std::vector<u8> bytes = FixtureFile();
  {
    // The uncut file has to load first, otherwise the failures below would prove nothing about the
    // cuts.
    NiStream whole;
    ASSERT_TRUE(Load(whole, bytes));
  }
  // The signature is the 22 characters before the comma. Cuts of 0 to 21 bytes cannot be
  // recognised as a model file and give code 2; from 22 bytes on the file is recognised but ends
  // too early, which gives code 6.
  const u32 signatureLength = u32(std::strlen("Zarmindale File Format"));
  for (u32 cut = 0; cut < bytes.size(); ++cut) {
    NiStream stream;
    // Calls LoadMemory directly to pass a length shorter than the vector. Even the longest cut
    // lacks the last byte of the top-object list, so no cut can succeed.
    EXPECT_FALSE(stream.LoadMemory(bytes.data(), cut)) << cut;
    EXPECT_EQ(NiStream::GetLastError(), cut < signatureLength ? 2u : 6u) << cut;
  }
}

TEST_F(NiStreamTest, HostileFilesFailCleanly) {
  const u32 v = 0x04020100;
  // Appends a node with no name and no children. It returns the same builder, so further records
  // can be chained on and take the next ids in order.
  auto node = [](NifBytes& b, u32 extra, u32 controllers) -> NifBytes& {
    return b.Str("NiTestNode").U32(0).U32(extra).U32(controllers).U32(0);
  };
  auto controller = [](NifBytes& b, u32 next, u32 target) -> NifBytes& {
    return b.Str("NiTestController").U32(next).U16(0x000C).F32(1).F32(0).F32(0).F32(1).U32(target);
  };
  NifBytes longName = NifBytes().Header(v, 1).U32(300).Raw(std::string(300, 'A')).U32(0);
  // Object 1 names itself as its next extra data. In the following file objects 1 and 2 name each
  // other.
  NifBytes selfNext = NifBytes().Header(v, 2);
  node(selfNext, 1, 0xFFFFFFFF).Str("NiExtraData").U32(1).U32(0).U32(1).U32(0);
  NifBytes mutualNext = NifBytes().Header(v, 3);
  node(mutualNext, 1, 0xFFFFFFFF).Str("NiExtraData").U32(2).U32(0).Str("NiExtraData").U32(1).U32(0).U32(1).U32(0);
  NifBytes controllerLoop = NifBytes().Header(v, 3);
  node(controllerLoop, 0xFFFFFFFF, 1);
  // The inner call runs first, so object 1 points on to 2 and object 2 back to 1, both targeting
  // node 0.
  controller(controller(controllerLoop, 2, 0), 1, 0).U32(1).U32(0);
  NifBytes wrongTarget = NifBytes().Header(v, 3);
  node(wrongTarget, 0xFFFFFFFF, 1);
  controller(wrongTarget, 0xFFFFFFFF, 2).Str("NiExtraData").U32(0xFFFFFFFF).U32(0).U32(1).U32(0);
  NifBytes hugeName = NifBytes().Header(v, 1).Str("NiTestNode").U32(0x7FFFFFFF).U32(0);
  // Taken as a signed number this length is negative. It is read as no name and uses up no bytes,
  // so the links after it still line up and the load succeeds.
  NifBytes negativeName = NifBytes().Header(v, 1).Str("NiTestNode").U32(0x80000001);
  negativeName.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0).U32(1).U32(0);

  // Lengths and counts beyond the data must end in code 6 rather than a large read or allocation.
  // Some are chosen to overflow 32-bit arithmetic: 0x40000000 links of four bytes come to
  // 0x100000000 bytes, which is 0 in 32 bits. Wrong links, by contrast, are no load error; those
  // files load with code 0.
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    u32 code;
  } cases[] = {
      {"object count beyond the file", NifBytes().Header(v, 0x7FFFFFFF).bytes, 6},
      {"class name length beyond the file", NifBytes().Header(v, 1).U32(0xFFFFFFFF).bytes, 6},
      {"class name longer than the reader's buffer", longName.bytes, 5},
      {"name length beyond the file", hugeName.bytes, 6},
      {"negative name length", negativeName.bytes, 0},
      {"payload beyond the file",
       NifBytes().Header(v, 1).Str("NiExtraData").U32(0xFFFFFFFF).U32(0xFFFFFFF0).Raw("abc").bytes, 6},
      {"weights beyond the file",
       NifBytes().Header(v, 1).Str("NiVertWeightsExtraData").U32(0xFFFFFFFF).U32(0).U16(0xFFFF).F32(1).bytes, 6},
      {"link list beyond the file",
       NifBytes().Header(v, 1).Str("NiTestNode").U32(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0x40000000).bytes, 6},
      {"top objects beyond the file", NifBytes().Header(v, 0).U32(0xFFFFFFFF).U32(0).bytes, 6},
      {"extra data next to itself", selfNext.bytes, 0},
      {"extra data next to each other", mutualNext.bytes, 0},
      {"controllers in a loop", controllerLoop.bytes, 0},
      {"controller targeting extra data", wrongTarget.bytes, 0},
  };
  for (const Case& c : cases) {
    NiStream stream;
    EXPECT_EQ(Load(stream, c.bytes), c.code == 0) << c.what;
    EXPECT_EQ(NiStream::GetLastError(), c.code) << c.what << ": " << NiStream::GetLastErrorMessage();
    // Runs after failed loads too, since the stream must stay usable whatever the result was.
    Exercise(stream);
  }

  NiStream stream;
  EXPECT_FALSE(Load(stream, longName.bytes));
  // The full text would have 28 characters plus the 300 of the name, 328 in all; the stored
  // message stops at 255.
  EXPECT_EQ(std::strlen(NiStream::GetLastErrorMessage()), 255u);
  EXPECT_EQ(std::string(NiStream::GetLastErrorMessage()).rfind("cannot find create function AAAA", 0), 0u);

  ASSERT_TRUE(Load(stream, selfNext.bytes));
  auto* root = NiKindCast<NiTestNode>(stream.GetObjectAt(0));
  ASSERT_NE(root, nullptr);
  // The chain ends where it would come back to an object already in it: one object here, two for
  // the pair that name each other.
  EXPECT_EQ(NiExtraData::CountChain(root->GetExtraData()), 1u);
  ASSERT_TRUE(Load(stream, mutualNext.bytes));
  // Fetched again after each load, because a load replaces the top objects and the old pointer may
  // no longer be valid.
  root = NiKindCast<NiTestNode>(stream.GetObjectAt(0));
  EXPECT_EQ(NiExtraData::CountChain(root->GetExtraData()), 2u);
  ASSERT_TRUE(Load(stream, wrongTarget.bytes));
  root = NiKindCast<NiTestNode>(stream.GetObjectAt(0));
  // The controller stays attached to the node; only its link to an object of the wrong class
  // becomes null.
  EXPECT_EQ(root->GetControllers()->GetTarget(), nullptr);
  ASSERT_TRUE(Load(stream, negativeName.bytes));
  EXPECT_EQ(NiKindCast<NiTestNode>(stream.GetObjectAt(0))->GetName(), nullptr);
}

// Corrupted copies of the fixture: whatever a byte becomes, a load either
// succeeds or fails with a known code, and the graph it gives can be walked.
TEST_F(NiStreamTest, CorruptedBytesNeverBreakTheLoad) {
  const std::vector<u8> bytes = FixtureFile();
  const u8 values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  // A fixed seed gives the same changes on every run, so a failing round can be repeated.
  u32 state = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::vector<u8> copy = bytes;
    // Rounds change 1, 2 or 3 bytes in turn. Two changes may fall on the same byte.
    const int flips = 1 + round % 3;
    for (int f = 0; f < flips; ++f) {
      state = state * 1103515245u + 12345u;
      // The 40 bytes of the header line are left alone, so the damage goes to the version, the
      // counts and the records. The low bits of this kind of generator repeat quickly, so the
      // higher ones are used.
      const u32 at = 40 + (state >> 8) % u32(copy.size() - 40);
      state = state * 1103515245u + 12345u;
      // Odd rounds use the edge values, which make extreme lengths and links likely; even rounds
      // use any byte.
      copy[at] = (round & 1) ? values[(state >> 16) % 5] : u8(state >> 16);
    }
    NiStream stream;
    // The result is ignored because a changed byte may be harmless, for example inside a payload.
    Load(stream, copy);
    EXPECT_LE(NiStream::GetLastError(), 6u);
    Exercise(stream);
  }
}

// Letting go of a very long chain takes no nested destructor per object.
TEST_F(NiStreamTest, LongChainsAreReleasedWithoutDeepRecursion) {
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  for (int i = 0; i < 200000; ++i) {
    node->AddExtraData(MAVO_NEW NiExtraData);
    node->PrependController(MAVO_NEW NiTestController);
  }
  // Drops the last reference to the node and with it both chains of 200000 objects. If each object
  // released the next from its own destructor, the calls would nest that deep and could exhaust
  // the stack.
  node = nullptr;
}

}  // namespace
