#include "shell/key_shortcuts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <memory>
#include <mutex>

#include "platform/keyboard_state.h"

#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/main_window_controls.h"

namespace {

struct ModifierSource {
  std::mutex mutex;
  std::shared_ptr<const std::function<ModifierKeys()>> source;
};

ModifierSource& Modifiers() {
  static ModifierSource modifiers;
  return modifiers;
}

ModifierKeys KeyboardModifierKeys() {
  ModifierKeys keys;
  if (ReadX11ModifierKeys(keys.shift, keys.ctrl)) return keys;
  if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    keys.shift = held & Qt::ShiftModifier;
    keys.ctrl = held & Qt::ControlModifier;
  }
  return keys;
}

// X keycodes (evdev + 8) of the main row's 1, 2 and 3, as xcb and Wayland report them.
constexpr quint32 kScanCodeDigit1 = 10;

}  // namespace

ModifierKeys HeldModifierKeys() {
  std::shared_ptr<const std::function<ModifierKeys()>> source;
  {
    std::lock_guard lock(Modifiers().mutex);
    source = Modifiers().source;
  }
  return source ? (*source)() : KeyboardModifierKeys();
}

void SetModifierKeySource(std::function<ModifierKeys()> source) {
  auto shared = source ? std::make_shared<const std::function<ModifierKeys()>>(std::move(source)) : nullptr;
  std::lock_guard lock(Modifiers().mutex);
  Modifiers().source = std::move(shared);
}

bool ShiftKeyHeld() { return HeldModifierKeys().shift; }

void SetShiftKeySource(std::function<bool()> source) {
  if (!source) {
    SetModifierKeySource({});
    return;
  }
  SetModifierKeySource([source = std::move(source)] { return ModifierKeys{source(), false}; });
}

int DigitRowKey(const QKeyEvent& event) {
  const quint32 scan = event.nativeScanCode();
  if (scan != 0) return scan >= kScanCodeDigit1 && scan < kScanCodeDigit1 + 3 ? static_cast<int>(scan - kScanCodeDigit1 + 1) : 0;
  // No scan code (a synthetic event): the digits and what Shift makes of them on a US layout.
  switch (event.key()) {
    case Qt::Key_1:
    case Qt::Key_Exclam: return 1;
    case Qt::Key_2:
    case Qt::Key_At: return 2;
    case Qt::Key_3:
    case Qt::Key_NumberSign: return 3;
    default: return 0;
  }
}

MainKeyPreview::MainKeyPreview(TFormQELMain& main, MainWindowControls& controls)
    : QObject(&main), main_(main), controls_(controls) {}

bool MainKeyPreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != &main_) return false;
  // A key not taken travels up to the parents: the table sees it once, at
  // the window's focus (kept also while another application is active).
  QWidget* focus = main_.focusWidget();
  if (focus ? widget != focus : widget != &main_) return false;
  return main_.FormKeyDown(*static_cast<QKeyEvent*>(event));
}

bool MainKeyPreview::KeyDown(QKeyEvent& event) {
  const int key = event.key();
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool ctrl = modifiers & Qt::ControlModifier;
  QSlider* slider = controls_.Slider_Volume;
  const bool sliderFocused = main_.focusWidget() == slider;

  if (key == Qt::Key_Up && sliderFocused && !ctrl) {
    slider->setValue(slider->value() + 1);
    return true;
  }
  if (key == Qt::Key_Down && sliderFocused && !ctrl) {
    slider->setValue(slider->value() - 1);
    return true;
  }
  if (key == Qt::Key_PageDown) {
    slider->setValue(slider->value() - 1);
    return true;
  }
  if (key == Qt::Key_PageUp) {
    slider->setValue(slider->value() + 1);
    return true;
  }
  if (key == Qt::Key_Pause) {
    controls_.ButtonMute->setChecked(!controls_.ButtonMute->isChecked());
    main_.Button_Mute_Click();
    return true;
  }
  if (key == Qt::Key_Home || key == Qt::Key_End) return true;
  if (!shift) {
    if (key == Qt::Key_F1 && main_.isVisible()) {
      main_.ManualForMainWindow();
      return true;
    }
    return false;
  }
  controls_.ShiftShortcutActive = true;
  const bool consumed = ShiftRows(event);
  controls_.ShiftShortcutActive = false;
  return consumed;
}

bool MainKeyPreview::ShiftRows(QKeyEvent& event) {
  const int key = event.key();
  if (key >= Qt::Key_F1 && key <= Qt::Key_F5) {
    const int n = key - Qt::Key_F1;
    if (controls_.RecentFileItems[static_cast<size_t>(n)]->isVisible()) main_.OpenedFileClick(n);
    return false;
  }
  switch (DigitRowKey(event)) {
    case 1:
      if (main_.focusWidget() == controls_.PresetEdits[0]) main_.EditExit(controls_.PresetEdits[0]);
      main_.SpeedButtonP1Click(0);
      return true;
    case 2:
    case 3: {
      const int n = DigitRowKey(event) - 1;
      controls_.Slider_Volume->setFocus(Qt::ShortcutFocusReason);
      main_.SpeedButtonP1Click(n);
      return true;
    }
    default: return false;
  }
}
