#include "shell/image_list.h"

#include <QPainter>
#include <QPixmap>
#include <map>

namespace {

QIcon Paint(int image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (image) {
    case ImageList::kActiveGroup:
      p.setPen(QPen(QColor(0x5f, 0xa6, 0xcf), 1.5));
      p.setBrush(QColor(0x2f, 0x9e, 0x73));
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    case ImageList::kGroup:
      p.setPen(QPen(QColor(0x8a, 0x96, 0xa3), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    case ImageList::kChannel:
      // A small loudspeaker: cabinet and cone.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xc2, 0xc9, 0xd1));
      p.drawRoundedRect(QRectF(4, 2, 8, 12), 1.5, 1.5);
      p.setBrush(QColor(0x23, 0x27, 0x2e));
      p.drawEllipse(QPointF(8, 10), 2.5, 2.5);
      p.drawEllipse(QPointF(8, 5), 1.2, 1.2);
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
