/*
 * Builds the four pages a setup wizard starts on. Each page is a WizardPage that fills Body() and
 * the button row in its constructor, and hands each Back, Next or branch to the router through
 * RouteAndClose. The online page shows the counts pushed by the main window's change notices while
 * it is current. The welcome page marks the flow active and picks the demo or the introduction.
 * The demo and introduction pages decide, on every show, whether Back or Cancel stands in the row.
 */
#include "editors/wizard_start_pages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/node_params.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "shell/ui_text.h"

namespace {

// Back leads to recent setups only when there are setups of a finished
// wizard to go back to and the wizard was not started by the main window.
bool BackLeadsSomewhere() { return IsWizardCompleted() && !IsMainWindowAvailable(); }

// Back and Cancel share one place in the button row: Cancel stands where a
// disabled Back would be.
void ShowBackOrCancel(QPushButton& back, QPushButton& cancel) {
  // Read once so both buttons follow the same answer. With a completed wizard and no main window,
  // Back shows and Cancel hides. In every other case, Cancel shows and Back is hidden and
  // disabled.
  const bool allowed = BackLeadsSomewhere();
  back.setEnabled(allowed);
  back.setVisible(allowed);
  cancel.setVisible(!allowed);
}

// A framed pair of counts, "Loudspeakers:" and "Subwoofers:" with a control each.
QGroupBox* CountsFrame(const QString& title, const QString& mainsText, QWidget* mains, const QString& subsText,
                       QWidget* subs) {
  auto* frame = new QGroupBox(title);
  auto* grid = new QGridLayout(frame);
  auto* mainsLabel = new QLabel(mainsText);
  auto* subsLabel = new QLabel(subsText);
  // The buddy lets each label's shortcut move the focus to its control, and column 2 takes the
  // spare width so the pairs stay at the left.
  mainsLabel->setBuddy(mains);
  subsLabel->setBuddy(subs);
  grid->addWidget(mainsLabel, 0, 0);
  grid->addWidget(mains, 0, 1);
  grid->addWidget(subsLabel, 1, 0);
  grid->addWidget(subs, 1, 1);
  grid->setColumnStretch(2, 1);
  return frame;
}

}  // namespace

// --- Loudspeakers Online -------------------------------------------------------

TFormWizardNodes::TFormWizardNodes(TFormQELMain& main) : WizardPage(main, PageClass::WizardNodes, CloseRule::EndOnly) {
  setWindowTitle(Str(32));
  LabelMains = new QLabel(QStringLiteral("0"));
  LabelMains->setObjectName(QStringLiteral("LabelMains"));
  LabelSubs = new QLabel(QStringLiteral("0"));
  LabelSubs->setObjectName(QStringLiteral("LabelSubs"));
  Body()->addWidget(CountsFrame(Str(33), Str(34), LabelMains, Str(35), LabelSubs));
  Body()->addWidget(MakeTip(Str(38)));
  Body()->addStretch(1);
  ButtonCancel = AddButton(36, [this] { Cancel(); });
  // The page has nothing to go back to.
  ButtonBack = AddButton(12, [] {});
  ButtonBack->setEnabled(false);
  ButtonNext = AddButton(37, [this] { Next(); });
  ButtonNext->setDefault(true);
  setMinimumWidth(420);
  // The page is the connection's context, so the connection ends with the page. Notices that
  // arrive while another page is current are dropped, and the labels keep their last counts.
  connect(&main.Changes(), &ChangeNotices::OnlineCounts, this, [this](int mains, int subwoofers) {
    if (IsCurrent()) ShowCounts(mains, subwoofers);
  });
}

void TFormWizardNodes::ShowCounts(int mains, int subwoofers) {
  LabelMains->setText(QString::number(mains));
  LabelSubs->setText(QString::number(subwoofers));
}

void TFormWizardNodes::Next() {
  // Through the broadcast address, every node gets the mode call with all three flags false before
  // the router moves on.
  SetNodeMode(kBroadcastAddress, false, false, false);
  RouteAndClose(IsWizardCompleted() ? SetupWizardStep::RecentSetups : SetupWizardStep::Welcome);
}

// --- welcome -------------------------------------------------------------------------

TFormWizardWelcome::TFormWizardWelcome(TFormQELMain& main)
    : WizardPage(main, PageClass::WizardWelcome, CloseRule::AskEndOnly) {
  setWindowTitle(Str(48));
  Body()->addWidget(MakeTip(Str(51)));
  Body()->addSpacing(16);
  Body()->addStretch(1);
  ButtonCancel = AddButton(9203, [this] { Cancel(); });
  ButtonRun = AddButton(49, [this] { RunWizard(); });
  ButtonRun->setDefault(true);
  setMinimumWidth(460);
}

void TFormWizardWelcome::RunWizard() {
  // Set before either branch, so the demo and the introduction both run with the flow marked
  // active.
  SetWizardFlowActive(true);
  // Offline goes to the demo page and returns before the session reset, which only the online path
  // does.
  if (IsOffline()) {
    RouteAndClose(SetupWizardStep::DemoAtFirstRun);
    return;
  }
  ResetSessionState();
  RouteAndClose(SetupWizardStep::IntroAtFirstRun);
}

// --- demo --------------------------------------------------------------------------------

TFormWizardDemo::TFormWizardDemo(TFormQELMain& main) : WizardPage(main, PageClass::WizardDemo) {
  setWindowTitle(Str(10));
  SpinLoudspeakers = new QSpinBox;
  SpinLoudspeakers->setObjectName(QStringLiteral("SpinLoudspeakers"));
  SpinLoudspeakers->setRange(1, 25);
  SpinLoudspeakers->setToolTip(Str(17));
  SpinSubwoofers = new QSpinBox;
  SpinSubwoofers->setObjectName(QStringLiteral("SpinSubwoofers"));
  SpinSubwoofers->setRange(0, 5);
  SpinSubwoofers->setToolTip(Str(18));
  Body()->addWidget(CountsFrame(Str(16), Str(14), SpinLoudspeakers, Str(15), SpinSubwoofers));
  Body()->addWidget(MakeTip(Str(19)));
  Body()->addStretch(1);
  ButtonCancel = AddButton(11, [this] { Cancel(); });
  ButtonBack = AddButton(12, [this] { BackClick(); });
  ButtonNext = AddButton(13, [this] { NextClick(); });
  ButtonNext->setDefault(true);
  setMinimumWidth(420);
}

void TFormWizardDemo::showEvent(QShowEvent* event) {
  // Read on every show. The two-way count seeds the loudspeaker box, and QSpinBox clamps to its
  // range, so a count of 0 shows as 1 and 30 shows as 25.
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  SpinLoudspeakers->setValue(twoWay);
  SpinSubwoofers->setValue(subwoofers);
  ShowBackOrCancel(*ButtonBack, *ButtonCancel);
  WizardPage::showEvent(event);
}

void TFormWizardDemo::NextClick() {
  // The three-way count passed is always 0, so the demo holds only the two-way loudspeakers and
  // subwoofers chosen here.
  StartDemo(SpinLoudspeakers->value(), 0, SpinSubwoofers->value());
  RouteAndClose(SetupWizardStep::Intro);
}

void TFormWizardDemo::BackClick() {
  // The same test that decides Back's visibility, so a call while Back is hidden does nothing.
  if (BackLeadsSomewhere()) RouteAndClose(SetupWizardStep::RecentSetups);
}

// --- introduction ------------------------------------------------------------------------

TFormWizardIntro::TFormWizardIntro(TFormQELMain& main) : WizardPage(main, PageClass::WizardIntro) {
  setWindowTitle(Str(64));
  const QString paragraphs = Str(69) + QStringLiteral("\n\n") + Str(70) + QStringLiteral("\n\n") + Str(71) +
                             QStringLiteral("\n\n") + Str(72);
  Body()->addWidget(MakeTip(paragraphs));
  Body()->addStretch(1);
  ButtonCancel = AddButton(65, [this] { Cancel(); });
  ButtonBack = AddButton(66, [this] { BackClick(); });
  ButtonRapid = AddButton(67, [this] { RapidClick(); });
  ButtonManual = AddButton(68, [this] { ManualClick(); });
  setMinimumWidth(520);
}

void TFormWizardIntro::showEvent(QShowEvent* event) {
  ShowBackOrCancel(*ButtonBack, *ButtonCancel);
  WizardPage::showEvent(event);
}

void TFormWizardIntro::RapidClick() { RouteAndClose(SetupWizardStep::RapidPreset); }

void TFormWizardIntro::ManualClick() { RouteAndClose(SetupWizardStep::SignalNewLayout); }

void TFormWizardIntro::BackClick() {
  // Offline, Back returns to the demo page; online, it returns to recent setups.
  if (BackLeadsSomewhere()) RouteAndClose(IsOffline() ? SetupWizardStep::Demo : SetupWizardStep::RecentSetups);
}
