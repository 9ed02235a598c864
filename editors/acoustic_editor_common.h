#pragma once
// What the loudspeaker and the subwoofer editors do alike: the marks
// protocol of their setters, the settings files (exact extension, dialog
// choice, errors with path and reason), the close question's write or
// revert, the measured-response file and the response view they drive, and
// the response buffer's allocation.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/units.h"
#include "shell/file_dialogs.h"

class QAbstractButton;
class QMainWindow;
class QWidget;
class TFormQELMain;
class TFormQELRealResponse;

// An editor's two marks: its "Modified Settings" radio and its Apply button.
struct EditorMarks {
  QAbstractButton* previewModified;
  QWidget* apply;
  std::function<void()> onModified;  // the radio's handler
};
// Runs an engine setter with the two marks; when the control ran it, writes
// them back (turning the radio on runs its handler).
void RunMarkedSetter(const EditorMarks& marks, bool bySender, const std::function<void(bool&, bool&)>& setter);

// Settings files: the name's extension is exactly the lower-case or the
// upper-case form of `extension` (".eq1" or ".EQ1"); any other case is refused.
bool HasSettingsExtension(const std::string& path, std::string_view extension);
SettingsFileChoice SettingsChoiceFor(std::string_view extension);
// The dialog in the Setup Files folder; a name with the exact extension or nothing.
std::optional<std::string> ChooseSettingsPath(bool save, std::string_view extension);
// SaveLoadAcousticFile with its failure shown with the path and the reason;
// true when it worked.
bool LoadSettingsFile(TFormQELMain& main, int32_t kind, const std::string& path);
bool SaveSettingsFile(TFormQELMain& main, int32_t kind, const std::string& path);

// `store` puts the working copy into the record, which the setup file must
// then take: the setup counts as changed until the atomic save has written
// it, so a failed save (which says why) leaves it to be saved later.
void StoreAndSaveSetup(TFormQELMain& main, const std::function<void()>& store);

// The close question of an editor with changes: 4353 (Yes/No/Cancel) when
// opened for a node, else 4116 (Yes/No). Yes stores (`store`) and saves the
// setup (StoreAndSaveSetup); No runs `revert`.
// False only for Cancel: the window stays open.
bool AskToWriteChanges(TFormQELMain& main, bool forNode, const std::function<void()>& store,
                       const std::function<void()>& revert);

// Whether "<data>/Setup Files/<setup>_Balivor/<key>.grr" exists.
bool MeasuredResponseExists(int32_t key);

// The response view an editor drives (null when none is open).
TFormQELRealResponse* OpenResponseView();
// The editor's ButtonGRR: raises the view it drives, or opens it through the
// router's step 19 and loads the key's measured response into it.
void ShowResponseView(TFormQELMain& main, uint8_t& viewOpen, AcousticLevelStep level, int32_t key);
// The level moved: the view redraws with the new offset (or is forgotten).
void UpdateResponseViewLevel(uint8_t& viewOpen, AcousticLevelStep level);
// On the editor's close: the view it drives closes with it.
void CloseResponseView(uint8_t& viewOpen);

// Allocates the response buffer; without memory says so and closes the
// window once its show is over. False then.
bool AllocateResponseBufferOrClose(QMainWindow& window, std::vector<double>& buffer,
                                   void (*allocate)(std::vector<double>&));

class QAbstractSlider;
class QAction;
class QLabel;
class QLineEdit;

// The level field's Enter: the typed value becomes a step (`toStep`) on the
// bar, whose change handler runs; an unchanged bar, or Esc and a wrong text,
// run `change` without sender so the field shows the stored value again.
int EnterLevelKey(QLineEdit& field, QAbstractSlider& bar, char& key, AcousticLevelStep (*toStep)(double),
                  const std::function<void(bool)>& change);
// The distance field's key: a taken value enables Apply; the distance and
// delay texts are refreshed on any answer but "go on".
int EnterDistanceKey(QLineEdit& field, const EditorMarks& marks, QLabel& delay, char& key);
// The distance and delay texts from the selected record (the node gets the distance).
void RefreshDistanceTexts(QLineEdit& distance, QLabel& delay, const EditorMarks& marks);

// The editors' menus: File (Load, Save As, Exit), Stored Settings (Read,
// Store) and Help (Eq Help), captions from `firstId` on in that order.
struct EditorMenus {
  QAction* load;
  QAction* saveAs;
  QAction* exit;
  QAction* read;
  QAction* write;
  QAction* eqHelp;
};
EditorMenus BuildEditorMenus(QMainWindow& window);
void SetEditorMenuTexts(QMainWindow& window, const EditorMenus& menus, int32_t firstId);

