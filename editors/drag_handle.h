#pragma once
// A graph's drag handle: a small widget showing a handle picture (shelf,
// notch or Q) that tells its owner when the left button goes down and up on
// it. The owner moves it and reads where it stands; the handle only reports.

#include <QImage>
#include <QWidget>
#include <functional>

#include "editors/graph_painters.h"

class DragHandle final : public QWidget {
  Q_OBJECT
 public:
  DragHandle(QWidget* parent, const GraphLayout& layout, HandleKind kind);

  // The filter section the handle stands for (for the Q handle: the notch
  // index it shows); -1 for none.
  int Tag = -1;
  std::function<void()> onPress;
  std::function<void()> onRelease;

  // The selected filter's handle is drawn filled.
  void SetSelected(bool selected);
  bool IsSelected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  GraphLayout layout_;
  HandleKind kind_;
  bool selected_ = false;
  QImage picture_;
};
