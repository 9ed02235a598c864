/*
 * Runs the separate level window: a fader with preset markers, a typed level field, and Mute All
 * and Bypass toggles, all acting on the main window's state rather than their own. In compact mode
 * it is the current page, and its Normal button hides it, which brings the main window back in its
 * place. Beside the setup editors it docks their window to its right edge. Level, mute and bypass
 * notices from the main window are mirrored only while it is visible, and every child's key
 * presses pass through FormKeyDown first.
 */
#include "shell/volume_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/monitoring.h"
#include "engine/strings.h"
#include "shell/key_shortcuts.h"
#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/routed_page.h"
#include "shell/system_setup_window.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"
#include "shell/window_placement.h"
#include "shell/window_registry.h"

namespace {

constexpr int kLevelTextChars = 9;

QPushButton* ToggleButton(const QString& text, const char* name) {
  auto* button = new QPushButton(text);
  button->setObjectName(QLatin1String(name));
  button->setCheckable(true);
  return button;
}

}  // namespace

TFormQELVolume::TFormQELVolume(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("TFormQELVolume"));
  setWindowTitle(Str(160));
  LabelLev = new QLabel(Str(166));
  LabelLev->setObjectName(QStringLiteral("LabelLev"));
  Edit_Volume = new QLineEdit;
  Edit_Volume->setObjectName(QStringLiteral("Edit_Volume"));
  Edit_Volume->setMaxLength(kLevelTextChars);
  Edit_Volume->setAlignment(Qt::AlignRight);
  Edit_Volume->setFixedWidth(64);
  LabelUnit = new QLabel(QStringLiteral("dB"));
  LabelUnit->setObjectName(QStringLiteral("LabelUnit"));
  Scale = new LevelScale;
  Slider_Volume = Scale->Slider;
  ButtonMute = ToggleButton(Str(161), "ButtonMute");
  ButtonBypass = ToggleButton(Str(163), "ButtonBypass");
  ButtonNormal = new QPushButton(Str(165));
  ButtonNormal->setObjectName(QStringLiteral("ButtonNormal"));
  ButtonNormal->setEnabled(false);

  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(Edit_Volume);
  levelRow->addWidget(LabelUnit);
  levelRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelLev);
  layout->addLayout(levelRow);
  layout->addWidget(Scale, 1);
  layout->addWidget(ButtonMute);
  layout->addWidget(ButtonBypass);
  layout->addWidget(ButtonNormal);

  connect(Slider_Volume, &QSlider::valueChanged, this, [this] { VolumeChange(); });
  // Each wheel notch moves the fader by exactly one slider step in its direction.
  Slider_Volume->onWheelNotch = [this](int direction) { Slider_Volume->setValue(Slider_Volume->value() + direction); };
  connect(ButtonMute, &QPushButton::clicked, this, [this] { Mute(true); });
  connect(ButtonBypass, &QPushButton::clicked, this, [this] { ButtonBypassClick(true); });
  connect(ButtonNormal, &QPushButton::clicked, this, &TFormQELVolume::NormalView);
  for (PresetMarker* marker : Scale->Markers) {
    connect(marker, &QToolButton::clicked, this, [this, marker] { GoToPreset(marker->Tag()); });
    // The window watches each marker's mouse moves so that a Shift-drag can move that preset in
    // PresetChage.
    marker->installEventFilter(this);
  }
  Scale->onGeometryChanged = [this] { PlacePresetMarkers(); };
  TypedField::Attach(
      Edit_Volume,
      [this](char& key) {
        TypedKey(key);
        // The result is 1 only when TypedKey zeroed the key; a key it left alone or changed goes
        // back to TypedField to be entered.
        return key == 0 ? 1 : 0;
      },
      {.shiftEntersNothing = true});
  // Key preview: the window's table sees every key first.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  resize(150, 520);
  // Without a main window at this point, the change notices are never connected for this window.
  if (FormQELMain) FollowMainWindow(FormQELMain->Changes());
}

void TFormQELVolume::FollowMainWindow(ChangeNotices& changes) {
  // A hidden window takes the main window's state when it is shown; the tree's
  // own resend of Mute All comes only while this window is current.
  connect(&changes, &ChangeNotices::LevelChanged, this, [this](int level) {
    if (isVisible()) MirrorLevel(level);
  });
  connect(&changes, &ChangeNotices::MuteAllChanged, this, [this](bool down) {
    if (isVisible()) MirrorMuteAll(down);
  });
  connect(&changes, &ChangeNotices::BypassChanged, this, [this](bool down) {
    if (isVisible()) MirrorBypass(down);
  });
  // Unlike the three above, these two apply even while the window is hidden.
  connect(&changes, &ChangeNotices::MuteAllShown, this, &TFormQELVolume::MirrorMuteAll);
  connect(&changes, &ChangeNotices::BypassAvailable, this, &TFormQELVolume::EnableBypass);
}

void TFormQELVolume::TypedKey(char& key) {
  if (!FormQELMain) return;
  const int32_t level = HandleVolumeKey(Edit_Volume->text().toStdString(), key);
  // Only a key that HandleVolumeKey zeroed takes effect; any other key returns to the field as it
  // is now.
  if (key != 0) return;
  // With kNoLevel the slider stays where it is, and VolumeChange writes the main window's text
  // back into the field.
  if (level != kNoLevel) Slider_Volume->setValue(level);
  // A rejected entry shows the main window's level text again.
  VolumeChange();
  Edit_Volume->selectAll();
}

void TFormQELVolume::CopyLevelFromMain() {
  TFormQELMain* m = FormQELMain.data();
  if (!m) return;
  {
    // Blocked so that copying the main window's level does not run VolumeChange and send it
    // straight back through SetLevel.
    const QSignalBlocker quiet(Slider_Volume);
    Slider_Volume->setValue(m->Level().count());
  }
  LabelUnit->setText(m->LevelUnitText());
  Edit_Volume->setText(m->LevelText());
  for (size_t i = 0; i < Scale->Labels.size(); ++i) Scale->Labels[i]->setText(m->ScaleLabelText(i));
}

void TFormQELVolume::EnterFaderOnly(const TFormQELMain& main) {
  CopyLevelFromMain();
  // Only put down: the compact buttons are up unless the main window's are down.
  if (main.MuteAllDown()) ButtonMute->setChecked(true);
  if (main.BypassDown()) ButtonBypass->setChecked(true);
  ButtonMute->setText(main.MuteAllCaption());
  ButtonBypass->setText(main.BypassCaption());
  // It is placed over the main window, then Normal is shown and enabled; an enabled Normal is what
  // hideEvent and closeEvent take as compact mode.
  PlaceOnWindow(*this, main);
  ButtonNormal->show();
  ButtonNormal->setEnabled(true);
}

void TFormQELVolume::StandBesideEditor() {
  // With Normal disabled, hiding or closing this window beside the editor does not restore the
  // main window.
  ButtonNormal->setEnabled(false);
  CopyLevelFromMain();
}

void TFormQELVolume::EnableBypass(bool enabled) { ButtonBypass->setEnabled(enabled); }

void TFormQELVolume::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each showing resyncs the buttons from the main window, because a hidden window ignores the
  // level, mute and bypass notices.
  FormShow();
}

void TFormQELVolume::FormShow() {
  TFormQELMain* m = FormQELMain.data();
  if (!m) return;
  ButtonBypass->setEnabled(m->BypassEnabled());
  ButtonMute->setChecked(m->MuteAllDown());
  ButtonMute->setText(m->MuteAllCaption());
  ButtonBypass->setChecked(m->BypassDown());
  ButtonBypass->setText(m->BypassCaption());
  PlacePresetMarkers();
  // Normal shows only when this window is the current page, that is, in compact mode.
  const bool compact = m->CurrentForm() == this;
  ButtonNormal->setVisible(compact);
  ButtonNormal->setEnabled(compact);
}

void TFormQELVolume::VolumeChange() {
  TFormQELMain* m = FormQELMain.data();
  if (!m) return;
  // The main window owns the level: the slider value is set there as a LevelStep, and its
  // formatted text comes back into the field.
  m->SetLevel(LevelStep(Slider_Volume->value()));
  Edit_Volume->setText(m->LevelText());
  Slider_Volume->update();
}

void TFormQELVolume::Mute(bool withSender) {
  TFormQELMain* m = FormQELMain.data();
  if (!m) return;
  // A hidden window, and every mirrored call, passes false as the sender flag.
  m->TakeMuteAll(ButtonMute->isChecked(), isVisible() && withSender);
  ButtonMute->setText(m->MuteAllCaption());
}

void TFormQELVolume::ButtonBypassClick(bool withSender) {
  TFormQELMain* m = FormQELMain.data();
  if (!m) return;
  m->TakeBypass(ButtonBypass->isChecked(), isVisible() && withSender);
  ButtonBypass->setText(m->BypassCaption());
}

void TFormQELVolume::GoToPreset(int preset) { Slider_Volume->setValue(GetPresetLevel(preset).count()); }

void TFormQELVolume::PresetChage(int preset, const QMouseEvent& event) {
  // Only a move with the left button held and Shift pressed drags a preset.
  if (!(event.buttons() & Qt::LeftButton) || !(event.modifiers() & Qt::ShiftModifier)) return;
  const PresetMarker* marker = Scale->Markers[static_cast<size_t>(preset)];
  // The marker's middle follows the pointer; the scale's own mapping, rounded, gives its level.
  const int top = marker->y() + static_cast<int>(event.position().y()) - marker->height() / 2;
  Slider_Volume->setValue(Scale->LevelForMarkerTop(top));
  // The preset stores the slider's value after the scale rounded it, so the marker lands on a
  // whole step.
  SetPresetLevel(preset, LevelStep(Slider_Volume->value()));
  // Both windows place their markers again so that each shows the new preset level.
  if (FormQELMain) FormQELMain->PlacePresetMarkers();
  PlacePresetMarkers();
}

void TFormQELVolume::PlacePresetMarkers() {
  // A call that arrives while the markers are being placed returns at once.
  if (placing_) return;
  placing_ = true;
  for (PresetMarker* marker : Scale->Markers) {
    marker->move(marker->x(), Scale->MarkerTopForLevel(GetPresetLevel(marker->Tag()).count()));
    // The main window shows a marker only with a setup; this one follows it.
    if (FormQELMain) marker->setVisible(FormQELMain->PresetMarkerShown(marker->Tag()));
  }
  placing_ = false;
}

bool TFormQELVolume::FormKeyDown(QKeyEvent& event) {
  const int key = event.key();
  const bool sliderFocused = focusWidget() == Slider_Volume;
  // The arrows step the fader only while it has the focus, so they still move the cursor in the
  // level field; Page Up and Page Down step it from any child.
  if ((key == Qt::Key_Up && sliderFocused) || key == Qt::Key_PageUp) {
    Slider_Volume->setValue(Slider_Volume->value() + 1);
    return true;
  }
  if ((key == Qt::Key_Down && sliderFocused) || key == Qt::Key_PageDown) {
    Slider_Volume->setValue(Slider_Volume->value() - 1);
    return true;
  }
  if (key == Qt::Key_Pause) {
    ButtonMute->setChecked(!ButtonMute->isChecked());
    Mute(true);
    return true;
  }
  // Home and End are swallowed for every child, the level field included.
  if (key == Qt::Key_Home || key == Qt::Key_End) return true;
  if (OpenHelpOnF1(event, "TFormQELVolume")) return true;
  if (event.modifiers() & Qt::ShiftModifier) {
    // Shift with digit 1 goes to preset 0, digit 2 to preset 1, and so on; the slider takes the
    // focus first.
    if (const int digit = DigitRowKey(event); digit > 0) {
      Slider_Volume->setFocus(Qt::ShortcutFocusReason);
      GoToPreset(digit - 1);
      return true;
    }
  }
  return false;
}

bool TFormQELVolume::eventFilter(QObject* watched, QEvent* event) {
  // Only the focused child's key presses are previewed; a handled key is eaten, and the rest go on
  // to that child.
  if (event->type() == QEvent::KeyPress && watched == focusWidget()) {
    return FormKeyDown(*static_cast<QKeyEvent*>(event));
  }
  if (event->type() == QEvent::MouseMove) {
    for (PresetMarker* marker : Scale->Markers) {
      if (watched == marker) PresetChage(marker->Tag(), *static_cast<QMouseEvent*>(event));
    }
  }
  return false;
}

void TFormQELVolume::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyDown(*event)) QWidget::keyPressEvent(event);
}

void TFormQELVolume::NormalView() { hide(); }

void TFormQELVolume::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Compact mode ends: the main window comes back where the fader stood.
  if (!ButtonNormal->isEnabled() || !FormQELMain || event->spontaneous() || FormQELMain->HasClosed()) return;
  // Normal is disabled first, so a later hide cannot bring the main window back a second time.
  ButtonNormal->setEnabled(false);
  PlaceOnWindow(*FormQELMain, *this);
  FormQELMain->ShowSetupEditorPage(SetupEditorStep::Main);
}

void TFormQELVolume::closeEvent(QCloseEvent* event) {
  // Only the program's end closes it; any other close hides it in compact mode and does nothing beside the editor.
  if (QCoreApplication::closingDown() || (FormQELMain && FormQELMain->HasClosed())) {
    event->accept();
    return;
  }
  event->ignore();
  // In compact mode the close box only hides, and hideEvent turns that into the main window's
  // return.
  if (ButtonNormal->isEnabled()) hide();
}

bool TFormQELVolume::event(QEvent* event) {
  // The window system frames a shown window a little later: painted or activated, it has its frame.
  if (event->type() == QEvent::Paint || event->type() == QEvent::WindowActivate) NoticeFrame();
  return QWidget::event(event);
}

void TFormQELVolume::OnFrameChanged(std::function<void(QWidget& docked)> place) { placeBeside_ = std::move(place); }

void TFormQELVolume::NoticeFrame() {
  const QMargins margins = FrameMargins(*this, nullptr);
  // Unchanged margins return here, so the many paints of a shown window do not dock again and
  // again.
  if (margins == framed_) return;
  framed_ = margins;
  // Only beside a window: in compact mode it stands where the user left it.
  if (margins.isNull() || !isVisible() || !placeBeside_ || !FormQELMain || FormQELMain->CurrentForm() == this) return;
  // Out of the paint under way.
  QTimer::singleShot(0, this, [this] {
    // The docked window, the callback and the main window are checked again, because any of them
    // may have changed before the queued call runs.
    if (QWidget* docked = DockedWindow(); docked && placeBeside_ && FormQELMain) placeBeside_(*docked);
  });
}

QWidget* TFormQELVolume::DockedWindow() const {
  // The first visible one of the System Setup editor and the three setup pages, in this order, is
  // the one docked.
  QWidget* const candidates[] = {FormQELSystemSetup.data(), PageVariable(PageClass::QELMonitorSetup).data(),
                                 PageVariable(PageClass::QELSubwooferSetup).data(),
                                 PageVariable(PageClass::WizardGroups).data()};
  for (QWidget* c : candidates) {
    if (c && c->isVisible()) return c;
  }
  return nullptr;
}

void TFormQELVolume::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The user drags the active window; the routers place it while another page is active.
  if (isActiveWindow()) DockSetupWindows();
}

void TFormQELVolume::DockSetupWindows() {
  if (docking_ || !isVisible()) return;
  // docking_ blocks the nested moveEvent that moving the fader below can raise.
  docking_ = true;
  if (QWidget* c = DockedWindow()) {
    const QRect volume = frameGeometry();
    QRect docked = FrameRect(*c, this);
    // The docked window's frame starts one pixel right of the fader's frame, at the same top.
    docked.moveTopLeft(QPoint(volume.right() + 1, volume.top()));
    // The pair stays whole on the screen: at its edge the fader stops where the window beside it still fits.
    const QPoint shift = ShiftIntoArea(volume.united(docked), AvailableArea(*this));
    // The fader moves only when a shift is needed; the docked window always moves, to keep its
    // place against it.
    if (!shift.isNull()) MoveFrameTo(*this, volume.topLeft() + shift, c);
    MoveFrameTo(*c, docked.topLeft() + shift, this);
  }
  docking_ = false;
}

void TFormQELVolume::MirrorLevel(int level) {
  // The slider is set only when it differs, with its signals blocked, so a mirrored level is never
  // sent back to the main window.
  if (Slider_Volume->value() != level) {
    const QSignalBlocker quiet(Slider_Volume);
    Slider_Volume->setValue(level);
  }
  if (FormQELMain) Edit_Volume->setText(FormQELMain->LevelText());
}

void TFormQELVolume::MirrorMuteAll(bool down) {
  ButtonMute->setChecked(down);
  // Mute(false) updates the caption and passes the state on without the sender flag.
  Mute(false);
}

void TFormQELVolume::MirrorBypass(bool down) {
  ButtonBypass->setChecked(down);
  if (FormQELMain) ButtonBypass->setText(FormQELMain->BypassCaption());
}
