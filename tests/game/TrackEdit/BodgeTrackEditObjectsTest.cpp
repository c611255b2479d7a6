// The edit plugin's track objects: the kinds the pages drop, the object
// limit and id reuse, standing every object on its piece after the track
// changed, the test drops of the editing step, and objects without a model.
#include <string>

#include "NiMain/NiNode.h"
#include "tests/game/TrackEdit/track_edit_test_support.h"

namespace {

using edittest::EditTest;

// Calls the plugin's object functions directly and reads the results back from the pick-ups, their
// scene nodes and the pieces they name. SetUp lays an open chain with ids 1 to 3, makes the plugin
// and then adds the event page, whose owner is the parent expected of dropped and adopted objects.
// A drop takes its piece and lane from the current selection, while a create call names them
// itself. ExpectStanding is the shared check that an object's stored start values and its present
// place agree.
class BodgeTrackEditObjectsTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    // Piece 2 is the one that gets replaced and flipped later: 1050 and 1150 are each other's
    // flipped type, so the two changes in a row end at 1050 again.
    Chain({2001, 1050, 2001}, false);
    MakePlugin();
    events = AddPage("Track Event Editor", &eventPage);
  }
  // The object stands at its lane and fraction of its piece.
  static void ExpectStanding(CZMPickUp* object) {
    // The lookup goes by the id stored in the object, so an object left with the id of a removed
    // piece fails here. The ASSERT leaves this helper only; the calling test runs on.
    CZMTrackPieceInstance* piece = Piece(object->initialTrackPiece);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(object->GetTrackPiece(), piece);
    EXPECT_EQ(object->laneCoord, object->initialLane);
    EXPECT_EQ(object->fraction, object->initialTrackFraction);
    // An object whose model was not found has no node, so only its fields can be checked.
    if (object->GetNode() != nullptr) {
      // The expected point is worked out afresh from the piece as it stands now, so a node left at
      // its place from before a change shows up as a difference.
      const NiPoint3 at = piece->GetLanePointWorld(
          piece->GetPiece()->GetLanePointBlended(object->initialTrackFraction, object->initialLane));
      const NiPoint3 node = object->GetNode()->GetTranslate();
      EXPECT_NEAR(node.x, at.x, 1e-4f);
      EXPECT_NEAR(node.y, at.y, 1e-4f);
      EXPECT_NEAR(node.z, at.z, 1e-4f);
    }
  }

  edittest::FakePage eventPage;
  CMAVOKel* events = nullptr;
};

TEST_F(BodgeTrackEditObjectsTest, KindsNameAndSetUpTheObject) {
  // Six objects take the ids 1 to 6, so the drop below must get 7, and its name must end in that
  // id.
  for (int i = 0; i < 6; ++i) ASSERT_NE(plugin->CreateObject(0.0f, 0.5f, 1, "m", "pickup", 3), nullptr);
  plugin->SetCurrentPieceId(2);
  plugin->SetCurrentLane(1);
  CZMPickUp* barrier = plugin->DropObject(0, 0.25f);
  ASSERT_NE(barrier, nullptr);
  EXPECT_EQ(barrier->GetId(), 7);
  EXPECT_STREQ(barrier->name.c_str(), "BarrierLeft7");
  EXPECT_EQ(barrier->category, CZMPickUp::kObstacle);
  EXPECT_EQ(barrier->enabledAtStart, 1);
  EXPECT_EQ(barrier->GetParent(), events);
  EXPECT_STREQ(barrier->GetObjectName().c_str(), "TO-BarrierTrack01");
  EXPECT_FLOAT_EQ(barrier->GetNode()->GetScale(), 0.25f);
  EXPECT_EQ(barrier->initialTrackPiece, 2);
  EXPECT_EQ(barrier->initialLane, 1.0f);
  ExpectStanding(barrier);

  const struct {
    s32 kind;
    const char* base;
    const char* object;
    s32 category;
    s32 enabled;
  } rows[] = {{1, "BarrierRight", "TO-BarrierTrack02", CZMPickUp::kObstacle, 1},
              {2, "BarrierCentre", "TO-BarrierTrack03", CZMPickUp::kObstacle, 1},
              {3, "Pickup", "pickup", CZMPickUp::kPickUp, 1},
              {4, "Paddle", "to-switchespaddle01dummy", CZMPickUp::kSwitch, 1},
              {5, "Ramp", "TO-JumpRamp01", CZMPickUp::kRamp, 1},
              {6, "BarrierInvisble", "TO-BarrierTrack03", CZMPickUp::kObstacle, 0}};
  for (const auto& row : rows) {
    CZMPickUp* object = plugin->DropObject(row.kind, 0.5f);
    ASSERT_NE(object, nullptr) << row.kind;
    EXPECT_EQ(std::string(object->name.c_str()), row.base + std::to_string(object->GetId()));
    EXPECT_STREQ(object->GetObjectName().c_str(), row.object);
    EXPECT_EQ(object->category, row.category);
    EXPECT_EQ(object->enabledAtStart, row.enabled);
    EXPECT_STREQ(BodgeTrackEditPlugin::GetObjectBaseName(row.kind).c_str(), row.base);
  }
  const s32 before = CountObjects();
  // Kinds run from 0 to 6. A refused kind must also leave no half-made object behind, which the
  // count before and after shows.
  for (s32 kind : {7, 8, -1}) EXPECT_EQ(plugin->DropObject(kind, 0.5f), nullptr) << kind;
  EXPECT_EQ(CountObjects(), before);
  const char* none = BodgeTrackEditPlugin::GetObjectBaseName(7).c_str();
  EXPECT_TRUE(none == nullptr || *none == 0);
}

TEST_F(BodgeTrackEditObjectsTest, LimitAndIdReuse) {
  for (int i = 0; i < BodgeTrackEditPlugin::kMaxObjects; ++i) {
    ASSERT_NE(plugin->CreateObject(0.0f, 0.5f, 2, "m", "pickup", 3), nullptr) << i;
  }
  // Kind 3 is a valid kind, so only the full object list can be the reason for the null.
  EXPECT_EQ(plugin->DropObject(3, 0.5f), nullptr);
  EXPECT_EQ(CountObjects(), BodgeTrackEditPlugin::kMaxObjects);
  // Deleting one object both makes room under the limit and opens a gap in the ids; the next drop
  // must fill that gap.
  delete ObjectWithId(42);
  CZMPickUp* again = plugin->DropObject(3, 0.5f);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetId(), 42);
}

TEST_F(BodgeTrackEditObjectsTest, ObjectsStandOnTheirPiecesAfterEveryChange) {
  // The objects cover the piece that is changed, the piece after it, and an object without a node.
  CZMPickUp* objects[] = {plugin->CreateObject(0.0f, 0.3f, 2, "m", "pickup", 3),
                          plugin->CreateObject(1.0f, 0.8f, 3, "m", "pickup", 3),
                          plugin->CreateObject(1.0f, 0.5f, 2, "missing", "pickup", 3)};
  plugin->RebuildTrack(false);
  for (CZMPickUp* object : objects) ExpectStanding(object);

  const struct {
    const char* what;
    void (*change)(BodgeTrackEditPlugin* plugin);
  } changes[] = {
      {"the track moved",
       [](BodgeTrackEditPlugin* p) {
         // SetTranslate changes the local transform only; Update carries it into the world
         // transform before the rebuild.
         EditTest::Piece(1)->GetNode()->SetTranslate(NiPoint3(5.0f, -7.0f, 2.0f));
         EditTest::Piece(1)->GetNode()->Update(0.0f, true);
         p->RebuildTrack(true);
       }},
      {"a piece replaced",
       [](BodgeTrackEditPlugin* p) {
         p->SetCurrentPieceId(2);
         p->ReplaceCurrentPiece(1150);
       }},
      {"a piece flipped",
       [](BodgeTrackEditPlugin* p) {
         p->SetCurrentPieceId(2);
         p->FlipCurrentPiece();
       }},
  };
  // The changes build on one another on the same track: piece 2 goes from 1050 to 1150 by the
  // replacement and back to 1050 by the flip.
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    change.change(plugin);
    for (CZMPickUp* object : objects) ExpectStanding(object);
  }
  EXPECT_EQ(Piece(2)->GetPieceTypeId(), 1050);
  // The object of a missing model is named, counted and placed all the same.
  EXPECT_EQ(objects[2]->GetNode(), nullptr);
  // The 3 is the id of the third object made, not its kind, which happens to be 3 as well.
  EXPECT_STREQ(objects[2]->name.c_str(), "Pickup3");
}

TEST_F(BodgeTrackEditObjectsTest, TestDropsStandUnderTheTrackManager) {
  plugin->SetCurrentPieceId(2);
  plugin->SetCurrentLane(1);
  CZMPickUp* pickup = plugin->DropTestObject(1.0f, 0.5f, 2, "m", "pickup");
  CZMPickUp* barrier = plugin->DropTestBarrier(1.0f, 0.5f, 2, "m", "TO-BarrierTrack01");
  ASSERT_NE(pickup, nullptr);
  ASSERT_NE(barrier, nullptr);
  // Test drops differ from the numbered objects of the event editor: they keep id 0 and belong to
  // the track manager.
  for (CZMPickUp* object : {pickup, barrier}) {
    EXPECT_EQ(object->GetParent(), manager);
    EXPECT_FLOAT_EQ(object->GetNode()->GetScale(), 0.4f);
    EXPECT_EQ(object->GetNode()->GetParent(), world->GetNode());
    EXPECT_EQ(object->GetId(), 0);
    EXPECT_EQ(object->initialTrackPiece, 2);
  }
  EXPECT_EQ(pickup->category, CZMPickUp::kPickUp);
  EXPECT_EQ(barrier->category, CZMPickUp::kObstacle);
  // A missing model: the object is made all the same.
  CZMPickUp* bare = plugin->DropTestObject(0.0f, 0.5f, 2, "m", "missing");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetNode(), nullptr);
}

TEST_F(BodgeTrackEditObjectsTest, AdoptionHandsEveryObjectToTheEventEditor) {
  CZMPickUp* loaded = static_cast<CZMPickUp*>(CZMPickUp::Create(manager));
  plugin->AdoptObjects();
  EXPECT_EQ(loaded->GetParent(), events);
  // Being last among the children shows that the object was appended to the event editor's list.
  EXPECT_EQ(events->Last(), loaded);
}

TEST_F(BodgeTrackEditObjectsTest, PointerWithoutItsModel) {
  Frame(0);
  ASSERT_NE(plugin->GetPointer(), nullptr);
  // A failed load leaves the pointer object in place but takes its node away, so code that uses
  // the pointer has to test the node too.
  plugin->SetPointerModel("missing", "ed-pointer");
  EXPECT_EQ(plugin->GetPointer()->GetNode(), nullptr);
  // The step goes on without a node to place.
  Frame(0);
  plugin->ShowPointer();
  // Null names bring back the default pointer model, which has scale 0.5; a model named by the
  // caller gets 0.4, as the test drops do.
  plugin->SetPointerModel(nullptr, nullptr);
  ASSERT_NE(plugin->GetPointer()->GetNode(), nullptr);
  EXPECT_FLOAT_EQ(plugin->GetPointer()->GetNode()->GetScale(), 0.5f);
  plugin->SetPointerModel("m", "TO-JumpRamp01");
  EXPECT_FLOAT_EQ(plugin->GetPointer()->GetNode()->GetScale(), 0.4f);
  plugin->HidePointer();
  // Hiding culls the node and keeps it attached to the pointer.
  EXPECT_TRUE(plugin->GetPointer()->GetNode()->GetAppCulled());
}

}  // namespace
