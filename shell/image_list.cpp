#include "shell/image_list.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <map>

namespace {

// Online nodes are drawn solid with a green lamp; offline records in grey
// outline only, so the two kinds read apart at a glance in one list.
const QColor kCabinet(0x3b, 0x43, 0x50);
const QColor kCone(0xc2, 0xc9, 0xd1);
const QColor kLamp(0x2f, 0x9e, 0x73);
const QColor kOffline(0x8a, 0x96, 0xa3);

void Cabinet(QPainter& p, const QRectF& box, bool online) {
  p.setPen(online ? Qt::NoPen : QPen(kOffline, 1));
  p.setBrush(online ? QBrush(kCabinet) : Qt::NoBrush);
  p.drawRoundedRect(box, 1.5, 1.5);
}

void Cone(QPainter& p, const QPointF& centre, qreal radius, bool online) {
  p.setPen(online ? Qt::NoPen : QPen(kOffline, 1));
  p.setBrush(online ? QBrush(kCone) : Qt::NoBrush);
  p.drawEllipse(centre, radius, radius);
}

void Lamp(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kLamp);
  p.drawEllipse(QPointF(13, 3), 2, 2);
}

// A tall two-driver cabinet.
void Loudspeaker(QPainter& p, bool online) {
  Cabinet(p, QRectF(3.5, 1.5, 8, 13), online);
  Cone(p, QPointF(7.5, 10.5), 2.6, online);
  Cone(p, QPointF(7.5, 4.8), 1.3, online);
  if (online) Lamp(p);
}

// A low, wide cabinet with one large driver.
void Subwoofer(QPainter& p, bool online) {
  Cabinet(p, QRectF(1.5, 4.5, 12, 10), online);
  Cone(p, QPointF(7.5, 9.5), 3.6, online);
  if (online) {
    p.setBrush(kCabinet);
    p.drawEllipse(QPointF(7.5, 9.5), 1.2, 1.2);
    Lamp(p);
  }
}

// A cable ending in a plug with two pins.
void Cable(QPainter& p) {
  QPainterPath cord;
  cord.moveTo(1.5, 14.5);
  cord.cubicTo(5, 14.5, 3, 8, 7.5, 8);
  p.setPen(QPen(kCabinet, 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(cord);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x5f, 0xa6, 0xcf));
  p.drawRoundedRect(QRectF(7, 5, 5, 6), 1, 1);
  p.setBrush(kCone);
  p.drawRect(QRectF(12, 6, 3, 1.3));
  p.drawRect(QRectF(12, 8.7, 3, 1.3));
}

// The groups page's "out" images: the member image under a red cross.
void RedCross(QPainter& p) {
  p.setPen(QPen(QColor(0xd6, 0x27, 0x28), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(2.5, 2.5), QPointF(13.5, 13.5));
  p.drawLine(QPointF(13.5, 2.5), QPointF(2.5, 13.5));
}

// A channel: a green "Ch" tile, as the groups page's tips call it.
void ChannelIcon(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kLamp);
  p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
  QFont font;
  font.setPixelSize(9);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0.5, 2.5, 15, 11), Qt::AlignCenter, QStringLiteral("Ch"));
}

QIcon Paint(int image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (image) {
    case ImageList::kCable: Cable(p); break;
    case ImageList::kOnlineLoudspeaker: Loudspeaker(p, true); break;
    case ImageList::kOfflineLoudspeaker: Loudspeaker(p, false); break;
    case ImageList::kOnlineSubwoofer: Subwoofer(p, true); break;
    case ImageList::kOfflineSubwoofer: Subwoofer(p, false); break;
    case ImageList::kActiveGroup:
      p.setPen(QPen(QColor(0x5f, 0xa6, 0xcf), 1.5));
      p.setBrush(QColor(0x2f, 0x9e, 0x73));
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    case ImageList::kGroup:
      p.setPen(QPen(kOffline, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    case ImageList::kChannel: ChannelIcon(p); break;
    case ImageList::kChannelOut:
      ChannelIcon(p);
      RedCross(p);
      break;
    case ImageList::kOutLoudspeaker:
      Loudspeaker(p, true);
      RedCross(p);
      break;
    case ImageList::kOutSubwoofer:
      Subwoofer(p, true);
      RedCross(p);
      break;
    default:
      return {};
  }
  return QIcon(pixmap);
}

}  // namespace

QIcon ImageListIcon(int index) {
  // Painted once per index: the lists ask for them row by row.
  static std::map<int, QIcon> painted;
  auto it = painted.find(index);
  if (it == painted.end()) it = painted.emplace(index, Paint(index)).first;
  return it->second;
}
