/*
 * Reads a tone description and renders it as 16-bit samples. The line loop checks each value by
 * itself; the checks after it compare keys with one another, since they may come in any order.
 * Without steps the spec is a held tone with its own length; with steps it is a tune as long as
 * their sum. Rendering relies on the length and ranges settled by parsing, so the parser has to
 * accept a spec first. ZmToolTone makes the wave, and the code here adds rests and fades.
 */
#include "tools/gen/ZMGenTone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/zmtool_tone.h"

namespace {

constexpr long kZMGenToneMaxLength = 16777216;

// Parses a whole number or a decimal; false when the text is not one.
bool ZMGenToneNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The finite test refuses "inf" and "nan", and also "1e999", which strtod turns into infinity.
  return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(*value);
}

// Goes through a double, so "1e3" and "48000.0" count as whole numbers too.
bool ZMGenToneWhole(const std::string& text, double lo, double hi, double* value) {
  return ZMGenToneNumber(text, value) && *value == std::floor(*value) && *value >= lo && *value <= hi;
}

}  // namespace

// Expects a freshly made spec: -1 and the empty wave stand for keys not given, and steps are added
// to those already there.
bool ZMGenToneParse(const std::string& file, const std::string& text, ZMGenToneSpec* spec, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  int lengthLine = 0;
  // Takes the line as an argument because the last check reports an earlier line, that of
  // 'length'.
  const auto fail = [&](int at, const std::string& reason) {
    *error = file + ":" + std::to_string(at) + ": " + reason;
    return false;
  };
  const std::string sampleRange = " 1.." + std::to_string(kZMGenToneMaxLength);
  while (std::getline(lines, line)) {
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) continue;
    const std::string& key = words[0];
    // 'note' is the one key with two values. Both counts are checked here, so the branches below
    // can read their words directly.
    const std::size_t values = key == "note" ? 2 : 1;
    if (words.size() < 1 + values) {
      return fail(number,
                  key == "note" ? "'note' needs a frequency and a number of samples" : "'" + key + "' has no value");
    }
    if (words.size() > 1 + values) return fail(number, "too many values after '" + key + "'");
    const std::string& value = words[1];
    double v = 0;
    if (key == "wave") {
      if (value != "sine" && value != "square" && value != "saw" && value != "noise") {
        return fail(number, "unknown wave '" + value + "' (sine, square, saw or noise)");
      }
      spec->wave = value;
    } else if (key == "frequency") {
      if (!ZMGenToneNumber(value, &v) || v <= 0 || v > 1e6) return fail(number, "frequency must be a number above 0");
      spec->frequency = v;
    } else if (key == "amplitude") {
      if (!ZMGenToneWhole(value, 0, 32767, &v)) return fail(number, "amplitude must be a whole number 0..32767");
      spec->amplitude = static_cast<long>(v);
    } else if (key == "rate") {
      if (!ZMGenToneWhole(value, 1, 65535, &v)) return fail(number, "rate must be a whole number 1..65535");
      spec->rate = static_cast<long>(v);
    } else if (key == "length") {
      if (!ZMGenToneWhole(value, 1, kZMGenToneMaxLength, &v)) {
        return fail(number, "length must be a whole number of samples" + sampleRange);
      }
      spec->length = static_cast<long>(v);
      lengthLine = number;
    } else if (key == "note") {
      if (!ZMGenToneNumber(value, &v) || v <= 0 || v > 1e6) {
        return fail(number, "a note's frequency must be a number above 0");
      }
      double samples = 0;
      if (!ZMGenToneWhole(words[2], 1, kZMGenToneMaxLength, &samples)) {
        return fail(number, "a note's samples must be a whole number" + sampleRange);
      }
      spec->steps.push_back({v, static_cast<long>(samples)});
    } else if (key == "rest") {
      if (!ZMGenToneWhole(value, 1, kZMGenToneMaxLength, &v)) {
        return fail(number, "a rest's samples must be a whole number" + sampleRange);
      }
      spec->steps.push_back({0, static_cast<long>(v)});
    } else if (key == "seed") {
      if (!ZMGenToneWhole(value, 0, 4294967295.0, &v)) return fail(number, "seed must be a whole number 0..4294967295");
      spec->seed = static_cast<unsigned long>(v);
    } else {
      return fail(number, "unknown key '" + key + "'");
    }
  }
  // A missing key has no line of its own, so these messages name the one after the last.
  const int end = number + 1;
  if (spec->wave.empty()) return fail(end, "missing 'wave'");
  // Tests below 0, since an amplitude of 0 is a valid value.
  if (spec->amplitude < 0) return fail(end, "missing 'amplitude'");
  if (spec->rate < 0) return fail(end, "missing 'rate'");
  if (spec->steps.empty()) {
    // Noise may go without a frequency, which then stays -1 and is handed on like that.
    if (spec->wave != "noise" && spec->frequency < 0) return fail(end, "missing 'frequency'");
    if (spec->length < 0) return fail(end, "missing 'length'");
    return true;
  }
  if (spec->frequency >= 0) return fail(end, "'frequency' is for a held tone: a tune's notes carry their own");
  // Summed in long long: 128 steps of the greatest length already make 2^31, too much for a 32-bit
  // long.
  long long sum = 0;
  bool hasNote = false;
  for (const ZMGenToneStep& step : spec->steps) {
    sum += step.samples;
    hasNote = hasNote || step.frequency > 0;
  }
  if (!hasNote) return fail(end, "a tune needs at least one note");
  if (sum > kZMGenToneMaxLength)
    return fail(end, "the notes and rests last more than " + std::to_string(kZMGenToneMaxLength) + " samples");
  // A tune's 'length' is only a cross-check: a note of 100 and a rest of 50 need 150 or no
  // 'length' at all.
  if (spec->length >= 0 && spec->length != sum) {
    return fail(lengthLine, "length " + std::to_string(spec->length) + " differs from the notes' and rests' sum " +
                                std::to_string(sum));
  }
  // Stored for ZMGenToneSamples, which reserves its output by it.
  spec->length = static_cast<long>(sum);
  return true;
}

std::vector<int16_t> ZMGenToneSamples(const ZMGenToneSpec& spec) {
  const double amplitude = static_cast<double>(spec.amplitude), rate = static_cast<double>(spec.rate);
  const u32 seed = static_cast<u32>(spec.seed);
  // A held tone is returned as ZmToolTone gives it, without fades.
  if (spec.steps.empty()) {
    return ZmToolTone(spec.wave, spec.frequency, amplitude, rate, static_cast<std::size_t>(spec.length), seed);
  }
  std::vector<int16_t> out;
  out.reserve(static_cast<std::size_t>(spec.length));
  for (const ZMGenToneStep& step : spec.steps) {
    const std::size_t count = static_cast<std::size_t>(step.samples);
    if (step.frequency <= 0) {
      out.insert(out.end(), count, 0);
      continue;
    }
    // Each note is a call of its own that is told nothing of where the last one ended; the fades
    // below bring both ends to 0 so that the joins match.
    const std::vector<int16_t> note = ZmToolTone(spec.wave, step.frequency, amplitude, rate, count, seed);
    for (std::size_t i = 0; i < count; ++i) {
      // Linear fades at both ends, in whole numbers so every build gives the
      // same samples.
      const long edge = static_cast<long>(std::min(i, count - 1 - i));
      // The edge is the distance to the nearer end: sample 0 gives 0, sample 32 half the level and
      // sample 64 the full one. A note of 100 samples gets no further than edge 49, so it peaks at
      // 49/64.
      out.push_back(edge >= kZMGenToneFade ? note[i] : static_cast<int16_t>(long{note[i]} * edge / kZMGenToneFade));
    }
  }
  return out;
}
