/*
 * Pages offering one choice of two, shared by the signal-format and AES cable-mode wizard steps.
 * The base class builds a bold heading, a framed pair of radios, a tip, the progress gauge and
 * Back, Next and Cancel. Each subclass maps the radios onto one engine setting through
 * EngineHoldsSecond and HandToEngine, and routes Back and Next. Each show copies the engine's
 * value into the radios, and a user click hands it back only when it differs.
 */
#include "editors/wizard_format_pages.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/cabling.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/ui_text.h"

namespace {

// Paragraphs of the string table, an empty line between them.
QString Paragraphs(std::initializer_list<int> ids) {
  QStringList parts;
  for (int id : ids) parts << Str(id);
  // For example, ids {88, 89, 90} give their three strings with one blank line between each pair
  // and none at the end.
  return parts.join(QStringLiteral("\n\n"));
}

constexpr int kGaugeText = 9230;  // "Wizard Progress (2/7)"
constexpr int kGaugeValue = 2;

}  // namespace

FormatChoicePage::FormatChoicePage(TFormQELMain& main, PageClass page, const Texts& texts) : WizardPage(main, page) {
  setWindowTitle(Str(texts.caption));
  auto* heading = MakeTip(Str(texts.heading));
  heading->setObjectName(QStringLiteral("Heading"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  Body()->addWidget(heading);

  Frame = new QGroupBox(Str(texts.frame), this);
  auto* frameLayout = new QVBoxLayout(Frame);
  FirstRadio = new QRadioButton(Str(texts.first), Frame);
  SecondRadio = new QRadioButton(Str(texts.second), Frame);
  frameLayout->addWidget(FirstRadio);
  frameLayout->addWidget(SecondRadio);
  // A QButtonGroup is exclusive by default, so checking one radio unchecks the other; ids 0 and 1
  // follow FirstRadio and SecondRadio.
  Choice = new QButtonGroup(this);
  Choice->addButton(FirstRadio, 0);
  Choice->addButton(SecondRadio, 1);
  Body()->addWidget(Frame);
  Body()->addWidget(MakeTip(texts.tip));
  Body()->addStretch(1);
  Gauge = MakeGauge(Str(kGaugeText), kGaugeValue);
  Body()->addWidget(Gauge);

  // AddButton places each button after the row's leading stretch, so Back, Next and Cancel sit at
  // the right in that order.
  ButtonBack = AddButton(texts.back, [this] { Back(); });
  ButtonNext = AddButton(texts.next, [this] { Next(); });
  ButtonCancel = AddButton(texts.cancel, [this] { Cancel(); });
  // AddButton turns autoDefault off for every button, so Next is the only default.
  ButtonNext->setDefault(true);

  OnUserClick(*FirstRadio, this, [this] { UserPicked(); });
  OnUserClick(*SecondRadio, this, [this] { UserPicked(); });
  setMinimumWidth(520);
}

// The engine's choice, set without the click handler: coming back to the
// page must not empty the cables the user has named since.
void FormatChoicePage::showEvent(QShowEvent* event) {
  const bool second = EngineHoldsSecond();
  SetCheckedDetached(*FirstRadio, !second);
  SetCheckedDetached(*SecondRadio, second);
  // The base showEvent then installs the page's key filter on every child, the radios included.
  WizardPage::showEvent(event);
}

// Only a change of choice reaches the engine; a click on the checked radio changes nothing.
void FormatChoicePage::UserPicked() {
  const bool second = SecondRadio->isChecked();
  // For example, the engine holds digital (false) and the user clicks Analog: second is true, it
  // differs, and HandToEngine(true) runs.
  if (second != EngineHoldsSecond()) HandToEngine(second);
}

// --- signal format ---------------------------------------------------------------

TFormWizardSignal::TFormWizardSignal(TFormQELMain& main)
    : FormatChoicePage(main, PageClass::WizardSignal, {128, 129, 130, 131, 132, 133, 134, 135, Str(136)}) {
  FirstRadio->setObjectName(QStringLiteral("RadioDigital"));
  SecondRadio->setObjectName(QStringLiteral("RadioAnalog"));
}

// Analog is the second choice, so the engine holds it whenever the cabling is not digital.
bool TFormWizardSignal::EngineHoldsSecond() const { return !IsDigitalCabling(); }

void TFormWizardSignal::HandToEngine(bool analog) { SetSignalType(analog); }

// The DSP subwoofer has digital inputs only: analog cabling cannot feed it.
void TFormWizardSignal::Next() {
  if (RadioAnalog()->isChecked()) {
    int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
    GetNodeCounts(twoWay, threeWay, subwoofers);
    if (subwoofers > 0) {
      // The message shows and no route is taken, so the page stays open.
      Main().ShowInfoMessage(4634);
      return;
    }
    RouteAndClose(SetupWizardStep::CablesForward);
  } else {
    // Digital continues to the AES cable-mode page; analog skips that page.
    RouteAndClose(SetupWizardStep::Aes);
  }
}

void TFormWizardSignal::Back() { RouteAndClose(SetupWizardStep::Intro); }

// --- AES/EBU cable mode ---------------------------------------------------------------

TFormWizardAES::TFormWizardAES(TFormQELMain& main)
    : FormatChoicePage(main, PageClass::WizardAES, {80, 81, 82, 83, 85, 86, 87, 84, Paragraphs({88, 89, 90})}) {
  FirstRadio->setObjectName(QStringLiteral("RadioSingleWire"));
  SecondRadio->setObjectName(QStringLiteral("RadioDualWire"));
}

bool TFormWizardAES::EngineHoldsSecond() const {
  bool dual = false, single = false;
  SetDualWireMode(false, dual, single);
  return dual;
}

void TFormWizardAES::HandToEngine(bool dual) {
  // single is always the inverse of dual, so the two flags are never set together.
  bool single = !dual;
  SetDualWireMode(true, dual, single);
}

// Either cable mode continues to the cables; Back returns to the signal page.
void TFormWizardAES::Next() { RouteAndClose(SetupWizardStep::CablesForward); }

void TFormWizardAES::Back() { RouteAndClose(SetupWizardStep::Signal); }
