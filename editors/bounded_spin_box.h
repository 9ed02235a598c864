#pragma once
// An integer spin box that lets a number beyond its range be typed whole and
// takes it, when the typing is done, as the nearest bound, telling its owner
// which bound it took so that the limit can be said; a plain spin box drops
// the last keys instead and the user never learns why.

#include <QSpinBox>
#include <functional>

class BoundedSpinBox final : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

  // Called with the bound a typed number was brought to.
  void OnBoundTaken(std::function<void(int bound)> handler) { boundTaken_ = std::move(handler); }

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;

 private:
  // The typed number when the text is one (beside prefix and suffix) and lies beyond the range.
  bool Beyond(const QString& text, qlonglong& number) const;

  std::function<void(int)> boundTaken_;
};
