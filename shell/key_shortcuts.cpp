/*
 * Answers which modifier keys are held right now and runs the main window's key table.
 * HeldModifierKeys reads one process-wide source under a mutex; with no source set it asks the X
 * server first, then Qt, and Qt only on the application's own thread. MainKeyPreview is an event
 * filter. It hands each key press in the main window once to the window's FormKeyDown. KeyDown is
 * the table itself: level steps, Mute All and the manual come first, then the Shift rows for
 * recent files and presets.
 */
#include "shell/key_shortcuts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>
#include <memory>
#include <mutex>

#include "platform/keyboard_state.h"

#include "shell/main_window.h"

namespace {

// The replaceable source behind a shared pointer; a null pointer means the keyboard is read.
struct ModifierSource {
  std::mutex mutex;
  std::shared_ptr<const std::function<ModifierKeys()>> source;
};

// A function-local static, built on its first call, so every caller on any thread shares the one
// mutex and source.
ModifierSource& Modifiers() {
  static ModifierSource modifiers;
  return modifiers;
}

// When the X11 read fails, Qt is asked only on the thread that owns the application; any other
// thread gets Shift and Ctrl both false.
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
  // The copied pointer keeps the source alive while it runs outside the lock, even if
  // SetModifierKeySource swaps it at the same moment.
  return source ? (*source)() : KeyboardModifierKeys();
}

void SetModifierKeySource(std::function<ModifierKeys()> source) {
  // An empty function becomes a null pointer, which HeldModifierKeys reads as the keyboard. The
  // shared_ptr is built before the lock, so only the swap is locked.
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
  // Through this source Ctrl is always reported not held.
  SetModifierKeySource([source = std::move(source)] { return ModifierKeys{source(), false}; });
}

int DigitRowKey(const QKeyEvent& event) {
  const quint32 scan = event.nativeScanCode();
  // With a scan code only 10, 11 and 12 count, whatever key() says. For example, code 11 gives 11
  // - 10 + 1 = 2, and code 13 gives 0.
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

MainKeyPreview::MainKeyPreview(TFormQELMain& main, bool& shiftShortcutActive)
    : QObject(&main), main_(main), shiftShortcutActive_(shiftShortcutActive) {}

bool MainKeyPreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Keys pressed in other top-level windows pass untouched.
  if (!widget || widget->window() != &main_) return false;
  // A key not taken travels up to the parents: the table sees it once, at
  // the window's focus (kept also while another application is active).
  QWidget* focus = main_.focusWidget();
  // A press that is not taken goes up through the parents. Filtering only at the focus widget (or
  // at the window when nothing has focus) runs the table once per press.
  if (focus ? widget != focus : widget != &main_) return false;
  return main_.FormKeyDown(*static_cast<QKeyEvent*>(event));
}

bool MainKeyPreview::KeyDown(QKeyEvent& event) {
  const int key = event.key();
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool sliderFocused = main_.LevelFocused();

  // Up and Down step the level only while the slider has focus and Ctrl is up; otherwise they go
  // on to the later rows.
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && sliderFocused && !ctrl) {
    main_.StepLevel(key == Qt::Key_Up ? 1 : -1);
    return true;
  }
  if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
    main_.StepLevel(key == Qt::Key_PageUp ? 1 : -1);
    return true;
  }
  if (key == Qt::Key_Pause) {
    // Inverts the current Mute All state.
    main_.TakeMuteAll(!main_.MuteAllDown(), true);
    return true;
  }
  // Home and End are consumed without any action.
  if (key == Qt::Key_Home || key == Qt::Key_End) return true;
  if (!shift) {
    if (key == Qt::Key_F1 && main_.isVisible()) {
      main_.ManualForMainWindow();
      return true;
    }
    return false;
  }
  // The flag is up only while ShiftRows runs, so the handlers it calls can tell a Shift shortcut
  // from a click.
  shiftShortcutActive_ = true;
  const bool consumed = ShiftRows(event);
  shiftShortcutActive_ = false;
  return consumed;
}

bool MainKeyPreview::ShiftRows(QKeyEvent& event) {
  const int key = event.key();
  // Shift+F1 to Shift+F5 open recent entries 0 to 4 when shown; Shift+F3, for example, gives n =
  // 2. The key is still not consumed.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F5) {
    const int n = key - Qt::Key_F1;
    if (main_.RecentFileShown(n)) main_.OpenedFileClick(n);
    return false;
  }
  switch (DigitRowKey(event)) {
    case 1:
      // Digit 1 calls ExitFocusedPresetEdit(0) before the preset click; digits 2 and 3 instead
      // move the focus to the level first.
      main_.ExitFocusedPresetEdit(0);
      main_.SpeedButtonP1Click(0);
      return true;
    case 2:
    case 3: {
      // Digit 2 gives preset index 1, and digit 3 gives index 2.
      const int n = DigitRowKey(event) - 1;
      main_.FocusLevel(Qt::ShortcutFocusReason);
      main_.SpeedButtonP1Click(n);
      return true;
    }
    default: return false;
  }
}
