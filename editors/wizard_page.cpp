#include "editors/wizard_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/program_end.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"

WizardPage::WizardPage(TFormQELMain& main, PageClass page, CloseRule rule)
    : main_(main), page_(page), rule_(rule) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QString::fromLatin1(PageClassName(page)));
  auto* outer = new QVBoxLayout(this);
  body_ = new QVBoxLayout;
  outer->addLayout(body_, 1);
  buttons_ = new QHBoxLayout;
  buttons_->addStretch(1);
  outer->addLayout(buttons_);
}

WizardPage::~WizardPage() { ClearPageVariable(page_, this); }

bool WizardPage::IsCurrent() const { return main_.CurrentForm() == this; }

void WizardPage::RouteAndClose(SetupWizardStep step) {
  main_.ShowSetupWizardPage(step);
  close();
}

void WizardPage::RouteAcousticAndClose(AcousticWizardStep step) {
  main_.ShowAcousticWizardPage(step);
  close();
}

bool WizardPage::AskToLeave() { return main_.AskConfirmation(4099); }

void WizardPage::SaveNewSetupThenStep(SetupWizardStep step) {
  // The reset clears the saved flag, so only a completed Save As sets it again.
  ResetVolumeDefaultsForNewSetup();
  main_.SaveFile(true);
  if (!IsSetupSaved()) return;
  main_.OpenSetupFileByName(GetSetupFilePath());
  MarkWizardCompleted();
  RouteAndClose(step);
}

QPushButton* WizardPage::AddButton(int textId, const std::function<void()>& clicked) {
  auto* button = new QPushButton(Str(textId), this);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [clicked] { clicked(); });
  buttons_->addWidget(button);
  return button;
}

WizardPage::WalkButtons WizardPage::AddWalkButtons(const int (&textIds)[3], const std::function<void()>& back,
                                                   const std::function<void()>& next,
                                                   const std::function<void()>& cancel) {
  const WalkButtons buttons{AddButton(textIds[0], back), AddButton(textIds[1], next), AddButton(textIds[2], cancel)};
  buttons.back->setObjectName(QStringLiteral("ButtonBack"));
  buttons.next->setObjectName(QStringLiteral("ButtonNext"));
  buttons.cancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons.next->setDefault(true);
  return buttons;
}

QLabel* WizardPage::MakeTip(const QString& text) const {
  QLabel* tip = PlainLabel(text);
  tip->setWordWrap(true);
  tip->setObjectName(QStringLiteral("WizardTip"));
  return tip;
}

WizardPage::SignalFoot WizardPage::AddSignalFoot(const QString& title, const QString& toggleText,
                                                 const char* toggleName, const QString& toggleTip,
                                                 const QString& pageTip) {
  SignalFoot foot{};
  foot.group = new QGroupBox(title, this);
  foot.group->setObjectName(QStringLiteral("GroupBoxSignal"));
  auto* signal = new QHBoxLayout(foot.group);
  foot.toggle = new QPushButton(toggleText);
  foot.toggle->setObjectName(QString::fromLatin1(toggleName));
  foot.toggle->setCheckable(true);
  foot.toggle->setAutoDefault(false);
  signal->addWidget(foot.toggle);
  signal->addWidget(MakeTip(toggleTip), 1);
  Body()->addWidget(foot.group);

  foot.tip = MakeTip(pageTip);
  Body()->addWidget(foot.tip);
  Body()->addStretch(1);
  return foot;
}

void WizardPage::FitTipsHeight() {
  layout()->activate();
  const int needed = layout()->totalHeightForWidth(width());
  if (needed > 0) {
    setMinimumHeight(needed);
    if (height() < needed) resize(width(), needed);
  }
}

QProgressBar* WizardPage::MakeGauge(const QString& text, int value) const {
  auto* gauge = new QProgressBar;
  gauge->setRange(0, 7);
  gauge->setValue(value);
  gauge->setFormat(text);
  gauge->setTextVisible(true);
  gauge->setAlignment(Qt::AlignCenter);  // the skin sets no text position: it would sit at the top left
  return gauge;
}

void WizardPage::closeEvent(QCloseEvent* event) {
  bool current = false;
  const auto ask = [this, &current] {
    current = IsCurrent();
    const bool asks = rule_ == CloseRule::Ask || rule_ == CloseRule::AskEndOnly || rule_ == CloseRule::AskAcoustic ||
                      rule_ == CloseRule::AskThenMain;
    return !current || !asks || AskToLeave();
  };
  closing_.AskThenClose(*event, ask, [this, &current] { Closed(current); });
}

void WizardPage::Closed(bool wasCurrent) {
  ClearPageVariable(page_, this);
  if (rule_ == CloseRule::EditorDialog) {
    main_.ShowSetupEditorPage(SetupEditorStep::BackToEditor);
    return;
  }
  if (!wasCurrent) return;
  LeavingCurrent();
  if (rule_ == CloseRule::AskAcoustic) {
    // The acoustic wizard runs over a setup that is open (and saved): quitting
    // it returns to the main window even at first run.
    main_.ShowAcousticWizardPage(AcousticWizardStep::Main);
  } else if (rule_ == CloseRule::Quiet || rule_ == CloseRule::AskThenMain) {
    // The setup is saved by then, first run or not: the main window shows it.
    main_.ShowSetupWizardPage(SetupWizardStep::Main);
  } else if (rule_ == CloseRule::AlwaysEnd || !IsMainWindowAvailable()) {
    EndProgramNow();
  } else if (rule_ == CloseRule::Ask) {
    main_.ShowSetupWizardPage(SetupWizardStep::Main);
  }
}

// Esc goes through the close question like the close box, never a bare hide.
void WizardPage::reject() { close(); }

void WizardPage::showEvent(QShowEvent* event) {
  WatchKeys();
  QDialog::showEvent(event);
}

void WizardPage::WatchKeys() {
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

namespace {
constexpr char kEscapeKey = 27;

bool IsInPopup(QObject* watched) {
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && widget->window()->windowType() == Qt::Popup;
}
}  // namespace

bool WizardPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (OpenHelpOnF1(*key, PageClassName(page_))) return true;
    // A key meant for an open list or menu stays there: Esc closes the popup and nothing else.
    if (QApplication::activePopupWidget() || IsInPopup(watched)) return QDialog::eventFilter(watched, event);
    // Enter presses the button that has the keyboard, as Space does: never the
    // default button in its place (Back's focus mark, and Next run).
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && button->hasFocus()) {
      if (button->isEnabled()) button->click();
      return true;
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      // Esc in a typed field abandons the entry, not the wizard.
      if (auto* typed = watched->findChild<TypedField*>(QString(), Qt::FindDirectChildrenOnly)) {
        typed->Type(kEscapeKey);
      } else {
        close();
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
