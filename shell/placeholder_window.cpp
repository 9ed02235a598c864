/*
 * A status window that polls the interface on a 500 ms timer. Each tick stores the interface's
 * kind character and whether it is open, updates the node list only when it is open, and redraws
 * the labels from engine counts and link counters. The public getters return the shown label
 * texts.
 */
#include "shell/placeholder_window.h"

#include <QFont>
#include <QFormLayout>
#include <QVBoxLayout>

#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/setup_model.h"

PlaceholderWindow::PlaceholderWindow(QString networkSource, QWidget* parent)
    : QWidget(parent),
      status_(new QLabel),
      kind_(new QLabel),
      online_(new QLabel),
      counters_(new QLabel),
      source_(new QLabel(std::move(networkSource))) {
  setWindowTitle(QStringLiteral("QEL  "));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Network Interface:"), status_);
  form->addRow(QStringLiteral("Interface kind:"), kind_);
  form->addRow(QStringLiteral("Online:"), online_);
  form->addRow(QStringLiteral("Frames sent/errors:"), counters_);
  form->addRow(QStringLiteral("Connection:"), source_);
  QFont bold = status_->font();
  bold.setBold(true);
  status_->setFont(bold);
  source_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch();
  resize(460, 180);

  connect(&timer_, &QTimer::timeout, this, &PlaceholderWindow::Timer_RaceTimer);
  timer_.start(500);
  // Fills the labels at once instead of leaving them blank until the first tick, 500 ms later.
  ShowState();
}

void PlaceholderWindow::Timer_RaceTimer() {
  kindChar_ = QueryInterfaceVersion();
  present_ = IsInterfaceOpen();
  if (present_) {
    PollNewNodes();
    int32_t lostSelected = 0;
    ForgetVanishedNodes(lostSelected);
  }
  ShowState();
}

void PlaceholderWindow::ShowState() {
  status_->setText(present_ ? QStringLiteral("present (answers its ping)") : QStringLiteral("not found"));
  // Only a character above space is shown; 0 or a control character shows as "-".
  kind_->setText(kindChar_ > ' ' ? QString(QChar(kindChar_)) : QStringLiteral("-"));
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  // Node counts and link counters are read on every redraw, even when the interface is absent.
  GetNodeCounts(twoWay, threeWay, subwoofers);
  online_->setText(QStringLiteral("%1 subwoofer(s), %2 two-way, %3 three-way loudspeaker(s)")
                       .arg(subwoofers)
                       .arg(twoWay)
                       .arg(threeWay));
  uint32_t sent = 0;
  uint32_t errors = 0;
  GetLinkCounters(sent, errors);
  counters_->setText(QStringLiteral("%1/%2").arg(sent).arg(errors));
}
