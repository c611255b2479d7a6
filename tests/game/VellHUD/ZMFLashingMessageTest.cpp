// The flashing message: its rise and fade over game time, its end when the
// text went with its item, a stopped clock, and bad calls.
#include "game/VellHUD/ZMFLashingMessage.h"

#include "tests/game/VellHUD/hud_test_support.h"

namespace {

using hudtest::HUDTest;

class FlashingMessageTest : public HUDTest {
 protected:
  void SetUp() override {
    HUDTest::SetUp();
    Read("class CMAVOGUIRoot { name \"msgroot\" class CMAVOGUI { name \"panel\" rectposition 0, 0, 640, 480 } }");
    panel = Named("panel");
    message =
        static_cast<CZMFlashingMessage*>(CMAVOKelSystem::Get()->CreateObject(CZMFlashingMessage::ms_classId, holder));
  }
  // One frame of the message as the walk runs it; whether it lives on.
  bool Step() {
    if (message->PreStage1(0) == MAVO_STAGE_CONTINUE) return true;
    delete message;
    message = nullptr;
    return false;
  }

  CMAVOGUI* panel = nullptr;
  CZMFlashingMessage* message = nullptr;
};

TEST_F(FlashingMessageTest, RisesAndFadesForItsTimeThenGoesWithItsText) {
  message->Show(panel, "NEW LAP RECORD!", "data\\gui\\font\\femblem", 3.0f);
  CMAVOGUIText* text = message->GetText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetParent(), panel);
  EXPECT_EQ(text->flag, MAVO_GUI_IGNORE_COLLISION);
  EXPECT_EQ(text->GetDrawnColour(0).a, 0.0f);
  EXPECT_EQ(text->rectposition.y, 240.0f);
  EXPECT_NEAR(text->rectposition.x, 320.0f - text->GetTextWidth() * 0.5f, 0.5f);
  ASSERT_TRUE(Step());
  NiColorRGBA colour = text->GetDrawnColour(0);
  EXPECT_LT(colour.a, 1.0f);
  EXPECT_GT(colour.a, 0.99f);
  int frames = 1;
  f32 lastY = text->rectposition.y;
  while (Step()) {
    ++frames;
    lastY = text->rectposition.y;
  }
  EXPECT_NEAR(frames, 179, 1) << "gone at about the 180th frame";
  EXPECT_NEAR(240.0f - lastY, 96.0f, 1.0f) << "risen about 96 units";
  EXPECT_EQ(Named("panel")->First(), nullptr) << "the text went with the message";
}

TEST_F(FlashingMessageTest, ATextDeletedWithItsItemEndsTheMessage) {
  message->Show(panel, "NEW LAP RECORD!", "data\\gui\\font\\femblem", 3.0f);
  ASSERT_TRUE(Step());
  delete panel;
  EXPECT_EQ(message->GetText(), nullptr);
  EXPECT_FALSE(Step());
}

TEST_F(FlashingMessageTest, AStoppedClockHoldsTheMessage) {
  message->Show(panel, "NEW LAP RECORD!", "data\\gui\\font\\femblem", 3.0f);
  CMAVONDLInterface::Get()->frameTime = 0.0f;
  CMAVOGUIText* text = message->GetText();
  for (int frame = 0; frame < 10; ++frame) ASSERT_TRUE(Step());
  EXPECT_EQ(text->rectposition.y, 240.0f);
  EXPECT_EQ(message->remaining, 3.0f);
}

TEST_F(FlashingMessageTest, BadCallsEndTheMessageOrReplaceItsText) {
  // A second Show replaces the text.
  message->Show(panel, "ONE", "data\\gui\\font\\femblem", 3.0f);
  message->Show(panel, "TWO", "data\\gui\\font\\femblem", 2.0f);
  EXPECT_EQ(panel->Count(), 1u);
  EXPECT_STREQ(message->GetText()->GetKey().c_str(), "TWO");
  // Without a parent there is no text: the first update ends it.
  message->Show(nullptr, "THREE", "data\\gui\\font\\femblem", 3.0f);
  EXPECT_EQ(panel->Count(), 0u);
  EXPECT_FALSE(Step());
}

}  // namespace
