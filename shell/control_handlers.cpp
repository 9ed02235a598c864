#include "shell/control_handlers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>

void SetCheckedAndRun(QAbstractButton& button, bool checked, const ControlHandler& handler) {
  SetCheckedDetached(button, checked);
  if (handler) handler();
}

void SetCheckedDetached(QAbstractButton& button, bool checked) {
  const QSignalBlocker blocker(&button);
  button.setChecked(checked);
}

void SetIndexAndRun(QComboBox& list, int index, const ControlHandler& handler) {
  SetIndexDetached(list, index);
  if (handler) handler();
}

void SetIndexDetached(QComboBox& list, int index) {
  const QSignalBlocker blocker(&list);
  list.setCurrentIndex(index);
}

bool CheckPreviewRadio(QAbstractButton& radio, const ControlHandler& handler) {
  if (radio.isChecked()) return false;
  SetCheckedDetached(radio, true);
  if (handler) handler();
  return true;
}

void OnUserClick(QAbstractButton& button, QObject* context, ControlHandler handler) {
  QObject::connect(&button, &QAbstractButton::clicked, context, [handler = std::move(handler)] { handler(); });
}

void OnUserChoice(QComboBox& list, QObject* context, ControlHandler handler) {
  QObject::connect(&list, &QComboBox::activated, context, [handler = std::move(handler)] { handler(); });
}

void OnPreviewRadio(QAbstractButton& radio, QObject* context, ControlHandler handler) {
  // Toggled, not clicked: a click on the button already on changes nothing.
  QObject::connect(&radio, &QAbstractButton::toggled, context, [handler = std::move(handler)](bool on) {
    if (on) handler();
  });
}
