/*
 * Builds the floating level display: the setup name above large bold digits with a dB unit, and a
 * slider that sets the window's opacity. The window has a fixed size, stays on top and shows
 * without activating; ShowLevel fills its texts, and closing it reports to the main window.
 */
#include "shell/level_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/x11_window_kind.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"

namespace {

constexpr int kDigitsPixels = 56;
constexpr int kUnitPixels = 32;
constexpr int kInitialAlpha = 240;

// A pixel size rather than points, so the digits keep the same pixel height on every screen.
QFont PixelFont(const QFont& base, int pixels) {
  QFont font = base;
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

}  // namespace

TFormLevel::TFormLevel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("TFormLevel"));
  setWindowTitle(QStringLiteral("QEL Level"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  StaticText1 = new QLabel;
  StaticText1->setObjectName(QStringLiteral("StaticText1"));
  StaticText1->setAlignment(Qt::AlignCenter);
  Label3 = new QLabel(QStringLiteral("-"));
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setFont(PixelFont(font(), kDigitsPixels));
  Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label4 = new QLabel(QStringLiteral("dB"));
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setFont(PixelFont(font(), kUnitPixels));
  Label4->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  TrackBar1 = new QSlider(Qt::Horizontal);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  // Opacity is value / 255, so this range keeps the window between about 0.78 and fully opaque.
  TrackBar1->setRange(200, 255);
  TrackBar1->setValue(kInitialAlpha);
  TrackBar1->setFocusPolicy(Qt::NoFocus);
  connect(TrackBar1, &QSlider::valueChanged, this, &TFormLevel::TrackBar1Change);

  auto* digits = new QHBoxLayout;
  digits->addWidget(Label3, 1);
  digits->addWidget(Label4);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StaticText1);
  layout->addLayout(digits);
  layout->addWidget(TrackBar1);
  // setValue ran before the connect, so no signal applied the first opacity; this call applies it,
  // 240 of 255, about 0.94.
  TrackBar1Change();
  // One size: window managers offer no resize. openbox still draws a maximise button on a utility window
  // of one size; as a toolbar it draws only close.
  setFixedSize(260, 150);
  // winId() makes the native window exist, so its kind is set before the first show.
  MarkAsToolbarWindow(winId());
}

void TFormLevel::TrackBar1Change() { setWindowOpacity(TrackBar1->value() / 255.0); }

void TFormLevel::ShowLevel(const QString& setupName, const QString& level, bool muted) {
  StaticText1->setText(setupName);
  Label3->setText(level);
  // An empty style sheet brings back the default colour when the level is not muted.
  Label3->setStyleSheet(muted ? QStringLiteral("color: #d01010;") : QString());
}

void TFormLevel::closeEvent(QCloseEvent* event) {
  // The box's handler runs as a click would: the main window stops showing the display.
  if (FormQELMain) FormQELMain->LevelDisplayClosed();
  event->accept();
}
