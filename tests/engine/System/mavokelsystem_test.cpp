// The object system and the program's entry: start-up creating the root and
// the start-up objects in class-id order, the frame's two walks, and the
// entry's messages and frame loop.
//
// Start-up works on the program's one registry, which cannot take classes
// after it is finalised; those tests run in a child process of their own
// (gtest's "threadsafe" death-test style starts the test program afresh).
#include "engine/System/mavokelsystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavomain.h"
#include "kel_test_support.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

using keltest::Join;
using keltest::Probe;
using keltest::TestRegistry;

// ---- Frames on a local object system ---------------------------------------

class FrameTest : public ::testing::Test {
 protected:
  FrameTest() : classes({{"Base", nullptr}}) {}
  Probe* Make(CMAVOKelChildList* parent, const char* name) {
    return new Probe(parent, classes.Reg("Base"), name, &log);
  }
  TestRegistry classes;
  std::vector<std::string> log;
  CMAVOKelSystem system;
};

TEST_F(FrameTest, StoppedStageOneStillLeavesStageTwo) {
  // As under the program's root, one object holds everything.
  Probe* top = Make(&system, "R");
  top->enablestage = 0;
  Probe* x = Make(top, "X");
  Make(top, "Y");
  Make(x, "X1")->result[Probe::kPre1] = MAVO_STAGE_DELETE_AND_STOP;
  EXPECT_EQ(system.RunFrame(), 1);
  // X1 ended stage 1 (X's post-stage and Y's stage 1 never ran); stage 2
  // then walked the whole tree.
  EXPECT_EQ(Join(log), "X.pre1 X1.pre1 X.pre2 X.post2 Y.pre2 Y.post2");
  EXPECT_EQ(x->Count(), 0u);
  log.clear();
  system.RunFrame();
  EXPECT_EQ(Join(log), "X.pre1 X.post1 Y.pre1 Y.post1 X.pre2 X.post2 Y.pre2 Y.post2");
}

TEST_F(FrameTest, EveryTopObjectIsWalkedWhateverTheOthersReturn) {
  Make(&system, "X")->result[Probe::kPre1] = MAVO_STAGE_SKIP_CHILDREN;
  Make(&system, "Y")->result[Probe::kPost2] = MAVO_STAGE_DELETE;
  Make(&system, "Z");
  system.RunFrame();
  EXPECT_EQ(Join(log), "X.pre1 Y.pre1 Y.post1 Z.pre1 Z.post1 X.pre2 X.post2 Y.pre2 Y.post2 Z.pre2 Z.post2");
  // A walk result never deletes a top object: that is left to its parent's
  // walk, and the object system is none.
  EXPECT_EQ(system.Count(), 3u);
}

TEST_F(FrameTest, RootPassesThroughUntilItsOwnStagesAreSwitchedOn) {
  TestRegistry rootClasses({{"CMAVOKel", nullptr}, {"CMAVOKelRoot", "CMAVOKel"}});
  CMAVOKelRoot* root = new CMAVOKelRoot(&system, rootClasses.Reg("CMAVOKelRoot"));
  EXPECT_EQ(root->enablestage, 0);
  EXPECT_EQ(root->propagatestage, MAVO_ALLSTAGES);
  EXPECT_EQ(root->propagatestate, 0u);
  EXPECT_EQ(root->id, 0);
  Make(root, "child");
  system.RunFrame();
  EXPECT_EQ(Join(log), "child.pre1 child.post1 child.pre2 child.post2");
  // Switched on from outside, the base handlers each run once and clear their bit.
  root->enablestage = MAVO_ALLSTAGES;
  system.RunFrame();
  EXPECT_EQ(root->enablestage, 0);
  EXPECT_TRUE(root->IsA(rootClasses.Id("CMAVOKel")));
}

// ---- Start-up and the entry, each in a fresh process ----------------------

// Checks inside the child process: a failed one reports on stderr and ends
// the child with status 1, which the parent's EXPECT_EXIT shows.
#define CHILD_CHECK(condition)                                      \
  do {                                                              \
    if (!(condition)) {                                             \
      std::fprintf(stderr, "child check failed: %s\n", #condition); \
      std::fflush(stderr);                                          \
      _exit(1);                                                     \
    }                                                               \
  } while (0)

// Classes made at start-up report their creation and count their frames.
int g_frames = 0;

template <int kTag>
class StartupClass : public CMAVOKel {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW StartupClass(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { r->SetParentClassId(CMAVOKel::ms_classId); }
  StartupClass(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKel(parent, r) {
    OSReport("made %d\n", kTag);
  }
  int PreStage1(u32) override {
    if (kTag == 1) ++g_frames;
    return 0;
  }
};
using Early = StartupClass<1>;
using Plain = StartupClass<2>;
using Late = StartupClass<3>;

// A subsystem registering a class made at start-up, a plain class, and a
// second class made at start-up.
void RegisterTestSubsystem() {
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<Early>(registry, "Early", MAVO_REGISTRATION_CREATE_AT_STARTUP);
  MAVORegisterClass<Plain>(registry, "Plain");
  MAVORegisterClass<Late>(registry, "Late", MAVO_REGISTRATION_CREATE_AT_STARTUP);
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupTest, CreatesTheRootAndTheFlaggedClassesInIdOrder) {
  EXPECT_EXIT(
      {
        MAVORegisterKelClasses();
        RegisterTestSubsystem();
        CMAVOKelSystem* system = CMAVOKelSystem::Get();
        CHILD_CHECK(system->root == nullptr);
        system->Startup();
        CMAVOKelRoot* root = system->root;
        CHILD_CHECK(root != nullptr);
        CHILD_CHECK(root->name == "Root");
        CHILD_CHECK(system->Count() == 1 && system->First() == root);
        CHILD_CHECK(root->GetParent() == system);
        CHILD_CHECK(CMAVOKel::ms_classId == 1 && CMAVOKelRoot::ms_classId == 2);
        CHILD_CHECK(root->GetClassId() == CMAVOKelRoot::ms_classId);
        CHILD_CHECK(CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOKelRoot::ms_classId, 0) == root);
        CHILD_CHECK(root->IsA(CMAVOKel::ms_classId));
        // One instance of each flagged class, in ascending class id, under the root.
        CHILD_CHECK(Early::ms_classId < Late::ms_classId);
        CHILD_CHECK(root->Count() == 2);
        CHILD_CHECK(root->First()->GetClassId() == Early::ms_classId);
        CHILD_CHECK(root->Last()->GetClassId() == Late::ms_classId);
        CHILD_CHECK(CMAVOKelRegistrationManager::Get()->CountInstances(Plain::ms_classId, 1) == 0);
        CHILD_CHECK(root->First()->IsA(CMAVOKel::ms_classId));
        // Creating by class id goes through the class's create function.
        CMAVOKel* made = system->CreateObject(Plain::ms_classId, root);
        CHILD_CHECK(made != nullptr && made->GetClassId() == Plain::ms_classId && root->Last() == made);
        // Start-up happens once.
        system->Startup();
        CHILD_CHECK(system->Count() == 1 && root->Count() == 3);
        std::fprintf(stderr, "startup checked\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "made 1\nmade 3\nmade 2\nstartup checked");
}

TEST_F(StartupTest, WithoutFlaggedClassesTheRootStaysEmpty) {
  EXPECT_EXIT(
      {
        MAVORegisterKelClasses();
        MAVORegisterClass<Plain>(CMAVOKelRegistrationManager::Get(), "Plain");
        CMAVOKelSystem* system = CMAVOKelSystem::Get();
        system->Startup();
        CHILD_CHECK(system->root != nullptr && system->root->Count() == 0);
        for (int i = 0; i < 3; ++i) CHILD_CHECK(system->RunFrame() == 1);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupTest, EntryPrintsItsMessagesAndRunsFramesUntilStopped) {
  EXPECT_EXIT(
      {
        OSInit();
        HostSetFrameLimit(3);
        const MAVORegisterFunction subsystems[] = {RegisterTestSubsystem};
        const int rc = mavo::main(subsystems, 1);
        CHILD_CHECK(rc == 0);
        CHILD_CHECK(g_frames == 3);
        CHILD_CHECK(HostGetFrameCount() == 3);
        // The program's own classes registered first.
        CHILD_CHECK(CMAVOKel::ms_classId == 1 && Early::ms_classId == 3);
        std::fprintf(stderr, "entry checked\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "\nConsole main\\.\\.\nmade 1\nmade 3\nStart up done\\.\\.\\.\nentry checked");
}

}  // namespace
