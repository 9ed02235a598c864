#pragma once
// TAutoCancelMode: the back-wall cancellation pair for the cancellation tool:
// a main subwoofer, the subwoofer that cancels its back-wall reflection and
// their distance. OK copies their lines of "vimbra.txt" into "hollimard.txt"
// and records the choice in the calibration window's PairChoices. Offered
// only while the main window's CancelModeEnabled is set. A modal dialog: the
// window runs exec() and deletes it.

#include <QDialog>
#include <QStringList>
#include <filesystem>
#include <string>

#include "calibration/pair_choices.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TAutoCancelMode final : public QDialog {
  Q_OBJECT
 public:
  // folder: the measurement folder holding "vimbra.txt"; measured: the
  // calibration window's MeasuredLoudspeakerCount.
  TAutoCancelMode(PairChoices& choices, std::filesystem::path folder, int measured, QWidget* parent = nullptr);
  ~TAutoCancelMode() override;
  // The dialog while it exists, or null (the calibration abort closes it).
  static TAutoCancelMode* OpenInstance();

  QComboBox* ComboBoxLS1 = nullptr;  // main subwoofer
  QComboBox* ComboBoxLS2 = nullptr;  // cancellation subwoofer
  QPushButton* AddPair = nullptr;
  QLineEdit* EditDistance = nullptr;
  QComboBox* ComboBoxUnit = nullptr;  // "meters", "inches"
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QLabel* Tip1 = nullptr;
  QLabel* Tip2 = nullptr;

  void FormShow();
  void ComboBoxLS1Change();
  void ComboBoxLS2Change();
  void AddPairClick();
  void ButtonOkClick();
  void ButtonCancelClick();

  const std::string& MainKey() const { return mainKey_; }
  const std::string& CancelKey() const { return cancelKey_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void ListChanged(QComboBox* changed, const QComboBox* other);

  PairChoices& choices_;
  std::filesystem::path CancelModeMeasurementFolder;  // the calibration window's, holding "vimbra.txt"
  int measured_;
  std::string mainKey_;
  std::string cancelKey_;
};

// The cancellation tool's arguments: the pair count and the distance in
// metres, "%d %f" in the C locale ("1", "1.016000").
QStringList CancellationToolArguments(const PairChoices& choices);
