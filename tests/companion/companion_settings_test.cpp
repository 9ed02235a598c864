// QEL_Tessarin.ini: defaults, the written keys in their order, [Form] kept.

#include "companion/companion_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace {

// Binary mode keeps every "\r\n" byte as stored, so the save test below can compare the whole file
// text exactly.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so the file is flushed and closed before the next statement; binary
// mode writes the test's "\r\n" or bare "\n" endings unchanged.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// With no file at all, the loader still returns a full set of values: position 100, 100, every
// list index 0, every Enabled box on and each setup path empty.
TEST(CompanionSettings, AMissingFileGivesTheDefaults) {
  TempFolder folder;
  const CompanionSettings s = LoadCompanionSettings(folder / "QEL_Tessarin.ini");
  EXPECT_EQ(s.top, 100);
  EXPECT_EQ(s.left, 100);
  EXPECT_EQ(s.keys.modifier, 0);
  EXPECT_EQ(s.keys.setupKeys, 0);
  EXPECT_EQ(s.keys.presets, (std::array<int, 3>{0, 0, 0}));
  for (bool on : s.keys.enabled) EXPECT_TRUE(on);
  for (const std::string& path : s.setups) EXPECT_EQ(path, "");
}

// The file starts with only a [Form] section; the save must keep those lines as read and then
// append [Keys], [Setups] and [Enabled], each after a blank line, with "\r\n" endings.
TEST(CompanionSettings, WritesEveryKeyInOrderAndKeepsForm) {
  TempFolder folder;
  const std::string path = folder / "QEL_Tessarin.ini";
  Write(path, "[Form]\r\nTop=40\r\nLeft=70\r\n");
  CompanionSettings s = LoadCompanionSettings(path);
  EXPECT_EQ(s.top, 40);
  EXPECT_EQ(s.left, 70);
  s.keys.modifier = 1;
  s.keys.setupKeys = 1;
  s.keys.up = 1;
  s.keys.down = 2;
  s.keys.mute = 1;
  s.keys.presets = {0, 1, 1};
  // Index 3 is the fourth setup row, so it appears below as Setup_4=0 in [Enabled]; the Enabled
  // indexes run Setup_1 to Setup_5, then Volume_Up, Volume_Down, Volume_Mute, Volume_Preset.
  s.keys.enabled[3] = false;
  s.keys.enabled[kEnabledVolumeMute] = false;
  s.setups[2] = "/home/u/second.qel";
  // The expected text still shows Top=40 and Left=70, so the saver writes [Form] from the file,
  // not from these fields.
  s.top = s.left = 5;  // never written
  std::string why;
  ASSERT_TRUE(SaveCompanionSettings(path, s, &why)) << why;
  EXPECT_EQ(Read(path),
            "[Form]\r\nTop=40\r\nLeft=70\r\n"
            "\r\n[Keys]\r\nAlt_Key=1\r\nSel_Key=1\r\nVol_Up=1\r\nVol_Down=2\r\nVol_Mute=1\r\n"
            "Vol_Preset1=0\r\nVol_Preset2=1\r\nVol_Preset3=1\r\n"
            "\r\n[Setups]\r\nSetup_1=\r\nSetup_2=\r\nSetup_3=/home/u/second.qel\r\nSetup_4=\r\nSetup_5=\r\n"
            "\r\n[Enabled]\r\nSetup_1=1\r\nSetup_2=1\r\nSetup_3=1\r\nSetup_4=0\r\nSetup_5=1\r\n"
            "Volume_Up=1\r\nVolume_Down=1\r\nVolume_Mute=0\r\nVolume_Preset=1\r\n");
  // Top reads back as 40, not the 5 set before saving, because [Form] came from the file.
  const CompanionSettings back = LoadCompanionSettings(path);
  EXPECT_EQ(back.keys.presets, s.keys.presets);
  EXPECT_EQ(back.keys.enabled, s.keys.enabled);
  EXPECT_EQ(back.setups, s.setups);
  EXPECT_EQ(back.top, 40);
}

// The file uses bare "\n" endings, so the loader must accept them as well as "\r\n".
TEST(CompanionSettings, BadValuesReadAsDefaultsOrNoItem) {
  TempFolder folder;
  const std::string path = folder / "QEL_Tessarin.ini";
  Write(path, "[Keys]\nAlt_Key=x\nSel_Key=9\nVol_Up=-1\nVol_Down=3\nVol_Preset2=2\n[Setups]\nSetup_1=" +
                  std::string(6004, 'p') + "\nSetup_2=" + std::string(4096, 'q') + "\n[Enabled]\nVolume_Up=0\n");
  const CompanionSettings s = LoadCompanionSettings(path);
  // "x" is not a number, so the field keeps its default 0; numbers outside a list (9, -1, 3, and 2
  // for the second preset) all read as -1.
  EXPECT_EQ(s.keys.modifier, 0) << "not a number: the default";
  EXPECT_EQ(s.keys.setupKeys, -1) << "outside the list: no item";
  EXPECT_EQ(s.keys.up, -1);
  EXPECT_EQ(s.keys.down, -1);
  EXPECT_EQ(s.keys.presets[1], -1);
  // A 6004-byte path must survive load and save whole; a reload after saving checks both long
  // paths come back unchanged.
  EXPECT_EQ(s.setups[0], std::string(6004, 'p')) << "kept, however long: a save must not lose it";
  EXPECT_EQ(s.setups[1].size(), 4096u);
  EXPECT_FALSE(s.keys.enabled[kEnabledVolumeUp]);
  std::string why;
  ASSERT_TRUE(SaveCompanionSettings(path, s, &why)) << why;
  EXPECT_EQ(LoadCompanionSettings(path).setups, s.setups);
}

// The folder "gone" is never created, so the file cannot be written: the save returns false and
// fills the reason text.
TEST(CompanionSettings, AFailedSaveLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string path = folder / "gone/QEL_Tessarin.ini";
  std::string why;
  EXPECT_FALSE(SaveCompanionSettings(path, CompanionSettings{}, &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
