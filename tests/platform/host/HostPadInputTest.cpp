// The window's keys and controller buttons as pad reads see them, from
// synthetic events and without a window: a press is kept until a read has
// seen it, so a tap shorter than a frame is never lost.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/host/HostPadInput.h"
#include "platform/host/HostPadMapping.h"
#include "platform/pad/PADHost.h"

namespace {

SDL_Event KeyEvent(Uint32 type, SDL_Scancode code) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.scancode = code;
  return event;
}

SDL_Event FocusLost() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  return event;
}

// Port 0 of one read, as a script writes it.
std::string ReadPortZero(HostPadInput& input) {
  PADStatus status[PAD_MAX_CONTROLLERS];
  input.Read(0, status);
  return HostPadFormatState(status[0]);
}

TEST(HostPadInput, AKeyPressedBetweenTwoReadsIsSeenByTheNext) {
  // Each step: the events before a read, then what the read sees. "A+"
  // presses A, "A-" releases it (likewise B), "focus" loses the focus.
  struct Step {
    std::vector<std::string> events;
    const char* read;
  };
  static const struct {
    const char* what;
    std::vector<Step> steps;
  } kCases[] = {
      {"a tap between reads is seen once", {{{"A+", "A-"}, "a"}, {{}, ""}}},
      {"a held key reads until it is released", {{{"A+"}, "a"}, {{}, "a"}, {{"A-"}, ""}, {{}, ""}}},
      {"two taps between reads read as one press", {{{"A+", "A-", "A+", "A-"}, "a"}, {{}, ""}}},
      {"a release and a press again between reads: held", {{{"A+"}, "a"}, {{"A-", "A+"}, "a"}, {{"A-"}, ""}}},
      {"a tap during a held key", {{{"B+"}, "b"}, {{"A+", "A-"}, "a b"}, {{}, "b"}, {{"B-"}, ""}}},
      {"the focus lost releases held keys, a tap not yet read still counts",
       {{{"B+"}, "b"}, {{"A+", "A-", "focus"}, "a"}, {{}, ""}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    HostPadInput input;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      for (const std::string& name : c.steps[i].events) {
        if (name == "focus") {
          input.HandleEvent(FocusLost());
          continue;
        }
        const SDL_Scancode code = name[0] == 'A' ? SDL_SCANCODE_A : SDL_SCANCODE_B;
        input.HandleEvent(KeyEvent(name[1] == '+' ? SDL_KEYDOWN : SDL_KEYUP, code));
      }
      EXPECT_EQ(ReadPortZero(input), c.steps[i].read) << "read " << i;
    }
  }
}

TEST(HostPadInput, TheLatchKeepsEachPressUntilARead) {
  HostPressLatch<4> latch;
  bool down[4];
  latch.Press(1);
  latch.Release(1);
  latch.Press(2);
  // Out of range: ignored.
  latch.Press(-1);
  latch.Press(4);
  latch.Release(7);
  latch.Read(down);
  EXPECT_EQ(std::vector<bool>(down, down + 4), (std::vector<bool>{false, true, true, false}));
  latch.Read(down);
  EXPECT_EQ(std::vector<bool>(down, down + 4), (std::vector<bool>{false, false, true, false}));
  latch.ReleaseAll();
  latch.Read(down);
  EXPECT_EQ(std::vector<bool>(down, down + 4), (std::vector<bool>{false, false, false, false}));
}

}  // namespace
