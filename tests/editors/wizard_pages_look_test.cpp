// What a person sees of the wizard's start pages in the program's skin, one
// grab each into the screenshots folder of the build.

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "tests/editors/wizard_fixture.h"

namespace {

// Every visible button shows its whole text, the style's padding included.
void ExpectButtonTextsFit(const QWidget& page) {
  // findChildren searches the whole widget tree by default, so buttons nested inside group boxes
  // or other containers on the page are measured too.
  for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
    // Hidden buttons and buttons without text are skipped; a hidden button's width is not the one
    // the user would see.
    if (button->isHidden() || button->text().isEmpty()) continue;
    // The text's advance plus 16 pixels may not exceed the button's width; e.g. a caption 120 px
    // wide needs a button at least 136 px wide, and the failure names the caption.
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 16, button->width())
        << "'" << button->text().toStdString() << "'";
  }
}

// The tip's whole text fits its label at the width the page gives it.
void ExpectTipShownWhole(const QWidget& page) {
  // The tip is looked up by object name, so a page whose tip label carries another name fails
  // here.
  const auto* tip = page.findChild<QLabel*>(QStringLiteral("WizardTip"));
  // An ASSERT inside a void helper returns only from this helper, so the caller's remaining checks
  // still run.
  ASSERT_NE(tip, nullptr);
  // heightForWidth gives the height a word-wrapped label needs at its current width; a smaller
  // actual height means lines are cut off. Only the first 40 characters of the tip go into the
  // message.
  EXPECT_GE(tip->height(), tip->heightForWidth(tip->width())) << tip->text().left(40).toStdString();
}

class WizardPagesLookTest : public WizardLookTest {
 protected:
  // Each test calls this after its own expectations and after the screenshot is taken, so a layout
  // failure still leaves the image to look at.
  static void ExpectLooksRight(const QWidget& page) {
    EXPECT_FALSE(page.windowTitle().isEmpty());
    ExpectChildrenInsideParents(page);
    ExpectButtonTextsFit(page);
    ExpectTipShownWhole(page);
  }
};

TEST_F(WizardPagesLookTest, LoudspeakersOnlineOnceTheNodesAreFound) {
  PlaceDemoNodes();
  StartToLoudspeakersOnline();
  // One tick of the race timer makes the page count the demo nodes already placed; before it the
  // counts read 0.
  Main().Timer_RaceTimer();
  auto* page = Current<TFormWizardNodes>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Loudspeakers Online"));
  // The demo nodes placed by the fixture give three mains and one subwoofer on this page.
  EXPECT_EQ(page->LabelMains->text(), QStringLiteral("3"));
  EXPECT_EQ(page->LabelSubs->text(), QStringLiteral("1"));
  EXPECT_FALSE(page->ButtonBack->isEnabled());
  GrabScreenshot(*page, "wizard_loudspeakers_online.png");
  ExpectLooksRight(*page);
}

TEST_F(WizardPagesLookTest, Welcome) {
  BeginInDemo();
  Main().ShowSetupWizardPage(SetupWizardStep::Welcome);
  auto* page = Current<TFormWizardWelcome>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->ButtonRun->text(), QStringLiteral("Run System Setup Wizard"));
  GrabScreenshot(*page, "wizard_welcome.png");
  ExpectLooksRight(*page);
}

TEST_F(WizardPagesLookTest, RecentSetupsWithThreePathsTheFirstSelected) {
  BeginInDemo();
  std::vector<std::string> paths;
  // Every listed file is a copy of the demo fixture, so all three exist and none is dropped from
  // the list when the page opens.
  for (const char* name : {"Studio A.qel", "Mastering room.qel", "Dubbing stage 5.1.qel"}) {
    paths.push_back(SetupFiles() + "/" + name);
    WriteFile(paths.back(), ReadBytes(std::string(QEL_SHELL_FIXTURES) + "/demo.qel"));
  }
  WriteRecentList(paths);
  Main().ShowSetupWizardPage(SetupWizardStep::RecentSetups);
  auto* page = Current<TFormQELLoadList>();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->ListBox->count(), 3);
  // On entry the first row is both current and selected, and the file label shows that entry's
  // full path.
  EXPECT_EQ(page->ListBox->currentRow(), 0);
  EXPECT_TRUE(page->ListBox->item(0)->isSelected());
  EXPECT_EQ(page->LabelFile->text().toStdString(), paths[0]);
  GrabScreenshot(*page, "wizard_recent_setups.png");
  ExpectLooksRight(*page);
}

TEST_F(WizardPagesLookTest, DemoWithCancelInBacksPlace) {
  BeginInDemo();
  Main().ShowSetupWizardPage(SetupWizardStep::Demo);
  auto* page = Current<TFormWizardDemo>();
  ASSERT_NE(page, nullptr);
  // Cancel is shown where Back would stand; the spin boxes allow 1 to 25 loudspeakers and at most
  // 5 subwoofers.
  EXPECT_TRUE(page->ButtonCancel->isVisible());
  EXPECT_FALSE(page->ButtonBack->isVisible());
  EXPECT_EQ(page->SpinLoudspeakers->minimum(), 1);
  EXPECT_EQ(page->SpinLoudspeakers->maximum(), 25);
  EXPECT_EQ(page->SpinSubwoofers->maximum(), 5);
  GrabScreenshot(*page, "wizard_demo.png");
  ExpectLooksRight(*page);
}

TEST_F(WizardPagesLookTest, IntroductionWithFourParagraphs) {
  BeginInDemo();
  Main().ShowSetupWizardPage(SetupWizardStep::Intro);
  auto* page = Current<TFormWizardIntro>();
  ASSERT_NE(page, nullptr);
  const auto* tip = page->findChild<QLabel*>(QStringLiteral("WizardTip"));
  ASSERT_NE(tip, nullptr);
  // Splitting on blank lines must give four paragraphs, and the plain-text format keeps the tip
  // from being read as rich text.
  EXPECT_EQ(tip->text().split(QStringLiteral("\n\n")).size(), 4);
  EXPECT_EQ(tip->textFormat(), Qt::PlainText);
  GrabScreenshot(*page, "wizard_introduction.png");
  ExpectLooksRight(*page);
}

}  // namespace
