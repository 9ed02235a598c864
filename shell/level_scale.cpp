/*
 * Builds the vertical level slider with its dB labels and three preset markers, and keeps one
 * mapping between a level and a pixel row. CentreYForLevel asks the style where the handle centre
 * sits at 0 and at kLevelOff and interpolates between the two. The labels, the marker tops and a
 * dragged marker's level all go through that mapping. resizeEvent gives the slider its geometry
 * first, then places the labels and markers from it and calls onGeometryChanged last.
 */
#include "shell/level_scale.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <cmath>

#include "engine/monitoring.h"

namespace {

constexpr int kNotch = 120;  // one wheel notch in eighths of a degree
// Column widths left to right are pad, label, gap, slider, gap, marker, pad; the constructor's
// minimum width and resizeEvent add them the same way, and kPad is also the slider's top and
// bottom margin.
constexpr int kLabelWidth = 34;
constexpr int kLabelHeight = 16;
constexpr int kSliderWidth = 28;
constexpr int kGap = 4;
constexpr int kPad = 4;
// The scale marks: 0 .. -60 dB every 10 dB (20 steps), then off.
constexpr int kScaleLevels[8] = {0, -20, -40, -60, -80, -100, -120, kLevelOff};
// Paired by index with kScaleLevels: a level of -40 steps gets the label "-20", half a dB per
// step.
constexpr const char* kScaleTexts[8] = {"0", "-10", "-20", "-30", "-40", "-50", "-60", "-inf"};

}  // namespace

LevelSlider::LevelSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {
  setObjectName(QStringLiteral("Slider_Volume"));
  setRange(kLevelOff, 0);
  setValue(kLevelOff);
  setSingleStep(1);
  setPageStep(1);
  setFocusPolicy(Qt::StrongFocus);
}

// Works on a copy of the style option with the value set in it, so it answers for any value, not
// only the current one; the answer follows the slider's present geometry.
int LevelSlider::HandleCentreY(int value) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.sliderPosition = value;
  option.sliderValue = value;
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center().y();
}

// Example: three events of 40 add up to one notch and one +1 call, while a single event of 240
// makes two calls. The remainder carries between events, so a small turn back cancels part of a
// pending notch.
void LevelSlider::wheelEvent(QWheelEvent* event) {
  // Fine-grained wheels send parts of a notch: a step only per whole notch.
  wheelRemainder_ += event->angleDelta().y();
  while (wheelRemainder_ >= kNotch) {
    wheelRemainder_ -= kNotch;
    if (onWheelNotch) onWheelNotch(+1);
  }
  while (wheelRemainder_ <= -kNotch) {
    wheelRemainder_ += kNotch;
    if (onWheelNotch) onWheelNotch(-1);
  }
  event->accept();
}

void LevelSlider::keyPressEvent(QKeyEvent* event) { event->ignore(); }

PresetMarker::PresetMarker(int tag, QWidget* parent) : QToolButton(parent), tag_(tag) {
  setObjectName(QStringLiteral("SpeedButtonP%1").arg(tag + 1));
  setText(QStringLiteral("P%1").arg(tag + 1));
  setProperty("Tag", tag);
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::NoFocus);
}

LevelScale::LevelScale(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LevelScale"));
  setMinimumSize(kPad + kLabelWidth + kGap + kSliderWidth + kGap + PresetMarker::kWidth + kPad, 200);
  Slider = new LevelSlider(this);
  for (int i = 0; i < 8; ++i) {
    auto* label = new QLabel(QString::fromLatin1(kScaleTexts[i]), this);
    label->setObjectName(QStringLiteral("Label_%1").arg(i + 1));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Labels[static_cast<size_t>(i)] = label;
  }
  for (int n = 0; n < 3; ++n) Markers[static_cast<size_t>(n)] = new PresetMarker(n, this);
}

double LevelScale::CentreYForLevel(double level) const {
  const double top = Slider->y() + Slider->HandleCentreY(0);
  const double bottom = Slider->y() + Slider->HandleCentreY(kLevelOff);
  return top + (bottom - top) * level / kLevelOff;
}

int LevelScale::MarkerTopForLevel(int level) const {
  return static_cast<int>(std::lround(CentreYForLevel(level) - PresetMarker::kHeight / 2.0));
}

// Returns 0 while both ends of the track coincide, as before the slider has a height, instead of
// dividing by zero; otherwise the result is not clamped, so a marker pulled past either end gives
// a level outside kLevelOff..0.
int LevelScale::LevelForMarkerTop(int top) const {
  const double zero = CentreYForLevel(0);
  const double off = CentreYForLevel(kLevelOff);
  if (off == zero) return 0;
  const double centre = top + PresetMarker::kHeight / 2.0;
  return static_cast<int>(std::lround((centre - zero) / (off - zero) * kLevelOff));
}

void LevelScale::resizeEvent(QResizeEvent*) {
  const int used = kLabelWidth + kGap + kSliderWidth + kGap + PresetMarker::kWidth;
  const int left = std::max(0, (width() - used) / 2);
  Slider->setGeometry(left + kLabelWidth + kGap, kPad, kSliderWidth, std::max(40, height() - 2 * kPad));
  for (int i = 0; i < 8; ++i) {
    const int centre = static_cast<int>(std::lround(CentreYForLevel(kScaleLevels[i])));
    Labels[static_cast<size_t>(i)]->setGeometry(left, centre - kLabelHeight / 2, kLabelWidth, kLabelHeight);
  }
  const int markerLeft = Slider->geometry().right() + 1 + kGap;
  for (PresetMarker* marker : Markers) marker->move(markerLeft, marker->y());
  if (onGeometryChanged) onGeometryChanged();
}
