// What a person sees of the cabling pages of the setup wizard in the
// program's skin, on the studio setup online. The grabs go to the build's
// screenshots folder.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "tests/editors/setup_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

template <class Page>
Page& Shown(PageClass page) {
  Page* shown = PageOf<Page>(page);
  EXPECT_NE(shown, nullptr);
  EXPECT_TRUE(shown && shown->isVisible());
  return *shown;
}

// Every button shows its whole text, every frame its whole title.
void ExpectTextsFit(const QWidget& page) {
  for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
    if (button->isHidden() || button->text().isEmpty()) continue;
    const int indicator = qobject_cast<const QRadioButton*>(button) ? 24 : 20;
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + indicator, button->width())
        << "'" << button->text().toStdString() << "'";
  }
  for (const QGroupBox* box : page.findChildren<QGroupBox*>()) {
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_LE(QFontMetrics(bold).horizontalAdvance(box->title()), box->width() - 16)
        << "'" << box->title().toStdString() << "'";
  }
}

}  // namespace

TEST_F(SetupLookTest, SignalFormat) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowSetupWizardPage(22);
  auto& page = Shown<TFormWizardSignal>(PageClass::WizardSignal);
  Grab(page, "wizard_signal_format.png");
  EXPECT_EQ(page.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Audio Signal Format"));
  EXPECT_EQ(page.RadioDigital()->text(), QStringLiteral("AES/EBU Digital"));
  EXPECT_TRUE(page.RadioDigital()->isChecked());
  EXPECT_EQ(page.Gauge->text(), QStringLiteral("Wizard Progress (2/7)"));
  ExpectNothingClipped(page);
  ExpectTextsFit(page);
}

TEST_F(SetupLookTest, AesMode) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowSetupWizardPage(10);
  auto& page = Shown<TFormWizardAES>(PageClass::WizardAES);
  Grab(page, "wizard_aes_mode.png");
  EXPECT_EQ(page.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - AES Mode Selection"));
  EXPECT_TRUE(page.RadioSingleWire()->isChecked());
  EXPECT_EQ(page.Gauge->text(), QStringLiteral("Wizard Progress (2/7)"));
  ExpectNothingClipped(page);
  ExpectTextsFit(page);
}

TEST_F(SetupLookTest, CableSummary) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowSetupWizardPage(13);
  auto& page = Shown<TFormWizardCableResult>(PageClass::WizardCableResult);
  page.ListCables->setCurrentRow(0);
  Grab(page, "wizard_cable_summary.png");
  EXPECT_EQ(page.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - System Cabling Summary"));
  EXPECT_EQ(page.ListCables->count(), 2);
  EXPECT_EQ(page.Gauge->text(), QStringLiteral("Wizard Progress (4/7)"));
  EXPECT_TRUE(page.ButtonDeleteCable->isEnabled());
  ExpectNothingClipped(page);
  ExpectTextsFit(page);
}

TEST_F(SetupLookTest, ConnectionSummary) {
  for (bool rapid : {false, true}) {
    Restart();
    OpenStudioOnline();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(ShowConnectionSummary(Main(), rapid), nullptr);
    auto& page = Shown<TFormWizardConnectionResult>(PageClass::WizardConnectionResult);
    Grab(page, rapid ? "wizard_connection_summary_rapid.png" : "wizard_connection_summary.png");
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - System Audio Connections"));
    QTreeWidget& list = *page.ListViewConnections;
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("Left [BM]"));
    EXPECT_EQ(list.topLevelItem(1)->text(1), QStringLiteral("Mirel [214051], Mirel, 214051"));
    EXPECT_EQ(list.topLevelItem(2)->text(0) + list.topLevelItem(2)->text(1), QString());
    // Every row lies within the list's view: the last one too.
    const QRect last = list.visualItemRect(list.topLevelItem(list.topLevelItemCount() - 1));
    EXPECT_TRUE(list.viewport()->rect().contains(last)) << rapid;
    EXPECT_EQ(page.Gauge->text(), rapid ? QStringLiteral("Wizard Progress (4/4)") : QStringLiteral("Wizard Progress (6/7)"));
    EXPECT_EQ(page.ButtonNext->text(), rapid ? QStringLiteral("Finish") : QStringLiteral("Next >"));
    ExpectNothingClipped(page);
    ExpectTextsFit(page);
  }
}
