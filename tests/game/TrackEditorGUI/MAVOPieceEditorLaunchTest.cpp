// The editor's start: its scripts in order under their parents, piece 1 put
// at "trackdummy", the track script, and a broken editor script.
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/TrackEdit/ZMContextBodgeEditor.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/TrackEditorGUI/piece_editor_test_support.h"

namespace {

// Starts the track piece editor through CMAVOPieceEditor::Launch and checks the tree of objects
// that results. SetUp writes small scripts to a DiscRoot under the paths the launch reads, and
// some tests replace the room or editor script before launching. The launch builds its objects
// under the global root, so the tests look them up by name or piece id instead of using a return
// value. Objects left over would be found by a later lookup, so the loops delete them between
// rounds and TearDown deletes the rest.
class LaunchTest : public edittest::EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    // The fixture's own world and track manager go: the room script makes
    // world 1 and its track manager.
    delete manager;
    // The pointer is cleared along with the object, so that nothing later in the fixture reaches
    // or deletes the old manager through it.
    manager = nullptr;
    delete world;
    world = nullptr;
    disc.Write("scripts/gui/loadingcontext.kec", "class CZMContextLoading{ name \"Loading Context\" }");
    disc.Write("scripts/gui/front_end.kec", "class CMAVOKelScript{ name \"FrontEnd\" }");
    // The piece editor is written as a child of "mainloop". The last test breaks the start by
    // leaving out one or the other.
    disc.Write("scripts/trackeditor/zmeditor.kec",
               "class CZMContextBodgeEditor{ name \"mainloop\"\n"
               "  class CMAVOPieceEditor{ }\n"
               "}\n");
    disc.Write("room.kec",
               "class CMAVOGameWorld{ name \"room world\" id 1 node\n"
               "  class CZMTrackManager{ name \"room track\" }\n"
               "}\n");
    disc.Write("scripts/trackeditor/zmeditorchildren.kec",
               "class BodgeTrackEditPlugin{ name \"Bodge Track Editor\" }\n");
    // The fixture's piece types stand ready; the room's manager becomes
    // track manager 1.
    disc.Write("scripts/trackeditor/zmeditortrackchildren.kec",
               "id 1\nclass CZMTrackPieceInstance{ id 1 trackpieceid 2011 }\n");
    // Piece 2 is made by this script and not by the editor's own ones, so finding it shows that
    // the track script was read. Both lane entries of piece 1 lead to piece 2.
    disc.Write("track.kec",
               "class CZMTrackPieceInstance{ id 1 trackpieceid 2011 tracklaneto 0, 2, 0 tracklaneto 1, 2, 1 }\n"
               "class CZMTrackPieceInstance{ id 2 trackpieceid 2011 }\n");
  }
  void TearDown() override {
    // A test may leave more than one object of a name under the root, so each name is looked up
    // and deleted until nothing is found. The loop ends because a deleted object leaves the root's
    // children.
    for (const char* name : {"mainloop", "FrontEnd", "Loading Context"}) {
      while (CMAVOKel* made = tracktest::Root()->FindChildByName(CMAVOString(name))) delete made;
    }
    EditTest::TearDown();
  }
  static CMAVOKel* Named(const char* name) {
    return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), CMAVOKel::ms_classId, 1);
  }
  // Whether the object of that name stands under the parent.
  static bool Under(const char* name, CMAVOKelChildList* parent) {
    // A missing object gives false instead of a null access, so a failed launch shows up as a
    // failed expectation.
    CMAVOKel* found = Named(name);
    return found != nullptr && found->GetParent() == parent;
  }

  DiscRoot disc;
};

TEST_F(LaunchTest, TheScriptsRunUnderTheirParentsAndTheRoomNameIsKept) {
  CMAVOPieceEditor::Launch("room.kec", "");
  EXPECT_TRUE(Under("mainloop", tracktest::Root()));
  EXPECT_TRUE(Under("Track Piece Editor", Named("mainloop")));
  EXPECT_TRUE(Under("room world", Named("mainloop")));
  EXPECT_TRUE(Under("Bodge Track Editor", Named("room world")));
  // The piece editor stands before the room's world.
  EXPECT_EQ(Named("mainloop")->First(), Named("Track Piece Editor"));
  ASSERT_NE(BodgeTrackEditPlugin::FindPiece(1), nullptr);
  EXPECT_EQ(BodgeTrackEditPlugin::FindPiece(1)->GetParent(), Named("room track"));
  ASSERT_NE(CMAVOPieceEditor::Find(), nullptr);
  EXPECT_STREQ(CMAVOPieceEditor::Find()->roomScriptName.c_str(), "room.kec");
  // An empty track name keeps the editor scripts' track.
  EXPECT_EQ(BodgeTrackEditPlugin::FindPiece(2), nullptr);
}

TEST_F(LaunchTest, PieceOneStandsAtTheTrackDummy) {
  struct Case {
    const char* room;
    NiPoint3 first;
  };
  // The fixture's model hook gives a node named after the object.
  const Case cases[] = {
      {"class CMAVOGameWorld{ name \"room world\" id 1 node\n"
       "  class CMAVOKelGame{ nifgroup \"room.nif\", \"trackdummy\" position 10, 20, 0 }\n"
       "  class CZMTrackManager{ name \"room track\" }\n"
       "}\n",
       NiPoint3(10.0f, 20.0f, 0.0f)},
      {"class CMAVOGameWorld{ name \"room world\" id 1 node\n"
       "  class CZMTrackManager{ name \"room track\" }\n"
       "}\n",
       NiPoint3(0.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    disc.Write("room.kec", c.room);
    // The launch reads the room script just written. With the dummy at 10, 20, 0 piece 1 must
    // stand there; without one it stays at the origin.
    CMAVOPieceEditor::Launch("room.kec", "");
    CZMTrackPieceInstance* first = BodgeTrackEditPlugin::FindPiece(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetNode(), nullptr);
    const NiPoint3 at = first->GetNode()->GetTranslate();
    EXPECT_NEAR((at - c.first).Length(), 0.0f, 1e-4f);
    // The whole editor tree goes before the next round. Otherwise FindPiece(1) could return the
    // piece of the round before, still at the old dummy's place.
    delete tracktest::Root()->FindChildByName(CMAVOString("mainloop"));
  }
}

TEST_F(LaunchTest, ATrackNameClearsTheTrackAndReadsIt) {
  edittest::FakePage events;
  // The page must stand before the launch, since the launch itself has to reach it: clearing the
  // old track is expected to call it exactly once.
  AddPage("Track Event Editor", &events);
  CMAVOPieceEditor::Launch("room.kec", "track.kec");
  ASSERT_NE(BodgeTrackEditPlugin::FindPiece(2), nullptr);
  EXPECT_EQ(BodgeTrackEditPlugin::FindPiece(1)->GetNextInstance(0), BodgeTrackEditPlugin::FindPiece(2));
  EXPECT_EQ(events.pickUpDeletes, 1);
  auto* plugin = static_cast<BodgeTrackEditPlugin*>(Named("Bodge Track Editor"));
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->GetCurrentPieceId(), 1u);
  EXPECT_EQ(plugin->highlightedPieceId, 1u);
}

TEST_F(LaunchTest, ABrokenEditorScriptBringsTheFrontEndBack) {
  // The first script runs but makes no "mainloop"; the second makes one without a piece editor in
  // it. Both must count as a failed start.
  for (const char* script :
       {"class CMAVOKelScript{ name \"not the editor\" }\n", "class CZMContextBodgeEditor{ name \"mainloop\" }\n"}) {
    SCOPED_TRACE(script);
    disc.Write("scripts/trackeditor/zmeditor.kec", script);
    testing::internal::CaptureStderr();
    CMAVOPieceEditor::Launch("room.kec", "");
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("back to the front end"), std::string::npos) << console;
    EXPECT_NE(tracktest::Root()->FindChildByName(CMAVOString("FrontEnd")), nullptr);
    EXPECT_EQ(tracktest::Root()->FindChildByName(CMAVOString("mainloop")), nullptr);
    EXPECT_EQ(Named("room world"), nullptr);
    EXPECT_EQ(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("Loading Context"),
                                                             CZMContextLoading::ms_classId, 0),
              nullptr);
    // Removed so that the next round's check proves a newly made front end. Deleting "not the
    // editor" does nothing in the second round, where the lookup gives null.
    delete tracktest::Root()->FindChildByName(CMAVOString("FrontEnd"));
    delete Named("not the editor");
  }
}

}  // namespace
