// Events, conditions, dispatchers and self-clearing references.
#include <gtest/gtest.h>

#include "engine/System/AMAVOEventCondition.h"
#include "engine/System/mavokelreference.h"
#include "tests/engine/System/kec_test_support.h"

namespace {

using kectest::CTestThing;

// Checks how events travel from conditions through dispatchers to targets found by name, and how
// references behave when either end dies. A dispatcher looks its target up on dispatch and then
// keeps a reference, which the target lists as a referrer. Deleting the target clears the
// reference, and deleting the owner takes it off the target's list. The test objects record the
// events they receive, so the checks compare those lists and the referrer counts.
class Events : public kectest::ScriptTest {
 protected:
  // Dispatchers find targets by this name, so it has to be set before the first dispatch.
  CTestThing* Named(CMAVOKelChildList* parent, const char* name) {
    CTestThing* t = static_cast<CTestThing*>(CTestThing::Create(parent));
    t->name = CMAVOString(name);
    return t;
  }
};

TEST_F(Events, AConditionFiresOnlyItsDirectDispatchers) {
  CTestThing* target = Named(top, "ev-target");
  // Of the four dispatchers directly inside, the first sends 5, the one without an event sends 0
  // and the last finds no target. Event 6 sits a level deeper, inside a CTestThing, and is not
  // sent.
  Read(
      "class CAMAVOEventCondition {\n"
      "  class CMAVOGeneralDispatcher { target \"ev-target\" event 5 }\n"
      "  class CTestThing { class CMAVOGeneralDispatcher { target \"ev-target\" event 6 } }\n"
      "  class CMAVOGeneralDispatcher { target \"ev-target\" }\n"
      "  class CMAVOGeneralDispatcher { target \"nobody-has-this-name\" event 8 }\n"
      "}");
  auto* condition = static_cast<CAMAVOEventCondition*>(top->Last());
  ASSERT_TRUE(condition->IsA(CAMAVOEventCondition::ms_classId));
  condition->Fire();
  // Event 0 is sent all the same.
  EXPECT_EQ(target->events, (std::vector<s32>{5, 0}));
}

TEST_F(Events, TheDispatcherFollowsTheTargetsLife) {
  CTestThing* first = Named(top, "ev-life");
  CTestThing* second = Named(top, "ev-life");  // same name, later in depth-first order
  auto* dispatcher = static_cast<CMAVOGeneralDispatcher*>(CMAVOGeneralDispatcher::Create(top));
  dispatcher->targetName = CMAVOString("ev-life");
  dispatcher->eventNumber = 1;
  dispatcher->Dispatch();
  EXPECT_EQ(first->events.size(), 1u);
  EXPECT_EQ(second->events.size(), 0u);
  // Renaming the target has no effect while the old one lives.
  dispatcher->targetName = CMAVOString("ev-elsewhere");
  dispatcher->Dispatch();
  EXPECT_EQ(first->events.size(), 2u);
  dispatcher->targetName = CMAVOString("ev-life");
  // The target dies: the next dispatch sends nothing and drops the
  // reference; the one after finds the other object of that name.
  delete first;
  ASSERT_NE(dispatcher->targetReference, nullptr);
  EXPECT_EQ(dispatcher->GetTarget(), nullptr);
  dispatcher->Dispatch();
  EXPECT_EQ(dispatcher->targetReference, nullptr);
  EXPECT_EQ(second->events.size(), 0u);
  dispatcher->Dispatch();
  EXPECT_EQ(second->events.size(), 1u);
  EXPECT_EQ(second->ReferrerCount(), 1u);
  // The dispatcher dies: its reference leaves the target's list.
  delete dispatcher;
  EXPECT_EQ(second->ReferrerCount(), 0u);
}

TEST_F(Events, ReferencesClearThemselves) {
  CTestThing* owner = Named(top, "owner");
  CTestThing* target = Named(top, "target");
  CMAVOKelReference* reference = owner->CreateReference(target);
  EXPECT_EQ(reference->GetTarget(), target);
  EXPECT_EQ(target->ReferrerCount(), 1u);
  delete target;
  EXPECT_EQ(reference->GetTarget(), nullptr);
  // The cleared reference object still belongs to its owner; just its target is gone.
  EXPECT_EQ(owner->OwnedReferenceCount(), 1u);
  CTestThing* target2 = Named(top, "target2");
  owner->CreateReference(target2);
  delete owner;
  // Had the dead owner's reference stayed listed, target2 would keep a pointer to freed memory.
  EXPECT_EQ(target2->ReferrerCount(), 0u);
}

TEST_F(Events, SendingToEveryInstanceOfAClass) {
  CTestThing* a = Named(top, "i-a");
  CTestThing* b = static_cast<CTestThing*>(kectest::CTestDerived::Create(a));
  CMAVOGeneralEvent event(4);
  CMAVOKelInstanceIterator instances(CTestThing::ms_classId, 1);
  // The iterator is moved on before the send, yet top, a and b must all receive the event. b is of
  // a derived class and counts as an instance too.
  instances.Next();
  EXPECT_EQ(MAVOSendEventToInstances(&event, &instances), 1);
  EXPECT_EQ(a->events, (std::vector<s32>{4}));
  EXPECT_EQ(b->events, (std::vector<s32>{4}));
  EXPECT_EQ(top->events, (std::vector<s32>{4}));
  EXPECT_NE(CMAVOGeneralEvent::TypeId(), 0u);
}

TEST_F(Events, DispatchersWriteTheirKeys) {
  auto* dispatcher = static_cast<CMAVOGeneralDispatcher*>(CMAVOGeneralDispatcher::Create(top));
  CMAVOKelScriptWriter plain(nullptr, dispatcher, 0, CMAVOKelScriptWriter::kOutputMemory);
  char* text = plain.GetText();
  // An empty target and event 0 are left out, so a fresh dispatcher writes a bare block.
  EXPECT_STREQ(text, "\n\nclass CMAVOGeneralDispatcher{\n}");
  // The text from GetText belongs to the caller and is released with MAVOFree.
  MAVOFree(text);
  dispatcher->targetName = CMAVOString("t");
  dispatcher->eventNumber = -3;
  CMAVOKelScriptWriter keyed(nullptr, dispatcher, 0, CMAVOKelScriptWriter::kOutputMemory);
  text = keyed.GetText();
  EXPECT_STREQ(text, "\n\nclass CMAVOGeneralDispatcher{\n\ttarget \"t\"\n\tevent -3\n}");
  MAVOFree(text);
}

}  // namespace
