#pragma once
// The channel strips beside the active group's channel rows: one Solo and
// one Mute button per row, standing level with the row however the tree
// scrolls, expands or is rebuilt. Solo and mute are kept per channel, not
// per strip, so rows that come and go with the nodes never hand a state to
// another channel; only the channels listed now count.

#include <QObject>
#include <QRect>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/records.h"

class QFrame;
class QPushButton;
class QScrollBar;
class QTreeWidgetItem;
class QWidget;
class TFormQELMain;

// The strips' widgets, built by the main window and handed on at build.
struct ChannelStripControls {
  QWidget* Panel1 = nullptr;  // the strips stand in it
  QScrollBar* ScrollBar_Groups = nullptr;
};

// The rows the strips stand beside, as the group tree gives them.
struct StripRows {
  // The active group's node; null while there is none.
  std::function<const QTreeWidgetItem*()> activeGroup;
  // A row's rectangle in the rows' area.
  std::function<QRect(const QTreeWidgetItem*)> rowRect;
  // The rows' area in the window's coordinates.
  std::function<QRect()> area;
};

class ChannelStrips final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kStrips = 32;
  static constexpr int kNoChannel = -1;

  // mainThreadBusy: held set while the strips send, for the knob reader to stay off the link.
  ChannelStrips(TFormQELMain& main, std::atomic<bool>& mainThreadBusy, StripRows rows);
  // The strips stand in the panel; each (PanelC1 .. PanelC32 with its ButtonS
  // and ButtonM) is made the first time a row needs it, most never are.
  void Build(const ChannelStripControls& controls);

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
  // The groups' scroll bar back at its top.
  void ScrollToTop();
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
  std::atomic<bool>& mainThreadBusy_;
  StripRows rows_;
  ChannelStripControls controls_;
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
