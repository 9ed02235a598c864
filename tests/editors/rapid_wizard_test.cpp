// The rapid cabling wizard from the introduction's Rapid Cabling Wizard to
// the choice of the acoustic method, led by the pages' own buttons through
// the router, online and in demo mode.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <filesystem>

#include "editors/wizard_start_pages.h"
#include "editors/wizard_summary_pages.h"
#include "engine/groups.h"
#include "engine/setup_file.h"
#include "engine/text_field.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/rapid_fixture.h"

namespace {

class RapidWizardTest : public RapidFixture<EditorTest>, public ::testing::WithParamInterface<bool> {};

TEST_P(RapidWizardTest, FromTheIntroductionToTheAcousticMethod) {
  const bool online = GetParam();
  if (online) {
    OpenRapidOnline();
  } else {
    OpenRapidInDemo();
  }
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowSetupWizardPage(SetupWizardStep::Intro);
  auto* intro = PageOf<TFormWizardIntro>(PageClass::WizardIntro);
  ASSERT_NE(intro, nullptr);
  intro->RapidClick();
  DeleteClosedWindows();

  auto* preset = PageOf<TFormRapidSystem>(PageClass::RapidSystem);
  ASSERT_NE(preset, nullptr);
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::RapidSystem));
  preset->ComboBoxSystems->setCurrentIndex(kPreset51);
  preset->ButtonNext->click();
  DeleteClosedWindows();

  // Each loudspeaker takes the first position left.
  int marked = 0;
  while (IsCurrentPage(Main(), PageClass::RapidMark) && marked < 10) {
    ToneOver();
    PageOf<TFormRapidMark>(PageClass::RapidMark)->ButtonNext->click();
    DeleteClosedWindows();
    ++marked;
  }
  EXPECT_EQ(marked, 5);
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::WizardConnectionResult));
  auto* summary = PageOf<TFormWizardConnectionResult>(PageClass::WizardConnectionResult);
  ASSERT_NE(summary, nullptr);

  const std::string target = SetupFiles() + "/rapid-done.qel";
  files.saves.push_back(target);
  summary->ButtonNext->click();
  DeleteClosedWindows();
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardToAcoustic));
  EXPECT_EQ(GetSetupFilePath(), target);
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(IsWizardCompleted());

  // Opened from the file: the five positions and the preset's groups.
  std::vector<std::string> names;
  for (const LoudspeakerRecord& r : EngineState().twoWay) names.push_back(GetFieldText(r.name));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Center Front", "Left Front", "Left Rear", "Right Front", "Right Rear"}));
  std::string first;
  GetGroupNameByIndex(first, 0);
  EXPECT_EQ(first, "Surround");
  EXPECT_EQ(ends, 0);
}

INSTANTIATE_TEST_SUITE_P(OnlineAndDemo, RapidWizardTest, ::testing::Bool());

}  // namespace
