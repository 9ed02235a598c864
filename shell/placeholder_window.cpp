#include "shell/placeholder_window.h"

#include <QFont>
#include <QFormLayout>
#include <QVBoxLayout>

#include "engine/link.h"

PlaceholderWindow::PlaceholderWindow(QString networkSource, QWidget* parent)
    : QWidget(parent), status_(new QLabel), counters_(new QLabel), source_(new QLabel(std::move(networkSource))) {
  setWindowTitle(QStringLiteral("QEL  "));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Network Interface:"), status_);
  form->addRow(QStringLiteral("Frames sent/errors:"), counters_);
  form->addRow(QStringLiteral("Connection:"), source_);
  QFont bold = status_->font();
  bold.setBold(true);
  status_->setFont(bold);
  source_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch();
  resize(420, 140);

  connect(&timer_, &QTimer::timeout, this, &PlaceholderWindow::Timer_RaceTimer);
  timer_.start(500);
  ShowState();
}

void PlaceholderWindow::Timer_RaceTimer() {
  if (!IsInterfaceOpen()) {
    OpenNetworkInterface();
    present_ = IsInterfaceOpen();
  } else {
    PingInterface();
    present_ = ReceiveReply() && IsInterfacePingReply();
    if (!present_) {
      OpenNetworkInterface();  // reopen: the device may have been replugged
      present_ = IsInterfaceOpen();
    }
  }
  ShowState();
}

void PlaceholderWindow::ShowState() {
  status_->setText(present_ ? QStringLiteral("present (answers its ping)") : QStringLiteral("not found"));
  uint32_t sent = 0;
  uint32_t errors = 0;
  GetLinkCounters(sent, errors);
  counters_->setText(QStringLiteral("%1/%2").arg(sent).arg(errors));
}
