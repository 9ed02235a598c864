#include "shell/control_handlers.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QWidget>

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

int RowOf(const QTreeWidget* list, const QTreeWidgetItem* item) {
  return item ? list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

int CurrentRow(const QTreeWidget* list) { return RowOf(list, list->currentItem()); }

void SelectRowDetached(QTreeWidget* list, int row) {
  const QSignalBlocker block(list);
  QTreeWidgetItem* item = list->topLevelItem(row);
  list->setCurrentItem(item);
  if (item) item->setSelected(true);
}

bool SetPositionAndRun(QAbstractSlider& slider, int position, const ControlHandler& handler) {
  const int before = slider.value();
  SetPositionDetached(slider, position);
  if (slider.value() == before) return false;
  if (handler) handler();
  return true;
}

void SetPositionDetached(QAbstractSlider& slider, int position) {
  const QSignalBlocker blocker(&slider);
  slider.setValue(position);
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

void OnUserSlide(QAbstractSlider& slider, QObject* context, ControlHandler handler) {
  // Code sets sliders only with their signals blocked, so every change seen here is the user's.
  QObject::connect(&slider, &QAbstractSlider::valueChanged, context, [handler = std::move(handler)] { handler(); });
}

void DetachControlHandlers(QWidget& window) {
  for (QObject* child : window.findChildren<QObject*>()) QObject::disconnect(child, nullptr, &window, nullptr);
}
