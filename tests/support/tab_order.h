#pragma once
// What the keyboard reaches in a window: the controls a user can work there,
// and those Tab visits on its way round, in the order Tab takes them.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

// Shown (within the window) and enabled.
inline bool IsWorkable(const QWidget& w, const QWidget& window) {
  return w.window() == &window && w.isVisibleTo(&window) && w.isEnabled();
}

// The visible, enabled controls of the window. Tool buttons are left out:
// they are the arrows of a field and the markers of preset buttons, whose
// field and buttons the keyboard works instead; so are a list's own parts.
inline std::vector<QWidget*> Controls(QWidget& window) {
  std::vector<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!IsWorkable(*w, window) || qobject_cast<QToolButton*>(w) || qobject_cast<QScrollBar*>(w)) continue;
    if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSpinBox*>(w);
    if (control) controls.push_back(w);
  }
  return controls;
}

// The controls Tab stops at, once round the window's focus chain.
inline std::vector<QWidget*> TabStops(QWidget& window) {
  std::vector<QWidget*> stops;
  for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
    if (IsWorkable(*w, window) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) stops.push_back(w);
  }
  return stops;
}

// The names of the controls Tab never reaches, for a readable failure.
inline std::string UnreachedByTab(QWidget& window) {
  const std::vector<QWidget*> stops = TabStops(window);
  std::string names;
  for (QWidget* w : Controls(window)) {
    if (std::find(stops.begin(), stops.end(), w) != stops.end()) continue;
    names += (names.empty() ? "" : ", ") + (w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                                                       : w->objectName().toStdString());
  }
  return names;
}

// Whether the control looks different with the focus than without it.
inline bool ShowsTheFocus(QWidget& control) {
  control.clearFocus();
  const QImage without = control.grab().toImage();
  control.setFocus(Qt::TabFocusReason);
  const QImage with = control.grab().toImage();
  return control.hasFocus() && with != without;
}
