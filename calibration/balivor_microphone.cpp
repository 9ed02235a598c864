// The calibration window's microphone: its correction file chosen by the
// serial typed into the field, copied into the measurement folder and
// remembered there for the next opening.

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <charconv>
#include <optional>

#include "calibration/balivor.h"
#include "calibration/balivor_folder.h"
#include "engine/measurement_files.h"
#include "shell/data_folders.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

namespace fs = std::filesystem;
using namespace balivor_folder;

namespace {

// A serial as typed: decimal digits only, at most 6 of them.
std::optional<int> SerialNumber(const QString& text) {
  const std::string s = text.toStdString();
  if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

}  // namespace

void TFormBalivor::LoadLastMicrophone() {
  const std::optional<std::string> text = ReadText(measurementFolder_ / kLastMicrophoneFile, kSmallFileMax);
  if (text) {
    EditMic->setText(QString::fromStdString(FirstWord(*text).substr(0, 39)));
    LoadMicrophoneCalibration(0);
  } else {
    EditMic->setText(QStringLiteral("0"));
  }
  const std::optional<int> n = SerialNumber(EditMic->text());
  if (n) {
    microphoneSerial_ = *n;
  } else {
    Dialogs().Show(MessageDialogs::Kind::Error, 909, Str(880), Str(909));
    microphoneSerial_ = 0;
    EditMic->setText(QStringLiteral("0"));
  }
}

void TFormBalivor::LoadMicrophoneCalibration(int key) {
  // A box takes the keyboard; whoever was typing in the field gets it back.
  const bool typing = focusWidget() == EditMic;
  const auto boxClosed = [this, typing] {
    if (typing) EditMic->setFocus(Qt::OtherFocusReason);
  };
  const auto fileOf = [](int serial) {
    return MicrophoneCorrectionFile(serial == 0 ? std::string("000000") : std::to_string(serial));
  };
  const fs::path copies = measurementFolder_ / kMicrophonesFolder;
  std::error_code ec;
  // The serial the field goes back to keeps the start as its file allows.
  const auto restorePrevious = [&] {
    EditMic->setText(QString::number(microphoneSerial_));
    ButtonPrimary->setEnabled(fs::is_regular_file(copies / fileOf(microphoneSerial_), ec));
  };
  const std::optional<int> parsed = SerialNumber(EditMic->text());
  if (!parsed) {
    // A serial names a file only as decimal digits.
    Dialogs().Show(MessageDialogs::Kind::Error, 909, Str(880), Str(909));
    boxClosed();
    restorePrevious();
    return;
  }
  const int n = *parsed;
  EditMic->setText(n == 0 ? QStringLiteral("0") : QString::number(n));
  const bool isDefault = n == 0;
  const std::string file = fileOf(n);
  const fs::path source = fs::path(InstallDataFolder()) / kMeasurementFolderName / kMicrophonesFolder / file;
  const fs::path target = copies / file;
  fs::create_directories(copies, ec);
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  const bool exists = fs::is_regular_file(target, ec);
  if (exists) {
    WriteText(measurementFolder_ / kLastMicrophoneFile, EditMic->text().toStdString());
    microphoneSerial_ = n;
    if (isDefault) {
      EditMic->selectAll();
      if (isVisible()) {
        MessageBoxes::ShowInfoMessage(5129);
        boxClosed();
      }
    }
    ButtonPrimary->setEnabled(true);
  } else {
    if (!isDefault || key == 13) {
      MessageBoxes::ShowErrorMessage(5130);
      boxClosed();
    }
    restorePrevious();
    if (isDefault) EditMic->selectAll();
  }
  StopIfAborted();
}

void TFormBalivor::EditMicKeyDown(int key) {
  if (key == 13) LoadMicrophoneCalibration(13);
}

void TFormBalivor::EditMicKeyUp(int key) {
  // Only a change of the text acts: a modifier or a move of the cursor leaves it
  // alone (what the program writes into the field is no change either).
  if (!EditMic->isModified()) return;
  EditMic->setModified(false);
  const QString text = EditMic->text();
  if (text.size() > 5 || key == 13) {
    if (text.size() == 6) LoadMicrophoneCalibration(0);
    return;
  }
  const std::optional<int> n = SerialNumber(text);
  if (!n || *n != 0) {
    ButtonPrimary->setEnabled(false);
  } else {
    LoadMicrophoneCalibration(0);
  }
}
