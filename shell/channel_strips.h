#pragma once
// The channel strips beside the active group's channel rows: one Solo and
// one Mute button per row, standing level with the row however the tree
// scrolls, expands or is rebuilt. Solo and mute are kept per channel, not
// per strip, so rows that come and go with the nodes never hand a state to
// another channel; only the channels listed now count.

#include <QObject>
#include <array>
#include <cstdint>

#include "engine/records.h"

class QFrame;
class QPushButton;
class QTreeWidgetItem;
class QWidget;
class TFormQELMain;
struct MainWindowControls;

class ChannelStrips final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kStrips = 32;
  static constexpr int kNoChannel = -1;

  ChannelStrips(TFormQELMain& main, MainWindowControls& controls);
  // The strips stand in `panel`; each (PanelC1 .. PanelC32 with its ButtonS
  // and ButtonM) is made the first time a row needs it, most never are.
  void Build(QWidget* panel);

  // Strip k (0-based) and its buttons, made with every strip before it
  // when first asked for.
  QFrame* Panel(int k);
  QPushButton* SoloButton(int k);
  QPushButton* MuteButton(int k);

  // The channel Solo and Mute handlers: the engine takes the state of every
  // listed channel, then every node's state is sent.
  void Solo();
  void Mute();
  // Every button up and every channel's state forgotten.
  void ReleaseAll();
  // Mute All changed the node modes: the first strip's state decides which
  // handler sends them again (a Mute first, else a Solo; the first hidden
  // strip sends the Solo state).
  void ResendAfterMuteAll();
  // After the tree was rebuilt by the polling loop: Mute when a listed Mute
  // is down, else Solo.
  void ResendAfterRebuild();

  // Shows one strip per row of the active group (none when it is collapsed)
  // and aligns them.
  void Place(const QTreeWidgetItem* node);
  void HideAll();
  // Level with the rows again, each strip with its row's channel and that
  // channel's Solo and Mute.
  void Align();

  int Listed() const { return listed_; }
  // The channel index of strip k's row, kNoChannel when its text names none.
  int ChannelOf(int k) const { return channel_[static_cast<size_t>(k)]; }
  bool SoloOn(int channel) const;
  bool MuteOn(int channel) const;

 private:
  // The buttons of the listed strips become their channels' state.
  void TakeButtons();
  // Makes every strip up to and including k, in the tab order after the
  // one before it.
  void MakeThrough(int k);
  void SendState();
  void ShowButtons(int k);

  TFormQELMain& main_;
  MainWindowControls& controls_;
  QWidget* panel_ = nullptr;
  // Strip k and its buttons, filled in number order as MakeThrough makes them.
  std::array<QFrame*, kStrips> ChannelPanels{};            // PanelC1 .. PanelC32
  std::array<QPushButton*, kStrips> ChannelSoloButtons{};  // ButtonS1 .. ButtonS32
  std::array<QPushButton*, kStrips> ChannelMuteButtons{};  // ButtonM1 .. ButtonM32
  int made_ = 0;
  int listed_ = 0;
  std::array<int, kStrips> channel_{};
  std::array<bool, kChannelSlots> solo_{};
  std::array<bool, kChannelSlots> mute_{};
};
