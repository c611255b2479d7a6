// The object base: the two-stage walk and its handler results, masks and
// arguments, changes to the tree during a walk, finders, references, the
// dump line and the tree iterator.
#include "engine/System/mavokel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/System/mavokelreference.h"
#include "engine/System/mavotreeprefix.h"
#include "kel_test_support.h"

namespace {

using keltest::Join;
using keltest::Probe;
using keltest::TestRegistry;

// P (passes through: enablestage 0) holds A, B, C; B holds B1.
class WalkTest : public ::testing::Test {
 protected:
  WalkTest() : classes({{"Base", nullptr}, {"Derived", "Base"}, {"Other", "Base"}}) {
    P = Make(&holder, "P");
    P->enablestage = 0;
    A = Make(P, "A");
    B = Make(P, "B");
    C = Make(P, "C");
    B1 = Make(B, "B1");
  }

  Probe* Make(CMAVOKelChildList* parent, const char* name, const char* className = "Base") {
    return new Probe(parent, classes.Reg(className), name, &log);
  }

  // One stage walk from P; returns P's result and leaves the log in logged.
  int Stage(int stage, u32 argument = 0) {
    log.clear();
    const int r = stage == 1 ? P->RunStage1(MAVO_ALLSTAGES, argument) : P->RunStage2(MAVO_ALLSTAGES, argument);
    logged = Join(log);
    return r;
  }

  TestRegistry classes;
  std::vector<std::string> log;
  std::string logged;
  CMAVOKelSystem holder;  // destroyed before the registry: it deletes the tree
  Probe* P;
  Probe* A;
  Probe* B;
  Probe* C;
  Probe* B1;
};

const char* const kFullShape = "A.pre% A.post% B.pre% B1.pre% B1.post% B.post% C.pre% C.post%";

// A walk's log for a stage: the shape with % standing for the stage digit.
std::string Shape(std::string shape, int stage) {
  for (char& c : shape) {
    if (c == '%') c = static_cast<char>('0' + stage);
  }
  return shape;
}

// ---- Handler results -------------------------------------------------------

struct ResultCase {
  const char* name;
  bool pre;
  int result;
  const char* shape;  // the tested stage's log, % standing for the stage
  bool deleted;
};
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class HandlerResultTest : public WalkTest, public ::testing::WithParamInterface<std::tuple<int, ResultCase>> {};

TEST_P(HandlerResultTest, WalkFollowsTheResult) {
  const int stage = std::get<0>(GetParam());
  const ResultCase& c = std::get<1>(GetParam());
  bool destroyed = false;
  B->destroyed = &destroyed;
  B->result[(stage == 1 ? 0 : 2) + (c.pre ? 0 : 1)] = c.result;

  const int r1 = Stage(1);
  const std::string log1 = logged;
  const int r2 = Stage(2);
  const std::string log2 = logged;

  const std::string tested = Shape(c.shape, stage);
  // The other stage of the same frame runs in full over what is left.
  const std::string survivors = c.deleted ? "A.pre% A.post% C.pre% C.post%" : kFullShape;
  if (stage == 1) {
    EXPECT_EQ(log1, tested);
    EXPECT_EQ(log2, Shape(survivors, 2));
    EXPECT_EQ(r1, c.result == 3 ? MAVO_STAGE_STOPPED : 0);
    EXPECT_EQ(r2, 0);
  } else {
    EXPECT_EQ(log1, Shape(kFullShape, 1));
    EXPECT_EQ(log2, tested);
    EXPECT_EQ(r2, c.result == 3 ? MAVO_STAGE_STOPPED : 0);
  }
  EXPECT_EQ(destroyed, c.deleted);
  EXPECT_EQ(P->Count(), c.deleted ? 2u : 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandlerResultTest,
    ::testing::Combine(
        ::testing::Values(1, 2),
        ::testing::Values(
            ResultCase{"Pre0GoesOn", true, 0, kFullShape, false},
            ResultCase{"Pre1Deletes", true, 1, "A.pre% A.post% B.pre% C.pre% C.post%", true},
            ResultCase{"Pre2SkipsChildrenAndPost", true, 2, "A.pre% A.post% B.pre% C.pre% C.post%", false},
            ResultCase{"Pre3DeletesAndStops", true, 3, "A.pre% A.post% B.pre%", true},
            ResultCase{"Pre4GoesOn", true, 4, kFullShape, false}, ResultCase{"Post0Done", false, 0, kFullShape, false},
            ResultCase{"Post1Deletes", false, 1, kFullShape, true},
            ResultCase{"Post2AsZero", false, 2, kFullShape, false},
            ResultCase{"Post3DeletesAndStops", false, 3, "A.pre% A.post% B.pre% B1.pre% B1.post% B.post%", true},
            ResultCase{"Post4AsZero", false, 4, kFullShape, false})),
    [](const ::testing::TestParamInfo<std::tuple<int, ResultCase>>& info) {
      return std::string("Stage") + std::to_string(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

TEST_F(WalkTest, StopInADeepSubtreeEndsTheWholeStage) {
  B1->result[Probe::kPre1] = MAVO_STAGE_DELETE_AND_STOP;
  EXPECT_EQ(Stage(1), MAVO_STAGE_STOPPED);
  EXPECT_EQ(logged, "A.pre1 A.post1 B.pre1 B1.pre1");
  EXPECT_EQ(B->Count(), 0u);
}

// ---- Masks and arguments ---------------------------------------------------

TEST_F(WalkTest, PropagateStageLimitsTheChildrensMask) {
  P->enablestage = MAVO_ALLSTAGES;
  P->propagatestage = MAVO_POSTSTAGE1;
  Stage(1);
  EXPECT_EQ(logged, "P.pre1 A.post1 B1.post1 B.post1 C.post1 P.post1");
  // No stage-2 bit is handed on: the children are not visited at all.
  Stage(2);
  EXPECT_EQ(logged, "P.pre2 P.post2");
}

TEST_F(WalkTest, ObjectWithNoOwnStagesPassesTheWalkThrough) {
  B->enablestage = 0;
  Stage(1);
  EXPECT_EQ(logged, "A.pre1 A.post1 B1.pre1 B1.post1 C.pre1 C.post1");
}

TEST_F(WalkTest, EnableStageIsReadOncePerVisit) {
  // Switching the post-stage off from the pre-stage takes effect next time.
  B->action[Probe::kPre1] = [](Probe* self) { self->SetEnableStage(self->GetEnableStage() & ~MAVO_POSTSTAGE1); };
  Stage(1);
  EXPECT_EQ(logged, Shape(kFullShape, 1));
  Stage(1);
  EXPECT_EQ(logged, "A.pre1 A.post1 B.pre1 B1.pre1 B1.post1 C.pre1 C.post1");

  // Switching it on again from the pre-stage does not run it this time.
  B->SetEnableStage(MAVO_PRESTAGE1);
  B->action[Probe::kPre1] = [](Probe* self) { self->SetEnableStage(MAVO_PRESTAGE1 | MAVO_POSTSTAGE1); };
  Stage(1);
  EXPECT_EQ(logged, "A.pre1 A.post1 B.pre1 B1.pre1 B1.post1 C.pre1 C.post1");
  Stage(1);
  EXPECT_EQ(logged, Shape(kFullShape, 1));
}

TEST_F(WalkTest, PropagateStateReplacesTheArgumentBelow) {
  for (Probe* p : {P, A, B, C, B1}) p->logArguments = true;
  P->enablestage = MAVO_PRESTAGE1;
  P->propagatestate = 7;
  B->propagatestate = 9;
  Stage(1, 3);
  // P's own handler gets what P received; B's children get B's value.
  EXPECT_EQ(logged, "P.pre1(3) A.pre1(7) A.post1(7) B.pre1(7) B1.pre1(9) B1.post1(9) B.post1(7) C.pre1(7) C.post1(7)");
}

TEST_F(WalkTest, ParentFieldsAreReadAgainForEveryChild) {
  for (Probe* p : {A, B, C, B1}) p->logArguments = true;
  P->propagatestate = 7;
  A->action[Probe::kPre1] = [this](Probe*) { P->propagatestate = 5; };
  C->action[Probe::kPost1] = [this](Probe*) { P->propagatestage = 0; };
  Stage(1);
  EXPECT_EQ(logged, "A.pre1(7) A.post1(7) B.pre1(5) B1.pre1(5) B1.post1(5) B.post1(5) C.pre1(5) C.post1(5)");
  // With propagatestage 0 the children get mask 0: none of their handlers run.
  Stage(1);
  EXPECT_EQ(logged, "");
}

struct BaseHandlerCase {
  u16 enable;
  int stage;
  u16 after;
};

TEST_F(WalkTest, BaseHandlersSwitchOffTheirOwnBit) {
  const BaseHandlerCase cases[] = {
      {MAVO_ALLSTAGES, 1, MAVO_PRESTAGE2 | MAVO_POSTSTAGE2},
      {MAVO_ALLSTAGES, 2, MAVO_PRESTAGE1 | MAVO_POSTSTAGE1},
      {MAVO_PRESTAGE1, 1, 0},
      {MAVO_POSTSTAGE2, 2, 0},
      {MAVO_PRESTAGE2, 1, MAVO_PRESTAGE2},
      {MAVO_PRESTAGE1 | MAVO_POSTSTAGE2, 2, MAVO_PRESTAGE1},
  };
  for (const BaseHandlerCase& c : cases) {
    CMAVOKel* plain = new CMAVOKel(P, classes.Reg("Base"));
    plain->enablestage = c.enable;
    Stage(c.stage);
    EXPECT_EQ(plain->enablestage, c.after) << "enable " << c.enable << " stage " << c.stage;
    // Walked again, the base handlers have nothing left to run in that stage.
    Stage(c.stage);
    EXPECT_EQ(plain->enablestage, c.after);
    delete plain;
  }
}

// ---- Changes to the tree during a walk -------------------------------------

struct ChangeCase {
  const char* name;
  Probe::Handler handler;  // B's handler that makes the change
  enum What {
    DeleteC,
    DeleteA,
    DeleteB1,
    MoveCToFront,
    MoveAToBack,
    MoveB1UnderC,
    NewUnderB,
    NewUnderP,
    NewUnderA
  } what;
  std::string log;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class WalkChangeTest : public WalkTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(WalkChangeTest, NextSiblingIsReadAfterTheChildsWalk) {
  const ChangeCase& c = GetParam();
  B->action[c.handler] = [this, c](Probe*) {
    switch (c.what) {
      case ChangeCase::DeleteC:
        delete C;
        break;
      case ChangeCase::DeleteA:
        delete A;
        break;
      case ChangeCase::DeleteB1:
        delete B1;
        break;
      case ChangeCase::MoveCToFront:
        P->MoveToFront(C);
        break;
      case ChangeCase::MoveAToBack:
        P->MoveToBack(A);
        break;
      case ChangeCase::MoveB1UnderC:
        C->MoveToBack(B1);
        break;
      case ChangeCase::NewUnderB:
        Make(B, "N");
        break;
      case ChangeCase::NewUnderP:
        Make(P, "N");
        break;
      case ChangeCase::NewUnderA:
        Make(A, "N");
        break;
    }
  };
  Stage(1);
  EXPECT_EQ(logged, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WalkChangeTest,
    ::testing::Values(ChangeCase{"DeleteNextSibling", Probe::kPre1, ChangeCase::DeleteC,
                                 "A.pre1 A.post1 B.pre1 B1.pre1 B1.post1 B.post1"},
                      ChangeCase{"DeleteWalkedSibling", Probe::kPre1, ChangeCase::DeleteA, Shape(kFullShape, 1)},
                      ChangeCase{"DeleteOwnChild", Probe::kPre1, ChangeCase::DeleteB1,
                                 "A.pre1 A.post1 B.pre1 B.post1 C.pre1 C.post1"},
                      ChangeCase{"MoveNextSiblingToFront", Probe::kPre1, ChangeCase::MoveCToFront,
                                 "A.pre1 A.post1 B.pre1 B1.pre1 B1.post1 B.post1"},
                      ChangeCase{"MoveWalkedSiblingToBack", Probe::kPost1, ChangeCase::MoveAToBack,
                                 "A.pre1 A.post1 B.pre1 B1.pre1 B1.post1 B.post1 C.pre1 C.post1 A.pre1 A.post1"},
                      ChangeCase{"ReparentChildAhead", Probe::kPre1, ChangeCase::MoveB1UnderC,
                                 "A.pre1 A.post1 B.pre1 B.post1 C.pre1 B1.pre1 B1.post1 C.post1"},
                      ChangeCase{"CreateChildInPreStage", Probe::kPre1, ChangeCase::NewUnderB,
                                 "A.pre1 A.post1 B.pre1 B1.pre1 B1.post1 N.pre1 N.post1 B.post1 C.pre1 C.post1"},
                      ChangeCase{"CreateChildInPostStage", Probe::kPost1, ChangeCase::NewUnderB, Shape(kFullShape, 1)},
                      ChangeCase{"CreateSiblingBehindLast", Probe::kPre1, ChangeCase::NewUnderP,
                                 "A.pre1 A.post1 B.pre1 B1.pre1 B1.post1 B.post1 C.pre1 C.post1 N.pre1 N.post1"},
                      ChangeCase{"CreateUnderWalkedObject", Probe::kPre1, ChangeCase::NewUnderA, Shape(kFullShape, 1)}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

TEST_F(WalkTest, ChildIteratorMovesOffDeletedObjects) {
  std::vector<std::string> seen;
  CMAVOKelChildIterator it(P);
  while (CMAVOKel* child = it.Next()) {
    seen.push_back(child->name.c_str());
    if (child == A) {
      delete B;  // the one the iterator would return next
      delete A;  // the current one
    }
  }
  EXPECT_EQ(Join(seen), "A C");
  EXPECT_EQ(P->Count(), 1u);
}

// ---- Finders ---------------------------------------------------------------

TEST_F(WalkTest, FindByNameAndIdSearchDepthFirst) {
  Probe* twin = Make(C, "B1");
  EXPECT_EQ(P->FindByName(CMAVOString("B1")), B1);  // B's subtree comes before C's
  EXPECT_EQ(C->FindByName(CMAVOString("B1")), twin);
  EXPECT_EQ(P->FindByName(CMAVOString("P")), P);
  EXPECT_EQ(P->FindByName(CMAVOString("missing")), nullptr);
  EXPECT_EQ(P->FindChildByName(CMAVOString("B1")), nullptr);
  EXPECT_EQ(P->FindChildByName(CMAVOString("C")), C);

  // An empty name matches nothing, not even objects without a name.
  CMAVOKel* unnamed = new CMAVOKel(A, classes.Reg("Base"));
  EXPECT_EQ(P->FindByName(CMAVOString()), nullptr);
  EXPECT_EQ(A->FindChildByName(CMAVOString("")), nullptr);
  EXPECT_EQ(A->FindChildByName(unnamed->GetName()), nullptr);

  // Id 0 is everyone's default: the first object searched matches.
  EXPECT_EQ(P->FindById(0), P);
  B1->id = 42;
  twin->id = 42;
  EXPECT_EQ(P->FindById(42), B1);
  EXPECT_EQ(B->FindChildById(42), B1);
  EXPECT_EQ(P->FindChildById(42), nullptr);
}

TEST_F(WalkTest, ClassFindersTellExactClassFromIsA) {
  const u32 base = classes.Id("Base");
  const u32 derived = classes.Id("Derived");
  const u32 other = classes.Id("Other");
  Probe* d1 = Make(P, "d1", "Derived");
  Probe* o1 = Make(P, "o1", "Other");
  Probe* d2 = Make(P, "d2", "Derived");

  EXPECT_EQ(P->FindChildByClassId(derived), d1);
  EXPECT_EQ(P->FindChildByClassId(base), A);
  EXPECT_EQ(P->FindChildByClass(base), A);
  EXPECT_EQ(P->NextChildByClassId(d1, derived), d2);
  EXPECT_EQ(P->NextChildByClassId(d2, derived), nullptr);
  EXPECT_EQ(P->NextChildByClass(C, base), d1);
  EXPECT_EQ(P->NextChildByClass(nullptr, other), o1);
  EXPECT_EQ(C->NextSiblingByClassId(base), nullptr);
  EXPECT_EQ(C->NextSiblingByClass(base), d1);
  EXPECT_EQ(d1->NextSiblingByClassId(derived), d2);
}

TEST_F(WalkTest, AncestorFindersStopBelowTheTop) {
  const u32 base = classes.Id("Base");
  const u32 derived = classes.Id("Derived");
  Probe* d = Make(A, "d", "Derived");
  Probe* leaf = Make(d, "leaf");

  // P stands directly under the holder (the object-system singleton), so it
  // is the top: never returned by the climb, even for its own class.
  EXPECT_EQ(leaf->FindAncestorByClass(derived), d);
  EXPECT_EQ(leaf->FindAncestorByClass(base), d);
  EXPECT_EQ(d->FindAncestorByClass(base), A);
  EXPECT_EQ(A->FindAncestorByClass(base), nullptr);
  EXPECT_EQ(P->FindAncestorByClass(base), nullptr);

  EXPECT_EQ(leaf->ParentIfClass(derived), d);
  EXPECT_EQ(d->ParentIfClass(derived), nullptr);
  EXPECT_EQ(A->ParentIfClass(base), P);
  // The top's parent is not an object.
  EXPECT_EQ(P->ParentIfClass(base), nullptr);
  EXPECT_FALSE(holder.IsObject());
  EXPECT_TRUE(P->IsObject());
}

// ---- References ------------------------------------------------------------

TEST_F(WalkTest, ReferencesClearWhenTheTargetDiesAndGoWithTheOwner) {
  CMAVOKelReference* toB1 = A->CreateReference(B1);
  CMAVOKelReference* toC = A->CreateReference(C);
  CMAVOKelReference* fromC = C->CreateReference(B);
  EXPECT_EQ(toB1->GetTarget(), B1);
  EXPECT_EQ(toB1->GetOwner(), A);
  EXPECT_EQ(B1->ReferrerCount(), 1u);
  EXPECT_EQ(A->OwnedReferenceCount(), 2u);

  // Deleting B takes B1 with it: the reference stays with A, pointing at nothing.
  delete B;
  EXPECT_EQ(toB1->GetTarget(), nullptr);
  EXPECT_EQ(fromC->GetTarget(), nullptr);
  EXPECT_EQ(A->OwnedReferenceCount(), 2u);
  EXPECT_EQ(C->OwnedReferenceCount(), 1u);

  // Deleting the owner deletes its references: they leave their targets.
  EXPECT_EQ(C->ReferrerCount(), 1u);
  delete A;
  EXPECT_EQ(C->ReferrerCount(), 0u);
  EXPECT_EQ(C->FirstReferrer(), nullptr);
  (void)toC;
}

TEST_F(WalkTest, ReferenceMovesBetweenTargets) {
  CMAVOKelReference* ref = A->CreateReference(B);
  B->RemoveReferrer(ref);
  EXPECT_EQ(ref->GetTarget(), nullptr);
  EXPECT_EQ(B->ReferrerCount(), 0u);
  C->AddReferrer(ref);
  EXPECT_EQ(ref->GetTarget(), C);
  // Added to another target without leaving the first: it moves, no list
  // is left holding it twice.
  B1->AddReferrer(ref);
  EXPECT_EQ(ref->GetTarget(), B1);
  EXPECT_EQ(C->ReferrerCount(), 0u);
  EXPECT_EQ(B1->FirstReferrer(), ref);
  A->DeleteOwnedReferences();
  EXPECT_EQ(B1->ReferrerCount(), 0u);
  EXPECT_EQ(A->FirstOwnedReference(), nullptr);
}

// ---- Dump ------------------------------------------------------------------

TEST_F(WalkTest, DumpLinePrefixFollowsTheTreeBelowTheStart) {
  char line[kMAVODumpLineSize];
  // Started at B: B's own line has the connector alone.
  EXPECT_STREQ(B->FormatDumpLine(line, sizeof line, 0), "|--Base 'B' [15:15:0]\n");
  EXPECT_STREQ(C->FormatDumpLine(line, sizeof line, 0), "\\--Base 'C' [15:15:0]\n");
  Probe* g = Make(B1, "G");
  g->propagatestate = 3;
  Make(B1, "H");
  // Depth 2 below B: B's segment (B has a next sibling), B1's (last child).
  EXPECT_STREQ(g->FormatDumpLine(line, sizeof line, 2), "|         |--Base 'G' [15:15:3]\n");
  // Depth 3 below P (P is last under the holder).
  EXPECT_STREQ(g->FormatDumpLine(line, sizeof line, 3), "     |         |--Base 'G' [15:15:3]\n");
}

TEST_F(WalkTest, DumpLineIsCutToTheBuffer) {
  // Names come from scripts and saves: a long one on a deep object must not
  // run past the line buffer.
  const std::string longName(1000, 'x');
  CMAVOKelChildList* parent = C;
  Probe* deepest = nullptr;
  for (int i = 0; i < 60; ++i) {
    deepest = Make(parent, longName.c_str());
    parent = deepest;
  }
  char line[kMAVODumpLineSize + 16];
  std::memset(line, '#', sizeof line);
  deepest->FormatDumpLine(line, kMAVODumpLineSize, 60);
  EXPECT_EQ(std::strlen(line), kMAVODumpLineSize - 1);
  EXPECT_EQ(line[kMAVODumpLineSize], '#');
  EXPECT_EQ(std::string(line, 5), "     ");
  // The whole dump runs through every line of the subtree.
  P->Dump(0);
}

// ---- Tree iterator ---------------------------------------------------------

TEST_F(WalkTest, TreeIteratorWalksTheSubtreeInPreOrder) {
  Make(B1, "G");
  struct Case {
    Probe* start;
    const char* order;
  };
  const Case cases[] = {
      {P, "P A B B1 G C"},
      {B, "B B1 G"},
      {B1, "B1 G"},
      // A leaf start with siblings yields itself only.
      {A, "A"},
      {C, "C"},
  };
  for (const Case& c : cases) {
    CMAVOKelTreeIterator it(c.start);
    std::vector<std::string> seen;
    while (CMAVOKel* o = it.Next()) seen.push_back(o->name.c_str());
    EXPECT_EQ(Join(seen), c.order);
    EXPECT_EQ(it.Next(), nullptr);
  }
}

}  // namespace
