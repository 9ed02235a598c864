/*
 * Helpers shared by the acoustic editor windows. They cover the preview and Apply marks, choosing,
 * loading and saving settings files, the question of whether to write changes, and the
 * measured-response view. They also handle the response buffer's allocation, typed level and
 * distance keys, and the editor menus. The response view is tracked through a viewOpen flag owned
 * by the caller; each helper clears it when the view turns out to be gone. BuildEditorMenus must
 * run before SetEditorMenuTexts, which finds the menus by their place on the bar.
 */
#include "editors/acoustic_editor_common.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include "calibration/response_view.h"
#include "engine/acoustic_editor.h"
#include "engine/record_ops.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace {

// Texts of ours: a settings file that could not be read or written.
constexpr int32_t kSettingsLoadFailed = 9100;
constexpr int32_t kSettingsSaveFailed = 9101;

// Only ASCII letters change: "ab1.x" becomes "AB1.X", and any other byte is kept.
std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

void ShowFileError(TFormQELMain& main, int32_t id, const std::string& path, const std::string& reason) {
  main.ShowErrorMessage(id, "\n'" + path + "'\n" + reason);
}

}  // namespace

// The setter works on copies of the current check and Apply states. When bySender is false, its
// results are dropped and neither control changes. The preview radio is only ever turned on here,
// never off.
void RunMarkedSetter(const EditorMarks& marks, bool bySender, const std::function<void(bool&, bool&)>& setter) {
  bool previewModified = marks.previewModified->isChecked();
  bool applyEnabled = marks.apply->isEnabled();
  setter(previewModified, applyEnabled);
  if (!bySender) return;
  // Turned on here, the radio button's handler gives the node the whole working copy.
  if (previewModified) CheckPreviewRadio(*marks.previewModified, marks.onModified);
  marks.apply->setEnabled(applyEnabled);
}

// Matches only the extension as given or its upper-case form. With ".xyz", "a.XYZ" passes but
// "a.Xyz" does not.
bool HasSettingsExtension(const std::string& path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  const std::string_view tail = std::string_view(path).substr(path.size() - extension.size());
  return tail == extension || tail == UpperCase(extension);
}

// For ".xyz" this gives ".xyz", "*.xyz" and "*.XYZ|*.xyz".
SettingsFileChoice SettingsChoiceFor(std::string_view extension) {
  const std::string lower(extension);
  return {lower, "*" + lower, "*" + UpperCase(extension) + "|*" + lower};
}

std::optional<std::string> ChooseSettingsPath(bool save, std::string_view extension) {
  std::optional<std::string> path =
      FileDialogs().ChooseSettingsFile(save, GetSetupFilesFolder(), SettingsChoiceFor(extension));
  // A cancelled dialog and a file with another extension both give nullopt, so the caller cannot
  // tell them apart.
  if (!path || !HasSettingsExtension(*path, extension)) return std::nullopt;
  return path;
}

// The engine's error text is shown below the quoted path.
bool LoadSettingsFile(TFormQELMain& main, int32_t kind, const std::string& path) {
  std::string error;
  if (SaveLoadAcousticFile(true, kind, path, &error)) return true;
  ShowFileError(main, kSettingsLoadFailed, path, error);
  return false;
}

bool SaveSettingsFile(TFormQELMain& main, int32_t kind, const std::string& path) {
  std::string error;
  if (SaveLoadAcousticFile(false, kind, path, &error)) return true;
  ShowFileError(main, kSettingsSaveFailed, path, error);
  return false;
}

void StoreAndSaveSetup(TFormQELMain& main, const std::function<void()>& store) {
  store();  // marks the setup modified
  // The engine's atomic save; a failure says why and leaves the file as it was.
  main.SaveSetup(false);
}

// For a node, answer 0 returns false with nothing stored or reverted, answer 1 writes, and any
// other answer reverts. Otherwise a confirmation writes and a refusal reverts. True means one of
// the two was done.
bool AskToWriteChanges(TFormQELMain& main, bool forNode, const std::function<void()>& store,
                       const std::function<void()>& revert) {
  bool write = false;
  if (forNode) {
    const int answer = main.AskYesNoCancel(4353);
    if (answer == 0) return false;
    write = answer == 1;
  } else {
    write = main.AskConfirmation(4116);
  }
  if (write) {
    StoreAndSaveSetup(main, store);
  } else {
    revert();
  }
  return true;
}

// The error_code overload makes an unreadable folder count as no file instead of throwing. For
// example, key 3 looks for "3.grr" in the setup's "_Balivor" folder.
bool MeasuredResponseExists(int32_t key) {
  const std::filesystem::path file = std::filesystem::path(GetDataFolder()) / "Setup Files" /
                                     (GetSetupFileBaseName() + "_Balivor") / (std::to_string(key) + ".grr");
  std::error_code error;
  return std::filesystem::exists(file, error);
}

// Null when the page is not open or is not a response view.
TFormQELRealResponse* OpenResponseView() {
  return dynamic_cast<TFormQELRealResponse*>(PageVariable(PageClass::QELRealResponse).data());
}

// If the flag says open, this call only raises a visible view, or clears a stale flag; it loads
// nothing. Otherwise it opens the page, sets the flag, and loads the key's response with the
// level's offset. Any std::exception leaves the flag cleared.
void ShowResponseView(TFormQELMain& main, uint8_t& viewOpen, AcousticLevelStep level, int32_t key) {
  if (viewOpen) {
    TFormQELRealResponse* view = OpenResponseView();
    if (view && view->isVisible()) {
      view->raise();
      view->activateWindow();
    } else {
      viewOpen = 0;
    }
    return;
  }
  try {
    main.ShowSetupEditorPage(SetupEditorStep::ResponseView);
    viewOpen = 1;
    TFormQELRealResponse* view = OpenResponseView();
    if (view && view->isVisible()) {
      view->KeepFilterResponse = 0;
      view->SensitivityOffset = AcousticLevelStepDb(level).value();
      view->LoadMeasuredResponse(key);
    } else {
      viewOpen = 0;
    }
  } catch (const std::exception&) {
    viewOpen = 0;
  }
}

// Unlike ShowResponseView, this keeps the loaded response and only redraws it with the new offset.
void UpdateResponseViewLevel(uint8_t& viewOpen, AcousticLevelStep level) {
  if (!viewOpen) return;
  TFormQELRealResponse* view = OpenResponseView();
  if (view && view->isVisible()) {
    view->KeepFilterResponse = 1;
    view->SensitivityOffset = AcousticLevelStepDb(level).value();
    view->RedrawResponseGraph(0);
  } else {
    viewOpen = 0;
  }
}

void CloseResponseView(uint8_t& viewOpen) {
  if (!viewOpen) return;
  TFormQELRealResponse* view = OpenResponseView();
  if (view && view->isVisible()) {
    view->close();
  } else {
    viewOpen = 0;
  }
}

// On bad_alloc the buffer is emptied, the message is shown and false is returned, so the caller
// must stop using the buffer.
bool AllocateResponseBufferOrClose(QMainWindow& window, std::vector<double>& buffer,
                                   void (*allocate)(std::vector<double>&)) {
  try {
    allocate(buffer);
    return true;
  } catch (const std::bad_alloc&) {
    buffer = {};
    ShowPlainMessage(QStringLiteral("QEL"), QStringLiteral("Memory allocation error."), true);
    // Not from inside the show: the close runs once the show is over.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    return false;
  }
}

// Result 1 converts the typed value into bar tenths through toStep. change(true) runs inside the
// bar's handler when the bar moves; change(false) restores the field in every other case. Result
// 255 also calls change(false). Every result is passed back to the caller.
int EnterLevelKey(QLineEdit& field, QAbstractSlider& bar, char& key, AcousticLevelStep (*toStep)(double),
                  const std::function<void(bool)>& change) {
  double value = 0;
  const int result = ParseValueKeyPress(field.text().toStdString(), key, value);
  if (result == 1) {
    // Limited first: a step beyond the bar would leave the typed text standing.
    const int32_t step = toStep(value).tenths();
    // An unchanged bar runs no handler of its own: the field gets its text back here.
    if (step == bar.value() || !SetPositionAndRun(bar, step, [&change] { change(true); })) change(false);
  } else if (result == 255) {
    change(false);
  }
  return result;
}

// Result 1 enables Apply, and any nonzero result rewrites both the distance and the delay texts.
int EnterDistanceKey(QLineEdit& field, const EditorMarks& marks, QLabel& delay, char& key) {
  const int result = DistanceEditKey(field.text().toStdString(), key);
  if (result == 1) marks.apply->setEnabled(true);
  if (result != 0) RefreshDistanceTexts(field, delay, marks);
  return result;
}

void RefreshDistanceTexts(QLineEdit& distance, QLabel& delay, const EditorMarks& marks) {
  std::string distanceText, delayText;
  bool previewModified = marks.previewModified->isChecked();
  bool applyEnabled = marks.apply->isEnabled();
  FillDistanceTexts(distanceText, delayText, previewModified, applyEnabled);
  distance.setText(QText(distanceText));
  delay.setText(QText(delayText) + QStringLiteral(" ms"));
}

// All texts start empty. File, stored-settings and Help take the bar's first three places, which
// SetEditorMenuTexts relies on.
EditorMenus BuildEditorMenus(QMainWindow& window) {
  QMenuBar* bar = window.menuBar();
  EditorMenus m{};
  QMenu* file = bar->addMenu(QString());
  file->setObjectName(QStringLiteral("File1"));
  m.load = file->addAction(QString());
  m.saveAs = file->addAction(QString());
  file->addSeparator();
  m.exit = file->addAction(QString());
  QMenu* stored = bar->addMenu(QString());
  stored->setObjectName(QStringLiteral("StoredSettings1"));
  m.read = stored->addAction(QString());
  m.write = stored->addAction(QString());
  QMenu* help = bar->addMenu(QString());
  help->setObjectName(QStringLiteral("Help1"));
  m.eqHelp = help->addAction(QString());  // has no action
  return m;
}

// Nine consecutive ids in menu order. With firstId 100, File gets 100, Load 101, Save as 102, Exit
// 103, the stored-settings menu 104, Read 105, Write 106, Help 107 and the help item 108.
void SetEditorMenuTexts(QMainWindow& window, const EditorMenus& m, int32_t firstId) {
  const QList<QAction*> menus = window.menuBar()->actions();
  QAction* const inOrder[] = {menus.at(0)->menu()->menuAction(), m.load, m.saveAs, m.exit,
                              menus.at(1)->menu()->menuAction(), m.read, m.write,
                              menus.at(2)->menu()->menuAction(), m.eqHelp};
  int32_t id = firstId;
  for (QAction* action : inOrder) action->setText(Str(id++));
}

