// zmtool gen snd SPEC DIR: writes zarmin.proj, zarmin.pool, zarmin.sdir,
// zarmin.samp and script.txt into DIR from a text spec. One statement a
// line, '#' starts a comment, numbers are decimal or 0x hex:
//
//   group ID effect|song|KIND     a group; the lines below belong to it
//     macros|samples|tables|keymaps|layers LIST
//                                 LIST: ids and ranges FIRST-LAST (ranges
//                                 below 0x4000), none for an empty list
//     effect NUMBER NAME OBJECT [limit=N] [priority=N] [volume=N] [pan=N] [key=N]
//                                 effect groups; NAME goes to script.txt as
//                                 line NUMBER (no '_', '|')
//     program PROGRAM OBJECT [priority=N] [limit=N] [drums]
//                                 song groups: program map entries (drums:
//                                 the channel-9 map)
//     song ID                     song groups: a song setup; then
//     channel C [program=N] [volume=N] [pan=N] [senda=N] [sendb=N]
//   macro ID                      a macro; then its 8-byte commands:
//     cmd OPCODE [b0=N]..[b7=N] [b0b1=N] [b1b2=N] [b4b5=N] [b6b7=N]
//                                 (the opcode is b3)
//   table ID bytes B...           a table of bytes
//   table ID adsr A D S R         four little-endian u16
//   table ID decibel ATTACK DECAY SUSTAIN RELEASE VELOCITY KEY
//                                 the 20-byte little-endian decibel form
//   keymap ID                     a keymap (128 keys, empty ones 0xFFFF); then
//     key K OBJECT [transpose=N] [pan=N] [priority=N]
//   layer ID                      a layer; then its entries:
//     entry OBJECT [low=N] [high=N] [transpose=N] [volume=N] [priority=N] [pan=N]
//   sample ID format=0|2|3 rate=HZ [key=N] wave=sine|square|saw|noise
//          [frequency=HZ] amplitude=N length=N [loop=START:LENGTH] [seed=N]
//
// OBJECT is a macro id, keymap:ID or layer:ID (or a raw 16-bit id). Format 0
// samples are DSP-ADPCM with an information record (the coefficients, the
// first and loop predictor/scale bytes and the loop histories) followed, from
// offset 40, by a 6-byte context per frame {history 2, history 1,
// predictor/scale, 0}. A bad spec stops with FILE:LINE: reason (exit 1).
#include "tools/zmtool_snd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/audio/DSPAdpcm.h"
#include "platform/os/HostFile.h"
#include "tools/zmtool_tone.h"

namespace {

// The multi-byte writers without LE in their names store the high byte first: Put16 of 0x1234
// stores 0x12 and then 0x34. The Put forms overwrite bytes that must already exist, which suits
// offsets and sizes known only after the space was laid out.
void Put16(std::vector<u8>& v, std::size_t at, u32 x) {
  v[at] = static_cast<u8>(x >> 8);
  v[at + 1] = static_cast<u8>(x);
}
void Put32(std::vector<u8>& v, std::size_t at, u32 x) {
  Put16(v, at, x >> 16);
  Put16(v, at + 2, x & 0xFFFF);
}
void Push16(std::vector<u8>& v, u32 x) {
  v.push_back(static_cast<u8>(x >> 8));
  v.push_back(static_cast<u8>(x));
}
void Push32(std::vector<u8>& v, u32 x) {
  Push16(v, x >> 16);
  Push16(v, x & 0xFFFF);
}
// Low byte first. Only the adsr and decibel tables use the LE forms; the rest of the output is
// big-endian.
void PushLE16(std::vector<u8>& v, u32 x) {
  v.push_back(static_cast<u8>(x));
  v.push_back(static_cast<u8>(x >> 8));
}
void PushLE32(std::vector<u8>& v, u32 x) {
  PushLE16(v, x & 0xFFFF);
  PushLE16(v, x >> 16);
}
// Pads with zeros until the size is a multiple of `to`. The alignment counts from the start of
// this buffer, so it holds for offsets inside one output image.
void Align(std::vector<u8>& v, std::size_t to) {
  while (v.size() % to != 0) v.push_back(0);
}

// One element of a group's id list. A single id has first equal to last and range false, and
// IdList then writes one halfword instead of two.
struct IdItem {
  u32 first, last;
  bool range;
};

// GroupLine seeds its option map with the same defaults and copies the whole map over these
// fields, so a changed default has to change in both places. Program works the same way.
struct Effect {
  u32 number, object, limit = 1, priority = 64, volume = 127, pan = 64, key = 60;
  std::string name;
};
struct Program {
  u32 program, object, priority = 64, limit = 1;
  bool drums = false;
};
// GroupLine seeds the options of a 'channel' line from these fields, so the defaults of a channel
// live here alone. A song writes all 16 channels, named in the spec or not.
struct Channel {
  u32 program = 0, volume = 127, pan = 64, sendA = 0, sendB = 0;
};
struct Song {
  u32 id;
  Channel channels[16];
};
// The index into lists is shared by three places that must agree: this order, kLists in GroupLine,
// and the offsets that Write stores from byte 8 of the group record.
struct Group {
  u32 id, kind;
  std::vector<IdItem> lists[5];  // macros, samples, tables, keymaps, layers
  std::vector<Effect> effects;
  std::vector<Program> programs;
  std::vector<Song> songs;
};
// Some values mean "not given": a frequency below 0, a length of 0 and an empty wave are refused
// at the end of SampleLine (noise may go without a frequency). A loopLength of 0 means that the
// sample does not loop.
struct Sample {
  u32 format = 0, rate = 0, key = 60, amplitude = 0, length = 0, loopStart = 0, loopLength = 0;
  u32 seed = 1;
  double frequency = -1;
  std::string wave;
};
struct Layer {
  std::vector<std::vector<u8>> entries;
};

// Parse collects the whole spec in memory, one line at a time, and stops at the first error; Write
// then lays out the images and has no way to fail. Range checks therefore belong in the parsing
// half, because Write packs values into narrow fields without looking at them again. Write is
// meant to follow a Parse that returned true.
class Parser {
 public:
  Parser(const std::string& file, std::string* error) : file_(file), error_(error) {}

  bool Parse(const std::string& text);
  void Write(SndProjectFiles* out) const;

 private:
  // The object that the following lines add to. Opening another object replaces it, and a table or
  // sample resets it to None, so a group's lines cannot resume after a macro without a new group.
  enum class Block { None, Group, Song, Macro, Keymap, Layer };

  // Returns false in every case, so that a caller can report and leave with one return statement.
  // The line number is the one Parse is reading.
  bool Fail(const std::string& reason) {
    *error_ = file_ + ":" + std::to_string(line_) + ": " + reason;
    return false;
  }
  // Base 0 lets strtoll take the 0x prefix by itself. The whole word has to be used up, so "12x"
  // gives nothing. A number too large for long long comes back as the largest value, which the
  // range check in Value then refuses.
  static std::optional<long long> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (end == nullptr || *end != '\0') return std::nullopt;
    return v;
  }
  // A negative value that lo permits wraps in the u32: -12 is stored as 0xFFFFFFF4. Callers keep
  // only the low byte or halfword, here 0xF4 or 0xFFF4, which is the two's complement form. On
  // failure *out is left as it was.
  bool Value(const std::string& text, long long lo, long long hi, const std::string& what, u32* out) {
    const auto v = Number(text);
    if (!v || *v < lo || *v > hi) {
      return Fail(what + " must be a number " + std::to_string(lo) + ".." + std::to_string(hi) + ", not '" + text +
                  "'");
    }
    *out = static_cast<u32>(*v);
    return true;
  }
  // The two top bits of an object id tell its type: keymap:5 becomes 0x4005 and layer:5 becomes
  // 0x8005. The number is held to 14 bits so that it cannot reach those bits. Write sets the same
  // bits on the keymap and layer records, and the two must match for a reference to find its
  // record.
  bool Object(const std::string& text, u32* out) {
    if (text.rfind("keymap:", 0) == 0 || text.rfind("layer:", 0) == 0) {
      const bool keymap = text[0] == 'k';
      u32 id = 0;
      if (!Value(text.substr(text.find(':') + 1), 0, 0x3FFF, "an object id", &id)) return false;
      *out = id | (keymap ? 0x4000u : 0x8000u);
      return true;
    }
    // The raw form stops at 0xFFFE because 0xFFFF marks an empty key in a keymap and the end of a
    // program map.
    return Value(text, 0, 0xFFFE, "an object id", out);
  }
  // Named options name=value; every word must be one of `allowed`.
  bool Options(const std::vector<std::string>& words, std::size_t from,
               const std::map<std::string, std::pair<long long, long long>>& allowed,
               std::map<std::string, u32>* values) {
    // Callers put their defaults into *values first; options that the line leaves out keep them.
    // An option given twice takes its last value.
    for (std::size_t i = from; i < words.size(); ++i) {
      const std::size_t eq = words[i].find('=');
      const std::string key = eq == std::string::npos ? words[i] : words[i].substr(0, eq);
      const auto it = allowed.find(key);
      if (it == allowed.end() || eq == std::string::npos) return Fail("unknown option '" + words[i] + "'");
      u32 v = 0;
      if (!Value(words[i].substr(eq + 1), it->second.first, it->second.second, key, &v)) return false;
      (*values)[key] = v;
    }
    return true;
  }
  bool Line(const std::vector<std::string>& w);
  bool GroupLine(const std::vector<std::string>& w);
  bool SampleLine(const std::vector<std::string>& w);
  bool TableLine(const std::vector<std::string>& w);

  std::string file_;
  std::string* error_;
  int line_ = 0;
  Block block_ = Block::None;
  // In spec order, which is also the order of the records in the project image. The last one is
  // the open group that list, effect, program and song lines add to.
  std::vector<Group> groups_;
  // Ordered maps, so the pool comes out by rising id however the spec orders its objects.
  std::map<u32, std::vector<u8>> macros_, tables_, keymaps_;
  std::map<u32, Layer> layers_;
  std::map<u32, Sample> samples_;
  // One map for all groups: an effect number can be used once in the whole spec, since it is also
  // a line number of the single script.
  std::map<u32, std::string> names_;
  u32 current_ = 0;  // id of the open macro, keymap or layer
};

bool Parser::Parse(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    ++line_;
    // The comment is cut before the line is split into words, so a '#' ends the statement even in
    // the middle of a word.
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
    if (!words.empty() && !Line(words)) return false;
  }
  ++line_;
  if (groups_.empty()) return Fail("no group");
  return true;
}

bool Parser::Line(const std::vector<std::string>& w) {
  const std::string& key = w[0];
  // Shared by macros and keymaps, which both keep their data as plain bytes. It makes the new
  // object current, so that cmd and key lines find it through current_. Ids stop at 0x3FFF to
  // leave the type bits free.
  auto open = [&](std::map<u32, std::vector<u8>>& objects, Block block, const std::vector<u8>& initial) {
    if (w.size() != 2) return Fail("'" + key + "' takes one id");
    if (!Value(w[1], 0, 0x3FFF, key + " id", &current_)) return false;
    if (!objects.emplace(current_, initial).second) return Fail(key + " " + w[1] + " is defined twice");
    block_ = block;
    return true;
  };
  if (key == "group") {
    Group g{};
    if (w.size() != 3) return Fail("'group' takes an id and a kind");
    if (!Value(w[1], 0, 0xFFFF, "group id", &g.id)) return false;
    // The words stand for the numbers 0 and 1, and writing the number itself has the same effect.
    // A group of another kind can hold id lists, but the effect, program and song statements
    // refuse it, and Write leaves the last three offsets of its record at zero.
    if (w[2] == "song") {
      g.kind = 0;
    } else if (w[2] == "effect") {
      g.kind = 1;
    } else if (!Value(w[2], 0, 0xFFFF, "group kind", &g.kind)) {
      return false;
    }
    for (const Group& other : groups_) {
      if (other.id == g.id) return Fail("group " + w[1] + " is defined twice");
    }
    groups_.push_back(g);
    block_ = Block::Group;
    return true;
  }
  if (key == "macro") return open(macros_, Block::Macro, {});
  if (key == "keymap") {
    std::vector<u8> keys(128 * 8, 0);
    // Each key has 8 bytes and starts with object 0xFFFF, which means no object; a 'key' line
    // later overwrites only its own slot.
    for (u32 k = 0; k < 128; ++k) keys[8 * k] = keys[8 * k + 1] = 0xFF;
    return open(keymaps_, Block::Keymap, keys);
  }
  if (key == "layer") {
    if (w.size() != 2) return Fail("'layer' takes one id");
    if (!Value(w[1], 0, 0x3FFF, "layer id", &current_)) return false;
    if (!layers_.emplace(current_, Layer{}).second) return Fail("layer " + w[1] + " is defined twice");
    block_ = Block::Layer;
    return true;
  }
  if (key == "table") return TableLine(w);
  if (key == "sample") return SampleLine(w);
  if (key == "cmd") {
    if (block_ != Block::Macro) return Fail("'cmd' outside a macro");
    if (w.size() < 2) return Fail("'cmd' needs an opcode");
    u8 bytes[8] = {};
    u32 opcode = 0;
    if (!Value(w[1], 0, 255, "opcode", &opcode)) return false;
    // The opcode has its own place in the statement, which is why b3 is not among the allowed
    // operands.
    bytes[3] = static_cast<u8>(opcode);
    std::map<std::string, u32> v;
    const std::map<std::string, std::pair<long long, long long>> allowed = {
        {"b0", {-128, 255}},       {"b1", {-128, 255}},       {"b2", {-128, 255}},      {"b4", {-128, 255}},
        {"b5", {-128, 255}},       {"b6", {-128, 255}},       {"b7", {-128, 255}},      {"b0b1", {-32768, 65535}},
        {"b1b2", {-32768, 65535}}, {"b4b5", {-32768, 65535}}, {"b6b7", {-32768, 65535}}};
    if (!Options(w, 2, allowed, &v)) return false;
    // The digit in the name is the byte's position. A pair is stored high byte first: b6b7=0x1234
    // puts 0x12 in byte 6 and 0x34 in byte 7, and b0=-1 stores 0xFF.
    for (const auto& [name, value] : v) {
      if (name.size() == 2) {
        bytes[name[1] - '0'] = static_cast<u8>(value);
      } else {
        const int at = name[1] - '0';
        bytes[at] = static_cast<u8>(value >> 8);
        bytes[at + 1] = static_cast<u8>(value);
      }
    }
    // b1b2 straddles the b0b1 pair and the single bytes 1 and 2, so together they would claim the
    // same byte twice. The command has not been added to the macro yet, so a refused line leaves
    // the macro as it was.
    if (v.count("b1b2") != 0 && (v.count("b0b1") != 0 || v.count("b1") != 0 || v.count("b2") != 0)) {
      return Fail("b1b2 overlaps another operand");
    }
    // Commands are kept in the order of their lines, and each adds exactly 8 bytes, so command n
    // of a macro starts at byte 8 * n.
    macros_[current_].insert(macros_[current_].end(), bytes, bytes + 8);
    return true;
  }
  if (key == "key") {
    if (block_ != Block::Keymap) return Fail("'key' outside a keymap");
    if (w.size() < 3) return Fail("'key' needs a key and an object");
    u32 k = 0, object = 0;
    if (!Value(w[1], 0, 127, "key", &k) || !Object(w[2], &object)) return false;
    std::map<std::string, u32> v{{"transpose", 0}, {"pan", 64}, {"priority", 0}};
    if (!Options(w, 3, {{"transpose", {-128, 127}}, {"pan", {0, 255}}, {"priority", {-32768, 32767}}}, &v)) {
      return false;
    }
    std::vector<u8>& keys = keymaps_[current_];
    // The slot holds the object (2 bytes), transpose, pan, priority (2 bytes) and two bytes that
    // stay zero. All fields are written each time, so a second line for the same key replaces the
    // first one entirely.
    keys[8 * k] = static_cast<u8>(object >> 8);
    keys[8 * k + 1] = static_cast<u8>(object);
    keys[8 * k + 2] = static_cast<u8>(v["transpose"]);
    keys[8 * k + 3] = static_cast<u8>(v["pan"]);
    keys[8 * k + 4] = static_cast<u8>(v["priority"] >> 8);
    keys[8 * k + 5] = static_cast<u8>(v["priority"]);
    return true;
  }
  if (key == "entry") {
    if (block_ != Block::Layer) return Fail("'entry' outside a layer");
    if (w.size() < 2) return Fail("'entry' needs an object");
    u32 object = 0;
    if (!Object(w[1], &object)) return false;
    std::map<std::string, u32> v{{"low", 0},      {"high", 127},   {"transpose", 0},
                                 {"volume", 127}, {"priority", 0}, {"pan", 64}};
    if (!Options(w, 2,
                 {{"low", {0, 127}},
                  {"high", {0, 127}},
                  {"transpose", {-128, 127}},
                  {"volume", {0, 127}},
                  {"priority", {-32768, 32767}},
                  {"pan", {0, 255}}},
                 &v)) {
      return false;
    }
    std::vector<u8> e;
    Push16(e, object);
    e.push_back(static_cast<u8>(v["low"]));
    e.push_back(static_cast<u8>(v["high"]));
    e.push_back(static_cast<u8>(v["transpose"]));
    e.push_back(static_cast<u8>(v["volume"]));
    Push16(e, v["priority"] & 0xFFFF);
    e.push_back(static_cast<u8>(v["pan"]));
    // The fields above take 9 bytes; the zeros bring the entry to its fixed 12, so that entries
    // can be stored back to back and counted.
    e.resize(12, 0);
    layers_[current_].entries.push_back(e);
    return true;
  }
  // What is left belongs to a group or is unknown; GroupLine reports the unknown statements.
  return GroupLine(w);
}

bool Parser::GroupLine(const std::vector<std::string>& w) {
  const std::string& key = w[0];
  static const char* const kLists[] = {"macros", "samples", "tables", "keymaps", "layers"};
  // A song is part of its group, so the group's own statements are still accepted after a song has
  // been opened.
  const bool inGroup = block_ == Block::Group || block_ == Block::Song;
  for (int list = 0; list < 5; ++list) {
    if (key != kLists[list]) continue;
    if (!inGroup) return Fail("'" + key + "' outside a group");
    std::vector<IdItem>& items = groups_.back().lists[list];
    for (std::size_t i = 1; i < w.size(); ++i) {
      // The word adds nothing, so a line with only 'none' leaves the list as empty as having no
      // line. Several lines for the same list add up.
      if (w[i] == "none") continue;
      // The search starts at the second character, so that a leading minus sign is not taken for
      // the dash of a range: "-5" goes to the number check and is refused there.
      const std::size_t dash = w[i].find('-', 1);
      if (dash == std::string::npos) {
        u32 id = 0;
        // A single id must keep bit 15 clear, because IdList uses that bit to mark the start of a
        // range.
        if (!Value(w[i], 0, 0x7FFF, "an id", &id)) return false;
        items.push_back({id, id, false});
      } else {
        u32 first = 0, last = 0;
        if (!Value(w[i].substr(0, dash), 0, 0x3FFF, "a range's first id", &first) ||
            !Value(w[i].substr(dash + 1), 0, 0xFFFE, "a range's last id", &last)) {
          return false;
        }
        items.push_back({first, last, true});
      }
    }
    return true;
  }
  if (key == "effect") {
    if (!inGroup || groups_.back().kind != 1) return Fail("'effect' outside an effect group");
    if (w.size() < 4) return Fail("'effect' needs a number, a name and an object");
    Effect e{};
    if (!Value(w[1], 0, 0xFFFE, "effect number", &e.number) || !Object(w[3], &e.object)) return false;
    // In the script '_' ends a name and '|' ends the whole text, so either one inside a name would
    // break up the lines after it.
    if (w[2].find_first_of("_|") != std::string::npos) return Fail("an effect name holds no '_' or '|'");
    e.name = w[2];
    std::map<std::string, u32> v{{"limit", 1}, {"priority", 64}, {"volume", 127}, {"pan", 64}, {"key", 60}};
    if (!Options(
            w, 4,
            {{"limit", {0, 255}}, {"priority", {0, 255}}, {"volume", {0, 127}}, {"pan", {0, 127}}, {"key", {0, 127}}},
            &v)) {
      return false;
    }
    e.limit = v["limit"], e.priority = v["priority"], e.volume = v["volume"], e.pan = v["pan"], e.key = v["key"];
    if (!names_.emplace(e.number, e.name).second) return Fail("effect " + w[1] + " is defined twice");
    groups_.back().effects.push_back(e);
    return true;
  }
  if (key == "program") {
    if (!inGroup || groups_.back().kind != 0) return Fail("'program' outside a song group");
    if (w.size() < 3) return Fail("'program' needs a program and an object");
    Program p{};
    if (!Value(w[1], 0, 127, "program", &p.program) || !Object(w[2], &p.object)) return false;
    // 'drums' has no '=' and Options would refuse it, so it is taken out of a copy of the words
    // first. The search begins after the object, and the size check above guarantees that this
    // position exists.
    std::vector<std::string> rest(w.begin(), w.end());
    const auto drums = std::find(rest.begin() + 3, rest.end(), "drums");
    if (drums != rest.end()) p.drums = true, rest.erase(drums);
    std::map<std::string, u32> v{{"priority", 64}, {"limit", 1}};
    if (!Options(rest, 3, {{"priority", {0, 255}}, {"limit", {0, 255}}}, &v)) return false;
    p.priority = v["priority"], p.limit = v["limit"];
    groups_.back().programs.push_back(p);
    return true;
  }
  if (key == "song") {
    if (!inGroup || groups_.back().kind != 0) return Fail("'song' outside a song group");
    Song s{};
    if (w.size() != 2) return Fail("'song' takes one id");
    if (!Value(w[1], 0, 0xFFFE, "song id", &s.id)) return false;
    groups_.back().songs.push_back(s);
    block_ = Block::Song;
    return true;
  }
  if (key == "channel") {
    if (block_ != Block::Song) return Fail("'channel' outside a song");
    u32 c = 0;
    if (w.size() < 2) return Fail("'channel' needs a number");
    if (!Value(w[1], 0, 15, "channel", &c)) return false;
    // The current settings serve as defaults, so a second line for the same channel changes only
    // what it names: after program=5, a line with volume=100 keeps program 5.
    Channel& ch = groups_.back().songs.back().channels[c];
    std::map<std::string, u32> v{
        {"program", ch.program}, {"volume", ch.volume}, {"pan", ch.pan}, {"senda", ch.sendA}, {"sendb", ch.sendB}};
    if (!Options(
            w, 2,
            {{"program", {0, 127}}, {"volume", {0, 127}}, {"pan", {0, 127}}, {"senda", {0, 127}}, {"sendb", {0, 127}}},
            &v)) {
      return false;
    }
    ch = Channel{v["program"], v["volume"], v["pan"], v["senda"], v["sendb"]};
    return true;
  }
  return Fail("unknown statement '" + key + "'");
}

bool Parser::TableLine(const std::vector<std::string>& w) {
  if (w.size() < 3) return Fail("'table' needs an id and a form");
  u32 id = 0;
  if (!Value(w[1], 0, 0x7FFF, "table id", &id)) return false;
  std::vector<u8> data;
  std::vector<u32> v;
  const std::string& form = w[2];
  // The number of values the form takes. Zero stands both for bytes, which takes one or more, and
  // for an unknown form, which the next check refuses.
  const std::size_t want = form == "adsr" ? 4 : form == "decibel" ? 6 : 0;
  if (form != "bytes" && want == 0) return Fail("unknown table form '" + form + "' (bytes, adsr or decibel)");
  if (want != 0 && w.size() != 3 + want) return Fail("'" + form + "' takes " + std::to_string(want) + " values");
  if (form == "bytes" && w.size() == 3) return Fail("a table of bytes needs at least one byte");
  for (std::size_t i = 3; i < w.size(); ++i) {
    u32 x = 0;
    // Words 5 and 6 are the third and fourth values, the sustain and the release. They are 16 bits
    // wide and unsigned, while the other four are 32 bits and may be negative.
    const bool wide = form == "decibel" && i != 5 && i != 6;
    const long long hi = form == "bytes" ? 255 : wide ? 0xFFFFFFFFll : 65535;
    if (!Value(w[i], form == "bytes" ? -128 : wide ? -2147483648ll : 0, hi, "a table value", &x)) return false;
    v.push_back(x);
  }
  if (form == "bytes") {
    for (u32 x : v) data.push_back(static_cast<u8>(x));
  } else if (form == "adsr") {
    for (u32 x : v) PushLE16(data, x);
  } else {
    // 4 + 4 + 2 + 2 + 4 + 4 gives the 20 bytes of this form; the widths must agree with the ranges
    // checked above.
    PushLE32(data, v[0]), PushLE32(data, v[1]), PushLE16(data, v[2]), PushLE16(data, v[3]);
    PushLE32(data, v[4]), PushLE32(data, v[5]);
  }
  if (!tables_.emplace(id, data).second) return Fail("table " + w[1] + " is defined twice");
  // Closes the open object: a table is complete on its line, and a cmd or key line after it would
  // have nothing to belong to.
  block_ = Block::None;
  return true;
}

bool Parser::SampleLine(const std::vector<std::string>& w) {
  if (w.size() < 2) return Fail("'sample' needs an id");
  u32 id = 0;
  if (!Value(w[1], 0, 0xFFFE, "sample id", &id)) return false;
  Sample s{};
  s.length = 0;
  bool haveFormat = false, haveRate = false, haveAmplitude = false;
  // Options cannot be used here, since it reads integers only, and wave, frequency and loop take
  // other forms.
  for (std::size_t i = 2; i < w.size(); ++i) {
    const std::size_t eq = w[i].find('=');
    if (eq == std::string::npos) return Fail("unknown option '" + w[i] + "'");
    const std::string k = w[i].substr(0, eq), value = w[i].substr(eq + 1);
    if (k == "format") {
      if (value != "0" && value != "2" && value != "3") return Fail("format must be 0, 2 or 3");
      s.format = static_cast<u32>(value[0] - '0');
      haveFormat = true;
    } else if (k == "rate") {
      // Held to 24 bits, as the length is, because Write packs a byte above each of them in the
      // same word.
      if (!Value(value, 1, 0xFFFFFF, "rate", &s.rate)) return false;
      haveRate = true;
    } else if (k == "key") {
      if (!Value(value, 0, 127, "key", &s.key)) return false;
    } else if (k == "wave") {
      if (value != "sine" && value != "square" && value != "saw" && value != "noise") {
        return Fail("unknown wave '" + value + "' (sine, square, saw or noise)");
      }
      s.wave = value;
    } else if (k == "frequency") {
      char* end = nullptr;
      s.frequency = std::strtod(value.c_str(), &end);
      // Written as not greater than 0 so that NaN is refused as well; the upper bound takes care
      // of infinity.
      if (value.empty() || *end != '\0' || !(s.frequency > 0) || s.frequency > 1e6) {
        return Fail("frequency must be a number above 0");
      }
    } else if (k == "amplitude") {
      if (!Value(value, 0, 32767, "amplitude", &s.amplitude)) return false;
      haveAmplitude = true;
    } else if (k == "length") {
      if (!Value(value, 1, 0xFFFFFF, "length", &s.length)) return false;
    } else if (k == "loop") {
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos) return Fail("loop is START:LENGTH");
      if (!Value(value.substr(0, colon), 0, 0xFFFFFF, "loop start", &s.loopStart) ||
          !Value(value.substr(colon + 1), 1, 0xFFFFFF, "loop length", &s.loopLength)) {
        return false;
      }
    } else if (k == "seed") {
      if (!Value(value, 0, 0xFFFFFFFFll, "seed", &s.seed)) return false;
    } else {
      return Fail("unknown option '" + w[i] + "'");
    }
  }
  if (!haveFormat) return Fail("sample " + w[1] + " has no format");
  if (!haveRate) return Fail("sample " + w[1] + " has no rate");
  if (s.wave.empty()) return Fail("sample " + w[1] + " has no wave");
  if (s.wave != "noise" && s.frequency < 0) return Fail("sample " + w[1] + " has no frequency");
  if (!haveAmplitude) return Fail("sample " + w[1] + " has no amplitude");
  if (s.length == 0) return Fail("sample " + w[1] + " has no length");
  // A loop may end exactly with the sample: length 150 accepts 100:50 but not 100:51. Write relies
  // on this when it looks up the frame and the histories at the loop start.
  if (s.loopLength != 0 && u64{s.loopStart} + s.loopLength > s.length) return Fail("the loop ends past the sample");
  if (!samples_.emplace(id, s).second) return Fail("sample " + w[1] + " is defined twice");
  block_ = Block::None;
  return true;
}

std::vector<s16> Synthesise(const Sample& s) {
  return ZmToolTone(s.wave, s.frequency, s.amplitude, s.rate, s.length, s.seed);
}

// The id 5 and the range 0x10-0x20 become 0005 8010 0020 FFFF. An empty list is the end mark
// alone. The limits in GroupLine keep single ids below 0x8000 and marked range starts at 0xBFFF or
// below, so neither reads as the end mark.
std::vector<u8> IdList(const std::vector<IdItem>& items) {
  std::vector<u8> v;
  for (const IdItem& item : items) {
    if (item.range) {
      Push16(v, item.first | 0x8000);
      Push16(v, item.last);
    } else {
      Push16(v, item.first);
    }
  }
  Push16(v, 0xFFFF);
  return v;
}

// Offsets count from the start of the image they are stored in, and are taken from the buffer's
// size just before the data is added. Positions are kept as indexes, not pointers, because the
// buffers move as they grow. The sample data is only appended to, so it must come in empty.
void Parser::Write(SndProjectFiles* out) const {
  // Project: the group records first, then what they point at.
  std::vector<u8>& p = out->project;
  // A record is 40 bytes, and the extra 4 hold the end mark. With two groups the records are at 0
  // and 40, the mark at 80 and the first list at 84.
  p.assign(groups_.size() * 40 + 4, 0);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const Group& group = groups_[g];
    const std::size_t at = g * 40;
    // Offset of the next record. The records are adjacent, so the last group's link lands on the
    // end mark.
    Put32(p, at, static_cast<u32>(at + 40));
    Put16(p, at + 4, group.id);
    Put16(p, at + 6, group.kind);
    for (int list = 0; list < 5; ++list) {
      // Lists are made of halfwords and can stop at an odd one (an empty list is 2 bytes), so the
      // next is moved up to a multiple of 4.
      Align(p, 4);
      Put32(p, at + 8 + 4 * list, static_cast<u32>(p.size()));
      const std::vector<u8> ids = IdList(group.lists[list]);
      p.insert(p.end(), ids.begin(), ids.end());
    }
    if (group.kind == 1) {
      Align(p, 4);
      Put32(p, at + 28, static_cast<u32>(p.size()));
      std::vector<Effect> effects = group.effects;
      // The table is sorted in a copy, by number; numbers cannot repeat, so the order is the same
      // on every run.
      std::sort(effects.begin(), effects.end(), [](const Effect& a, const Effect& b) { return a.number < b.number; });
      Push16(p, static_cast<u32>(effects.size()));
      Push16(p, 0);
      for (const Effect& e : effects) {
        Push16(p, e.number);
        Push16(p, e.object);
        // With the number and the object before them, these make a 10-byte entry whose last byte
        // is zero.
        for (u32 b : {e.limit, e.priority, e.volume, e.pan, e.key, 0u}) p.push_back(static_cast<u8>(b));
      }
    } else if (group.kind == 0) {
      // Two passes over the same programs: the normal map goes to offset 28 of the record and the
      // drum map to 32. Each is written even when it has no entries, and is then just its end
      // mark.
      for (int drums = 0; drums < 2; ++drums) {
        Align(p, 4);
        Put32(p, at + 28 + 4 * drums, static_cast<u32>(p.size()));
        for (const Program& prog : group.programs) {
          if (prog.drums != (drums == 1)) continue;
          Push16(p, prog.object);
          for (u32 b : {prog.priority, prog.limit, prog.program, 0u}) p.push_back(static_cast<u8>(b));
        }
        // The end mark has the size and layout of an entry, with object 0xFFFF and program 0xFF.
        // Programs stop at 127, so no real entry looks like it.
        for (u32 b : {0xFFu, 0xFFu, 0u, 0u, 0xFFu, 0u}) p.push_back(static_cast<u8>(b));
      }
      Align(p, 4);
      Put32(p, at + 36, static_cast<u32>(p.size()));
      for (const Song& song : group.songs) {
        Push16(p, song.id);
        Push16(p, 0);
        for (const Channel& c : song.channels) {
          for (u32 b : {c.program, c.volume, c.pan, c.sendA, c.sendB}) p.push_back(static_cast<u8>(b));
        }
      }
      Push16(p, 0xFFFF);
      // A song setup is 2 + 2 + 16 * 5 = 84 bytes, and the end mark is filled up to the same size.
      // Song ids stop at 0xFFFE to keep the mark distinct.
      p.resize(p.size() + 82, 0);
    }
  }
  Put32(p, groups_.size() * 40, 0xFFFFFFFFu);  // the chain's end
  Align(p, 4);

  // Pool: four chains of records {size, id, 0, data}.
  std::vector<u8>& pool = out->pool;
  // Room for the four chain offsets, each filled in when its chain begins.
  pool.assign(16, 0);
  // The size is written last, once the padding is known, and covers the 8 bytes of size, id and
  // zero too, so adding it to the record's position gives the next record. A table of 5 bytes
  // makes 13, padded to 16. The optional header goes between the id and the data.
  auto record = [&](u32 id, const std::vector<u8>& data, const std::vector<u8>* header) {
    const std::size_t at = pool.size();
    Push32(pool, 0);
    Push16(pool, id);
    Push16(pool, 0);
    if (header != nullptr) pool.insert(pool.end(), header->begin(), header->end());
    pool.insert(pool.end(), data.begin(), data.end());
    Align(pool, 4);
    Put32(pool, at, static_cast<u32>(pool.size() - at));
  };
  Put32(pool, 0, static_cast<u32>(pool.size()));
  for (const auto& [id, data] : macros_) record(id, data, nullptr);
  // Stands where the next record's size would be and ends the chain; an empty chain consists of
  // this word alone.
  Push32(pool, 0xFFFFFFFFu);
  Put32(pool, 4, static_cast<u32>(pool.size()));
  for (const auto& [id, data] : tables_) record(id, data, nullptr);
  Push32(pool, 0xFFFFFFFFu);
  Put32(pool, 8, static_cast<u32>(pool.size()));
  for (const auto& [id, data] : keymaps_) record(id | 0x4000, data, nullptr);
  Push32(pool, 0xFFFFFFFFu);
  Put32(pool, 12, static_cast<u32>(pool.size()));
  for (const auto& [id, layer] : layers_) {
    std::vector<u8> count, data;
    Push32(count, static_cast<u32>(layer.entries.size()));
    for (const std::vector<u8>& e : layer.entries) data.insert(data.end(), e.begin(), e.end());
    // The entry count goes before the entries, so a layer with two entries takes 8 + 4 + 24 = 36
    // bytes.
    record(id | 0x8000, data, &count);
  }
  Push32(pool, 0xFFFFFFFFu);

  // Sample directory (entries, terminator, ADPCM records) and sample data.
  std::vector<u8>& dir = out->sampleDirectory;
  std::vector<u8>& data = out->sampleData;
  dir.assign((samples_.size() + 1) * 32, 0);
  // The extra 32-byte entry with id 0xFFFF ends the directory, which is why sample ids stop at
  // 0xFFFE. The ADPCM records are added behind it.
  Put16(dir, samples_.size() * 32, 0xFFFF);
  std::size_t index = 0;
  for (const auto& [id, s] : samples_) {
    const std::size_t e = 32 * index++;
    const std::vector<s16> pcm = Synthesise(s);
    Put16(dir, e, id);
    Put32(dir, e + 4, static_cast<u32>(data.size()));
    // The top byte is the key and the low 24 bits are the rate: key 60 at 32000 Hz gives
    // 0x3C007D00. The next word pairs format and length the same way, so 1000 samples in format 2
    // give 0x020003E8.
    Put32(dir, e + 12, s.key << 24 | s.rate);
    Put32(dir, e + 16, s.format << 24 | s.length);
    Put32(dir, e + 20, s.loopStart);
    Put32(dir, e + 24, s.loopLength);
    if (s.format == 2) {
      for (s16 x : pcm) Push16(data, static_cast<u16>(x));
    } else if (s.format == 3) {
      // Keeps the high byte of each sample, which gives signed 8-bit data: 0x1234 becomes 0x12.
      for (s16 x : pcm) data.push_back(static_cast<u8>(x >> 8));
    } else {
      const AdpcmSound sound = AdpcmEncode(pcm, s.rate);
      // A frame codes 14 samples in 8 bytes, and a partly filled last frame counts as whole: 14
      // samples need one frame, 15 need two.
      const u32 frames = (s.length + 13) / 14;
      data.insert(data.end(), sound.frames.begin(), sound.frames.begin() + 8 * frames);
      // Decode frame by frame for the contexts at each frame and the loop.
      std::vector<u8> info(40, 0);
      std::vector<s16> decoded;
      s16 h1 = 0, h2 = 0;
      std::vector<u8> contexts;
      for (u32 f = 0; f < frames; ++f) {
        // The context is stored before the frame is decoded, so it holds the histories a decoder
        // needs on entering that frame. For the first frame both are zero.
        Push16(contexts, static_cast<u16>(h2));
        Push16(contexts, static_cast<u16>(h1));
        contexts.push_back(sound.frames[8 * f]);
        contexts.push_back(0);
        s16 block[14];
        AdpcmDecodeFrame(&sound.frames[8 * f], sound.coefficients, &h1, &h2, block);
        decoded.insert(decoded.end(), block, block + 14);
      }
      info[2] = sound.frames[0];
      // Without a loop this is sample 0, so both predictor/scale bytes come from the first frame
      // and both loop histories are zero.
      const u32 loop = s.loopLength != 0 ? s.loopStart : 0;
      // The first byte of the frame that holds the loop start: a start at 30 is in frame 2, whose
      // first byte is at 16.
      info[3] = sound.frames[8 * (loop / 14)];
      // Taken from the decoded samples, not from pcm: the coding loses detail, and a decoder
      // jumping back has to continue from the values it would itself have produced. For a start at
      // 1 only the first history exists and the second is zero.
      Put16(info, 4, static_cast<u16>(loop >= 1 ? decoded[loop - 1] : 0));
      Put16(info, 6, static_cast<u16>(loop >= 2 ? decoded[loop - 2] : 0));
      for (int c = 0; c < 16; ++c) Put16(info, 8 + 2 * c, static_cast<u16>(sound.coefficients[c]));
      info.insert(info.end(), contexts.begin(), contexts.end());
      Align(dir, 4);
      // Samples in formats 2 and 3 have no such record and keep a zero here.
      Put32(dir, e + 28, static_cast<u32>(dir.size()));
      dir.insert(dir.end(), info.begin(), info.end());
    }
    // Makes each sample start at a multiple of 32 in the sample data, whatever the length of the
    // one before it.
    Align(data, 32);
  }

  // The sound-name script: line n names effect n.
  std::string& script = out->script;
  script.clear();
  if (!names_.empty()) {
    // Lines count from 0 and have to match the effect numbers, so gaps are filled: effects 0 "a"
    // and 2 "b" give the lines a_, unused_ and b_. The end mark after them is written even when
    // there are no effects.
    for (u32 n = 0; n <= names_.rbegin()->first; ++n) {
      const auto it = names_.find(n);
      script += (it != names_.end() ? it->second : std::string("unused")) + "_\n";
    }
  }
  script += "|";
}

}  // namespace

// A bad spec sets *error and leaves *out untouched, because nothing is written before the whole
// text has been parsed.
bool SndBuildProject(const std::string& file, const std::string& text, SndProjectFiles* out, std::string* error) {
  Parser parser(file, error);
  if (!parser.Parse(text)) return false;
  parser.Write(out);
  return true;
}

int ZmToolGenSnd(int argc, char** argv) {
  // A first operand starting with '-' is taken for an option, and there are none here, so the
  // usage is shown. Usage errors return 2 and all later failures 1.
  if (argc != 3 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: zmtool gen snd SPEC DIR\n");
    return 2;
  }
  std::string text, error, reason;
  if (HostReadTextFile(argv[1], &text, &reason, kSndMaxSpecBytes) != HostFileStatus::Ok) {
    return std::fprintf(stderr, "zmtool gen snd: %s\n", HostFileMessage(argv[1], reason).c_str()), 1;
  }
  SndProjectFiles files;
  // The message already begins with the file and line, so it gets no prefix. The images are
  // complete in memory before the folder is touched; a bad spec leaves existing output alone.
  if (!SndBuildProject(argv[1], text, &files, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  const std::string dir = argv[2];
  // A missing output folder is made, as the program's folders are.
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  // Decides instead of the result of the creation above: a folder that already exists is fine, and
  // a path that is a plain file or could not be made is caught here.
  if (!std::filesystem::is_directory(dir, made)) {
    return std::fprintf(stderr, "zmtool gen snd: '%s' is not a folder\n", argv[2]), 1;
  }
  const struct {
    const char* name;
    const std::vector<u8>* bytes;
  } images[] = {{"zarmin.proj", &files.project},
                {"zarmin.pool", &files.pool},
                {"zarmin.sdir", &files.sampleDirectory},
                {"zarmin.samp", &files.sampleData}};
  // Stops at the first file that cannot be written; the ones before it stay in the folder.
  for (const auto& image : images) {
    if (!HostReplaceFile(dir + "/" + image.name, image.bytes->data(), image.bytes->size())) {
      return std::fprintf(stderr, "zmtool gen snd: cannot write '%s/%s'\n", argv[2], image.name), 1;
    }
  }
  if (!HostReplaceFile(dir + "/script.txt", files.script.data(), files.script.size())) {
    return std::fprintf(stderr, "zmtool gen snd: cannot write '%s/script.txt'\n", argv[2]), 1;
  }
  return 0;
}
