#pragma once
// The Setup menu's actions on the whole system: the startup level, the
// reference-level calibration, storing the acoustic settings in the
// loudspeakers and recalling them, the global HF tilt, the UQX sleep timer
// and the optional sensitivity, the knob configuration, and the password
// protection of the setup. What is asked, how long it waits and what it
// reports; the network work is the engine's.

#include <QObject>
#include <array>
#include <cstdint>
#include <string>

#include "engine/network_ops.h"

class QAction;
class QMenu;
class TFormQELMain;

// The Setup menu's items, built by the main window and handed on at attach.
struct SetupMenuControls {
  QAction* Setstartuplevel1 = nullptr;
  QAction* CalibrateSPLlevel1 = nullptr;
  QMenu* SystemHFProfile1 = nullptr;
  QAction* ZerogainHFShelve2used1 = nullptr;
  std::array<QAction*, 5> ProfileItems{};  // Profile1 .. Profile5
  QMenu* UQXSleepTimer1 = nullptr;
  std::array<QAction*, 6> Sleeps{};        // SleepNever, after 0.5, 1, 2, 3, 4 hours
  QMenu* ExtraGain1 = nullptr;
  std::array<QAction*, 4> ExtraGains{};    // N0dB1 .. N18dB1
  QAction* ConfigurePowermateControls1 = nullptr;
  QAction* ChangeChannelOrder1 = nullptr;
  QAction* SetPassword = nullptr;
  QAction* RemovePassword1 = nullptr;
  QAction* QELAcousticWizard1 = nullptr;
  QAction* QELSystemSetup1 = nullptr;
  QAction* StoreAcousticSettingstoNVRAM1 = nullptr;
  QAction* StoreAcousticSettingsCurrentLevel = nullptr;
  QAction* RecallAcousticSettingsfromAllOnlineLoudspeakers1 = nullptr;
};

// "Level sensitivity offset was [  %.1f dB   ] and Video Delay Compensation  [  %d ms   ]."
// with '.' decimals whatever the locale.
std::string RecallSummaryText(float levelOffsetDb, int32_t videoDelayMs);

class SetupMenu final : public QObject {
  Q_OBJECT
 public:
  explicit SetupMenu(TFormQELMain& main);
  // Takes the menu's items and binds them to the window's handlers.
  void Attach(const SetupMenuControls& controls);

  void SetStartupVolume();
  void CalibrateReferenceLevel();
  void ConfirmAndStore(uint8_t node);
  bool ConfirmAndRecall(uint8_t node);
  void StoreAtCurrentLevel();
  void RecallFromAll();
  void ApplyProfile(int n);
  void RemoveProfile();
  void UqxSleep(uint8_t minutes);
  void ExtraGain(int32_t db);
  void ConfigureKnob();
  void SetPasswordClick();
  void RemovePasswordClick();
  // Profile1 .. Profile5 and the tilt submenu checked from a profile index (1..5, else none).
  void CheckProfileItems(int32_t index);
  // Power saving and the optional sensitivity apply only to a setup with a new-generation model.
  void OfferNewGenerationItems(bool offered);

 private:
  // The store's outcome: success only when every node answered.
  void ReportStore(bool all, const StoreReport& report, bool stored);
  // The new password set and saved; a failed save takes it back.
  bool SetAndSave(const std::string& password);

  TFormQELMain& main_;
  SetupMenuControls controls_;
};
