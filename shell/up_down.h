#pragma once
// An up-down control: two arrow buttons that step a whole-number position
// within its range, with no text of its own. The field beside it shows the
// value, so the position's meaning (and any rounding) stays with the window
// that owns both; a spin box would round and format on its own.

#include <QWidget>
#include <functional>

class QToolButton;

class UpDownControl final : public QWidget {
 public:
  explicit UpDownControl(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum);
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  int Position() const { return position_; }
  // Sets the position, limited to the range; the change handler does not run.
  void SetPosition(int position);
  // One arrow step (+1 up, -1 down), as a click; the handler runs when the position moved.
  void Step(int direction);
  // The user moved the position.
  std::function<void()> onChange;

  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

 private:
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
};
