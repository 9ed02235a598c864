/*
 * Keeps the tray image index and tooltip even when no tray icon exists, and draws each state's
 * picture at run time. Set updates the model, and also the visible icon once Show has made the
 * QSystemTrayIcon. Show creates that icon from the stored state the first time it runs.
 */
#include "shell/tray_status.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

TrayStatus::TrayStatus(QObject* parent) : QObject(parent) {}
TrayStatus::~TrayStatus() = default;

void TrayStatus::Set(int image, const QString& hint) {
  image_ = image;
  hint_ = hint;
  if (icon_) {
    icon_->setIcon(IconFor(image));
    icon_->setToolTip(hint);
  }
}

void TrayStatus::Show() {
  shown_ = true;
  // shown_ is set first, so Shown is true on desktops without a tray even though nothing appears.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  if (!icon_) icon_ = std::make_unique<QSystemTrayIcon>(IconFor(image_));
  icon_->setToolTip(hint_);
  icon_->show();
}

QIcon TrayStatus::IconFor(int image) {
  // The ring is red for not connected, amber for muted, and green for normal and any other index.
  const QColor ring = image == kImageNotConnected ? QColor(0xc0, 0x39, 0x2b)
                      : image == kImageMuted     ? QColor(0xe0, 0x9b, 0x1a)
                                                 : QColor(0x2f, 0x9e, 0x73);
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x23, 0x27, 0x2e));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  // A loudspeaker: cabinet with a woofer ring in the state's colour.
  p.setBrush(QColor(0xd0, 0xd6, 0xde));
  p.drawRoundedRect(QRectF(8, 4, 16, 24), 3, 3);
  p.setBrush(ring);
  p.drawEllipse(QPointF(16, 19), 6, 6);
  p.setBrush(QColor(0x23, 0x27, 0x2e));
  p.drawEllipse(QPointF(16, 19), 2.5, 2.5);
  p.drawEllipse(QPointF(16, 9), 2.5, 2.5);
  // Only the two warning states get the diagonal bar, drawn in the ring's colour.
  if (image == kImageNotConnected || image == kImageMuted) {
    p.setPen(QPen(ring, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 27), QPointF(27, 5));
  }
  return QIcon(pixmap);
}
