// The calibration window's side of the passes: the start and position
// buttons, the mode boxes, and what the window shows as the input
// calibration and the pass go (the parts themselves keep the procedure).

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "calibration/balivor.h"
#include "calibration/balivor_folder.h"
#include "engine/acoustic_wizard.h"
#include "engine/network_ops.h"
#include "engine/setup_model.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

using namespace balivor_folder;

// Detection runs on the card at InputDeviceIndex. With no card the window shows error 5134 and
// cancels. With a card but no input line the window stays open, but the start button and the
// microphone field are disabled, so no pass can begin.
void TFormBalivor::DetectSoundCard() {
  const InputCalibration::Detection found = input_->DetectSoundCard(InputDeviceIndex);
  if (found == InputCalibration::Detection::NoDevice) {
    MessageBoxes::ShowErrorMessage(5134);
    ButtonCancelClick();
    return;
  }
  LabelSCInfo->setText(QString::fromStdString(input_->CardName()));
  LabelInputLine->setText(QString::fromStdString(input_->LineName()));
  if (found == InputCalibration::Detection::NoInputLine) {
    ButtonPrimary->setEnabled(false);
    EditMic->setEnabled(false);
    Dialogs().Show(MessageDialogs::Kind::Information, 906, Str(880), Str(906));
  }
}

// sender is ButtonPrimary, one of ButtonS (through ButtonSecClick) or null. A null sender skips
// the folder check and the count-down and measures the next node at once.
void TFormBalivor::ButtonStartClick(QObject* sender) {
  recording_->ClearPulseTooWide();
  if (StopIfAborted()) return;
  // Every recording goes into the measurement folder: a run that cannot write there never starts.
  if (sender && !measurementDemo_ && !recording_->FolderWritable()) return;
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonPrimary, Finish, CheckBoxMulti, CheckBoxSingle, Tornevale})
    w->setEnabled(false);
  // A fresh run is reset when no pass has been shown done (Label_P hidden) or in single mode. In
  // multi mode after a finished pass, the primary pass is measured again without a reset, with the
  // position buttons and mode boxes locked.
  if (sender == ButtonPrimary && (Label_P->isHidden() || CheckBoxSingle->isChecked())) {
    ResetMeasurementRun();
  } else if (sender == ButtonPrimary) {
    SelectFirstOrLastNode(1);
    for (QPushButton* b : ButtonS) b->setEnabled(false);
    CheckBoxMulti->setEnabled(false);
    CheckBoxSingle->setEnabled(false);
  }
  // The steps above can close the window. Nothing after that may run.
  if (closing_.Closed()) return;
  if (input_->RecalibrationDeclined()) {
    close();
    return;
  }
  // While the input is still being calibrated, no pass starts from here.
  if (input_->InputCalibrationPhase()) return;
  if (sender) {
    pass_->RunStartCountdown(5, [this] {
      bool noiseTooHigh = false;
      if (!measurementDemo_) {
        // The flag starts as too high, so a check that cannot record the room also keeps the pass
        // from starting. Demo runs skip the check.
        noiseTooHigh = true;
        if (!recording_->CheckBackgroundNoise(noiseTooHigh)) return;
      }
      if (StopIfAborted()) return;
      // Only the start button comes back, so the user can try again once the room is quieter.
      if (noiseTooHigh) {
        ButtonPrimary->setEnabled(true);
        return;
      }
      pass_->MeasureNextLoudspeaker();
    });
    return;
  }
  // A null sender has already had its count-down, or never needs one.
  pass_->MeasureNextLoudspeaker();
}

void TFormBalivor::ResetMeasurementRun() {
  ButtonCalculate->setEnabled(false);
  RadioBoxStereoEq->setEnabled(false);
  RadioBoxCancelEq->setEnabled(false);
  // Exactly one of the two done flags is set, by the chosen mode. CheckBoxMultiClick later reads
  // them to decide whether Label_P and the result controls show.
  SingleRunDone = MultiRunDone = ResultsPending = false;
  if (CheckBoxMulti->isChecked()) MultiRunDone = true;
  else SingleRunDone = true;
  // The memo is kept during the input calibration, so its messages stay visible.
  if (!input_->InputCalibrationPhase()) Memo->clear();
  for (int i = 0; i < 3; ++i) {
    ButtonS[i]->setEnabled(false);
    Label_D[i]->setVisible(false);
  }
  pass_->Reset();
  input_->EndInputCalibrationPhase();
  // An earlier run's results would otherwise be imported for nodes this run does not measure.
  if (!measurementDemo_) files_->ClearEarlierResults();
  input_->LoadInputCalibration(InputDeviceIndex);
  // Loading the input calibration can close the window, so no node is selected then.
  if (closing_.Closed()) return;
  SelectFirstOrLastNode(1);
}

void TFormBalivor::EnableStartControls() {
  ButtonPrimary->setEnabled(true);
  CheckBoxSingle->setEnabled(true);
  CheckBoxMulti->setEnabled(true);
}

// An errorId of 0 shows no box. clearProgress also empties the bar and hides the done label.
void TFormBalivor::InputCalibrationFailed(int32_t errorId, bool clearProgress) {
  AddMemo(Str(898));
  if (clearProgress) ProgressBar1->setValue(0);
  if (errorId != 0) MessageBoxes::ShowErrorMessage(errorId);
  EnableStartControls();
  if (clearProgress) Label_P->setVisible(false);
}

void TFormBalivor::PassEnded() {
  Label_P->setVisible(true);
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonPrimary, CheckBoxMulti, CheckBoxSingle, ButtonCalculate,
                                                    RadioBoxStereoEq, RadioBoxCancelEq})
    w->setEnabled(true);
  // Visible position buttons mean multi mode. Position 0 is the primary pass and marks nothing.
  // Position 2, for example, is marked measured and shows Label_D[1].
  if (!ButtonS[0]->isHidden()) {
    AddMemo(Str(897));
    for (QPushButton* b : ButtonS) b->setEnabled(true);
    const int position = pass_->CurrentPosition();
    if (position >= 1 && position <= 3) {
      pass_->MarkCurrentPositionMeasured();
      Label_D[position - 1]->setVisible(true);
    }
    AddMemo(Str(895));
  } else {
    AddMemo(Str(897));
    AddMemo(Str(919));
  }
}

// The pulse came through too high at every level: the input is calibrated anew at the next start.
void TFormBalivor::RecalibrateInput() {
  SetInterfaceMode1(false);
  DetectSoundCard();
  input_->Forget();
  Memo->clear();
  AddMemo(Str(923));
  AddMemo(Str(924));
  EnableStartControls();
  // The position buttons stay locked and every done label hides, so the start button is the only
  // way on.
  for (QPushButton* b : ButtonS) b->setEnabled(false);
  Label_P->setVisible(false);
  for (QLabel* l : Label_D) l->setVisible(false);
}

void TFormBalivor::PassCancelled() {
  Memo->clear();
  AddMemo(QStringLiteral("Measurement canceled."));
  ProgressBar1->setValue(0);
}

void TFormBalivor::ButtonSecClick(QObject* sender) {
  recording_->ClearPulseTooWide();
  // The button's index gives the position: ButtonS[1] gives position 2. A sender that is no
  // position button leaves the position as it was.
  const auto it = std::find(ButtonS.begin(), ButtonS.end(), sender);
  if (sender && it != ButtonS.end()) {
    pass_->SelectPosition(static_cast<int>(it - ButtonS.begin()) + 1);
    AddMemo(Str(896));
    SelectFirstOrLastNode(1);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonPrimary, CheckBoxMulti, CheckBoxSingle, ButtonCalculate,
                                                    RadioBoxStereoEq, RadioBoxCancelEq})
    w->setEnabled(false);
  for (QPushButton* b : ButtonS) b->setEnabled(false);
  // A non-null sender that is not ButtonPrimary gets the count-down and the noise check, but no
  // reset.
  ButtonStartClick(sender);
}

void TFormBalivor::CheckBoxMultiClick() {
  const bool multi = CheckBoxMulti->isChecked();
  for (QPushButton* b : ButtonS) b->setVisible(multi);
  LabelX->setVisible(multi);
  for (QLabel* l : ImageA) l->setVisible(multi);
  // The positions take room: the window grows to hold them.
  layout()->activate();
  resize(size().expandedTo(minimumSizeHint()));
  if (multi) {
    Label_P->setVisible(MultiRunDone);
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq})
      w->setEnabled(MultiRunDone);
    // Label_D[i] belongs to position i + 1.
    for (int i = 0; i < 3; ++i) Label_D[i]->setVisible(pass_->PositionMeasured(i + 1));
  } else {
    for (QLabel* l : Label_D) l->setVisible(false);
    Label_P->setVisible(SingleRunDone);
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq})
      w->setEnabled(SingleRunDone);
  }
}
