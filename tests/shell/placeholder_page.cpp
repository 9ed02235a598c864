#include "tests/shell/placeholder_page.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/main_window.h"
#include "shell/manual_opener.h"

namespace {

// A function-local static, so one hook serves every placeholder; it stays empty until
// SetHandlerHook fills it, and while empty Run only records.
PlaceholderPage::HandlerHook& Hook() {
  static PlaceholderPage::HandlerHook hook;
  return hook;
}

// The router's name as written into the detail label, for example "acoustic wizard" for
// Router::AcousticWizard.
const char* RouterName(PlaceholderPage::Router router) {
  switch (router) {
    case PlaceholderPage::Router::SetupWizard: return "setup wizard";
    case PlaceholderPage::Router::SetupEditor: return "System Setup editor";
    case PlaceholderPage::Router::AcousticWizard: return "acoustic wizard";
  }
  return "";
}

// Where the placeholder leads: the step the real page routes to when it
// closes, so that a stand-in does not strand the editor.
std::function<void()> Return(const RoutedPageRequest& request) {
  // Only the System Setup editor's steps get their own return; any other router, or an editor step
  // not listed, falls back to the request's backToMain. For example, step 3 opened by the editor
  // returns to the editor, while step 3 opened by the setup wizard goes to the main window.
  if (request.router == RoutedPage::Router::SetupEditor) {
    switch (request.step) {
      // The editor's pages come back to it when they close.
      case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        return [] { FormQELMain->ShowSetupEditorPage(SetupEditorStep::BackToEditor); };
      case 17: return [] { FormQELMain->ShowSetupEditorPage(SetupEditorStep::BackFromReplace); };
      // The report's step brings the editor back itself once the loop returns;
      // the response view only closes over the acoustic editor.
      case 11: case 19: return [] {};
      default: break;
    }
  }
  return request.backToMain;
}

}  // namespace

PlaceholderPage::PlaceholderPage(const RoutedPageRequest& request)
    : PlaceholderPage(request.page, request.router, request.step, Return(request), request.modal) {}

// leave_ is moved in and run at most once, guarded by leaving_ in Leave and Closing.
PlaceholderPage::PlaceholderPage(PageClass page, Router router, unsigned step, std::function<void()> leave,
                                 bool modal)
    : page_(page), router_(router), step_(step), leave_(std::move(leave)) {
  setObjectName(QStringLiteral("PlaceholderPage"));
  setProperty("qelPage", true);
  // Only modeless placeholders delete themselves on close; a modal one stays alive for whoever ran
  // it.
  if (!modal) setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ClassName());

  auto* title = new QLabel(ClassName());
  title->setObjectName(QStringLiteral("PlaceholderTitle"));
  auto* detail = new QLabel(QStringLiteral("Opened by step %1 of the %2.\nThis page is not part of this version yet.")
                                .arg(step)
                                .arg(QString::fromLatin1(RouterName(router))));
  detail->setObjectName(QStringLiteral("PlaceholderDetail"));
  detail->setWordWrap(true);
  button_ = new QPushButton(QStringLiteral("Back"));
  button_->setObjectName(QStringLiteral("ButtonBack"));
  // As the default button, Back is also triggered by Enter.
  button_->setDefault(true);
  connect(button_, &QPushButton::clicked, this, &PlaceholderPage::Leave);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 18);
  layout->setSpacing(12);
  layout->addWidget(title);
  layout->addWidget(detail);
  layout->addStretch();
  layout->addLayout(buttons);
  setMinimumSize(420, 190);
}

QString PlaceholderPage::ClassName() const { return QString::fromLatin1(PageClassName(page_)); }

// Returns false without recording when the class does not offer the action. Otherwise the action's
// name is appended to handlers_ before the hook runs, so a hook that reads HandlersRun already
// sees it.
bool PlaceholderPage::Run(PageAction action) {
  if (!Offers(page_, action)) return false;
  const QString handler = QString::fromLatin1(PageActionName(action));
  handlers_ << handler;
  if (Hook()) Hook()(*this, handler);
  return true;
}

void PlaceholderPage::SetHandlerHook(HandlerHook hook) { Hook() = std::move(hook); }

void PlaceholderPage::Register(PageClass page) {
  // Each request gets a new placeholder built from it, so the leave action follows that request's
  // router and step.
  SetPageFactory(page, [](const RoutedPageRequest& r) -> RoutedPage* { return new PlaceholderPage(r); });
}

void PlaceholderPage::RegisterWhereMissing() {
  // Only classes with no factory yet get the placeholder, so factories already registered are
  // kept.
  for (PageClass page : PageClassesWithoutFactory()) Register(page);
}

// Null when the class's page variable holds no page or holds a page that is not a placeholder.
PlaceholderPage* PlaceholderOf(PageClass page) { return dynamic_cast<PlaceholderPage*>(PageVariable(page).data()); }

void PlaceholderPage::Leave() {
  // Set before leave_ runs, so the closeEvent that close() raises does not run leave_ a second
  // time through Closing.
  if (leaving_) return;
  leaving_ = true;
  leave_();
  close();
}

void PlaceholderPage::CloseRoutedOn() {
  // Marks the page as leaving without running leave_, because a router already took the next step;
  // Closing then only clears the page variable.
  leaving_ = true;
  close();
}

void PlaceholderPage::Closing() {
  // The close box and Escape lead where the button does.
  if (!leaving_) {
    leaving_ = true;
    leave_();
  }
  // Runs on every close, whether or not leave_ ran, so the registry never keeps a pointer to a
  // closed placeholder.
  ClearPageVariable(page_, this);
}

void PlaceholderPage::closeEvent(QCloseEvent* event) {
  Closing();
  QDialog::closeEvent(event);
}

void PlaceholderPage::reject() {
  Closing();
  QDialog::reject();
}

void PlaceholderPage::keyPressEvent(QKeyEvent* event) {
  // Plain F1 opens help for the class name; Shift+F1 and every other key go on to QDialog.
  if (event->key() == Qt::Key_F1 && !(event->modifiers() & Qt::ShiftModifier)) {
    ShowHelpForWindow(PageClassName(page_));
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
