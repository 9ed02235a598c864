#pragma once
// TFormStereoEq: before the optimiser runs, the user names pairs of
// symmetrically placed loudspeakers; OK copies their lines of the
// measurement list "vimbra.txt" into "pavrel.txt" for the pair tool and
// records the choice in the calibration window's PairChoices. A modal
// dialog: the window runs exec() and deletes it.

#include <QDialog>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration/pair_choices.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class TFormStereoEq final : public QDialog {
  Q_OBJECT
 public:
  // folder: the measurement folder holding "vimbra.txt"; measured and
  // positions: the calibration window's MeasuredLoudspeakerCount and
  // MeasurementPositionCount.
  TFormStereoEq(PairChoices& choices, std::filesystem::path folder, int measured, int positions,
                QWidget* parent = nullptr);
  ~TFormStereoEq() override;
  // The dialog while it exists, or null (the calibration abort closes it).
  static TFormStereoEq* OpenInstance();

  QComboBox* ComboBoxLS1 = nullptr;
  QComboBox* ComboBoxLS2 = nullptr;
  QPushButton* AddPair = nullptr;
  QListWidget* ListPairs = nullptr;
  QPushButton* ButtonClear = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QLabel* Tip1 = nullptr;
  QLabel* Tip2 = nullptr;
  QLabel* Tip3 = nullptr;

  void FormShow();
  void ComboBoxLS1Change();
  void ComboBoxLS2Change();
  void AddPairClick();
  void ClearList();
  void OkClick();
  void Cancel();

  // The pair table: the two keys of each row, in row order.
  struct Pair {
    std::string first;
    std::string second;
  };
  const std::vector<Pair>& Pairs() const { return pairs_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void ListChanged(QComboBox* changed, QComboBox* other);
  void Message(const char* text);
  static std::string KeyOf(const QComboBox* list);

  PairChoices& choices_;
  std::filesystem::path folder_;
  int measured_;
  int positions_;
  std::vector<Pair> pairs_;  // no fixed size: as many pairs as rows
};
