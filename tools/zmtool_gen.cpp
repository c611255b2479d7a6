// zmtool gen: makes test data of the project's own.
//
//   zmtool gen dsp SPEC OUT          a music file (96-byte header, ADPCM frames)
//   zmtool gen dsp --decode IN OUT.wav
//   zmtool gen snd SPEC DIR          a sound project (zmtool_snd.cpp)
//   zmtool gen img|font|card|nif ... images, fonts, card files, models
//                                    (zmtool_gendata.cpp)
//
// SPEC is a mono 16-bit WAV file, or a tone spec: one "key value" pair a
// line, '#' starting a comment:
//   wave sine|square|saw|noise   (required)
//   frequency HZ                 (required but for noise)
//   amplitude 0..32767           (required)
//   rate HZ                      (required, 1..65535)
//   length SAMPLES               (required, 1..16777216)
//   seed N                       (noise only; default 1)
// The same spec always gives the same bytes. A bad spec stops with its file,
// line and reason (exit 1).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/AudioWav.h"
#include "platform/audio/DSPAdpcm.h"
#include "tools/commands.h"
#include "tools/zmtool.h"
#include "tools/zmtool_snd.h"
#include "tools/zmtool_tone.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zmtool gen dsp SPEC OUT | zmtool gen dsp --decode IN OUT.wav | zmtool gen snd SPEC DIR | "
               "zmtool gen img [--record] SPEC OUT | zmtool gen font SPEC OUT.fnt | zmtool gen card DIR | zmtool gen nif SPEC "
               "OUT\n");
  return 2;
}

struct ToneSpec {
  std::string wave;
  double frequency = -1;
  long amplitude = -1;
  long rate = -1;
  long length = -1;
  unsigned long seed = 1;
};

// Parses a whole number or a decimal; false when the text is not one.
bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(*value);
}

bool Fail(const char* file, int line, const std::string& reason) {
  std::fprintf(stderr, "%s:%d: %s\n", file, line, reason.c_str());
  return false;
}

bool ParseSpec(const char* file, const std::string& text, ToneSpec* spec) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key, value, extra;
    if (!(words >> key)) continue;
    if (!(words >> value)) return Fail(file, number, "'" + key + "' has no value");
    if (words >> extra) return Fail(file, number, "more than one value after '" + key + "'");
    double v = 0;
    const bool numeric = ParseNumber(value, &v);
    auto whole = [&](double lo, double hi) { return numeric && v == std::floor(v) && v >= lo && v <= hi; };
    if (key == "wave") {
      if (value != "sine" && value != "square" && value != "saw" && value != "noise") {
        return Fail(file, number, "unknown wave '" + value + "' (sine, square, saw or noise)");
      }
      spec->wave = value;
    } else if (key == "frequency") {
      if (!numeric || v <= 0 || v > 1e6) return Fail(file, number, "frequency must be a number above 0");
      spec->frequency = v;
    } else if (key == "amplitude") {
      if (!whole(0, 32767)) return Fail(file, number, "amplitude must be a whole number 0..32767");
      spec->amplitude = static_cast<long>(v);
    } else if (key == "rate") {
      if (!whole(1, 65535)) return Fail(file, number, "rate must be a whole number 1..65535");
      spec->rate = static_cast<long>(v);
    } else if (key == "length") {
      if (!whole(1, 16777216)) return Fail(file, number, "length must be a whole number of samples 1..16777216");
      spec->length = static_cast<long>(v);
    } else if (key == "seed") {
      if (!whole(0, 4294967295.0)) return Fail(file, number, "seed must be a whole number 0..4294967295");
      spec->seed = static_cast<unsigned long>(v);
    } else {
      return Fail(file, number, "unknown key '" + key + "'");
    }
  }
  const int end = number + 1;
  if (spec->wave.empty()) return Fail(file, end, "missing 'wave'");
  if (spec->wave != "noise" && spec->frequency < 0) return Fail(file, end, "missing 'frequency'");
  if (spec->amplitude < 0) return Fail(file, end, "missing 'amplitude'");
  if (spec->rate < 0) return Fail(file, end, "missing 'rate'");
  if (spec->length < 0) return Fail(file, end, "missing 'length'");
  return true;
}

std::vector<s16> Synthesise(const ToneSpec& spec) {
  return ZmToolTone(spec.wave, spec.frequency, static_cast<double>(spec.amplitude), static_cast<double>(spec.rate),
                    static_cast<std::size_t>(spec.length), static_cast<u32>(spec.seed));
}

int Decode(const char* input, const char* output) {
  std::vector<u8> file;
  if (!ZmToolReadFile("gen dsp", input, &file)) return kZmToolFailed;
  AdpcmSound sound;
  std::string error;
  if (!AdpcmReadFile(file, &sound, &error)) return std::fprintf(stderr, "%s: %s\n", input, error.c_str()), 1;
  const std::vector<s16> samples = AdpcmDecode(sound);
  HostWavWriter wav;
  if (!wav.Open(output, 1, sound.rate)) return std::fprintf(stderr, "zmtool gen dsp: cannot write '%s'\n", output), 1;
  wav.Write(samples.data(), samples.size());
  wav.Close();
  return 0;
}

int GenDsp(int argc, char** argv) {
  if (argc != 3) return Usage();
  if (argv[1][0] == '-') return Usage();
  std::vector<u8> input;
  if (!ZmToolReadFile("gen dsp", argv[1], &input)) return kZmToolFailed;
  std::vector<s16> samples;
  u32 rate = 0;
  if (input.size() >= 4 && std::memcmp(input.data(), "RIFF", 4) == 0) {
    std::string error;
    if (!HostWavReadMono16(input, &samples, &rate, &error)) {
      return std::fprintf(stderr, "%s:1: %s\n", argv[1], error.c_str()), 1;
    }
    if (rate == 0 || rate > 65535) return std::fprintf(stderr, "%s:1: rate %u is not 1..65535\n", argv[1], rate), 1;
  } else {
    ToneSpec spec;
    if (!ParseSpec(argv[1], std::string(input.begin(), input.end()), &spec)) return 1;
    samples = Synthesise(spec);
    rate = static_cast<u32>(spec.rate);
  }
  const std::vector<u8> file = AdpcmWriteFile(AdpcmEncode(samples, rate));
  if (!ZmToolWriteFile("gen dsp", argv[2], file.data(), file.size())) return kZmToolFailed;
  return 0;
}

}  // namespace

int ZmToolGen(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "dsp") == 0) {
    if (argc == 5 && std::strcmp(argv[2], "--decode") == 0) return Decode(argv[3], argv[4]);
    return GenDsp(argc - 1, argv + 1);
  }
  if (argc >= 2 && std::strcmp(argv[1], "snd") == 0) return ZmToolGenSnd(argc - 1, argv + 1);
  const int data = ZmToolGenData(argc, argv);
  return data >= 0 ? data : Usage();
}
