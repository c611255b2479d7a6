// The sound-name script of the sample disc, as `zmtool gen snd` makes it from
// data/sample/loose: it ends with '|', and the engine's look-up finds the
// names the scripts use, whatever their folder and case, by their number.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/engine/Sound/sound_test_support.h"
#include "tools/zmtool_snd.h"

namespace {

class SampleSoundNamesTest : public soundtest::SoundTest {};

TEST_F(SampleSoundNamesTest, TheDiscsScriptNumbersTheEffectsTheScriptsName) {
  // This file lies in tests/engine/Sound.
  const std::filesystem::path root =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
  std::ifstream in(root / "data/sample/loose/data/sound/zarmin.snd", std::ios::binary);
  const std::string spec(std::istreambuf_iterator<char>(in), {});
  SndProjectFiles files;
  std::string error;
  ASSERT_TRUE(SndBuildProject("zarmin.snd", spec, &files, &error)) << error;
  ASSERT_FALSE(files.script.empty());
  EXPECT_EQ(files.script.back(), '|');
  MAVOSFXChannelConsole::ClearSoundNames();
  MAVOSFXChannelConsole::LoadSoundNames(files.script.data(), static_cast<u32>(files.script.size()));
  EXPECT_EQ(MAVOSFXChannelConsole::GetSoundNameCount(), 35u);
  const std::pair<const char*, s32> lookups[] = {
      {"data\\sound\\zarminstart01.sfx", 0}, {"data\\sound\\zarminstart02.sfx", 1},
      {"DATA\\SOUND\\Click.SFX", 2},         {"data\\sound\\hover.sfx", 3},
      {"data\\sound\\engine.sfx", 4},        {"data\\sound\\rumble.sfx", 5},
      {"data\\sound\\slowlane.sfx", 22},     {"data\\sound\\lanelock.sfx", 23},
      {"data\\sound\\paddle.sfx", 27},       {"boiler", 31},
      {"data\\sound\\editor\\menu.sfx", 34}, {"data\\sound\\unknown.sfx", -1},
  };
  for (const auto& [name, number] : lookups) EXPECT_EQ(MAVOSFXChannelConsole::FindSound(name, 0), number) << name;
  MAVOSFXChannelConsole::ClearSoundNames();
}

}  // namespace
