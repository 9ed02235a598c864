/*
 * Builds two stacked, auto-repeating arrow buttons that step a clamped whole-number position.
 * onChange runs only for a step that moves it; SetRange and SetPosition move it silently.
 */
#include "shell/up_down.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  up_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_ = new QToolButton(this);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* arrow : {up_, down_}) {
    arrow->setAutoRepeat(true);
    // NoFocus keeps the keyboard focus in the field beside the control when an arrow is clicked.
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    arrow->setFixedWidth(18);
    column->addWidget(arrow);
  }
  up_->setObjectName(QStringLiteral("UpDownUp"));
  down_->setObjectName(QStringLiteral("UpDownDown"));
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownControl::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  // A maximum below the minimum is raised to it, so SetRange(5, 2) gives the range 5 to 5 and
  // position 5.
  maximum_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, minimum_, maximum_);
}

void UpDownControl::SetPosition(int position) { position_ = std::clamp(position, minimum_, maximum_); }

void UpDownControl::Step(int direction) {
  const int before = position_;
  SetPosition(position_ + (direction > 0 ? 1 : -1));
  // At either end the clamp leaves the position unchanged, so a held arrow stops calling onChange.
  if (position_ != before && onChange) onChange();
}
