/*
 * Runs the companion's window, TForm1, and its start-up in CompanionWinMain. Start-up builds the
 * application, an X11 grabber when running on xcb, the single-instance guard, and the dialog
 * seams, then the form. TForm1 owns the controls and passes tray, button, close, minimise and
 * first-show events to CompanionStates. It also supplies the Actions that machine calls back:
 * reload, save, hide, show, grab and release. Pressed hotkeys reach HotkeyPressed, which loads a
 * setup path or sends a volume command through commands_. Dropped .qel files fill the setup line
 * under the pointer.
 */
#include "companion/main_shortcut.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/strings.h"
#include "platform/hotkey_grabber.h"
#include "platform/local_link.h"
#include "platform/session_end.h"
#include "platform/single_instance.h"
#include "platform/x11_hotkeys.h"

namespace {

// String table ids read through LoadStr.
constexpr int kIdNoX11 = 9650;
constexpr int kIdCannotSave = 9736;
constexpr int kIdFirstInstanceSilent = 9737;
// Compared against QString::size, which counts UTF-16 units. A longer dropped name gets the same
// message as a wrong extension.
constexpr int kMaxDroppedNameChars = 260;

// Creates the folder when missing; false when it is not there afterwards.
bool MakeFolder(const QString& path) {
  QFileInfo info(path);
  if (info.isDir()) return true;
  // mkdir makes only the last folder of the path, so the Korvena folder has to exist before its
  // subfolders are made.
  QDir().mkdir(path);
  return QFileInfo(path).isDir();
}

}  // namespace

// Puts the string-table text, the folder and the reason together. The reason gets a capital first
// letter and a closing full stop, so "permission denied" becomes "Permission denied.".
QString SaveFailureText(const QString& folder, const std::string& reason) {
  QString why = QString::fromStdString(reason);
  if (!why.isEmpty()) why[0] = why[0].toUpper();
  if (!why.isEmpty() && !why.endsWith(QLatin1Char('.'))) why += QLatin1Char('.');
  return QString::fromStdString(LoadStr(kIdCannotSave)) + QStringLiteral(" ") + folder + QStringLiteral(".\n") + why;
}

namespace {

QComboBox* NewList(QWidget* parent, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->addItems(items);
  return list;
}

}  // namespace

// Wraps the dialog seams so the keyboard returns to the window after each box. It then requires an
// absolute HOME and makes the Korvena and QEL Tessarin folders, throwing runtime_error when either
// cannot be made, and builds the controls and tray before loading the file. states_ gets its
// Actions by position, so the lambdas follow the struct's field order. They read seams_ when
// called, which means they use the wrapped versions set below.
TForm1::TForm1(Seams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      seams_(std::move(seams)),
      states_({
          [this] { LoadSettings(); },
          [this] {
            std::string why;
            // ReadControls starts from the file, so values not on the window, such as [Form], are
            // written back unchanged. A failure returns false, and the machine keeps the window
            // open with its edits.
            if (SaveCompanionSettings(SettingsPath().toStdString(), ReadControls(), &why)) return true;
            seams_.showError(SaveFailureText(tessarinFolder_, why));
            return false;
          },
          [this] { ToNotificationArea(); },
          [this] { ShowWindow(); },
          [this] { return RegisterHotkeys(); },
          [this] { ReleaseHotkeys(); },
          [this](const std::string& text) { seams_.showMessage(QString::fromStdString(text)); },
          [this] {
            // By the time this runs, End has set the state to Ending, so the closeEvent raised by
            // close() is accepted.
            close();
            QCoreApplication::quit();
          },
      }),
      commands_(seams_.qel) {
  // Without a window manager nobody hands the keyboard back once a box is gone:
  // it would stay with the root window, and the keys with the pointer.
  const auto keyboardBack = [this] {
    if (isVisible()) activateWindow();
  };
  // Each wrapper holds the previous function by value and calls it only when one was set.
  seams_.showMessage = [show = seams_.showMessage, keyboardBack](const QString& text) {
    if (show) show(text);
    keyboardBack();
  };
  seams_.showError = [show = seams_.showError, keyboardBack](const QString& text) {
    if (show) show(text);
    keyboardBack();
  };
  seams_.askSave = [ask = seams_.askSave, keyboardBack] {
    // A missing askSave counts as Cancel, so nothing is saved and the window stays open.
    const auto answer = ask ? ask() : CompanionStates::SaveAnswer::Cancel;
    keyboardBack();
    return answer;
  };
  // Without a home the folders would land in the root (or wherever the process runs).
  if (!QDir::isAbsolutePath(seams_.home)) {
    // An empty or relative HOME lands here. CompanionWinMain catches the throw and shows the text
    // in its error box.
    throw std::runtime_error("Cannot create $HOME/Korvena/ directory.\nHOME is not set.");
  }
  const QString korvena = seams_.home + QStringLiteral("/Korvena");
  if (!MakeFolder(korvena)) {
    throw std::runtime_error("Cannot create " + korvena.toStdString() + "/ directory.");
  }
  tessarinFolder_ = korvena + QStringLiteral("/QEL Tessarin");
  setupFolder_ = korvena + QStringLiteral("/Ambrevalint Virelan/Setup Files/");
  if (!MakeFolder(tessarinFolder_)) {
    const QString folder = tessarinFolder_;
    tessarinFolder_.clear();
    throw std::runtime_error("Cannot create " + folder.toStdString() + " directory.");
  }
  // Without a grabber the machine keeps the window on screen and shows the kIdNoX11 text.
  if (!seams_.grabber) states_.SetHotkeysUnavailable(LoadStr(kIdNoX11));
  // The grabber belongs to CompanionWinMain and outlives the form, which is why the destructor
  // clears this callback.
  if (seams_.grabber) seams_.grabber->onPressed = [this](int id) { HotkeyPressed(id); };
  setWindowTitle(QStringLiteral("QEL Tessarin  1.0.4"));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("qel"), style()->standardIcon(QStyle::SP_ComputerIcon)));
  setAcceptDrops(true);
  BuildControls();
  BuildTray();
  // Fills the controls before the first show; FirstShown then reloads them on its way to the tray.
  LoadSettings();
}

TForm1::~TForm1() {
  ReleaseHotkeys();
  // Clears the callback so a press arriving after the form is gone does not call into it.
  if (seams_.grabber) seams_.grabber->onPressed = nullptr;
}

// lists_ holds the modifier at 0 and the setup keys at 1. Mute, up and down follow at 2-4, and
// presets 1-3 at 5-7. enabled_ follows CompanionKeys::enabled, and modifierLabels_ gives 0-2 to
// mute/up/down and 3-5 to the presets. ReadControls and ApplySettings depend on this order.
void TForm1::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral(
                              "Define shortcut keys (hotkeys) for QEL system setup files. A shortcut key makes possible "
                              "to load a QEL setup from fixed list. It works even when QEL application not active. "),
                          this);
  note->setWordWrap(true);
  layout->addWidget(note);

  auto* grid = new QGridLayout();
  layout->addLayout(grid);
  int row = 0;
  lists_[0] = NewList(this, {QStringLiteral("Shift"), QStringLiteral("Ctrl"), QStringLiteral("Alt"),
                             QStringLiteral("Shift + Ctrl"), QStringLiteral("Shift + Alt")});
  grid->addWidget(new QLabel(QStringLiteral("Key Modifier:"), this), row, 0);
  grid->addWidget(lists_[0], row, 1);
  grid->addWidget(new QLabel(QStringLiteral("+ Selected hotkey (e.g. Right Arrow)"), this), row, 2, 1, 2);
  ++row;
  lists_[1] = NewList(this, {QStringLiteral("Function Keys ( F1 - F5 )"), QStringLiteral("Number Keys ( 1 - 5 )")});
  grid->addWidget(new QLabel(QStringLiteral("Setups:"), this), row, 0);
  grid->addWidget(lists_[1], row, 1);
  grid->addWidget(new QLabel(QStringLiteral("Enabled:"), this), row, 4, Qt::AlignHCenter);
  ++row;
  for (int i = 0; i < 5; ++i, ++row) {
    setupLabels_[static_cast<size_t>(i)] = new QLabel(this);
    edits_[static_cast<size_t>(i)] = new QLineEdit(this);
    // A line edit would take a dropped file as its URL text: the window handles drops.
    edits_[static_cast<size_t>(i)]->setAcceptDrops(false);
    edits_[static_cast<size_t>(i)]->setMinimumWidth(320);
    auto* browse = new QPushButton(QStringLiteral("Browse.."), this);
    // i is captured by value, so each Browse button fills its own row.
    connect(browse, &QPushButton::clicked, this, [this, i] { BrowseClick(i); });
    enabled_[static_cast<size_t>(i)] = new QCheckBox(this);
    grid->addWidget(setupLabels_[static_cast<size_t>(i)], row, 0);
    grid->addWidget(edits_[static_cast<size_t>(i)], row, 1, 1, 2);
    grid->addWidget(browse, row, 3);
    grid->addWidget(enabled_[static_cast<size_t>(i)], row, 4, Qt::AlignHCenter);
  }
  // The labels are made up front because keyRow and the preset row each place some of them.
  // ComboBox1Change gives them all the same text.
  for (auto& label : modifierLabels_) label = new QLabel(this);
  const auto keyRow = [&](const QString& title, int list, QStringList items, int modifier, int box) {
    lists_[static_cast<size_t>(list)] = NewList(this, items);
    enabled_[static_cast<size_t>(box)] = new QCheckBox(this);
    auto* keys = new QHBoxLayout();
    keys->addWidget(modifierLabels_[static_cast<size_t>(modifier)]);
    keys->addWidget(lists_[static_cast<size_t>(list)], 1);
    grid->addWidget(new QLabel(title, this), row, 0);
    grid->addLayout(keys, row, 1);
    grid->addWidget(enabled_[static_cast<size_t>(box)], row, 4, Qt::AlignHCenter);
    ++row;
  };
  // The arguments after the items are the lists_ slot, the modifierLabels_ slot and the enabled_
  // box.
  keyRow(QStringLiteral("Volume Mute:"), 2, {QStringLiteral("Esc"), QStringLiteral("Space"), QStringLiteral("M")}, 0,
         kEnabledVolumeMute);
  keyRow(QStringLiteral("Volume Up:"), 3,
         {QStringLiteral("Home"), QStringLiteral("Right Arrow"), QStringLiteral("Up Arrow")}, 1, kEnabledVolumeUp);
  keyRow(QStringLiteral("VolumeDown:"), 4,
         {QStringLiteral("End"), QStringLiteral("Left Arrow"), QStringLiteral("Down Arrow")}, 2, kEnabledVolumeDown);
  grid->addWidget(new QLabel(QStringLiteral("Volume Presets:"), this), row, 0);
  auto* presets = new QHBoxLayout();
  for (int p = 0; p < 3; ++p) {
    const QString digit = QString::number(6 + p);
    lists_[static_cast<size_t>(5 + p)] = NewList(this, {QStringLiteral("F") + digit, digit});
    presets->addWidget(new QLabel(QStringLiteral("Preset %1").arg(p + 1), this));
    presets->addWidget(modifierLabels_[static_cast<size_t>(3 + p)]);
    presets->addWidget(lists_[static_cast<size_t>(5 + p)]);
  }
  presets->addStretch(1);
  enabled_[kEnabledPresets] = new QCheckBox(this);
  grid->addLayout(presets, row, 1, 1, 3);
  grid->addWidget(enabled_[kEnabledPresets], row, 4, Qt::AlignHCenter);
  // Each box starts checked, and ApplySettings then sets it from the file.
  for (QCheckBox* box : enabled_) box->setChecked(true);
  // Connected only after every label exists, since ComboBox1Change writes to all of them.
  connect(lists_[0], &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(lists_[1], &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* save = new QPushButton(QStringLiteral("Save Settings"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(save, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
  // Cancel goes through CancelClicked, which reloads the file and so drops the edits.
  connect(cancel, &QPushButton::clicked, this, [this] { ButtonMinimizeClick(); });
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm1::BuildTray() {
  // With no tray there is no icon or menu, and ToNotificationArea minimises instead of hiding.
  if (!seams_.trayAvailable) return;
  // The menu is created without a parent, so the unique_ptr owns it.
  trayMenu_ = std::make_unique<QMenu>();
  QAction* title = trayMenu_->addAction(QStringLiteral("QEL Tessarin"));
  title->setEnabled(false);
  trayMenu_->addSeparator();
  connect(trayMenu_->addAction(QStringLiteral("&Open")), &QAction::triggered, this, [this] { states_.OpenRequested(); });
  connect(trayMenu_->addAction(QStringLiteral("&Minimize")), &QAction::triggered, this,
          [this] { states_.MinimizeRequested(); });
  connect(trayMenu_->addAction(QStringLiteral("&Close")), &QAction::triggered, this, [this] { states_.CloseFromTray(); });
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(QStringLiteral("QEL Tessarin"));
  tray_->setContextMenu(trayMenu_.get());
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A single or double click opens the window; the context click shows the menu.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) states_.OpenRequested();
  });
  tray_->show();
}

// Starts from the file's values, so top/left and anything else not shown keep what is stored. A
// missing file supplies the defaults.
CompanionSettings TForm1::ReadControls() const {
  CompanionSettings settings = LoadCompanionSettings(SettingsPath().toStdString());
  CompanionKeys& keys = settings.keys;
  keys.modifier = lists_[0]->currentIndex();
  keys.setupKeys = lists_[1]->currentIndex();
  keys.mute = lists_[2]->currentIndex();
  keys.up = lists_[3]->currentIndex();
  keys.down = lists_[4]->currentIndex();
  for (size_t p = 0; p < 3; ++p) keys.presets[p] = lists_[5 + p]->currentIndex();
  for (size_t i = 0; i < enabled_.size(); ++i) keys.enabled[i] = enabled_[i]->isChecked();
  for (size_t i = 0; i < edits_.size(); ++i) settings.setups[i] = edits_[i]->text().toStdString();
  return settings;
}

void TForm1::ApplySettings(const CompanionSettings& settings) {
  const CompanionKeys& keys = settings.keys;
  // An index of -1 leaves the list with no item selected.
  lists_[0]->setCurrentIndex(keys.modifier);
  lists_[1]->setCurrentIndex(keys.setupKeys);
  lists_[2]->setCurrentIndex(keys.mute);
  lists_[3]->setCurrentIndex(keys.up);
  lists_[4]->setCurrentIndex(keys.down);
  for (size_t p = 0; p < 3; ++p) lists_[5 + p]->setCurrentIndex(keys.presets[p]);
  for (size_t i = 0; i < enabled_.size(); ++i) enabled_[i]->setChecked(keys.enabled[i]);
  for (size_t i = 0; i < edits_.size(); ++i) edits_[i]->setText(QString::fromStdString(settings.setups[i]));
  move(settings.left, settings.top);
  // Called directly because setCurrentIndex emits no change signal when the index is already the
  // same.
  ComboBox1Change();
}

void TForm1::LoadSettings() { ApplySettings(LoadCompanionSettings(SettingsPath().toStdString())); }

void TForm1::ComboBox1Change() {
  // With the Alt modifier (index 2) and the digit keys (index 1), setup row 0 reads "Alt + 1".
  const QString modifier = QString::fromStdString(ModifierLabel(lists_[0]->currentIndex()));
  for (QLabel* label : modifierLabels_) label->setText(modifier);
  for (int row = 0; row < 5; ++row) {
    setupLabels_[static_cast<size_t>(row)]->setText(
        modifier + QString::fromStdString(SetupKeyLabel(lists_[1]->currentIndex(), row)));
  }
}

void TForm1::ButtonSaveClick() {
  // Brings a state left at InTray back to Open when the window is visible, because SaveClicked and
  // CancelClicked act only when Open.
  FollowTheWindow();
  states_.SaveClicked(seams_.askSave());
}

void TForm1::ButtonMinimizeClick() {
  FollowTheWindow();
  states_.CancelClicked();
}

void TForm1::FollowTheWindow() {
  // Without a window manager nothing minimises the window: it stays on screen
  // while its state says minimised, and a click on it shows it is open.
  if (isVisible() && states_.Current() == CompanionStates::State::InTray) states_.OpenRequested();
}

void TForm1::BrowseClick(int row) {
  // A cancelled dialog returns an empty name and leaves the row as it was.
  const QString chosen = seams_.browse(this, setupFolder_);
  if (!chosen.isEmpty()) edits_[static_cast<size_t>(row)]->setText(chosen);
}

void TForm1::HotkeyPressed(int id) {
  const int row = HotkeySetupRow(id);
  if (row >= 0) {
    // The row's text matches the file while hotkeys are held: each move to the tray either reloads
    // the file or follows a successful save.
    commands_.LoadSetup(edits_[static_cast<size_t>(row)]->text());
    return;
  }
  // Unknown ids give 0 and send nothing.
  if (const char command = HotkeyCommand(id)) commands_.SendVolumeCommand(command);
}

std::string TForm1::RegisterHotkeys() {
  if (!seams_.grabber) return std::string();
  // Released first so a repeat registration starts clean. A failure does not stop the loop, so the
  // other keys are still grabbed, and only the first failed name is returned.
  seams_.grabber->ReleaseAll();
  std::string firstFailed;
  for (const HotkeyBinding& binding : HotkeyBindings(ReadControls().keys)) {
    if (!seams_.grabber->Grab(binding.id, binding.keysym, binding.modifiers) && firstFailed.empty()) {
      firstFailed = binding.name;
    }
  }
  return firstFailed;
}

void TForm1::ReleaseHotkeys() {
  if (seams_.grabber) seams_.grabber->ReleaseAll();
}

void TForm1::ToNotificationArea() {
  // Without a tray an icon-less hidden window could never be reached again.
  if (tray_) {
    hide();
  } else {
    showMinimized();
  }
}

// Handles a second start's raise request. In the tray it opens the window, which releases the
// hotkeys. When already open it only brings the window forward, and while Starting or Ending it
// does nothing.
void TForm1::BringToFront() {
  if (states_.Current() == CompanionStates::State::InTray) {
    states_.OpenRequested();
  } else if (states_.Current() == CompanionStates::State::Open) {
    ShowWindow();
  }
}

void TForm1::ShowWindow() {
  showNormal();
  raise();
  activateWindow();
}

// Each URL is judged on its own. A non-local URL gives an empty name and the message. An accepted
// name goes into the first line edit that strictly contains the drop point, and a drop outside
// every edit changes nothing.
void TForm1::DropFiles(const QList<QUrl>& urls, QPoint where) {
  for (const QUrl& url : urls) {
    const QString name = url.isLocalFile() ? url.toLocalFile() : QString();
    if (name.isEmpty() || name.size() > kMaxDroppedNameChars ||
        !(name.endsWith(QStringLiteral(".qel")) || name.endsWith(QStringLiteral(".QEL")))) {
      seams_.showMessage(QStringLiteral("Not allowed file type (file extension should be *.qel)"));
      continue;
    }
    for (QLineEdit* edit : edits_) {
      // Maps the edit's origin into window coordinates, the same coordinates as the drop position.
      const QPoint topLeft = edit->mapTo(this, QPoint(0, 0));
      if (topLeft.x() < where.x() && where.x() < topLeft.x() + edit->width() && topLeft.y() < where.y() &&
          where.y() < topLeft.y() + edit->height()) {
        edit->setText(name);
        break;
      }
    }
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!firstShow_) return;
  firstShow_ = false;
  // Runs only on the first show, deferred until after showEvent returns, when the machine moves
  // the window to the tray.
  QTimer::singleShot(0, this, [this] { states_.FirstShown(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (states_.CloseRequested()) {
    event->accept();
  } else {
    // A refused close has already sent the window to the tray through CloseRequested.
    event->ignore();
  }
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // ToTray sets InTray before it calls showMinimized, so the state change that causes matches
  // neither branch and does not loop.
  if (isMinimized() && states_.Current() == CompanionStates::State::Open) {
    states_.MinimizeRequested();
  } else if (!isMinimized() && isVisible() && states_.Current() == CompanionStates::State::InTray) {
    states_.OpenRequested();
  }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Any URL drag is accepted here, so a wrong file still reaches DropFiles and gets its message.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  // position() is in this widget's coordinates, which DropFiles compares with each edit's place.
  DropFiles(event->mimeData()->urls(), event->position().toPoint());
}

int CompanionWinMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QEL_Tessarin"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Closing to the tray hides the only window; only "&Close" or log-out end us.
  QApplication::setQuitOnLastWindowClosed(false);
  const auto message = [](const QString& text) {
    QMessageBox::information(nullptr, QApplication::applicationName(), text);
  };
  // A failure gets the box a start that cannot make its folders ends with.
  const auto error = [](const QString& text) {
    QMessageBox::critical(nullptr, QApplication::applicationName(), text);
  };
  std::unique_ptr<X11Hotkeys> grabs;
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    grabs = std::make_unique<X11Hotkeys>();
    // A failed X connection leaves grabs null, and the form then runs without hotkeys.
    if (!grabs->Connected()) grabs.reset();
  }
  // One companion per user: a second start brings the first one's window up.
  const QString runtime = PrivateRuntimeFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"));
  SingleInstance instance(runtime, QStringLiteral("qel-tessarin"));
  // An empty runtime folder skips the single-instance check. If a copy already runs, this start
  // exits 0 when the raise request got through; otherwise it shows a message and returns 1.
  if (!runtime.isEmpty() && !instance.Acquire()) {
    if (instance.RequestRaise()) return 0;
    message(QString::fromStdString(LoadStr(kIdFirstInstanceSilent)));
    return 1;
  }
  TForm1::Seams seams;
  seams.home = qEnvironmentVariable("HOME");
  // A raw pointer; grabs is declared before form, so the form is destroyed first.
  seams.grabber = grabs.get();
  seams.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  seams.showMessage = message;
  seams.showError = error;
  seams.askSave = [] {
    const auto answer =
        QMessageBox::question(nullptr, QApplication::applicationName(),
                              QStringLiteral("Do you want to save the current settings?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Any answer other than Yes or No counts as Cancel.
    if (answer == QMessageBox::Yes) return CompanionStates::SaveAnswer::Yes;
    if (answer == QMessageBox::No) return CompanionStates::SaveAnswer::No;
    return CompanionStates::SaveAnswer::Cancel;
  };
  seams.browse = [](QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QString(), folder, QStringLiteral("QEL Files ( *.qel ) (*.qel *.QEL)"));
  };
  seams.qel.socketPath = [] { return QelSocketForUser(); };
  // Detached, so QEL keeps running after the companion exits.
  seams.qel.startQel = [](const QString& path) { QProcess::startDetached(QelProgramPath(), {path}); };
  seams.qel.showMessage = message;
  try {
    // A runtime_error from the constructor ends up in the catch below and is shown through the
    // error box.
    TForm1 form(std::move(seams));
    if (!runtime.isEmpty()) ListenForRaise(instance.SocketPath(), [&form] { form.BringToFront(); }, &form);
    SessionEndWatcher sessionEnd;
    QObject::connect(&sessionEnd, &SessionEndWatcher::SessionEnding, &form,
                     [&form] { form.States().SessionEnding(); });
    form.show();
    // Returns once quit runs from the tray's "&Close" or from the session ending.
    return app.exec();
  } catch (const std::exception& failure) {
    error(QString::fromUtf8(failure.what()));
    return 1;
  }
}
