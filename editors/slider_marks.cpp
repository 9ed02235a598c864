/*
 * Draws a row of labels under a MarkedSlider, each centred below where the slider's handle sits at
 * that label's value. The slider asks its style for the handle rectangle at any value. SliderMarks
 * maps that centre through global coordinates into its own, so the two widgets need not share a
 * parent.
 */
#include "editors/slider_marks.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

SliderMarks::SliderMarks(MarkedSlider& slider, std::vector<int> values, QStringList labels, QWidget* parent)
    : QWidget(parent), slider_(slider), values_(std::move(values)), labels_(std::move(labels)) {
  // Fixed height: sizeHint asks for one text line plus 2 px.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int MarkedSlider::HandleCentreX(int value) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.sliderPosition = value;
  option.sliderValue = value;
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center().x();
}

int SliderMarks::MarkCentreX(int value) const {
  return mapFromGlobal(slider_.mapToGlobal(QPoint(slider_.HandleCentreX(value), 0))).x();
}

QSize SliderMarks::sizeHint() const {
  int width = 0;
  for (const QString& label : labels_) width += fontMetrics().horizontalAdvance(label) + 4;
  return {width, fontMetrics().height() + 2};
}

void SliderMarks::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  // Only matched pairs are drawn; surplus values or labels are ignored.
  const int count = std::min<int>(static_cast<int>(values_.size()), static_cast<int>(labels_.size()));
  for (int i = 0; i < count; ++i) {
    const int width = fontMetrics().horizontalAdvance(labels_[i]);
    // Kept inside the row: the end marks stand flush with its edges.
    const int left = std::clamp(MarkCentreX(values_[i]) - width / 2, 0, std::max(0, this->width() - width));
    painter.drawText(QRect(left, 0, width, height()), Qt::AlignCenter, labels_[i]);
  }
}
