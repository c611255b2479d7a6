// zmtool gen: makes test data of the project's own.
//
//   zmtool gen dsp SPEC OUT          a music file (96-byte header, ADPCM frames)
//   zmtool gen dsp --decode IN OUT.wav
//   zmtool gen snd SPEC DIR          a sound project (zmtool_snd.cpp)
//   zmtool gen img|font|card|nif ... images, fonts, card files, models
//                                    (zmtool_gendata.cpp)
//
// SPEC is a mono 16-bit WAV file, or a tone spec (tools/gen/ZMGenTone.h: a
// held tone, or notes and rests). The same spec always gives the same bytes.
// A bad spec stops with its file, line and reason (exit 1).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/AudioWav.h"
#include "platform/audio/DSPAdpcm.h"
#include "tools/commands.h"
#include "tools/gen/ZMGenTone.h"
#include "tools/zmtool.h"
#include "tools/zmtool_snd.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: zmtool gen dsp SPEC OUT | zmtool gen dsp --decode IN OUT.wav | zmtool gen snd SPEC DIR | "
      "zmtool gen img [--record] SPEC OUT | zmtool gen font SPEC OUT.fnt | zmtool gen card DIR | zmtool gen nif SPEC "
      "OUT\n");
  return 2;
}

int Decode(const char* input, const char* output) {
  std::vector<u8> file;
  if (!ZmToolReadFile("gen dsp", input, &file)) return kZmToolFailed;
  AdpcmSound sound;
  std::string error;
  if (!AdpcmReadFile(file, &sound, &error)) return std::fprintf(stderr, "%s: %s\n", input, error.c_str()), 1;
  const std::vector<s16> samples = AdpcmDecode(sound);
  HostWavWriter wav;
  std::string reason;
  bool written = wav.Open(output, 1, sound.rate, &reason);
  if (written) {
    wav.Write(samples.data(), samples.size());
    written = wav.Close(&reason);
  }
  if (!written) return std::fprintf(stderr, "zmtool gen dsp: cannot write '%s': %s\n", output, reason.c_str()), 1;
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
    ZMGenToneSpec spec;
    std::string error;
    if (!ZMGenToneParse(argv[1], std::string(input.begin(), input.end()), &spec, &error)) {
      return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    }
    samples = ZMGenToneSamples(spec);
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
