#pragma once
// The companion's one window: the key modifier, the eleven hotkeys' keys,
// the five setup paths and their "Enabled" boxes. It lives in the
// notification area while its hotkeys are held and is open while they are
// released (companion/companion_states.h). Message boxes, the file dialog,
// the tray and the grabs are seams, so tests run it offscreen.

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "companion/companion_settings.h"
#include "companion/companion_states.h"
#include "companion/qel_commands.h"

class HotkeyGrabber;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSystemTrayIcon;
class QMenu;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  struct Seams {
    QString home;                   // the home folder ($HOME)
    HotkeyGrabber* grabber = nullptr;  // null where global hotkeys cannot work (not X11)
    bool trayAvailable = false;
    std::function<void(const QString& text)> showMessage;
    // A failure of the companion's own (a save that did not happen): the error box.
    std::function<void(const QString& text)> showError;
    std::function<CompanionStates::SaveAnswer()> askSave;
    // The file chosen in the setup folder, or empty.
    std::function<QString(QWidget* parent, const QString& folder)> browse;
    QelCommands::Seams qel;
  };
  // Throws std::runtime_error with "Cannot create ... directory." when a folder cannot be made.
  explicit TForm1(Seams seams, QWidget* parent = nullptr);
  ~TForm1() override;

  CompanionStates& States() { return states_; }
  QString SettingsPath() const { return tessarinFolder_ + QStringLiteral("/QEL_Tessarin.ini"); }
  QString SetupFolder() const { return setupFolder_; }

  // The window's controls as the file would keep them, and back.
  CompanionSettings ReadControls() const;
  void LoadSettings();
  void ComboBox1Change();
  void ButtonSaveClick();
  void ButtonMinimizeClick();
  void BrowseClick(int row);
  void HotkeyPressed(int id);
  // A second start asked for the window: open it from the tray, or raise it.
  void BringToFront();
  // The drop as the window takes it: one file name after another.
  void DropFiles(const QList<QUrl>& urls, QPoint where);

  QLineEdit* Edit(int row) const { return edits_[static_cast<size_t>(row)]; }
  QComboBox* List(int index) const { return lists_[static_cast<size_t>(index)]; }  // ComboBox1..8 as 0..7
  QCheckBox* EnabledBox(int index) const { return enabled_[static_cast<size_t>(index)]; }
  QLabel* SetupKeyLabelOf(int row) const { return setupLabels_[static_cast<size_t>(row)]; }
  QLabel* ModifierLabelOf(int index) const { return modifierLabels_[static_cast<size_t>(index)]; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void BuildTray();
  void ApplySettings(const CompanionSettings& settings);
  std::string RegisterHotkeys();
  void ReleaseHotkeys();
  void ToNotificationArea();
  // A button of the window was used: the window is open, whatever its state said.
  void FollowTheWindow();
  void ShowWindow();

  Seams seams_;
  QString tessarinFolder_;
  QString setupFolder_;
  bool firstShow_ = true;
  CompanionStates states_;
  QelCommands commands_;
  std::array<QLineEdit*, 5> edits_{};
  std::array<QLabel*, 5> setupLabels_{};
  std::array<QComboBox*, 8> lists_{};
  std::array<QLabel*, 6> modifierLabels_{};
  std::array<QCheckBox*, 9> enabled_{};
  QSystemTrayIcon* tray_ = nullptr;
  std::unique_ptr<QMenu> trayMenu_;
};

// What a failed save says: that the settings could not be saved in the
// folder, then the reason as a sentence.
QString SaveFailureText(const QString& folder, const std::string& reason);

// The program: application name, the window, the tray and the grabs, the loop.
int CompanionWinMain(int argc, char** argv);
