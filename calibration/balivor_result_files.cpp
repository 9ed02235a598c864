// The calibration window's results on closing: imported into the records
// (saying what was left out), saved with the setup, and their files copied
// into the setup's own folder.

#include <QFrame>
#include <QStringList>

#include "calibration/balivor.h"
#include "calibration/balivor_folder.h"
#include "calibration/pair_lines.h"
#include "engine/calibration_import.h"
#include "engine/node_params.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

namespace fs = std::filesystem;
using namespace balivor_folder;

void TFormBalivor::ImportResults() {
  const BalivorImportSummary summary = ImportBalivorResults();
  if (summary.skippedKeys.empty() && summary.wrongKindKeys.empty() && summary.levelsFileError.empty()) return;
  QString text = Str(9500);
  const auto listKeys = [&text](int32_t id, const std::vector<int32_t>& list) {
    if (list.empty()) return;
    QStringList keys;
    for (int32_t key : list) keys << QString::number(key);
    text += QLatin1Char('\n') + Str(id) + keys.join(QStringLiteral(", "));
  };
  listKeys(9501, summary.skippedKeys);
  listKeys(9825, summary.wrongKindKeys);
  if (!summary.levelsFileError.empty())
    text += QLatin1Char('\n') + Str(9502) + QString::fromStdString(summary.levelsFileError);
  Dialogs().Show(MessageDialogs::Kind::Information, 9500, Str(880), text);
}

bool TFormBalivor::FormCloseQuery() {
  std::error_code ec;
  const fs::path done = measurementFolder_ / kDoneFile;
  const bool ask = (fs::exists(done, ec) || ResultsPending) && !Cancelled;
  if (!ask) {
    fs::remove(done, ec);
    return true;
  }
  SetNodeMode(kBroadcastAddress, false, false, false);
  const int answer = MessageBoxes::AskYesNoCancel(4353);
  if (answer == 0) return false;
  if (answer == 1) {
    if (!Panel2->isHidden()) {
      ImportResults();
      CopyResultsToSetupFolder();
    }
    TFormQELMain* m = Main();
    // A failed save has said why; the window stays with the results in the records.
    if (!m || !m->SaveSetup(false)) return false;
    const fs::path setup = GetSetupFilePath();
    fs::copy_file(setup, setupResultFolder_ / (GetSetupFileBaseName() + ".bak"), fs::copy_options::overwrite_existing,
                  ec);
  }
  fs::remove(done, ec);
  return true;
}

void TFormBalivor::CopyResultsToSetupFolder() {
  const std::optional<std::string> nodes = ReadText(measurementFolder_ / kNodeListFile, kListFileMax);
  if (!nodes) return;
  std::vector<std::string> names;
  std::string_view text(*nodes);
  for (int words = 0; words < 41; ++words) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) break;
    text.remove_prefix(first);
    const std::string word(text.substr(0, text.find_first_of(" \t\r\n")));
    text.remove_prefix(word.size());
    // A word names files only as a key: never a path.
    if (!IsFileNameKey(word)) continue;
    for (const char* ext : {".gra", ".gtd", ".grr", ".txt"}) names.push_back(word + ext);
  }
  for (const char* name : {kListFile, "sync.wav", kLoopbackMat}) names.emplace_back(name);
  names.push_back(BalivorLevelsFilePath().filename().string());
  for (const char* name : {kLoopbackFile, kLastMicFile, "soundcardLF.txt"}) names.emplace_back(name);
  std::error_code ec;
  fs::create_directories(setupResultFolder_, ec);
  for (const std::string& name : names) {
    const fs::path source = measurementFolder_ / name;
    if (!fs::is_regular_file(source, ec)) continue;
    fs::copy_file(source, setupResultFolder_ / name, fs::copy_options::overwrite_existing, ec);
  }
}
