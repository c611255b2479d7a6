// The program as a player runs it: in a window of a virtual X server (Xvfb)
// on the real clock, SDL's dummy audio driver under the sound capture
// (--audio-wav), driven by key events the X test extension sends (xdotool)
// from the title through the main menu to a single race against computer
// drivers, through its results and back to the title, which is then left
// idle until its demonstration race has run and returned. The walks under
// tests/app run headless on the deterministic clock; what only the window
// and the real clock do (frames of uneven length, a late audio frame, key
// events between two pad reads) is seen here.
//
// What is checked: the screen the X server shows (read from the frame-buffer
// file Xvfb keeps, an XWD image) shows the pages in order, by probes on known
// pixels; the race ends with every car placed; the sound has music through
// the menus after the race and after the demonstration, second by second,
// and no run of samples at full scale; every key tap is in the pad recording
// (--pad-record), the taps shorter than a frame too; standard error holds
// complete lines and no error.
//
// Needs the programs Xvfb and xdotool (the test packages, .ci/packages
// test); without them, or where the X server does not start, the test says
// so and is skipped. It takes about two and a half minutes of wall time and
// a core's worth of the program; not run under the sanitizers.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/types.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/tools/CommandLineSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kWindowProgram = ZM_TEST_ZARMINDALE;
const std::string kWindowDisc = ZM_TEST_DISC;

// The pages' probes: pixels of the 640 x 480 frame that hold still on the
// page (the real clock moves everything else), with the colour the window
// shows there. Kept to pages other work leaves alone (the title, the race
// view's HUD, the results and the podium); update the values here when one
// of them changes.
struct WindowProbe {
  int x, y;
  int r, g, b;
  const char* what;
};

struct WindowPage {
  const char* name;
  std::vector<WindowProbe> probes;
};

constexpr int kWindowProbeTolerance = 12;

const WindowPage kWindowTitle = {"title",
                                 {{320, 2, 10, 13, 51, "backdrop, top row"},
                                  {320, 477, 25, 56, 127, "backdrop, bottom row"},
                                  {205, 268, 34, 102, 221, "Press START's skin"}}};
const WindowPage kWindowRaceView = {
    "race view",
    {{20, 10, 26, 30, 76, "HUD lap box, left of its text"}, {120, 30, 26, 30, 76, "HUD lap box, right of LAP"}}};
const WindowPage kWindowResults = {"results",
                                   {{30, 48, 26, 31, 77, "results panel, top left"},
                                    {610, 468, 26, 31, 77, "results panel, bottom right"},
                                    {320, 100, 26, 31, 77, "results panel under its title"}}};
const WindowPage kWindowPodium = {"podium",
                                  {{320, 100, 24, 28, 61, "podium backdrop"},
                                   {600, 440, 39, 44, 70, "podium floor"},
                                   {100, 445, 27, 31, 75, "final page's panel"}}};

// The game's key for each controller button the walk presses (README,
// Controls) and the name the pad recording gives the button.
struct WindowKey {
  const char* key;
  const char* button;
};
constexpr WindowKey kWindowA = {"a", "a"};
constexpr WindowKey kWindowDown = {"g", "down"};
constexpr WindowKey kWindowUp = {"t", "up"};

// The menus from the title to the race, each tap sent once the line before
// it is traced (the page has taken the pad, the slider has moved) and the
// page has had a moment to slide in: the menus of the walk race1.pad (main
// menu, single race, 3 V, box set 1, car 1, room 1, track 1). Every other
// tap is a key pressed and released between two frames.
struct WindowMenuTap {
  const char* after;
  WindowKey key;
  bool shorterThanAFrame;
};
const WindowMenuTap kWindowMenus[] = {
    {"gui pad on \"front_handler\"", kWindowA, true},
    {"gui pad on \"main_handler\"", kWindowA, false},
    {"gui pad on \"gamemode_handler\"", kWindowDown, true},
    {"gui value \"SliderHandler_GameMode\" 1", kWindowUp, false},
    {"gui value \"SliderHandler_GameMode\" 0", kWindowA, true},
    {"gui pad on \"voltage_handler\"", kWindowA, false},
    {"gui pad on \"PageBoxset\"", kWindowA, true},
    {"gui pad on \"PageCar\"", kWindowA, false},
    {"gui pad on \"room_handler\"", kWindowA, true},
    {"gui pad on \"track_handler\"", kWindowA, false},
};

// The pages shown: the menus, the title after the race and after the
// demonstration.
const std::vector<std::string> kWindowPagesShown = {"front_page",  "main_page", "gamemode_page", "voltage_page",
                                                    "boxset_page", "car_page",  "room_page",     "track_page",
                                                    "front_page",  "front_page"};

// Seconds of title left idle after the demonstration has returned (the
// title's next demonstration starts after 30).
constexpr int kWindowTitleAfterDemo = 12;
// Frames left out of a menu stretch's sound after a race's exit (the front
// end loads in them, a long frame with little sound among them; counted in
// frames, a slow load is left out whole) and seconds before the
// demonstration's load.
constexpr u32 kWindowLoadFrames = 120;
constexpr double kWindowBeforeLoad = 0.25;
// A second of the menus whose RMS (both channels) is below this is silent:
// the title music plays at several thousand.
constexpr double kWindowSilence = 300.0;

std::string WindowRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> WindowLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The screen of the X server as Xvfb keeps it in its frame-buffer file
// (-fbdir): an XWD image, a header of big-endian 32-bit words, a colour
// table and the pixels in the server's byte order. Only the pixels asked
// for are decoded.
struct WindowScreen {
  std::string bytes;
  u32 width = 0, height = 0;
  u32 bytesPerPixel = 0, bytesPerLine = 0, byteOrder = 0;
  std::size_t pixels = 0;  // where the pixels begin
  u32 masks[3] = {};
  int shifts[3] = {};

  // The pixel at (x, y) as 0xRRGGBB.
  u32 At(u32 x, u32 y) const {
    const std::size_t at = pixels + std::size_t(y) * bytesPerLine + std::size_t(x) * bytesPerPixel;
    u32 value = 0;
    for (u32 i = 0; i < bytesPerPixel; ++i) {
      const u32 byte = u8(bytes[at + i]);
      value |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (bytesPerPixel - 1 - i));
    }
    u32 rgb = 0;
    for (int c = 0; c < 3; ++c) rgb |= ((value & masks[c]) >> shifts[c]) << (16 - 8 * c);
    return rgb;
  }
};

bool WindowReadXwd(std::string bytes, WindowScreen* screen, std::string* why) {
  const auto word = [&bytes](std::size_t at) {
    return u32(u8(bytes[at])) << 24 | u32(u8(bytes[at + 1])) << 16 | u32(u8(bytes[at + 2])) << 8 |
           u32(u8(bytes[at + 3]));
  };
  if (bytes.size() < 100) return *why = "no XWD header", false;
  const u32 headerSize = word(0), version = word(4), format = word(8), bitsPerPixel = word(44), colours = word(76);
  screen->width = word(16);
  screen->height = word(20);
  screen->byteOrder = word(28);
  screen->bytesPerLine = word(48);
  screen->bytesPerPixel = bitsPerPixel / 8;
  if (version != 7 || format != 2) return *why = "not a ZPixmap XWD image of version 7", false;
  if (bitsPerPixel != 32 && bitsPerPixel != 24)
    return *why = "pixels of " + std::to_string(bitsPerPixel) + " bits", false;
  screen->pixels = std::size_t(headerSize) + std::size_t(colours) * 12;
  if (screen->bytesPerLine < screen->width * screen->bytesPerPixel ||
      screen->pixels + std::size_t(screen->bytesPerLine) * screen->height > bytes.size()) {
    return *why = "a truncated XWD image", false;
  }
  for (int c = 0; c < 3; ++c) {
    const u32 mask = word(56 + 4 * std::size_t(c));
    if (mask == 0 || mask >> __builtin_ctz(mask) != 0xFF) return *why = "channels other than 8 bits", false;
    screen->masks[c] = mask;
    screen->shifts[c] = __builtin_ctz(mask);
  }
  screen->bytes = std::move(bytes);
  return true;
}

// The probes of `page` that the screen does not show, at the window's
// origin (x0, y0); empty when the page is up.
std::string WindowProbesMissed(const WindowScreen& screen, int x0, int y0, const WindowPage& page) {
  std::string missed;
  for (const WindowProbe& p : page.probes) {
    const int x = x0 + p.x, y = y0 + p.y;
    if (x < 0 || y < 0 || u32(x) >= screen.width || u32(y) >= screen.height) {
      missed += std::string(" ") + p.what + " off the screen;";
      continue;
    }
    const u32 rgb = screen.At(x, y);
    const int r = int(rgb >> 16), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    if (std::abs(r - p.r) > kWindowProbeTolerance || std::abs(g - p.g) > kWindowProbeTolerance ||
        std::abs(b - p.b) > kWindowProbeTolerance) {
      missed += std::string(" ") + p.what + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + " is " +
                std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + " (want " +
                std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ");";
    }
  }
  return missed;
}

using WindowClock = std::chrono::steady_clock;

void WindowSleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// One tap the walk sent: the button as the pad recording names it.
struct WindowTap {
  std::string button;
  bool shorterThanAFrame;
};

// The X server, the game in its window and the keys sent to it. Every wait
// has a deadline; a step that fails says what it waited for.
class WindowSession {
 public:
  explicit WindowSession(const ProgramFolder& folder) : folder_(folder) {}
  ~WindowSession() {
    game_.Stop(SIGKILL, 10);
    xvfb_.Stop(SIGTERM, 10);
  }

  // Starts Xvfb on a free display; the reason when it cannot be started.
  std::string StartServer() {
    const std::string fb = folder_.Path("fb");
    fs::create_directories(fb);
    xvfb_ =
        folder_.Start("xvfb", "Xvfb",
                      {"-displayfd", "1", "-screen", "0", "640x480x24", "-fbdir", fb, "-nolisten", "tcp", "-noreset"});
    for (const auto until = WindowClock::now() + std::chrono::seconds(15); WindowClock::now() < until;) {
      const std::string out = xvfb_.Out();
      if (!out.empty() && out.back() == '\n') {
        display_ = ":" + out.substr(0, out.size() - 1);
        fbFile_ = fb + "/Xvfb_screen0";
        return "";
      }
      if (xvfb_.Ended()) break;
      WindowSleep(0.05);
    }
    xvfb_.Stop(SIGTERM, 5);
    return "no X server could be started (Xvfb exit " + std::to_string(xvfb_.exitCode()) + ", " +
           (xvfb_.exitCode() == 126 ? "not found" : FirstLine(xvfb_.Err())) + ")";
  }

  void StartGame(const std::vector<std::string>& args) {
    game_ = folder_.Start("game", kWindowProgram, args,
                          {{"DISPLAY", display_},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"SDL_VIDEODRIVER", ""},
                           {"XDG_DATA_HOME", folder_.Path("xdg")}});
  }

  // Runs xdotool on the server; its standard output, or why it failed.
  bool Xdotool(const std::vector<std::string>& args, std::string* out) const {
    const ProgramRun run = folder_.Run("xdotool", args, {{"DISPLAY", display_}});
    *out = run.exitCode == 0 ? run.out
                             : "xdotool " + args.front() + ": exit " + std::to_string(run.exitCode) + " " + run.err;
    return run.exitCode == 0;
  }

  // Finds the game's window (where it lies on the screen) and gives it the
  // keyboard.
  bool FindWindow(double seconds, std::string* why) {
    std::string out;
    for (const auto until = WindowClock::now() + std::chrono::duration<double>(seconds);
         WindowClock::now() < until && !game_.Ended(); WindowSleep(0.1)) {
      if (!Xdotool({"search", "--name", "^Zarmindale$"}, &out) || out.empty()) continue;
      const std::string window = FirstLine(out);
      if (!Xdotool({"getwindowgeometry", window}, &out)) continue;
      int w = 0, h = 0;
      const std::size_t position = out.find("Position: "), geometry = out.find("Geometry: ");
      if (position == std::string::npos || geometry == std::string::npos ||
          std::sscanf(out.c_str() + position, "Position: %d,%d", &x0_, &y0_) != 2 ||
          std::sscanf(out.c_str() + geometry, "Geometry: %dx%d", &w, &h) != 2) {
        return *why = "the window's geometry cannot be read: " + out, false;
      }
      if (w != 640 || h != 480) {
        return *why = "the window is " + std::to_string(w) + " x " + std::to_string(h) + ", not 640 x 480", false;
      }
      return Xdotool({"windowfocus", window}, why);
    }
    return *why = "no window named Zarmindale appeared", false;
  }

  // Waits until the game's standard output, past the line last waited for,
  // holds `text`; then later waits look past it.
  bool WaitForLine(const std::string& text, double seconds, std::string* why) {
    for (const auto until = WindowClock::now() + std::chrono::duration<double>(seconds);; WindowSleep(0.02)) {
      // Only what came after the line last waited for is read.
      const std::string out = game_.Out(seen_);
      const std::size_t at = out.find(text);
      if (at != std::string::npos) {
        const std::size_t end = out.find('\n', at);
        seen_ += end == std::string::npos ? out.size() : end + 1;
        return true;
      }
      if (WindowClock::now() >= until || game_.Ended()) {
        *why = "waited " + std::to_string(int(seconds)) + " s for '" + text + "'" +
               (game_.Ended() ? " (the game ended, exit " + std::to_string(game_.exitCode()) + ")" : "");
        return false;
      }
    }
  }

  // Waits until the screen shows `page`.
  bool WaitForPage(const WindowPage& page, double seconds, std::string* why) {
    std::string missed = " no screen read";
    for (const auto until = WindowClock::now() + std::chrono::duration<double>(seconds); WindowClock::now() < until;
         WindowSleep(0.05)) {
      WindowScreen screen;
      std::string bad;
      if (!WindowReadXwd(WindowRead(fbFile_), &screen, &bad)) {
        missed = " " + bad;
        continue;
      }
      missed = WindowProbesMissed(screen, x0_, y0_, page);
      if (missed.empty()) {
        pagesSeen_.push_back(page.name);
        return true;
      }
    }
    *why = std::string("the screen did not show the ") + page.name + " within " + std::to_string(int(seconds)) +
           " s:" + missed;
    return false;
  }

  // A tap of `key`: pressed and released between two frames (both events
  // sent at once), or held for six frames.
  bool Tap(const WindowKey& key, bool shorterThanAFrame, std::string* why) {
    taps_.push_back({key.button, shorterThanAFrame});
    std::string out;
    if (shorterThanAFrame) {
      if (!Xdotool({"keydown", "--delay", "0", key.key, "keyup", "--delay", "0", key.key}, &out))
        return *why = out, false;
      return true;
    }
    if (!Xdotool({"keydown", "--delay", "0", key.key, "sleep", "0.1", "keyup", "--delay", "0", key.key}, &out)) {
      return *why = out, false;
    }
    return true;
  }
  bool Hold(const WindowKey& key, std::string* why) {
    taps_.push_back({key.button, false});
    return Xdotool({"keydown", "--delay", "0", key.key}, why);
  }
  bool Release(const WindowKey& key, std::string* why) { return Xdotool({"keyup", "--delay", "0", key.key}, why); }

  // Ends the game as a signal does (exit code 143).
  int StopGame() { return game_.Stop(SIGTERM, 30); }
  std::string Out() const { return game_.Out(); }
  std::string Err() const { return game_.Err(); }
  const std::vector<WindowTap>& taps() const { return taps_; }
  const std::vector<std::string>& pagesSeen() const { return pagesSeen_; }

 private:
  const ProgramFolder& folder_;
  BackgroundProgram xvfb_;
  BackgroundProgram game_;
  std::string display_;
  std::string fbFile_;
  int x0_ = 0, y0_ = 0;
  std::size_t seen_ = 0;
  std::vector<WindowTap> taps_;
  std::vector<std::string> pagesSeen_;
};

// Drives the game from the title to the race, through it and back, and
// leaves the title idle through the demonstration and after it. False at the
// first step that fails, saying why.
bool WindowWalk(WindowSession& session, std::string* why) {
  // A moment for the page to slide in before its tap.
  constexpr double kSettle = 0.6;
  if (!session.WaitForLine("gui page shown \"front_page\"", 30, why) || !session.WaitForPage(kWindowTitle, 15, why)) {
    return false;
  }
  for (const WindowMenuTap& tap : kWindowMenus) {
    if (!session.WaitForLine(tap.after, 15, why)) return false;
    WindowSleep(kSettle);
    if (!session.Tap(tap.key, tap.shorterThanAFrame, why)) return false;
  }
  // The race: A held from the start signal (a press in the countdown is a
  // false start) until the player's car has finished.
  if (!session.WaitForLine("idle -> Start", 60, why) || !session.WaitForLine("Go -> Racing", 60, why) ||
      !session.Hold(kWindowA, why) || !session.WaitForPage(kWindowRaceView, 15, why) ||
      !session.WaitForLine(" car 1 finished place ", 90, why) || !session.Release(kWindowA, why) ||
      !session.WaitForPage(kWindowResults, 30, why) || !session.WaitForLine("Racing -> Results", 60, why) ||
      !session.WaitForPage(kWindowPodium, 30, why)) {
    return false;
  }
  // The podium's final page: A on Continue leaves the race; the page takes
  // it once it is up, so a tap too early is sent again.
  bool left = false;
  for (int attempt = 0; attempt < 4 && !left; ++attempt) {
    WindowSleep(1.0);
    if (!session.Tap(kWindowA, attempt % 2 == 1, why)) return false;
    left = session.WaitForLine("Results -> exit", 4, why);
  }
  if (!left) return false;
  // Back on the title, left idle: its demonstration races and returns. The
  // title waits a number of its frames before the demonstration, so on a
  // busy host (the other tests beside this one) it comes later in seconds.
  if (!session.WaitForLine("gui page shown \"front_page\"", 60, why) || !session.WaitForPage(kWindowTitle, 15, why) ||
      !session.WaitForLine("idle -> Start", 240, why) || !session.WaitForLine("Go -> Racing", 60, why) ||
      !session.WaitForPage(kWindowRaceView, 15, why) || !session.WaitForLine("Racing -> exit", 300, why) ||
      !session.WaitForLine("gui page shown \"front_page\"", 60, why) || !session.WaitForPage(kWindowTitle, 15, why)) {
    return false;
  }
  WindowSleep(kWindowTitleAfterDemo);
  return true;
}

// The buttons pressed on port 0, in order, as the pad recording has them: a
// button is pressed where a line for port 0 holds it and the one before did
// not.
std::vector<std::string> WindowPresses(const std::string& recording) {
  std::vector<std::string> presses;
  std::set<std::string> held;
  for (const std::string& line : WindowLines(recording)) {
    std::istringstream words(line);
    std::string read, port, word;
    if (!(words >> read >> port) || read[0] == '#' || port != "0") continue;
    std::set<std::string> now;
    while (words >> word) {
      if (word.find('=') != std::string::npos) continue;  // sticks and triggers
      now.insert(word);
      if (held.count(word) == 0) presses.push_back(word);
    }
    held = now;
  }
  return presses;
}

// The frame of the n-th (from 0) race trace line holding `text`, or 0.
u32 WindowTracedFrame(const std::string& out, const std::string& text, int n) {
  for (const std::string& line : WindowLines(out)) {
    u32 frame = 0;
    if (line.find(text) == std::string::npos || std::sscanf(line.c_str(), "race: frame %u", &frame) != 1) continue;
    if (n-- == 0) return frame;
  }
  return 0;
}

// Where race `race` began: its traced frame (the game's count, which runs
// ahead of the frames presented while a load runs) and the frames the
// program had run before it (the capture's cue points count these).
struct WindowRaceBegin {
  u32 traced = 0, run = 0;
  // A frame traced during this race as the capture counts it.
  u32 Run(u32 tracedFrame) const { return tracedFrame - traced + run; }
};

WindowRaceBegin WindowRaceBegins(const std::string& err, u32 race) {
  WindowRaceBegin begin;
  const std::string text = "zarmindale: race " + std::to_string(race) + " begins: frame ";
  for (const std::string& line : WindowLines(err)) {
    if (line.rfind(text, 0) == 0)
      std::sscanf(line.c_str() + text.size(), "%u, frames run %u", &begin.traced, &begin.run);
  }
  return begin;
}

// Checks that every second of the capture's sample frames [from, to) holds
// sound above silence (`what` names the stretch).
void WindowExpectMusic(const std::vector<s16>& samples, std::size_t from, std::size_t to, const std::string& what) {
  constexpr std::size_t kSecond = 32000;
  to = std::min(to, samples.size() / 2);
  ASSERT_GT(to, from + 5 * kSecond) << what << ": under five seconds of menus (" << from << " to " << to << ")";
  for (std::size_t at = from; at + kSecond <= to; at += kSecond) {
    double sum = 0;
    for (std::size_t i = 2 * at; i < 2 * (at + kSecond); ++i) sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / (2 * kSecond));
    EXPECT_GT(rms, kWindowSilence) << what << ": second " << (at - from) / kSecond << " of the stretch (sample frame "
                                   << at << ") is silent";
  }
}

TEST(ZarmindaleWindowTest, APlayerRacesFromTheTitleAndTheTitleRunsItsDemonstrationWithMusicThroughout) {
  if (zmtest::kSanitizerBuild) {
    GTEST_SKIP() << "runs the program on the real clock for minutes: the release build runs it";
  }
  ProgramFolder folder;
  WindowSession session(folder);
  const std::string noServer = session.StartServer();
  if (!noServer.empty()) GTEST_SKIP() << noServer << "; install xvfb and xdotool (.ci/packages test)";
  {
    std::string out;
    if (!session.Xdotool({"version"}, &out)) GTEST_SKIP() << "xdotool cannot be run: " << out;
  }
  // The disc with the race walks' one-lap cheat (a loose settings file).
  const std::string disc = folder.Path("disc");
  fs::copy(kWindowDisc, disc, fs::copy_options::recursive);
  folder.Write("disc/userlocal.kec", "class CZMGameStatus\n{\n    cheats 0, 0, 1, 0, 0, 0, 0, 0, 0, 0\n}\n");
  session.StartGame({"--data", disc, "--card", folder.Path("card"), "--skip-card-load", "--audio-wav",
                     folder.Path("sound.wav"), "--pad-record", folder.Path("keys.pad"), "--trace-gui", "--trace-race",
                     "--gx-threads", "1"});
  std::string why;
  const bool found = session.FindWindow(30, &why);
  const bool walked = found && WindowWalk(session, &why);
  const int exitCode = session.StopGame();
  const std::string out = session.Out(), err = session.Err();
  EXPECT_TRUE(walked) << why << "\npages seen on the screen:" << ::testing::PrintToString(session.pagesSeen())
                      << "\nstderr:\n"
                      << err;
  EXPECT_EQ(exitCode, 143) << "SIGTERM ends the run at a frame's end";

  // Every tap reached the game, those shorter than a frame too: the pad
  // recording holds each press, in the order sent.
  const std::vector<std::string> presses = WindowPresses(WindowRead(folder.Path("keys.pad")));
  for (std::size_t i = 0; i < session.taps().size(); ++i) {
    const WindowTap& tap = session.taps()[i];
    EXPECT_TRUE(i < presses.size() && presses[i] == tap.button)
        << "tap " << i + 1 << " (" << tap.button << (tap.shorterThanAFrame ? ", shorter than a frame" : "")
        << ") did not reach the game: the pad recording's presses are " << ::testing::PrintToString(presses);
  }
  EXPECT_EQ(presses.size(), session.taps().size()) << ::testing::PrintToString(presses);
  if (!walked) return;

  // The pages in order, as traced.
  std::vector<std::string> shown;
  for (const std::string& line : WindowLines(out)) {
    if (line.rfind("gui page shown \"", 0) == 0) shown.push_back(line.substr(16, line.size() - 17));
  }
  EXPECT_EQ(shown, kWindowPagesShown) << out;

  // The race ended with places: every car of the four finished its lap, each
  // in a place of its own; the demonstration's leaders finished too.
  const u32 raceExit = WindowTracedFrame(out, "Results -> exit", 0);
  std::set<std::string> places;
  int demoFinished = 0;
  for (const std::string& line : WindowLines(out)) {
    u32 frame = 0, car = 0, laps = 0;
    char place[8] = {};
    if (std::sscanf(line.c_str(), "race: frame %u car %u finished place %7s laps %u", &frame, &car, place, &laps) !=
        4) {
      continue;
    }
    if (frame < raceExit) {
      EXPECT_EQ(laps, 1u) << line;
      places.insert(place);
    } else {
      ++demoFinished;
    }
  }
  EXPECT_EQ(places, (std::set<std::string>{"0", "1", "2", "3"})) << out;
  EXPECT_GE(demoFinished, 1) << out;

  // The sound: the menus after the race (from the front end's load after
  // the race's exit to the demonstration's load) and after the
  // demonstration (from the front end's load to the end) hold music every
  // second; no run of samples at full scale anywhere.
  const std::string wav = WindowRead(folder.Path("sound.wav"));
  const std::vector<s16> samples = zmtest::WavSamples(wav);
  const std::vector<u32> cues = zmtest::WavCues(wav);
  const WindowRaceBegin race = WindowRaceBegins(err, 1), demo = WindowRaceBegins(err, 2);
  const u32 demoExit = WindowTracedFrame(out, "Racing -> exit", 0);
  ASSERT_TRUE(raceExit > race.traced && race.run > 0 && demo.run > race.Run(raceExit) + kWindowLoadFrames &&
              demoExit > demo.traced)
      << out << err;
  // Cue point f - 1 ends the f-th frame run; the demonstration loads in the
  // frame its race begins after.
  const auto end = [&cues](u32 frame) { return frame <= cues.size() && frame > 0 ? cues[frame - 1] : 0u; };
  ASSERT_LT(demo.Run(demoExit) + kWindowLoadFrames, cues.size()) << "a cue point at every frame's end";
  WindowExpectMusic(samples, end(race.Run(raceExit) + kWindowLoadFrames),
                    end(demo.run - 1) - std::size_t(kWindowBeforeLoad * 32000), "the menus after the race");
  WindowExpectMusic(samples, end(demo.Run(demoExit) + kWindowLoadFrames), samples.size() / 2 - 8000,
                    "the menus after the demonstration");
  for (int channel = 0; channel < 2; ++channel) {
    std::size_t run = 0, longest = 0;
    for (std::size_t i = std::size_t(channel); i < samples.size(); i += 2) {
      run = samples[i] >= 32767 || samples[i] <= -32768 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 2u) << "channel " << channel << " clips";
  }

  // Standard error: complete lines, none of them an error.
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n') << "a line without its line end:\n" << err;
  EXPECT_NE(FirstLine(err).find("real clock, window"), std::string::npos) << err;
  for (const std::string& line : WindowLines(err)) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_EQ(lower.find("error"), std::string::npos) << line;
  }
}

}  // namespace
