#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/System/mavokelreference.h"
#include "tests/engine/ResManager/res_test_support.h"

namespace restest {
namespace {

using Strings = std::vector<std::string>;

TEST(ResourceLoadState, MergeRules) {
  Root();
  struct Case {
    u32 before, state, merge, after;
  } const kCases[] = {
      {4, 1, 1, 1},         {1, 2, 1, 2},    {1, 4, 1, 4},        {0x108, 4, 1, 12},    {12, 4, 1, 12},
      {0x101, 8, 1, 0x108}, {4, 8, 1, 4},    {1, 8, 1, 1},        {1, 0x100, 1, 0x101}, {0x108, 0x100, 1, 0x108},
      {4, 3, 1, 4},         {4, 0x10, 1, 4}, {12, 0x55, 0, 0x55}, {4, 8, 0, 8},
  };
  CMAVOResourceManager* manager = static_cast<CMAVOResourceManager*>(CMAVOResourceManager::Create(Root()));
  CAMAVOResourceInstance* instance = manager->CreateInstance(CTestResource::ms_classId);
  for (const Case& c : kCases) {
    instance->SetLoadState(c.before, 0);
    instance->SetLoadState(c.state, c.merge);
    EXPECT_EQ(instance->GetLoadState(), c.after) << std::hex << c.before << " + " << c.state << " merge " << c.merge;
  }
  delete manager;
}

TEST_F(ResTest, ResLinesShareOneInstancePerClassAndName) {
  Read(
      "class CMAVOResourceArena { name \"a\" res CTestResource \"Data/Foo\" res CTestResource \"data/foo\" }\n"
      "class CMAVOResourceArena { name \"b\" res CTestResource \"DATA/FOO\" }\n");
  auto* a = Named<CMAVOResourceArena>("a");
  auto* b = Named<CMAVOResourceArena>("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Count(CTestResource::ms_classId), 1u);
  auto* resource = Named<CTestResource>("DATA/FOO");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->GetParent(), manager);
  EXPECT_EQ(a->OwnedReferenceCount(), 1u);
  EXPECT_EQ(b->OwnedReferenceCount(), 1u);
  EXPECT_TRUE(a->References(resource));
  EXPECT_TRUE(b->References(resource));
  EXPECT_EQ(a->mode, 1u);
  EXPECT_EQ(resource->GetLoadState(), 4u);
  EXPECT_EQ(CTestResource::Log(), Strings{"load DATA/FOO"});
  // Arenas live under the manager, newest first.
  EXPECT_EQ(manager->First(), b);
}

TEST_F(ResTest, FindOrLoadAndFindOrCreate) {
  CAMAVOResourceInstance* created = manager->FindOrCreateResource(CTestResource::ms_classId, "Tex/One");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetLoadState(), 1u);
  EXPECT_STREQ(created->name.c_str(), "TEX/ONE");
  EXPECT_TRUE(manager->GetDefaultArena()->References(created));
  EXPECT_TRUE(CTestResource::Log().empty());

  // The idle instance is loaded at once; a loaded one is handed back as is.
  EXPECT_EQ(manager->FindOrLoadResource(CTestResource::ms_classId, "tex/one"), created);
  EXPECT_EQ(created->GetLoadState(), 4u);
  EXPECT_EQ(manager->FindOrLoadResource(CAMAVOResourceInstance::ms_classId, "TEX/ONE"), created);
  EXPECT_EQ(CTestResource::Log(), Strings{"load TEX/ONE"});

  // An unknown name is created, referenced by the default arena and loaded.
  CAMAVOResourceInstance* other = manager->FindOrLoadResource(CTestResource::ms_classId, "two");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetLoadState(), 4u);
  EXPECT_TRUE(manager->GetDefaultArena()->References(other));
  // The abstract base makes nothing.
  EXPECT_EQ(manager->FindOrLoadResource(CAMAVOResourceInstance::ms_classId, "three"), nullptr);
}

TEST_F(ResTest, AFullResourceHeapFallsBackToTheCurrentAllocator) {
  CMAVOHeapCreator* heap = CMAVOResourceManager::GetResourceHeap();
  CAMAVOResourceInstance* before = manager->FindOrCreateResource(CTestResource::ms_classId, "before");
  EXPECT_EQ(CMAVOAllocator::OwnerOf(before), heap);
  std::vector<void*> filler;
  for (u32 size : {0x4000u, 0x400u, 0x40u, 0x4u}) {
    while (void* block = MAVOAllocIn(heap, size, __LINE__, __FILE__)) filler.push_back(block);
  }
  CAMAVOResourceInstance* after = manager->FindOrCreateResource(CTestResource::ms_classId, "after");
  ASSERT_NE(after, nullptr);
  EXPECT_NE(CMAVOAllocator::OwnerOf(after), heap);
  EXPECT_TRUE(manager->GetDefaultArena()->References(after));
  for (void* block : filler) MAVOFree(block);
}

TEST_F(ResTest, FlushKeepsWhatAnArenaInUseHolds) {
  Read(
      "class CMAVOResourceArena { name \"used\" res CTestResource \"shared\" }\n"
      "class CMAVOResourceArena { name \"done\" res CTestResource \"shared\" res CTestResource \"own\" }\n");
  auto* used = Named<CMAVOResourceArena>("used");
  auto* done = Named<CMAVOResourceArena>("done");
  auto* shared = Named<CTestResource>("SHARED");
  auto* own = Named<CTestResource>("OWN");
  shared->SetLoadState(12, 0);
  done->Flush();
  EXPECT_EQ(done->mode, 2u);
  EXPECT_EQ(shared->GetLoadState(), 4u);  // stays, its unload request dropped
  EXPECT_EQ(own->GetLoadState(), 1u);

  used->Flush();
  EXPECT_EQ(shared->GetLoadState(), 1u);
  // An unloaded instance stays in the tree and loads again on request.
  EXPECT_EQ(manager->FindOrLoadResource(CTestResource::ms_classId, "shared"), shared);
  EXPECT_EQ(CTestResource::Log(), (Strings{"load SHARED", "load OWN", "unload OWN", "unload SHARED", "load SHARED"}));
}

// A script read again and again keeps one arena of each name: each read
// under a holder that then goes (as a race's room script is read under its
// race) used to keep one more arena (found by review:
// gui/arena-res-line-leak.kec). The first arena is the one found by name;
// the later ones are emptied at once and deleted at the manager's next
// update, and nothing else is kept.
TEST_F(ResTest, AnArenaReadAgainUnderItsNameIsTheArenaItWas) {
  const std::string script =
      "class CMAVOResourceArena{ name \"room\"\n"
      "  res CMAVOResourceInstanceTextureDictionary \"data\\rooms\\room.dct\" }\n";
  CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
  CMAVOResourceArena* first = nullptr;
  std::vector<u32> blocks;
  for (int read = 0; read < 4; ++read) {
    CMAVOKel* holder = CMAVOKelScript::Create(top);
    zmtest::ReadScript(script, holder);
    delete holder;
    manager->PreStage1(0);
    auto* room = Named<CMAVOResourceArena>("room");
    ASSERT_NE(room, nullptr);
    if (read == 0) first = room;
    EXPECT_EQ(room, first) << read;
    EXPECT_EQ(Count(CMAVOResourceArena::ms_classId), 2u) << "the default arena and the room's";
    EXPECT_EQ(room->OwnedReferenceCount(), 1u);
    EXPECT_EQ(room->mode, 1u);
    blocks.push_back(tracker->GetAllocCount() - tracker->GetFreeCount());
  }
  EXPECT_EQ(blocks[3], blocks[1]);
  EXPECT_EQ(blocks[2], blocks[1]);
}

// What a read under a name an arena already has does: the older arena of
// the same class takes the new read's resources and state in place of its
// own, within a block that is still being read too; the manager's default
// arena and an arena of another class are left alone.
TEST_F(ResTest, ALaterReadOfANameReplacesWhatTheArenaHolds) {
  struct Case {
    const char* what;
    const char* first;  // read first, then the manager updates
    const char* again;  // read next
    const char* name;   // the arena looked at
    bool derived;       // it is of the derived arena class
    Strings holds;      // what it references afterwards, by name
    u32 mode;
    u32 arenas;  // arenas of any class afterwards
  } const kCases[] = {
      {"other resources, deferred",
       "class CMAVOResourceArena{ name \"n\" res CTestResource \"a\" res CTestResource \"b\" }",
       "class CMAVOResourceArena{ name \"n\" deferloading res CTestResource \"c\" }",
       "n",
       false,
       {"C"},
       2,
       2},
      {"nested in an arena of its name",
       "class CMAVOResourceArena{ name \"n\" class CMAVOResourceArena{ name \"n\" res CTestResource \"inner\" }"
       " res CTestResource \"outer\" }",
       "",
       "n",
       false,
       {"INNER", "OUTER"},
       1,
       2},
      {"the default arena's name",
       "class CMAVOResourceArena{ name \"DEFAULT\" res CTestResource \"mine\" }",
       "",
       "DEFAULT",
       false,
       {},
       0,
       2},
      {"another class",
       "class CTestArena{ name \"n\" res CTestResource \"a\" }",
       "class CMAVOResourceArena{ name \"n\" res CTestResource \"b\" }",
       "n",
       true,
       {"A"},
       1,
       3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (CMAVOKel* child = manager->First(); child != nullptr;) {
      CMAVOKel* next = manager->Next(child);
      if (child != manager->GetDefaultArena()) delete child;
      child = next;
    }
    Read(c.first);
    manager->PreStage1(0);
    Read(c.again);
    auto* arena = static_cast<CMAVOResourceArena*>(CMAVOKelRegistrationManager::Get()->FindByName(
        CMAVOString(c.name), c.derived ? CTestArena::ms_classId : CMAVOResourceArena::ms_classId, 0));
    ASSERT_NE(arena, nullptr);
    Strings holds;
    for (CMAVOKelReference* r = arena->FirstOwnedReference(); r != nullptr; r = arena->NextOwnedReference(r)) {
      holds.emplace_back(r->GetTarget()->name.c_str());
    }
    EXPECT_EQ(holds, c.holds);
    EXPECT_EQ(arena->mode, c.mode);
    manager->PreStage1(0);
    EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CMAVOResourceArena::ms_classId, 1), c.arenas);
  }
}

TEST_F(ResTest, UnloadRequestedDuringALoadIsCarriedOutByTheNextPoll) {
  Read("class CMAVOResourceArena { name \"a\" deferloading res CTestResource \"r\" }\n");
  auto* arena = Named<CMAVOResourceArena>("a");
  auto* resource = Named<CTestResource>("R");
  u32 during = 0;
  CTestResource::onLoad = [&](CTestResource* r) {
    r->SetLoadState(MAVO_RES_BUSY, 1);
    arena->Flush();
    during = r->GetLoadState();
    r->ClearLoadStateBits(MAVO_RES_BUSY);
  };
  arena->StartLoading();
  EXPECT_EQ(during, 0x108u);
  EXPECT_EQ(resource->GetLoadState(), 12u);
  EXPECT_EQ(arena->IsLoaded(), 0);  // the poll inside unloads it
  EXPECT_EQ(resource->GetLoadState(), 1u);
  EXPECT_EQ(manager->Poll(), 0);
}

TEST_F(ResTest, IsLoadedNeedsEveryResourceInStateFour) {
  Read(
      "class CMAVOResourceArena { name \"empty\" }\nclass CMAVOResourceArena { name \"one\" res CTestResource \"r\" "
      "}\n");
  EXPECT_EQ(Named<CMAVOResourceArena>("empty")->IsLoaded(), 1);
  auto* one = Named<CMAVOResourceArena>("one");
  EXPECT_EQ(one->IsLoaded(), 1);
  // Still in use, so the poll inside only drops the request.
  Named<CTestResource>("R")->SetLoadState(12, 0);
  bool checked = false;
  CTestResource::onUnload = [&](CTestResource*) { checked = true; };
  one->mode = 1;
  EXPECT_EQ(one->IsLoaded(), 1);
  EXPECT_FALSE(checked);
  // Not in use: a resource held in state 12 while the poll runs is not loaded.
  auto* r = Named<CTestResource>("R");
  r->SetLoadState(0x10C, 0);
  EXPECT_EQ(one->IsLoaded(), 0);
}

TEST_F(ResTest, ANestedPollAnswersOne) {
  Read("class CMAVOResourceArena { name \"a\" deferloading res CTestResource \"r\" }\n");
  auto* resource = Named<CTestResource>("R");
  manager->FindOrLoadResource(CTestResource::ms_classId, "r");
  resource->SetLoadState(12, 0);
  int nested = -1;
  CTestResource::onUnload = [&](CTestResource*) { nested = manager->Poll(); };
  EXPECT_EQ(manager->Poll(), 0);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(resource->GetLoadState(), 1u);
}

TEST_F(ResTest, FlushExceptAndDeferLoading) {
  Read(
      "class CMAVOResourceArena { name \"a\" res CTestResource \"x\" res CTestResource \"y\" }\n"
      "class CMAVOResourceArena { name \"b\" deferloading res CTestResource \"y\" res CTestResource \"z\" }\n");
  auto* a = Named<CMAVOResourceArena>("a");
  auto* b = Named<CMAVOResourceArena>("b");
  auto* z = Named<CTestResource>("Z");
  // Deferring: mode 2, nothing loads until startloading.
  EXPECT_EQ(b->mode, 2u);
  EXPECT_TRUE(b->IsDeferLoading());
  EXPECT_EQ(z->GetLoadState(), 1u);

  a->FlushExcept(b);  // b is not in use, yet its y stays
  EXPECT_EQ(a->mode, 2u);
  EXPECT_EQ(Named<CTestResource>("X")->GetLoadState(), 1u);
  EXPECT_EQ(Named<CTestResource>("Y")->GetLoadState(), 4u);

  Read("class CMAVOResourceArena :: \"b\" { startloading }\n");
  EXPECT_EQ(b->mode, 1u);
  EXPECT_EQ(z->GetLoadState(), 4u);
  // Deferring an arena already in use keeps it in use.
  b->DeferLoading();
  EXPECT_EQ(b->mode, 1u);
}

TEST_F(ResTest, FlushArenaTakesOnlyTheArenaClassItself) {
  Read(
      "class CTestArena { name \"derived\" res CTestResource \"d\" flush }\n"
      "class CMAVOResourceArena { name \"base\" res CTestResource \"b\" }\n");
  auto* derived = Named<CTestArena>("derived");
  ASSERT_NE(derived, nullptr);
  derived->mode = 1;
  manager->FlushArena("derived");
  manager->FlushArena("nothing");
  EXPECT_EQ(derived->mode, 1u);
  manager->FlushArena("base");
  EXPECT_EQ(Named<CMAVOResourceArena>("base")->mode, 2u);
  EXPECT_EQ(Named<CTestResource>("B")->GetLoadState(), 1u);
  EXPECT_EQ(Named<CTestResource>("D")->GetLoadState(), 1u);  // its own flush keyword
}

TEST_F(ResTest, BadResLinesReportAndCreateNothing) {
  struct Case {
    const char* line;
    const char* error;
  } const kCases[] = {
      {"res \"lost\"", "Next token should be a CLASSDEF"},
      {"res 12 \"lost\"", "Next token should be a CLASSDEF"},
      {"res CMAVOKelScript \"lost\"", "This class is not a resource"},
      {"res CMAVOResourceArena \"lost\", \"dictionary\"", "This class is not a resource"},
      {"res CAMAVOResourceInstance \"lost\"", "This resource class cannot be created"},
  };
  for (const Case& c : kCases) {
    ErrorLog errors;
    Read(std::string("class CMAVOResourceArena { name \"bad\" ") + c.line + "\n res CTestResource \"fine\" }\n");
    ASSERT_EQ(errors.lines.size(), 1u) << c.line;
    EXPECT_NE(errors.lines[0].find(c.error), std::string::npos) << errors.lines[0];
    auto* arena = Named<CMAVOResourceArena>("bad");
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->OwnedReferenceCount(), 1u) << c.line;
    EXPECT_EQ(Named<CMAVOKel>("LOST", 1), nullptr);
    delete arena;
  }
  EXPECT_EQ(Count(CTestResource::ms_classId), 1u);

  // Without a manager neither an arena nor its lines exist.
  delete manager;
  manager = nullptr;
  ErrorLog errors;
  Read("class CMAVOResourceArena { name \"orphan\" res CTestResource \"lost\" }\n");
  EXPECT_EQ(errors.lines.size(), 1u);
  EXPECT_EQ(Named<CMAVOResourceArena>("orphan"), nullptr);
  EXPECT_EQ(Count(CTestResource::ms_classId), 0u);
}

}  // namespace
}  // namespace restest
