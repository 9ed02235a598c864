#pragma once
// What every setup wizard page shares: its place in the page variable, the
// question before the wizard is left, what closing a current page leads to
// (the main window, or the end of the program at first run), F1, Esc, Enter
// on a focused button (that button, never the default one in its place), and
// Back and Next handing a step to the setup wizard router before the page
// closes. A page builds its controls into Body() and ButtonRow().

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "shell/close_once.h"
#include "shell/routed_page.h"
#include "shell/router_steps.h"
#include "shell/window_registry.h"

class QBoxLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class TFormQELMain;

class WizardPage : public QDialog, public RoutedPage {
  Q_OBJECT
 public:
  // What closing the page does while it is the current page.
  enum class CloseRule {
    Ask,         // asks 4099; then the program ends at first run, else step 0
    AskEndOnly,  // asks 4099; then only the end of the program at first run
    EndOnly,     // no question; only the end of the program at first run
    AlwaysEnd,   // no question; the program ends, first run or not
    // A dialog of the System Setup editor (the editor stays the current
    // page): no question; closing it, however, brings the editor back.
    EditorDialog,
    // No question; then the setup wizard router's step 0, also at first
    // run (the choice of the acoustic method, after the setup was saved).
    Quiet,
    // The manual acoustic wizard's pages: AskToLeave, then the acoustic
    // wizard router's step 0 (the main window). The wizard runs over a saved
    // setup, so even at first run there is a main window to return to.
    AskAcoustic,
    // The acoustic wizard's summary: AskToLeave, then the setup wizard
    // router's step 0, first run or not (as AskAcoustic).
    AskThenMain,
  };

  WizardPage(TFormQELMain& main, PageClass page, CloseRule rule = CloseRule::Ask);
  ~WizardPage() override;

  QWidget* Window() override { return this; }

  PageClass Page() const { return page_; }
  CloseRule Rule() const { return rule_; }
  bool IsCurrent() const;
  // Cancel and the close box: through the close question.
  void Cancel() { close(); }

 protected:
  // A page whose mode is known only once it is made (wizard or editor dialog).
  void SetCloseRule(CloseRule rule) { rule_ = rule; }
  // Back and Next: the router's step, then the page closes (no longer
  // current, so without the question).
  void RouteAndClose(SetupWizardStep step);
  // The same through the acoustic wizard router.
  void RouteAcousticAndClose(AcousticWizardStep step);
  // The question before a current page is left (Ask, AskEndOnly,
  // AskAcoustic); false keeps the page. By default 4099, Yes/No.
  virtual bool AskToLeave();
  // The close of a current page was accepted: what the page stops or
  // switches off before the main window returns (signals, tones, modes).
  virtual void LeavingCurrent() {}
  TFormQELMain& Main() const { return main_; }
  // The end of a cabling wizard: the new setup's volume defaults, Save As,
  // and only once saved the file is opened and the router takes the step.
  void SaveNewSetupThenStep(SetupWizardStep step);

  // The page's own controls go here, above the button row.
  QVBoxLayout* Body() const { return body_; }
  // Right-aligned buttons at the bottom.
  QHBoxLayout* ButtonRow() const { return buttons_; }
  // A button with the text of the string id, added to the button row.
  QPushButton* AddButton(int textId, const std::function<void()>& clicked);
  // Back, Next (the default) and Cancel in the button row, named ButtonBack,
  // ButtonNext and ButtonCancel, with the texts of their string ids.
  struct WalkButtons {
    QPushButton* back;
    QPushButton* next;
    QPushButton* cancel;
  };
  WalkButtons AddWalkButtons(const int (&textIds)[3], const std::function<void()>& back,
                             const std::function<void()>& next, const std::function<void()>& cancel);
  // A wrapped tip in plain text (names and paths never become markup).
  QLabel* MakeTip(const QString& text) const;
  // The foot of a page that plays a test signal: the group "GroupBoxSignal"
  // with its toggle (named `toggleName`, caption `toggleText`) and the
  // toggle's tip, then the page's tip and the stretch above the buttons.
  struct SignalFoot {
    QGroupBox* group;
    QPushButton* toggle;
    QLabel* tip;
  };
  SignalFoot AddSignalFoot(const QString& title, const QString& toggleText, const char* toggleName,
                           const QString& toggleTip, const QString& pageTip);
  // Never shorter than the wrapped tips need at the page's width, whichever
  // controls are hidden; called once the page is filled.
  void FitTipsHeight();
  // The wizard progress gauge: range 0..7, the text shown on it.
  QProgressBar* MakeGauge(const QString& text, int value) const;

  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // F1, Esc and Enter reach the page before its controls.
  void WatchKeys();
  void Closed(bool wasCurrent);

  TFormQELMain& main_;
  PageClass page_;
  CloseRule rule_;
  QVBoxLayout* body_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
  CloseOnce closing_;
};
