/*
 * Keeps an integer typed beyond the range as Intermediate instead of Invalid. When typing ends,
 * fixup replaces it with the nearer bound and tells the owner which bound it took.
 */
#include "editors/bounded_spin_box.h"

namespace {

// More digits than any int holds are refused as typed.
constexpr int kMaxDigits = 9;

}  // namespace

bool BoundedSpinBox::Beyond(const QString& text, qlonglong& number) const {
  QString core = text;
  if (core.startsWith(prefix())) core.remove(0, prefix().size());
  if (core.endsWith(suffix())) core.chop(suffix().size());
  core = core.trimmed();
  const bool negative = core.startsWith(QLatin1Char('-'));
  const QString digits = negative ? core.mid(1) : core;
  // Empty text, more than nine digits or a non-digit means it is no number at all, so QSpinBox's
  // own verdict stands.
  if (digits.isEmpty() || digits.size() > kMaxDigits) return false;
  for (const QChar c : digits) {
    if (!c.isDigit()) return false;
  }
  // A minus sign counts only when the range allows negatives.
  if (negative && minimum() >= 0) return false;
  bool ok = false;
  number = core.toLongLong(&ok);
  return ok && (number > maximum() || number < minimum());
}

QValidator::State BoundedSpinBox::validate(QString& text, int& pos) const {
  const QValidator::State state = QSpinBox::validate(text, pos);
  qlonglong number = 0;
  if (state == QValidator::Invalid && Beyond(text, number)) return QValidator::Intermediate;
  return state;
}

void BoundedSpinBox::fixup(QString& text) const {
  qlonglong number = 0;
  if (!Beyond(text, number)) {
    QSpinBox::fixup(text);
    return;
  }
  // For example, with a range of 0..100 and 250 typed, the text becomes 100 and the owner is told
  // 100.
  const int bound = number > maximum() ? maximum() : minimum();
  text = prefix() + textFromValue(bound) + suffix();
  if (boundTaken_) boundTaken_(bound);
}
