/*
 * Lets the user pick how acoustic settings are made: the manual acoustic wizard, or an automatic
 * calibration that records through the interface's own sound card or through the computer's
 * default input. At construction, unless offline, the interface is asked for its version
 * character, and only version '4' (HasOwnCard) shows and preselects the own-card choice. Yes first
 * checks that the setup has nodes and releases the mute. The own-card path then runs
 * SearchInterfaceCard, which switches the interface's audio modes on and polls for the card.
 * Either automatic path makes a short test recording, stores the chosen capture device and routes
 * to the calibration step. No and leaving the page switch interface mode 2 off again for own-card
 * interfaces.
 */
#include "editors/acoustic_method_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <string>

#include "calibration/capture_api.h"
#include "calibration/card_search.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

namespace {

// The card needs its time to appear after the interface switches it on: about 25 s at most.
constexpr int kSearchPasses = 50;
// Every failed pass, the last one included, sleeps after its search, so a card never found costs
// 50 × 500 ms = 25 s of sleeping plus the time of the searches themselves.
constexpr uint32_t kSearchWaitMs = 500;
// Length in seconds handed to StartCapture for the test file.
constexpr double kTestRecordingSeconds = 0.5;

void Plain(const QString& text) { ShowPlainMessage(QStringLiteral("QEL"), text, false); }

// A status label that keeps its place while hidden: the search shows and
// hides it without letting the page lay itself out again.
QLabel* StatusLabel(const QString& text, const char* name) {
  // Callers get the label already hidden; SearchInterfaceCard shows and hides it.
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  QSizePolicy policy = label->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  label->setSizePolicy(policy);
  label->hide();
  return label;
}

}  // namespace

TFormWizardToAcoustic::TFormWizardToAcoustic(TFormQELMain& main)
    : WizardPage(main, PageClass::WizardToAcoustic, CloseRule::Quiet) {
  setWindowTitle(Str(816));
  // Offline, kind_ stays 0, so HasOwnCard is false: the own-card choice is hidden and disabled,
  // and the default-input choice is checked.
  if (!IsOffline()) {
    SetNodeMode(kBroadcastAddress, false, false, false);
    kind_ = QueryInterfaceVersion();
  }

  GroupMode = new QGroupBox(Str(821));
  GroupMode->setObjectName(QStringLiteral("GroupMode"));
  auto* modes = new QVBoxLayout(GroupMode);
  RadioBoxManual = new QRadioButton(Str(817));
  RadioBoxManual->setObjectName(QStringLiteral("RadioBoxManual"));
  RadioBoxBalivor = new QRadioButton(Str(818));
  RadioBoxBalivor->setObjectName(QStringLiteral("RadioBoxBalivor"));
  RadioBoxBalivorDefault = new QRadioButton(Str(9352));
  RadioBoxBalivorDefault->setObjectName(QStringLiteral("RadioBoxBalivorDefault"));
  modes->addWidget(RadioBoxManual);
  modes->addWidget(RadioBoxBalivor);
  modes->addWidget(RadioBoxBalivorDefault);
  // Only an interface with its own card offers it, and then it is the one to take.
  RadioBoxBalivor->setVisible(HasOwnCard());
  RadioBoxBalivor->setEnabled(HasOwnCard());
  // The default-input choice is enabled on every interface, so an automatic method is always
  // offered.
  RadioBoxBalivorDefault->setEnabled(true);
  (HasOwnCard() ? RadioBoxBalivor : RadioBoxBalivorDefault)->setChecked(true);

  LabelQuestion = new QLabel(Str(822));
  LabelQuestion->setObjectName(QStringLiteral("LabelQuestion"));
  LabelInitializing = StatusLabel(Str(9353), "LabelInitializing");
  LabelPleaseWait = StatusLabel(Str(9354), "LabelPleaseWait");

  Body()->addWidget(GroupMode);
  Body()->addWidget(MakeTip(Str(824)));
  Body()->addSpacing(8);
  Body()->addWidget(LabelQuestion);
  Body()->addWidget(LabelInitializing);
  Body()->addWidget(LabelPleaseWait);
  Body()->addStretch(1);
  ButtonNo = AddButton(819, [this] { ButtonNoClick(); });
  ButtonNo->setObjectName(QStringLiteral("ButtonNo"));
  ButtonYes = AddButton(820, [this] { ButtonYesClick(); });
  ButtonYes->setObjectName(QStringLiteral("ButtonYes"));
  ButtonYes->setDefault(true);
  setMinimumWidth(480);
}

void TFormWizardToAcoustic::LeavingCurrent() {
  // Mode 2 is the one SearchInterfaceCard switches on, so only own-card interfaces switch it off
  // here.
  if (HasOwnCard()) SetInterfaceMode2(false);
}

void TFormWizardToAcoustic::ButtonNoClick() {
  if (HasOwnCard()) SetInterfaceMode2(false);
  // The manual choice is ignored here; No always goes to the acoustic wizard's main step.
  RouteAcousticAndClose(AcousticWizardStep::Main);
}

void TFormWizardToAcoustic::ButtonYesClick() {
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  // With no nodes at all the page stays open and the mute is not released.
  if (twoWay + threeWay + subwoofers == 0) {
    Main().ShowInfoMessage(4617);
    return;
  }
  // Released before any routing, so the manual path also starts unmuted.
  Main().ReleaseMuteAll();
  if (RadioBoxManual->isChecked()) {
    RouteAcousticAndClose(AcousticWizardStep::Start);
    return;
  }

  int32_t device = 0;
  int32_t deviceCount = 0;
  if (RadioBoxBalivor->isChecked()) {
    const CardSearchPass found = SearchInterfaceCard();
    // A negative card means every pass failed; mode 2 is switched off again and the page stays
    // open.
    if (found.card < 0) {
      Plain(QStringLiteral("Korvena soundcard initializing process failed! Please check properties of Sounds and "
                           "Audio Devices from Control Panel."));
      SetInterfaceMode2(false);
      return;
    }
    device = found.card;
    deviceCount = found.deviceCount;
    // Own-card recording failures are not reported, unlike the default-input path.
    RecordTestFile(device, false);
  } else {
    // The default input always records on device 0, and records only when at least one capture
    // device is counted.
    deviceCount = Capture().CountCaptureDevices();
    if (deviceCount > 0) RecordTestFile(device, true);
  }
  // A library error (-1) is no better than no device: the calibration could not record.
  if (deviceCount <= 0) {
    Main().ShowErrorMessage(5134);
    return;
  }
  // The device is 0 or a found card index, never negative, so the cast keeps its value.
  selectedInputDevice_ = static_cast<uint32_t>(device);
  RouteAndClose(SetupWizardStep::Calibration);
}

CardSearchPass TFormWizardToAcoustic::SearchInterfaceCard() {
  // Both modes go on before the first pass, so the card has the whole loop's time to appear.
  SetInterfaceMode1(true);
  SetInterfaceMode2(true);
  LabelInitializing->show();
  CardSearchPass pass;
  for (int i = 0; i < kSearchPasses; ++i) {
    // Blinks while it waits; the page paints itself, as nothing else runs meanwhile.
    LabelPleaseWait->setVisible(LabelPleaseWait->isHidden());
    repaint();
    pass = FindInterfaceCard(Capture());
    // On success the found pass is returned; after 50 failures the last failed pass is returned,
    // with card < 0.
    if (pass.card >= 0) break;
    GetEngineClock().SleepMs(kSearchWaitMs);
  }
  // Both labels end hidden whether or not a card was found.
  LabelInitializing->hide();
  LabelPleaseWait->hide();
  return pass;
}

void TFormWizardToAcoustic::RecordTestFile(int32_t device, bool reportFailures) {
  // Every call writes the same fixed file name in the system folder.
  const std::string path = GetSystemFolder() + "myTest.wav";
  CaptureApi& capture = Capture();
  // Each failure is told and the recording goes on: the calibration checks its own recordings.
  const auto step = [reportFailures](int number, int32_t result) {
    // The message carries the step number, so "Error in SR:3" means the WAV save returned nonzero.
    if (reportFailures && result != 0) Plain(QStringLiteral("Error in SR:%1").arg(number));
  };
  // Each step runs whatever the previous step returned; stopping, saving and freeing still happen
  // after a failed start.
  step(1, capture.StartCapture(device, kTestRecordingSeconds));
  step(2, capture.StopCapture());
  step(3, capture.SaveCaptureWav(path));
  step(4, capture.FreeCapture());
}
