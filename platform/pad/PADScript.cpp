// Pad-state scripts: the text form of one port's state, and scripts of such
// states played back as an input source.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/os/HostFile.h"
#include "platform/pad/PADHost.h"

namespace {

// Turns PADStatus records into the words of a pad-state script and back, and plays a parsed script
// read by read. Parse checks the text and fills lines_ and parts_; KeepResetPart may then drop
// lines, which must happen before the first Read because Read sets its cursors from lines_ as it
// stands then. MarkRace and MarkPage append to marks_, from which BeginParts finds the read where
// each part begins. Read adds that to a line's own number through DueRead, applies what is due to
// current_ and copies it out.
struct ButtonName {
  const char* name;
  u16 bit;
};
// In the order a state is written.
constexpr ButtonName kButtons[] = {
    {"left", PAD_BUTTON_LEFT}, {"right", PAD_BUTTON_RIGHT}, {"down", PAD_BUTTON_DOWN}, {"up", PAD_BUTTON_UP},
    {"z", PAD_TRIGGER_Z},      {"r", PAD_TRIGGER_R},        {"l", PAD_TRIGGER_L},      {"a", PAD_BUTTON_A},
    {"b", PAD_BUTTON_B},       {"x", PAD_BUTTON_X},         {"y", PAD_BUTTON_Y},       {"start", PAD_BUTTON_START},
};

// A whole decimal number with an optional '-' within [low, high].
bool ParseNumber(const std::string& text, long low, long high, long* value) {
  // The characters are checked by hand because strtol alone would also accept leading blanks, a
  // '+' and trailing text.
  if (text.empty() || text.size() > 20) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  // strtol reports overflow through errno and does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

// "a,b" with both numbers in [low, high].
bool ParsePair(const std::string& text, long low, long high, long* a, long* b) {
  // Splits at the first comma; in "1,2,3" the second half is "2,3", which ParseNumber refuses.
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  return ParseNumber(text.substr(0, comma), low, high, a) && ParseNumber(text.substr(comma + 1), low, high, b);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace

// An idle, connected controller gives an empty string. Button A with the stick at 10, -5 gives "a
// stick=10,-5".
std::string HostPadFormatState(const PADStatus& status) {
  switch (status.err) {
    case PAD_ERR_NO_CONTROLLER:
      return "none";
    case PAD_ERR_NOT_READY:
      return "notready";
    case PAD_ERR_TRANSFER:
      return "transfer";
    default:
      break;
  }
  std::string out;
  auto add = [&out](const std::string& word) {
    if (!out.empty()) out += ' ';
    out += word;
  };
  for (const ButtonName& b : kButtons) {
    if ((status.button & b.bit) != 0) add(b.name);
  }
  // Both axes are written when either is off zero, because the parser needs a pair: 0 and 40 give
  // "stick=0,40".
  if (status.stickX != 0 || status.stickY != 0) {
    add("stick=" + std::to_string(status.stickX) + "," + std::to_string(status.stickY));
  }
  if (status.substickX != 0 || status.substickY != 0) {
    add("cstick=" + std::to_string(status.substickX) + "," + std::to_string(status.substickY));
  }
  if (status.triggerLeft != 0 || status.triggerRight != 0) {
    add("trig=" + std::to_string(status.triggerLeft) + "," + std::to_string(status.triggerRight));
  }
  return out;
}

// The result is built in a local record and copied out only on success, so a failed parse leaves
// *status untouched. reason may be null.
bool HostPadParseState(const std::string& text, PADStatus* status, std::string* reason) {
  const std::vector<std::string> words = Words(text);
  PADStatus s;
  auto fail = [reason](const std::string& why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  // An error state is accepted only as the sole word; any other single word, such as "a", falls
  // through to the loop.
  if (words.size() == 1) {
    const std::string& w = words[0];
    s8 err = PAD_ERR_NONE;
    if (w == "none") err = PAD_ERR_NO_CONTROLLER;
    if (w == "notready") err = PAD_ERR_NOT_READY;
    if (w == "transfer") err = PAD_ERR_TRANSFER;
    if (err != PAD_ERR_NONE) {
      s.err = err;
      *status = s;
      return true;
    }
  }
  for (const std::string& w : words) {
    if (w == "none" || w == "notready" || w == "transfer") return fail("'" + w + "' stands alone");
    const std::size_t equals = w.find('=');
    if (equals == std::string::npos) {
      bool known = false;
      for (const ButtonName& b : kButtons) {
        if (w == b.name) {
          // Buttons accumulate, so naming one twice changes nothing, while a repeated stick or
          // trig word replaces the earlier values.
          s.button |= b.bit;
          known = true;
        }
      }
      if (!known) return fail("unknown word '" + w + "'");
      continue;
    }
    const std::string key = w.substr(0, equals);
    const std::string value = w.substr(equals + 1);
    long a = 0;
    long b = 0;
    if (key == "stick" || key == "cstick") {
      // The bounds are those of s8, so the casts below lose nothing.
      if (!ParsePair(value, -128, 127, &a, &b)) return fail("'" + w + "' needs two numbers from -128 to 127");
      (key == "stick" ? s.stickX : s.substickX) = static_cast<s8>(a);
      (key == "stick" ? s.stickY : s.substickY) = static_cast<s8>(b);
    } else if (key == "trig") {
      if (!ParsePair(value, 0, 255, &a, &b)) return fail("'" + w + "' needs two numbers from 0 to 255");
      s.triggerLeft = static_cast<u8>(a);
      s.triggerRight = static_cast<u8>(b);
    } else {
      return fail("unknown word '" + w + "'");
    }
  }
  *status = s;
  return true;
}

// Old state is cleared first and new lines gather in locals moved over at the end, so a failure on
// a late line leaves the script empty, not half loaded.
bool HostPadScript::Parse(const std::string& text, const std::string& fileName, std::string* error) {
  lines_.clear();
  parts_.clear();
  marks_.clear();
  begun_.clear();
  next_.clear();
  started_ = false;
  std::vector<Line> lines;
  // Part 0 holds the lines before any marker, so parts.back() is valid from the first line on.
  std::vector<Part> parts(1);
  u32 race = 0;
  u32 reset = 0;
  bool partOpen = false;  // a marker line with no line after it yet
  std::size_t start = 0;
  u32 lineNumber = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    auto fail = [&](const std::string& why) {
      if (error != nullptr) *error = fileName + ":" + std::to_string(lineNumber) + ": " + why;
      return false;
    };
    // The carriage return goes before the length check and so does not count towards the limit; a
    // '#' comment, cut afterwards, does.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineLength) {
      return fail("line longer than " + std::to_string(kMaxLineLength) + " characters");
    }
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string readWord;
    std::string portWord;
    if (!(in >> readWord)) continue;  // blank or comment
    if (readWord[0] == '@') {
      Part part;
      if (readWord == "@page") {
        // The name is the rest of the line, blanks inside it kept.
        std::string name;
        std::getline(in, name);
        const std::size_t first = name.find_first_not_of(" \t");
        if (first == std::string::npos) return fail("'@page' needs a page name");
        // For "  Main Menu " the first non-blank is at 2 and the last at 10, so 10 + 1 - 2 = 9
        // characters are kept.
        name = name.substr(first, name.find_last_not_of(" \t") + 1 - first);
        part.kind = Part::kPage;
        part.page = name;
      } else {
        std::string extra;
        if (readWord != "@race" && readWord != "@reset") return fail("unknown marker '" + readWord + "'");
        if (in >> extra) return fail("'" + readWord + "' stands alone");
        if (readWord == "@reset") {
          // The program after the reset counts its reads and races afresh.
          ++reset;
          race = 0;
        } else {
          part.kind = Part::kRace;
          part.race = ++race;
        }
      }
      // An "@reset" part keeps the default kind kStart, so its reads count from 0.
      parts.push_back(part);
      partOpen = true;
      continue;
    }
    if (!(in >> portWord)) return fail("a line needs READ and PORT");
    long read = 0;
    long port = 0;
    // The sign is tested separately because "-0" would pass the range check.
    if (readWord[0] == '-' || !ParseNumber(readWord, 0, 999999999999L, &read)) {
      return fail("READ '" + readWord + "' is not a read number");
    }
    if (!ParseNumber(portWord, 0, PAD_MAX_CONTROLLERS - 1, &port)) {
      return fail("PORT '" + portWord + "' is not a port from 0 to 3");
    }
    // Read looks only at the next line of each part, so numbers must not fall within a part. Equal
    // numbers are fine, letting several ports change on one read; the first line after a marker
    // may start lower.
    if (!partOpen && !lines.empty() && static_cast<u64>(read) < lines.back().read) {
      return fail("READ " + readWord + " goes back before " + std::to_string(lines.back().read));
    }
    std::string rest;
    std::getline(in, rest);
    Line parsed;
    parsed.read = static_cast<u64>(read);
    parsed.port = static_cast<s32>(port);
    parsed.part = static_cast<u32>(parts.size() - 1);
    parsed.race = parts.back().race;
    parsed.reset = reset;
    partOpen = false;
    std::string reason;
    if (!HostPadParseState(rest, &parsed.status, &reason)) return fail(reason);
    lines.push_back(parsed);
  }
  lines_ = std::move(lines);
  parts_ = std::move(parts);
  // One entry for each part, at the same index as in parts_.
  begun_.assign(parts_.size(), Beginning{});
  return true;
}

bool HostPadScript::Load(const std::string& path, std::string* error) {
  std::string text, reason;
  const HostFileStatus status = HostReadTextFile(path, &text, &reason, kMaxFileBytes);
  if (status != HostFileStatus::Ok) {
    const bool unread = status == HostFileStatus::Missing || status == HostFileStatus::Unreadable;
    if (error != nullptr) *error = path + ": " + (unread ? std::string("cannot be read") : reason);
    return false;
  }
  return Parse(text, path, error);
}

void HostPadScript::KeepResetPart(u32 resets) {
  const bool parted = std::any_of(lines_.begin(), lines_.end(), [](const Line& line) { return line.reset != 0; });
  if (!parted) return;
  // Only lines are removed; parts_ stays whole so that each line's part index remains valid. If no
  // line belongs to this reset, the ports keep their default states.
  std::erase_if(lines_, [resets](const Line& line) { return line.reset != resets; });
}

// A line numbered 20 in a part that began at read 500 is due at read 520. *at is set only when the
// answer is true.
bool HostPadScript::DueRead(const Line& line, u64* at) const {
  const Beginning& beginning = begun_[line.part];
  if (!beginning.begun) return false;
  *at = beginning.read + line.read;
  return true;
}

void HostPadScript::BeginParts() {
  // Going in order lets a page part see, in the same pass, that the part before it has just begun.
  for (std::size_t p = 0; p < parts_.size(); ++p) {
    Beginning& beginning = begun_[p];
    if (beginning.begun) continue;
    const Part& part = parts_[p];
    if (part.kind == Part::kStart) {
      beginning = {true, -1, 0};
      continue;
    }
    // A race part begins at its race's mark; a page part at the first
    // showing of its page after the part before it began.
    u32 races = 0;
    s64 from = 0;
    if (part.kind == Part::kPage) {
      if (!begun_[p - 1].begun) continue;
      // Searching after the previous part's mark means two "@page" parts in a row with the same
      // name need two showings. A part begun at the program's start has mark -1, giving 0.
      from = begun_[p - 1].mark + 1;
    }
    for (std::size_t m = 0; m < marks_.size(); ++m) {
      const Mark& mark = marks_[m];
      // Only race marks advance the count. With marks page, race, page, race, the part for race 2
      // begins at mark index 3.
      const bool found = part.kind == Part::kRace ? mark.race && ++races == part.race
                                                  : s64(m) >= from && !mark.race && mark.page == part.page;
      if (found) {
        beginning = {true, s64(m), mark.read};
        break;
      }
    }
  }
}

void HostPadScript::MarkRace(u64 read) {
  marks_.push_back({true, std::string(), read});
  BeginParts();
}

void HostPadScript::MarkPage(u64 read, const std::string& name) {
  marks_.push_back({false, name, read});
  BeginParts();
}

void HostPadScript::Read(u64 readIndex, PADStatus status[PAD_MAX_CONTROLLERS]) {
  if (!started_ || readIndex < lastRead_) {
    // Reads counted again from the start: the marks no longer hold.
    if (started_) {
      // Done only when the read number goes back; marks that came before the very first Read are
      // kept.
      marks_.clear();
      begun_.assign(parts_.size(), Beginning{});
    }
    BeginParts();
    HostPadDefaultStates(current_);
    next_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      // A part's lines are adjacent, so a change of part number marks the start of the next
      // cursor.
      if (i == 0 || lines_[i].part != lines_[i - 1].part) next_.push_back({lines_[i].part, i});
    }
    started_ = true;
  }
  lastRead_ = readIndex;
  // Each part's lines come in READ order; across parts the line due at the
  // earliest read goes first (the earlier part on the same read).
  for (;;) {
    std::size_t best = next_.size();
    u64 bestAt = 0;
    for (std::size_t cursor = 0; cursor < next_.size(); ++cursor) {
      const std::size_t i = next_[cursor].line;
      u64 at = 0;
      // A cursor past its part's last line points at the next part's lines or the end of lines_.
      if (i >= lines_.size() || lines_[i].part != next_[cursor].part) continue;  // the part is done
      if (!DueRead(lines_[i], &at) || at > readIndex) continue;
      // The strict comparison keeps the earlier part when two lines are due at the same read.
      if (best == next_.size() || at < bestAt) best = cursor, bestAt = at;
    }
    if (best == next_.size()) break;
    const Line& line = lines_[next_[best].line++];
    current_[line.port] = line.status;
  }
  // current_ outlives the call, so a port holds its state until a later line replaces it.
  for (s32 port = 0; port < PAD_MAX_CONTROLLERS; ++port) status[port] = current_[port];
}
