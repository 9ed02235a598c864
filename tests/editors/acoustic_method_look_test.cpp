// What a person sees of the choice of the acoustic method in the program's
// skin: the page as the Setup menu opens it on an interface with its own
// card, and the page while the card is searched for. The grabs go to the
// build's screenshots folder.

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <filesystem>

#include "editors/acoustic_method_page.h"
#include "engine/strings.h"
#include "tests/calibration/fake_capture.h"
#include "tests/editors/acoustic_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

// Looks up a string resource by its id and turns it into a QString so it can be compared with
// widget text.
QString Str(int32_t id) { return QString::fromStdString(LoadStr(id)); }

class AcousticMethodLookTest : public AcousticPagesLookTest {
 protected:
  // Goes online, then asks the main window for the method step, then fetches the page; returns
  // null after a fatal failure while going online, so each caller must assert non-null before
  // using the page.
  TFormWizardToAcoustic* OpenPage() {
    OpenAcousticOnline();
    if (HasFatalFailure()) return nullptr;
    Main().ShowSetupWizardPage(SetupWizardStep::AcousticMethod);
    return PageOf<TFormWizardToAcoustic>(PageClass::WizardToAcoustic);
  }
  // Lives as long as the fixture; the second test steers the card search through its listings and
  // its duringCount hook.
  ScopedFakeCapture capture;
};

TEST_F(AcousticMethodLookTest, TheThreeMethodsOnAnInterfaceWithItsOwnCard) {
  TFormWizardToAcoustic* page = OpenPage();
  ASSERT_NE(page, nullptr);
  GrabScreenshot(*page, "acoustic_method.png");
  EXPECT_EQ(page->windowTitle(), Str(816));
  EXPECT_EQ(page->GroupMode->title(), QStringLiteral("Acoustical Setup Wizard Mode"));
  EXPECT_EQ(page->LabelQuestion->text(), QStringLiteral("Proceed to the Acoustical Setup Wizard?"));
  EXPECT_TRUE(page->LabelQuestion->isVisible());
  // Each radio must be visible and at least as wide as its size hint, so no label is cut off; a
  // failure message names the radio.
  for (QRadioButton* radio : {page->RadioBoxManual, page->RadioBoxBalivor, page->RadioBoxBalivorDefault}) {
    EXPECT_TRUE(radio->isVisible()) << radio->text().toStdString();
    EXPECT_GE(radio->width(), radio->sizeHint().width()) << radio->text().toStdString();
  }
  EXPECT_EQ(page->RadioBoxManual->text(), QStringLiteral("Manual"));
  EXPECT_EQ(page->RadioBoxBalivor->text(), QStringLiteral("Balivor using Korvena Sound Card (Recommended)"));
  EXPECT_EQ(page->RadioBoxBalivorDefault->text(), QStringLiteral("Balivor using Current Default Sound Card"));
  EXPECT_TRUE(page->RadioBoxBalivor->isChecked());
  EXPECT_EQ(page->ButtonNo->text(), QStringLiteral("No"));
  EXPECT_EQ(page->ButtonYes->text(), QStringLiteral("Yes"));
  EXPECT_TRUE(page->ButtonNo->isVisible() && page->ButtonYes->isVisible());
  auto* tip = page->findChild<QLabel*>(QStringLiteral("WizardTip"));
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text(), Str(824));
  EXPECT_TRUE(tip->wordWrap());
  // Word wrap alone proves nothing about the layout, so the height is checked to be more than two
  // text lines.
  EXPECT_GT(tip->height(), 2 * tip->fontMetrics().height()) << "the tip stands on several lines";
  EXPECT_LE(tip->width(), page->width());
  // Both status labels stay hidden until the search is started.
  EXPECT_FALSE(page->LabelInitializing->isVisible());
  EXPECT_FALSE(page->LabelPleaseWait->isVisible());
  ExpectChildrenInsideParents(*page);
}

TEST_F(AcousticMethodLookTest, TheSearchShowsItsStatus) {
  TFormWizardToAcoustic* page = OpenPage();
  ASSERT_NE(page, nullptr);
  // Three event-loop passes let pending show and layout events settle, so the geometry taken next
  // is a stable baseline.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  const QRect before = page->geometry();
  EXPECT_EQ(page->LabelInitializing->text(), QStringLiteral("Initializing Korvena  Soundcard..."));
  EXPECT_EQ(page->LabelPleaseWait->text(), QStringLiteral("May take several seconds, please wait!"));
  // The card appears on the third pass; the first is grabbed as it stands (no events run mid-search).
  capture->listings = {FakeCapture::Listing{}, FakeCapture::Listing{},
                       FakeCapture::Devices({{"Default input", 2}, {"USB Audio CODEC", 2}})};
  // waitSecond starts true, so the check after the click fails if the search never reaches a
  // second count.
  bool initializing = false, waitShown = false, waitSecond = true;
  // Runs inside each device count. On count 2 it only records the wait label. On count 1 it
  // records both labels, saves a grab of the page, and checks that the page did not move.
  capture->duringCount = [&] {
    if (capture->countCalls == 2) waitSecond = page->LabelPleaseWait->isVisible();
    if (capture->countCalls != 1) return;
    initializing = page->LabelInitializing->isVisible();
    waitShown = page->LabelPleaseWait->isVisible();
    SaveScreenshot(page->grab(), "acoustic_method_search.png");
    EXPECT_EQ(page->geometry(), before) << "the status labels keep their place";
    ExpectChildrenInsideParents(*page);
  };
  // The click runs the search within this call. The first two listings are empty and the third has
  // a card, so the search should end on the next wizard page.
  page->ButtonYes->click();
  EXPECT_TRUE(initializing);
  EXPECT_TRUE(waitShown);
  EXPECT_FALSE(waitSecond) << "the second line blinks: shown on the first pass, hidden on the second";
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::Balivor));
}

}  // namespace
