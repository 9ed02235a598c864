#include "shell/message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMoveEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "shell/ui_text.h"
#include "shell/window_placement.h"

QString BreakMessageLines(QString text) {
  const qsizetype length = text.size();
  for (const qsizetype from : {qsizetype{100}, qsizetype{200}}) {
    if (length <= from) break;
    const qsizetype blank = text.indexOf(QLatin1Char(' '), from);
    if (blank >= 0) text[blank] = QLatin1Char('\n');
  }
  return text;
}

namespace {

struct KindLook {
  QStyle::StandardPixmap icon;
  bool hasIcon;
  QDialogButtonBox::StandardButtons buttons;
  MessageDialogs::Answer escape;
};

KindLook LookOf(MessageDialogs::Kind kind) {
  using K = MessageDialogs::Kind;
  using A = MessageDialogs::Answer;
  using B = QDialogButtonBox;
  switch (kind) {
    case K::Error: return {QStyle::SP_MessageBoxCritical, true, B::Ok, A::Ok};
    case K::Warning: return {QStyle::SP_MessageBoxWarning, true, B::Ok, A::Ok};
    case K::Information: return {QStyle::SP_MessageBoxInformation, true, B::Ok, A::Ok};
    case K::Confirmation: return {QStyle::SP_MessageBoxQuestion, true, B::Yes | B::No, A::No};
    case K::YesCancel: return {QStyle::SP_MessageBoxQuestion, true, B::Yes | B::Cancel, A::Cancel};
    case K::Question: break;
  }
  // Every question wears the same icon, whatever its buttons.
  return {QStyle::SP_MessageBoxQuestion, true, B::Yes | B::No | B::Cancel, A::Cancel};
}

MessageDialogs::Answer AnswerOf(QDialogButtonBox::StandardButton button) {
  switch (button) {
    case QDialogButtonBox::Yes: return MessageDialogs::Answer::Yes;
    case QDialogButtonBox::No: return MessageDialogs::Answer::No;
    case QDialogButtonBox::Cancel: return MessageDialogs::Answer::Cancel;
    case QDialogButtonBox::Ok: return MessageDialogs::Answer::Ok;
    default: return MessageDialogs::Answer::Closed;
  }
}

// Room a box leaves around its text on the screen it opens on.
constexpr int kScreenMargin = 80;
constexpr int kNarrowestText = 200;

}  // namespace

MessageBoxWindow::MessageBoxWindow(MessageDialogs::Kind kind, const QString& caption, const QString& text,
                                   QWidget* parent)
    : QDialog(parent) {
  const KindLook look = LookOf(kind);
  answer_ = look.escape;
  setObjectName(QStringLiteral("MessageBox"));
  setWindowTitle(caption);
  setModal(true);

  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(14);
  int textColumn = 0;
  if (look.hasIcon) {
    icon_ = new QLabel;
    icon_->setObjectName(QStringLiteral("MessageIcon"));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(look.icon, nullptr, this).pixmap(side, side));
    icon_->setFixedSize(side, side);
    grid->addWidget(icon_, 0, 0, Qt::AlignTop);
    textColumn = 1;
  }
  // Some texts of the string table begin with a blank; the box does not indent them.
  qsizetype lead = 0;
  while (lead < text.size() && text[lead] == QLatin1Char(' ')) ++lead;
  text_ = new QLabel(text.mid(lead));
  text_->setObjectName(QStringLiteral("MessageText"));
  // A path or a name may hold '<' or '&'; the text is never markup.
  text_->setTextFormat(Qt::PlainText);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(text_, 0, textColumn, Qt::AlignLeft | Qt::AlignTop);

  auto* buttons = new QDialogButtonBox(look.buttons);
  buttons->setObjectName(QStringLiteral("MessageButtons"));
  buttons->setCenterButtons(true);
  grid->addWidget(buttons, 1, 0, 1, textColumn + 1);
  // Enter answers Yes or OK, as it always has.
  QPushButton* first = buttons->button(look.buttons.testFlag(QDialogButtonBox::Yes) ? QDialogButtonBox::Yes
                                                                                    : QDialogButtonBox::Ok);
  first->setDefault(true);
  first->setFocus();
  connect(buttons, &QDialogButtonBox::clicked, this, [this, buttons](QAbstractButton* button) {
    answer_ = AnswerOf(buttons->standardButton(button));
    accept();
  });

  // The skin may change the font: measure with the one the text is drawn in.
  ensurePolished();
  text_->ensurePolished();
  const int needed = TextWidthNeeded();
  QRect screenArea(0, 0, 1024, 768);
  if (const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen()) screenArea = s->availableGeometry();
  const int iconRoom = icon_ ? icon_->width() + grid->horizontalSpacing() : 0;
  const QMargins margins = grid->contentsMargins();
  const int widest = std::max(kNarrowestText, screenArea.width() - kScreenMargin - iconRoom - margins.left() -
                                                  margins.right());
  if (needed <= widest) {
    text_->setFixedSize(std::max(needed, text_->sizeHint().width()), text_->sizeHint().height());
  } else {
    text_->setWordWrap(true);
    text_->setFixedSize(widest, text_->heightForWidth(widest));
  }
  // Every box opens in the middle of the screen, whichever window asks.
  CentreOnScreen(*this, parent);
}

void MessageBoxWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // The frame's margins were guessed from the asking window's (none for the frameless start window).
  if (centredInFrame_ || !isVisible() || FrameMargins(*this, nullptr).isNull()) return;
  centredInFrame_ = true;
  CentreOnScreen(*this, nullptr);
}

int MessageBoxWindow::TextWidthNeeded() const {
  const QFontMetrics metrics(text_->font());
  int widest = 0;
  for (const QString& line : text_->text().split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  const QMargins m = text_->contentsMargins();
  return widest + m.left() + m.right() + 2 * text_->margin() + 1;
}

MessageDialogs::Answer QtMessageDialogs::Show(Kind kind, int32_t, const QString& caption, const QString& text) {
  const QPointer<QWidget> asker = QApplication::activeWindow();
  Answer answer = Answer::Closed;
  {
    MessageBoxWindow box(kind, caption, text, asker);
    box.exec();
    answer = box.Result();
  }
  // Without a window manager nobody hands the keyboard back once the box is
  // gone: it would stay with the root window, and the keys with the pointer.
  if (asker && asker->isVisible()) asker->activateWindow();
  return answer;
}

namespace {

MessageDialogs* replaced = nullptr;

// Only the string is broken: the extra text is a path or a reason on lines of
// its own, and a break at a blank inside a path would misname the file.
QString Compose(int32_t id, const std::string& extra) {
  return BreakMessageLines(Str(id)) + QText(extra);
}

MessageDialogs::Answer ShowById(MessageDialogs::Kind kind, const QString& caption, int32_t id,
                                const std::string& extra = {}) {
  return Dialogs().Show(kind, id, caption, Compose(id, extra));
}

}  // namespace

MessageDialogs& Dialogs() {
  static QtMessageDialogs qtDialogs;
  return replaced ? *replaced : qtDialogs;
}

void SetDialogs(MessageDialogs* dialogs) { replaced = dialogs; }

void ShowPlainMessage(const QString& caption, const QString& text, bool error) {
  Dialogs().Show(error ? MessageDialogs::Kind::Error : MessageDialogs::Kind::Information, 0, caption, text);
}

bool AskYesOrCancel(const QString& text) {
  return Dialogs().Show(MessageDialogs::Kind::YesCancel, 0, QStringLiteral("Confirm"), text) ==
         MessageDialogs::Answer::Yes;
}

void MessageBoxes::ShowErrorMessage(int32_t id, const std::string& extra) {
  ShowById(MessageDialogs::Kind::Error, QStringLiteral("Error"), id, extra);
}

void MessageBoxes::ShowWarningMessage(int32_t id, const std::string& extra) {
  ShowById(MessageDialogs::Kind::Warning, QStringLiteral("Warning"), id, extra);
}

bool MessageBoxes::AskConfirmation(int32_t id, const std::string& extra) {
  return ShowById(MessageDialogs::Kind::Confirmation, QStringLiteral("Confirm"), id, extra) ==
         MessageDialogs::Answer::Yes;
}

void MessageBoxes::ShowInfoMessage(int32_t id) {
  ShowById(MessageDialogs::Kind::Information, QStringLiteral("Information"), id);
}

int MessageBoxes::AskYesNoCancel(int32_t id) {
  switch (ShowById(MessageDialogs::Kind::Question, QStringLiteral("Confirm"), id)) {
    case MessageDialogs::Answer::Yes: return 1;
    case MessageDialogs::Answer::No: return 2;
    default: return 0;
  }
}
