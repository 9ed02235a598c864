#pragma once
// The notification-area icon: which image it shows (0 normal, 16 interface
// not connected, 17 muted) and its tooltip. The model is always kept; a
// QSystemTrayIcon shows it where the desktop has a tray.

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QSystemTrayIcon;

class TrayStatus : public QObject {
  Q_OBJECT
 public:
  static constexpr int kImageNormal = 0;
  static constexpr int kImageNotConnected = 16;
  static constexpr int kImageMuted = 17;

  explicit TrayStatus(QObject* parent = nullptr);
  ~TrayStatus() override;

  void Set(int image, const QString& hint);
  int Image() const { return image_; }
  QString Hint() const { return hint_; }
  // Shows the icon when the desktop has a tray.
  void Show();
  bool Shown() const { return shown_; }

  // The picture of an image index.
  static QIcon IconFor(int image);

 private:
  int image_ = kImageNormal;
  QString hint_;
  bool shown_ = false;
  std::unique_ptr<QSystemTrayIcon> icon_;
};
