#include "shell/control_handlers.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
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

// Tells a closed list's browsing from the user's choice, and takes a browsed
// entry once the browsing is over. Owned by the list.
class BrowsedChoice final : public QObject {
 public:
  BrowsedChoice(QComboBox& list, QObject* context, ControlHandler handler)
      : QObject(&list), list_(list), context_(context), handler_(std::move(handler)) {
    list.installEventFilter(this);
    QObject::connect(&list, &QComboBox::activated, this, [this](int index) { Activated(index); });
  }

  bool Take() {
    if (browsed_ < 0) return false;
    const bool changed = browsed_ == list_.currentIndex() && browsed_ != before_;
    browsed_ = -1;
    if (!changed || !context_) return false;
    handler_();
    return true;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &list_) return false;
    switch (event->type()) {
      case QEvent::KeyPress: {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) return Take();
        Browsing(IsBrowseKey(key));
        return false;
      }
      case QEvent::Wheel: Browsing(true); return false;
      case QEvent::MouseButtonPress: Browsing(false); return false;
      case QEvent::FocusOut: {
        // Going to another window or the list's own popup is not leaving it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (browsed_ >= 0 && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
          // After the focus has moved: a question the handler asks must not open inside the focus change.
          QMetaObject::invokeMethod(this, [this] { Take(); }, Qt::QueuedConnection);
        }
        return false;
      }
      default: return false;
    }
  }

 private:
  // What opens the list (Space, F4, Alt with an arrow) is no browsing: the choice is made in the open list.
  static bool IsBrowseKey(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return false;
    switch (key.key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End: return true;
      case Qt::Key_Space:
      case Qt::Key_F4: return false;
      default: return !key.text().isEmpty();
    }
  }
  // Called before the list sees the event: the entry shown before a browse is the one to compare with.
  void Browsing(bool on) {
    if (on && browsed_ < 0) before_ = list_.currentIndex();
    browsing_ = on;
  }
  void Activated(int index) {
    if (browsing_) {
      browsing_ = false;
      browsed_ = index;
      return;
    }
    browsed_ = -1;
    if (context_) handler_();
  }

  QComboBox& list_;
  QPointer<QObject> context_;
  ControlHandler handler_;
  bool browsing_ = false;
  int before_ = -1;
  int browsed_ = -1;  // the entry browsed to and not yet taken, -1 for none
};

BrowsedChoice& OnUserPick(QComboBox& list, QObject* context, ControlHandler handler) {
  return *new BrowsedChoice(list, context, std::move(handler));
}

bool TakeBrowsedChoice(BrowsedChoice& choice) { return choice.Take(); }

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
