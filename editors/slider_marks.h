#pragma once
// A row of numbers under a horizontal slider, each standing below the
// handle's centre at its value, so the scale reads true at any width.

#include <QSlider>
#include <QWidget>
#include <vector>

// A horizontal slider that tells where its handle stands at any value.
class MarkedSlider final : public QSlider {
 public:
  explicit MarkedSlider(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}
  // The handle's horizontal centre at the value, in this slider's coordinates.
  int HandleCentreX(int value) const;
};

class SliderMarks final : public QWidget {
 public:
  // values: slider positions to mark; labels: the text under each.
  SliderMarks(MarkedSlider& slider, std::vector<int> values, QStringList labels, QWidget* parent = nullptr);

  // The centre of the mark at the value, in this widget's coordinates.
  int MarkCentreX(int value) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MarkedSlider& slider_;
  std::vector<int> values_;
  QStringList labels_;
};
