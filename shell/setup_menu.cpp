/*
 * Carries out the Setup menu's commands for the main window. Attach wires each menu action to a
 * TFormQELMain handler. The methods here ask for the password and confirmations, refuse when
 * offline, call the engine's store, recall, tilt, sleep, gain and password operations, and report
 * through the window's numbered messages. controls_ keeps the attached items so the profile checks
 * and the new-generation items can be updated later. Password changes keep the file in step: a
 * snapshot is taken first and restored when the save fails.
 */
#include "shell/setup_menu.h"

#include <QAction>
#include <QMenu>
#include <array>
#include <charconv>
#include <cmath>

#include "engine/clock.h"
#include "engine/models.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/password.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/password_dialog.h"
#include "shell/ui_text.h"

namespace {

// Every plain notice here goes out under the "QEL" caption with false as ShowPlainMessage's last
// argument.
void Plain(const char* text) { ShowPlainMessage(QStringLiteral("QEL"), QString::fromLatin1(text), false); }

// Node number that the store and recall calls treat as every node, not one.
constexpr uint8_t kAllNodes = 255;

}  // namespace

std::string RecallSummaryText(float levelOffsetDb, int32_t videoDelayMs) {
  char offset[32];
  // An offset that rounds to zero is shown as 0.0, not -0.0.
  if (std::fabs(levelOffsetDb) < 0.05f) levelOffsetDb = 0.0f;
  // std::to_chars writes '.' regardless of locale, with exactly one decimal: -1.26 gives "-1.3".
  // If the buffer were too small, ec is set and the offset text is left empty.
  const auto [end, ec] = std::to_chars(offset, offset + sizeof offset, levelOffsetDb, std::chars_format::fixed, 1);
  const std::string offsetText(offset, ec == std::errc() ? end : offset);
  return "Level sensitivity offset was [  " + offsetText + " dB   ] and Video Delay Compensation  [  " +
         std::to_string(videoDelayMs) + " ms   ].";
}

SetupMenu::SetupMenu(TFormQELMain& main) : QObject(&main), main_(main) {}

void SetupMenu::Attach(const SetupMenuControls& controls) {
  controls_ = controls;
  TFormQELMain* m = &main_;
  const SetupMenuControls& menu = controls_;
  // Connections use the main window as context, so they end with the window. Each slot calls a
  // window handler, not this object.
  const auto bind = [m](QAction* action, auto slot) { QObject::connect(action, &QAction::triggered, m, slot); };
  bind(menu.Setstartuplevel1, [m] { m->SetStartupVolume(); });
  bind(menu.CalibrateSPLlevel1, [m] { m->CalibrateSPLlevel1Click(); });
  bind(menu.ZerogainHFShelve2used1, [m] { m->ZerogainHFShelve2used1Click(); });
  // n is captured by value, so each of the five items passes its own profile number 1..5.
  for (int n = 1; n <= 5; ++n) bind(controls_.ProfileItems[static_cast<size_t>(n - 1)], [m, n] { m->Profile1Click(n); });
  // In the order of the menu's items.
  constexpr std::array<uint8_t, 6> sleepMinutes = {255, 30, 60, 120, 180, 240};
  for (size_t i = 0; i < sleepMinutes.size(); ++i) {
    const uint8_t minutes = sleepMinutes[i];
    bind(menu.Sleeps[i], [m, minutes] { m->UQXSleepClick(minutes); });
  }
  constexpr std::array<int32_t, 4> gainsDb = {0, 6, 12, 18};
  for (size_t i = 0; i < gainsDb.size(); ++i) {
    const int32_t db = gainsDb[i];
    bind(menu.ExtraGains[i], [m, db] { m->ExtraGainClick(db); });
  }
  bind(menu.ConfigurePowermateControls1, [m] { m->ConfigurePowermateControls1Click(); });
  bind(menu.ChangeChannelOrder1, [m] { m->ChangeChannelOrder1Click(); });
  bind(menu.SetPassword, [m] { m->SetPasswordClick(); });
  bind(menu.RemovePassword1, [m] { m->RemovePassword1Click(); });
  bind(menu.QELAcousticWizard1, [m] { m->RunAcousticWizard1Click(); });
  bind(menu.QELSystemSetup1, [m] { m->ButtonSetupClick(); });
  bind(menu.StoreAcousticSettingstoNVRAM1, [m] { m->StoreAcousticSettingtoNVRAM1Click(); });
  bind(menu.StoreAcousticSettingsCurrentLevel, [m] { m->StoreAcousticSettingsCurrentLevelClick(); });
  bind(menu.RecallAcousticSettingsfromAllOnlineLoudspeakers1,
       [m] { m->RecallAcousticSettingsfromAllOnlineLoudspeakers1Click(); });
}

void SetupMenu::SetStartupVolume() {
  // A password that does not pass returns here before any confirmation or change.
  if (!PassPasswordGate(WrongPassword::Silent)) return;
  if (!main_.AskConfirmation(4102)) return;
  // The window's current level becomes the startup volume and is then written to the setup file.
  StoreStartupVolume(main_.Level().count());
  main_.SaveSetup(false);
}

void SetupMenu::CalibrateReferenceLevel() {
  if (!PassPasswordGate(WrongPassword::Silent)) return;
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  // All three counts are filled, but only two-way and three-way loudspeakers decide whether the
  // calibration can run.
  GetNodeCounts(twoWay, threeWay, subwoofers);
  // The calibration measures a loudspeaker: without one it is refused, aloud.
  if (twoWay + threeWay == 0) {
    main_.ShowInfoMessage(IsOffline() ? 9056 : 9057);
    return;
  }
  main_.KeepLevel();
  main_.ShowSetupEditorPage(SetupEditorStep::ReferenceLevel);
}

void SetupMenu::ReportStore(bool all, const StoreReport& report, bool stored) {
  // A node that did not answer may hold its old settings: no success then.
  const bool silentNode = report.notAnswered > 0 || (!stored && report.switchOff == 0);
  if (silentNode) {
    main_.ShowWarningMessage(all ? 9002 : 9003);
  } else {
    main_.ShowInfoMessage(all ? 4642 : 4643);
  }
}

void SetupMenu::ConfirmAndStore(uint8_t node) {
  const bool all = node == kAllNodes;
  // One node asks 4113. All nodes ask 4112 when CheckNodeIdsPresent(true, 0) holds, otherwise
  // 4124.
  const int32_t question = !all ? 4113 : CheckNodeIdsPresent(true, 0) ? 4112 : 4124;
  if (!main_.AskConfirmation(question)) return;
  if (IsOffline()) {
    main_.ShowInfoMessage(9004);
    return;
  }
  StoreReport report;
  const bool stored = StoreAcousticSettings(node, false, &report);
  if (all) {
    // Only a store to all nodes waits 300 ms and solos before the outcome is reported.
    GetEngineClock().SleepMs(300);
    main_.Solo();
  }
  ReportStore(all, report, stored);
  if (report.switchOff > 0) main_.ShowInfoMessage(all ? 4640 : 4641);
}

void SetupMenu::StoreAtCurrentLevel() {
  // Always a store to all nodes. Unlike ConfirmAndStore, the report comes before the 300 ms wait
  // and the solo.
  if (!main_.AskConfirmation(CheckNodeIdsPresent(true, 0) ? 4112 : 4124)) return;
  if (IsOffline()) {
    main_.ShowInfoMessage(9004);
    return;
  }
  StoreReport report;
  // true stores at the current level; ConfirmAndStore passes false.
  const bool stored = StoreAcousticSettings(kAllNodes, true, &report);
  ReportStore(true, report, stored);
  GetEngineClock().SleepMs(300);
  main_.Solo();
  if (report.switchOff > 0) main_.ShowInfoMessage(4640);
}

bool SetupMenu::ConfirmAndRecall(uint8_t node) {
  // For all nodes no question is asked here, because RecallFromAll asks its own beforehand.
  if (node != kAllNodes && !main_.AskConfirmation(4105)) return false;
  return RecallAcousticSettings(node);
}

void SetupMenu::RecallFromAll() {
  if (!PassPasswordGate(WrongPassword::Silent)) return;
  // The extra confirmation is asked only when the node IDs do not check out. When they do, the
  // recall starts without one.
  if (!CheckNodeIdsPresent(true, 0) && !main_.AskConfirmation(4125)) return;
  if (IsOffline()) {
    main_.ShowInfoMessage(9050);
    return;
  }
  main_.ConfirmAndRecallAcousticSettings(kAllNodes);
  // Waits 100 ms between the window's recall and reading the settings back.
  GetEngineClock().SleepMs(100);
  float offsetDb = 0;
  int32_t videoDelayMs = 0;
  std::vector<int32_t> unusable;
  // Fills the offset, the video delay and the keys of nodes whose settings could not be used. It
  // returns false when not every node was read.
  const bool allRead = RecallAllAcousticSettings(offsetDb, videoDelayMs, &unusable);
  main_.ShowVideoDelay();
  ShowPlainMessage(QStringLiteral("QEL"), QString::fromStdString(RecallSummaryText(offsetDb, videoDelayMs)), false);
  if (!allRead) main_.ShowWarningMessage(9005);
  if (!unusable.empty()) {
    std::string keys;
    // Keys are joined with ", ": {3, 7} becomes "3, 7".
    for (int32_t key : unusable) keys += (keys.empty() ? "" : ", ") + std::to_string(key);
    MessageBoxes::ShowWarningMessage(9705, keys);
  }
  main_.RebuildGroupTreeAndStrips();
}

void SetupMenu::CheckProfileItems(int32_t index) {
  // Index 0 or anything outside 1..5 unchecks every profile item and the tilt submenu.
  for (int n = 1; n <= 5; ++n) controls_.ProfileItems[static_cast<size_t>(n - 1)]->setChecked(n == index);
  controls_.SystemHFProfile1->menuAction()->setChecked(index >= 1 && index <= 5);
}

void SetupMenu::OfferNewGenerationItems(bool offered) {
  controls_.UQXSleepTimer1->setEnabled(offered);
  controls_.ExtraGain1->setEnabled(offered);
}

void SetupMenu::ApplyProfile(int n) {
  if (!PassPasswordGate(WrongPassword::Silent)) return;
  if (!AskYesOrCancel(QStringLiteral("Apply global HF tilt to all online loudspeakers?"))) return;
  int32_t f1 = 0, g1 = 0, f2 = 0, g2 = 0;
  ::ApplyProfile(true, n, f1, g1, f2, g2);
  Plain("Global HF tilt has been applied.");
  CheckProfileItems(n);
  // The check marks and the stored profile index change only after the tilt was applied;
  // cancelling leaves both as they were.
  SetProfileIndex(n);
}

void SetupMenu::RemoveProfile() {
  if (!PassPasswordGate(WrongPassword::Silent)) return;
  if (!AskYesOrCancel(QStringLiteral("Remove global HF tilt?"))) return;
  int32_t f1 = 0, g1 = 0, f2 = 0, g2 = 0;
  ::ApplyProfile(false, 0, f1, g1, f2, g2);
  Plain("Global HF tilt has been removed.");
  CheckProfileItems(0);
  SetProfileIndex(0);
}

void SetupMenu::UqxSleep(uint8_t minutes) {
  // Only -2 and -1 are partial outcomes. Every other return value, 0 or positive, reports the
  // timer as set.
  switch (SetUqxSleep(minutes)) {
    case -2: Plain("Some monitors are not UQX capable and UQX timer cannot be set for those!"); break;
    case -1: Plain("Some UQX capable monitors are not online and UQX timer will not be set for those!"); break;
    default: Plain("UQX timer is set."); break;
  }
}

void SetupMenu::ExtraGain(int32_t db) {
  // Same result codes as SetUqxSleep: -2 means some models lack the feature, -1 means some capable
  // ones are offline.
  switch (SetExtraGainAll(db)) {
    case -2:
      Plain("Some monitors are not Optional Sensitivity capable and Optional Sensitivity cannot be set for those!");
      break;
    case -1:
      Plain(
          "Some Optional Sensitivity capable monitors are not online and Optional Sensitivity will not be set for "
          "those!");
      break;
    default: Plain("Optional Sensitivity is set."); break;
  }
}

void SetupMenu::ConfigureKnob() {
  // Unlike the other gates, a wrong password here shows message 4613.
  if (!PassPasswordGate(WrongPassword::ShowError4613)) return;
  main_.ShowSetupEditorPage(SetupEditorStep::KnobSettings);
}

bool SetupMenu::SetAndSave(const std::string& password) {
  // Taken before SetPassword, so Restore brings back the password the setup had before this call.
  const PasswordSnapshot before;
  if (!SetPassword(password)) {
    main_.ShowErrorMessage(9006);
    return false;
  }
  // The file and the setup keep one password: a save that failed takes the new one back.
  if (!main_.SaveSetup(false)) {
    // Leaves the old password in memory to match the file, which kept it because the save failed.
    before.Restore();
    return false;
  }
  return true;
}

void SetupMenu::SetPasswordClick() {
  // With a password already set, the current one must be entered first. Without one, a new
  // password is asked for directly.
  const bool change = IsPasswordSet();
  if (change) {
    if (!main_.AskConfirmation(4103)) return;
    switch (AskSetupPassword()) {
      case PasswordAnswer::Cancelled: main_.ShowInfoMessage(4612); return;
      case PasswordAnswer::Wrong: main_.ShowInfoMessage(4613); return;
      case PasswordAnswer::Right: break;
    }
  }
  std::optional<PasswordPrompts::NewPassword> entered = Prompts().AskNewPassword(Str(change ? 625 : 626));
  if (!entered) {
    if (change) main_.ShowInfoMessage(4612);
    return;
  }
  // An empty entry counts as not confirmed, even when both fields match.
  const bool confirmed = !entered->first.empty() && entered->first == entered->second;
  bool saved = false;
  if (confirmed) saved = SetAndSave(entered->first);
  // Both entries are wiped in every outcome, after SetAndSave has used the first one.
  WipeText(entered->first);
  WipeText(entered->second);
  if (!confirmed) {
    main_.ShowInfoMessage(change ? 4611 : 4615);
  } else if (saved) {
    main_.ShowInfoMessage(change ? 4610 : 4614);
  }
}

void SetupMenu::RemovePasswordClick() {
  if (!IsPasswordSet()) {
    main_.ShowInfoMessage(4627);
    return;
  }
  if (!main_.AskConfirmation(4104)) return;
  switch (AskSetupPassword()) {
    case PasswordAnswer::Cancelled: main_.ShowInfoMessage(4626); return;
    case PasswordAnswer::Wrong: main_.ShowInfoMessage(4625); return;
    case PasswordAnswer::Right: break;
  }
  // Snapshot before clearing, so a failed save restores the password and the file and setup still
  // agree.
  const PasswordSnapshot before;
  ClearPassword();
  // Unlike SetAndSave, this save passes true.
  if (!main_.SaveSetup(true)) {
    before.Restore();
    return;
  }
  main_.ShowInfoMessage(4624);
}
