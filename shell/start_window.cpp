/*
 * Runs the splash window that stands before the main window while the race timer polls for the
 * network interface. Each AdvanceStartSearch call fills one of five progress steps and rewrites
 * the status line. When the bar is full, it ends the startup scan, gives up the current-page slot
 * and goes on to the named setup, the wizard's nodes page or the demo question. Close, closeEvent
 * and reject share one CloseOnce, so the quit check in FormCloseQuery runs once, whichever path
 * closes first. The picture is painted once into a pixmap and reused on every repaint.
 */
#include "shell/start_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/discovery.h"
#include "engine/node_params.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "shell/tray_status.h"
#include "shell/ui_text.h"

namespace {

constexpr char kRevision[] = "1.5.0";

// Paints one round driver: a radial gradient gives the cone a light centre and dark rim, and a
// flat dust cap of 22% of the radius sits on top.
void DrawDriver(QPainter& p, QPointF centre, qreal radius) {
  QRadialGradient cone(centre, radius);
  cone.setColorAt(0.0, QColor(0x55, 0x5e, 0x6a));
  cone.setColorAt(0.55, QColor(0x1c, 0x20, 0x26));
  cone.setColorAt(0.9, QColor(0x2c, 0x33, 0x3c));
  cone.setColorAt(1.0, QColor(0x0d, 0x0f, 0x12));
  p.setPen(QPen(QColor(0x6f, 0x7b, 0x88), 1.5));
  p.setBrush(cone);
  p.drawEllipse(centre, radius, radius);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x8a, 0x96, 0xa3));
  p.drawEllipse(centre, radius * 0.22, radius * 0.22);
}

}  // namespace

// It has no parent, and the flags keep it frameless and above the windows built after it.
TFormQELStart::TFormQELStart()
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog) {
  setObjectName(QStringLiteral("TFormQELStart"));
  setFixedSize(540, 320);

  RevText = new QLabel(Str(4) + QString::fromLatin1(kRevision));
  RevText->setObjectName(QStringLiteral("RevText"));
  StatusText = new QLabel(QStringLiteral("StatusText"));
  StatusText->setObjectName(QStringLiteral("StatusText"));
  ProgressBar = new QProgressBar;
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 5);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->setFixedHeight(10);

  auto* layout = new QVBoxLayout(this);
  // The 228-pixel left margin keeps the labels clear of the painted loudspeaker, in line with the
  // name text drawn at x 228; the stretch above pushes them to the bottom.
  layout->setContentsMargins(228, 24, 28, 22);
  layout->setSpacing(6);
  layout->addStretch();
  layout->addWidget(RevText);
  layout->addWidget(StatusText);
  layout->addWidget(ProgressBar);
}

void TFormQELStart::FormCreate(TFormQELMain& main) {
  main_ = &main;
  main_->StartTick();
  main_->SetCurrentForm(this);
}

void TFormQELStart::AdvanceStartSearch() {
  // The bar starts at 0 and is full at 5; the check keeps extra ticks from stepping past the
  // maximum.
  if (ProgressBar->value() < ProgressBar->maximum()) ProgressBar->setValue(ProgressBar->value() + 1);
  // The tick asked the interface just before: its answer stands for this
  // step, so a start tick pings once, and an interface that answered the
  // opening's ping on the first tick shows as connected on that tick.
  const bool connected = InterfaceFoundByLastQuery();
  StatusText->setText(Str(connected ? 3 : 2));
  // With a setup to open at start and an interface found, the first tick that counts any node
  // fills the bar and ends the search at once.
  if (main_->OpenFileAtStart() && connected) {
    int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
    GetNodeCounts(twoWay, threeWay, subwoofers);
    if (twoWay || threeWay || subwoofers) ProgressBar->setValue(ProgressBar->maximum());
  }
  // Until the bar is full, the window waits for the next tick.
  if (ProgressBar->value() < ProgressBar->maximum()) return;

  EndStartupScan();
  // The window stops being the current page before any branch, so the closes that follow no longer
  // ask for a quit in FormCloseQuery.
  main_->SetCurrentForm(nullptr);
  if (!connected) {
    EnterDemoMode();
    return;
  }
  if (main_->OpenFileAtStart()) {
    OpenNamedSetup();
  } else {
    main_->ShowSetupWizardPage(SetupWizardStep::Nodes);
  }
  // Reached only with an interface, after the named setup or the wizard's nodes page is shown.
  Close();
}

// The recent-file list is handled and the wizard flow switched off before the startup file is
// opened and the wizard's main step shown.
void TFormQELStart::OpenNamedSetup() {
  LoadOrSaveRecentFiles(true);
  SetWizardFlowActive(false);
  main_->OpenStartupFile();
  main_->ShowSetupWizardPage(SetupWizardStep::Main);
}

void TFormQELStart::EnterDemoMode() {
  // The timer stops before going offline and asking, so no later tick advances the search again.
  main_->StopTick();
  SetOffline(true);
  // Declining asks the program to quit at start, and the window closes without the DEMO status
  // ever being set.
  if (!main_->AskConfirmation(4100)) {
    main_->RequestQuitAtStart();
    Close();
    return;
  }
  // On this path Close runs twice; the second call returns at once through closing_.
  if (main_->OpenFileAtStart()) {
    OpenNamedSetup();
    Close();
  } else {
    // Without a named setup, the wizard opens at its recent-setups step once it has been
    // completed, and at its welcome step otherwise.
    main_->ShowSetupWizardPage(IsWizardCompleted() ? SetupWizardStep::RecentSetups : SetupWizardStep::Welcome);
  }
  // The panel keeps one label in every state, the one the ticks write.
  main_->ShowNetStatus(QStringLiteral("DEMO"));
  main_->Tray().Set(TrayStatus::kImageNormal, QStringLiteral("QEL in DEMO mode"));
  Close();
}

void TFormQELStart::FormCloseQuery() {
  // Closed while the main window is still being built: nothing to end yet.
  if (main_ && main_->CurrentForm() == this) main_->RequestQuitAtStart();
}

void TFormQELStart::Close() {
  // The first of Close, closeEvent and reject to run starts closing_; the others then skip the
  // quit check, and a repeated Close returns before done.
  if (!closing_.Start()) return;
  FormCloseQuery();
  done(QDialog::Accepted);
}

void TFormQELStart::closeEvent(QCloseEvent* event) {
  // Unlike Close, the event still reaches QDialog after closing has started, so the window still
  // closes.
  if (closing_.Start()) FormCloseQuery();
  QDialog::closeEvent(event);
}

void TFormQELStart::reject() {
  // Escape closes the window like its close box.
  if (closing_.Start()) FormCloseQuery();
  QDialog::reject();
}

void TFormQELStart::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The cache is redrawn only when it is missing or when the size in device pixels changes; for
  // example, the 540 by 320 window on a 2.0 ratio screen needs a 1080 by 640 pixmap.
  if (picture_.isNull() || picture_.size() != size() * ratio) {
    picture_ = QPixmap(size() * ratio);
    // With the ratio set, the painter and drawPixmap work in logical pixels, so DrawPicture uses
    // 540 by 320 coordinates on any screen.
    picture_.setDevicePixelRatio(ratio);
    QPainter p(&picture_);
    DrawPicture(p);
  }
  QPainter(this).drawPixmap(0, 0, picture_);
}

void TFormQELStart::DrawPicture(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  QLinearGradient sky(area.topLeft(), area.bottomRight());
  sky.setColorAt(0.0, QColor(0x10, 0x14, 0x19));
  sky.setColorAt(1.0, QColor(0x1f, 0x2c, 0x36));
  p.fillRect(area, sky);

  // Our own picture: a studio monitor standing on the left.
  const QRectF cabinet(56, 34, 128, 252);
  QLinearGradient wood(cabinet.topLeft(), cabinet.topRight());
  wood.setColorAt(0.0, QColor(0x2a, 0x30, 0x38));
  wood.setColorAt(1.0, QColor(0x38, 0x40, 0x4b));
  p.setPen(QPen(QColor(0x4f, 0x5a, 0x66), 1.5));
  p.setBrush(wood);
  p.drawRoundedRect(cabinet, 12, 12);
  // Three drivers down the cabinet's centre line grow from radius 18 to 46; the lowest, centred at
  // 34 + 190 = 224, ends at 270, 16 pixels above the cabinet's bottom at 286.
  DrawDriver(p, QPointF(cabinet.center().x(), cabinet.top() + 44), 18);
  DrawDriver(p, QPointF(cabinet.center().x(), cabinet.top() + 108), 30);
  DrawDriver(p, QPointF(cabinet.center().x(), cabinet.top() + 190), 46);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2f, 0x9e, 0x73));
  // The status dot uses the same green as the tray icon's normal ring.
  p.drawEllipse(QPointF(cabinet.right() - 16, cabinet.bottom() - 14), 3, 3);

  // The name, and a thin accent line under it.
  p.setPen(QColor(0xe6, 0xea, 0xee));
  QFont title = font();
  title.setPointSize(34);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRectF(228, 40, 290, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QEL"));
  QFont product = font();
  product.setPointSize(11);
  p.setFont(product);
  p.setPen(QColor(0x9f, 0xb3, 0xc8));
  p.drawText(QRectF(230, 98, 290, 22), Qt::AlignLeft | Qt::AlignVCenter, Str(576));
  p.setPen(QPen(QColor(0x2f, 0x8f, 0xb0), 2));
  p.drawLine(QPointF(230, 128), QPointF(500, 128));
  QFont tagline = font();
  tagline.setPointSize(9);
  p.setFont(tagline);
  p.setPen(QColor(0x7d, 0x8a, 0x97));
  p.drawText(QRectF(230, 136, 290, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("Active studio loudspeakers and subwoofers on the QEL Control Network"));
  p.setPen(QPen(QColor(0x3a, 0x45, 0x52), 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel insets keep the 1-pixel antialiased border inside the window's edge instead of
  // half cut off.
  p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
}
