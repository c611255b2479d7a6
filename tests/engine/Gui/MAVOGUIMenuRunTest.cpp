// A menu walked with the pad: the program compiles a GUI script (a root in
// tracking mode over a page switch with two pages whose buttons lead to
// each other, a slider on the second) and plays a pad script headless; the
// GUI trace shows the pages in the order the pad chose them, the items the
// pointer reached, and back returning to the button that left the page.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScriptRoot.h"
#include "tests/tools/CommandLineSupport.h"

namespace {

const std::string kMenuRunProgram = ZM_TEST_ZARMINDALE;

// The pad mappers and their dispatcher run in the update stage, so they
// stand outside the GUI tree (the root keeps the frame walk out of it) and
// reach the root by its name; so does the slider.
const char* const kMenuRunScript = R"(
class CMAVOContextGame{ renderer 640, 480, 0
  class CMAVOPadMapper{ name "nav_left" id left_k device pad digital pad_button_lleft }
  class CMAVOPadMapper{ name "nav_right" id right_k device pad digital pad_button_lright }
  class CMAVOPadMapper{ name "nav_up" id up_k device pad digital pad_button_lup }
  class CMAVOPadMapper{ name "nav_down" id down_k device pad digital pad_button_ldown }
  class CMAVOPadMapper{ name "select" id left_b device pad digital pad_button_a }
  class CMAVOPadMapper{ name "back" id go_back device pad digital pad_button_b }
  class CMAVOPadEventDispatcher{ name "GuiController" target "gui"
    mappingevent "nav_left" both mappingevent "nav_right" both mappingevent "nav_up" both
    mappingevent "nav_down" both mappingevent "select" both mappingevent "back" both }
  class CMAVOISlider{ name "speed" settings 0, 64, 0.25, 0 }
  class CMAVOGUIRoot{ name "gui" tracking
    class CMAVOGUIPageSwitch{ name "pages" rectposition 20, 10, 600, 460
      class CMAVOGUIPage{ name "main" rectposition 0, 0, 600, 460
        class CMAVOGUIAutoIcon{ name "to_options" id 11 rectposition 100, 100, 200, 40 tracking 0, 0, 0, 12
          switch "options", "to_main" }
        class CMAVOGUIAutoIcon{ name "to_sound" id 12 rectposition 100, 200, 200, 40 tracking 0, 0, 11, 0
          switch "options", "window" }
      }
      class CMAVOGUIPage{ name "options" rectposition 0, 0, 600, 460
        class CMAVOGUIAutoIcon{ name "to_main" id 21 rectposition 100, 100, 200, 40 tracking 0, 0, 0, 22
          switch "main", "" }
        class CMAVOGUI{ name "window" id 22 eventtarget "speed" rectposition 100, 200, 400, 64 tracking 0, 0, 21, 0
          class CMAVOGUI{ name "slider_slab" flag ignore_collision rectposition 0, 0, 400, 64
            class CMAVOGUIPoly{ name "s0" rectposition 0, 8, 48, 48 }
            class CMAVOGUIPoly{ name "s1" rectposition 0, 8, 48, 48 }
            class CMAVOGUIPoly{ name "s2" rectposition 0, 8, 48, 48 }
          }
        }
      }
      default "main", "to_options"
    }
  }
}
)";

const char* const kMenuRunPads = R"(# down to the second button and select it: the options page, the slider
4 0 down
5 0
8 0 a
9 0
# the slider one step right, then back to the main page
12 0 right
13 0
16 0 b
17 0
# up to the first button and select it; on the options page up to its button, select it
20 0 up
21 0
24 0 a
25 0
28 0 up
29 0
32 0 a
33 0
)";

// The trace lines of pages shown, pointer entries, clicks and value changes.
std::vector<std::string> MenuRunSteps(const std::string& out) {
  std::vector<std::string> steps;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    for (const char* kind : {"gui page shown ", "gui event 8 ", "gui event 3 ", "gui value "}) {
      if (line.rfind(kind, 0) == 0) steps.push_back(line);
    }
  }
  return steps;
}

TEST(MenuRun, ThePadWalksThePagesAndBackReturnsToTheButtonUsed) {
  ProgramFolder folder;
  std::vector<std::string> args = zmtest::WriteScene(folder, "menu.kec", kMenuRunScript);
  folder.Write("pads.txt", kMenuRunPads);
  args.insert(args.end(), {"--pad-script", "pads.txt", "--trace-gui", "--frames", "40"});
  const ProgramRun run = folder.Run(kMenuRunProgram, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      // default: the main page, the pointer on its item
      "gui page shown \"main\"",
      "gui event 8 item \"to_options\" id 11 param 0",
      "gui event 8 item \"to_sound\" id 12 param 0",
      "gui event 3 item \"to_sound\" id 12 param 1",
      "gui page shown \"options\"",
      "gui event 8 item \"window\" id 22 param 0",
      "gui value \"speed\" 1",
      // back: the main page with the button that left it
      "gui page shown \"main\"",
      "gui event 8 item \"to_sound\" id 12 param 0",
      "gui event 8 item \"to_options\" id 11 param 0",
      "gui event 3 item \"to_options\" id 11 param 1",
      // the options page remembers the slider's window
      "gui page shown \"options\"",
      "gui event 8 item \"window\" id 22 param 0",
      "gui event 8 item \"to_main\" id 21 param 0",
      "gui event 3 item \"to_main\" id 21 param 1",
      "gui page shown \"main\"",
      "gui event 8 item \"to_options\" id 11 param 0",
  };
  EXPECT_EQ(MenuRunSteps(run.out), expected) << run.out;
}

}  // namespace
