// The manual cabling wizard from the signal format page to the connection
// summary, led by the pages' own buttons through the router, online and in
// demo mode.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "editors/wizard_cables.h"
#include "editors/wizard_connections.h"
#include "editors/wizard_format_pages.h"
#include "editors/wizard_summary_pages.h"
#include "engine/cabling.h"
#include "engine/id_tone.h"
#include "tests/editors/cabling_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

class ManualWizardTest : public CablingPagesTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The current page's Next button, once the identification tone is over.
  template <class Page>
  void PressNext(PageClass page) {
    for (int i = 0; i < 10 && IsIdToneOn(); ++i) Main().Timer_RaceTimer();
    ASSERT_TRUE(IsCurrentPage(Main(), page)) << PageClassName(page);
    Page* current = PageOf<Page>(page);
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(current->ButtonNext->isEnabled()) << PageClassName(page);
    current->ButtonNext->click();
    DeleteClosedWindows();
  }
};

TEST_P(ManualWizardTest, FromTheSignalFormatToTheConnectionSummary) {
  const bool online = GetParam();
  if (online) {
    OpenCablingOnline(Cabling::SingleWire);
  } else {
    OpenCablingInDemo(Cabling::SingleWire);
  }
  ASSERT_FALSE(HasFatalFailure());
  // The introduction's Manual Cabling Wizard: a new layout, digital and single wire.
  Main().ShowSetupWizardPage(SetupWizardStep::SignalNewLayout);
  EXPECT_EQ(GetCableCount(), 0);
  PressNext<TFormWizardSignal>(PageClass::WizardSignal);
  PressNext<TFormWizardAES>(PageClass::WizardAES);
  ASSERT_FALSE(HasFatalFailure());

  auto* cables = PageOf<TFormWizardCables>(PageClass::WizardCables);
  ASSERT_NE(cables, nullptr);
  EXPECT_EQ(GetCableCount(), 1);
  cables->EditLeft->setText(QStringLiteral("Front Left"));
  cables->EditRight->setText(QStringLiteral("Front Right"));
  PressNext<TFormWizardCables>(PageClass::WizardCables);
  PressNext<TFormWizardCableResult>(PageClass::WizardCableResult);
  ASSERT_FALSE(HasFatalFailure());

  // Every node found is shown once, then the summary follows.
  int nodes = 0;
  while (IsCurrentPage(Main(), PageClass::WizardConnections) && nodes < 20) {
    ++nodes;
    PressNext<TFormWizardConnections>(PageClass::WizardConnections);
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_EQ(nodes, 6);  // two subwoofers and four loudspeakers
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::WizardConnectionResult));
  auto* summary = PageOf<TFormWizardConnectionResult>(PageClass::WizardConnectionResult);
  ASSERT_NE(summary, nullptr);
  ASSERT_GE(summary->ListViewConnections->topLevelItemCount(), 2);
  EXPECT_EQ(summary->ListViewConnections->topLevelItem(0)->text(0).left(10), QStringLiteral("Front Left"));
  EXPECT_TRUE(dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(OnlineAndDemo, ManualWizardTest, ::testing::Bool());

}  // namespace
