/*
 * Installs one application-wide icon whose engine reports four square sizes. It loads the PNG
 * resources only when a size, pixmap or paint is first asked for.
 */
#include "shell/program_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <array>
#include <memory>

namespace {

constexpr std::array kSizes = {16, 32, 48, 256};

// Decoding the four files (the largest most) is work no window needs until
// its icon is drawn: an offscreen window never draws it.
class FileIconEngine final : public QIconEngine {
 public:
  // A clone starts with nothing loaded, so each copy loads its own files on first use.
  QIconEngine* clone() const override { return new FileIconEngine; }
  QString key() const override { return QStringLiteral("QelFileIcon"); }
  // Reports non-null before anything is loaded, so the icon counts as set without reading any
  // file.
  bool isNull() override { return false; }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int size : kSizes) sizes.append(QSize(size, size));
    return sizes;
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Read().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Read().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // The scale goes to QIcon's pixmap overload that takes a device pixel ratio.
    return Read().pixmap(size, scale, mode, state);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Read().paint(painter, rect, Qt::AlignCenter, mode, state);
  }

 private:
  const QIcon& Read() {
    // read_ stays null until the first call adds the four files. Later calls reuse it.
    if (read_.isNull()) {
      for (int size : kSizes) read_.addFile(QStringLiteral(":/icons/%1x%1/apps/qel.png").arg(size), QSize(size, size));
    }
    return read_;
  }
  QIcon read_;
};

}  // namespace

void SetProgramIcon() { QApplication::setWindowIcon(QIcon(new FileIconEngine)); }
