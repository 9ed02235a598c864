/*
 * Keeps a Solo and a Mute button beside each channel row of the active group. Strips are created
 * lazily in index order, and channel_ maps each strip to the channel its row names. Solo and mute
 * state lives in per-channel arrays and is copied between the buttons and those arrays. Place
 * decides how many strips are listed, and Align lays them out. The Solo and Mute handlers pass the
 * state to the engine, then send every node's state while the busy flag is set.
 */
#include "shell/channel_strips.h"

#include <QFrame>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QTreeWidgetItem>
#include <utility>

#include "engine/monitoring.h"
#include "engine/setup_model.h"
#include "shell/main_window.h"
#include "shell/ui_text.h"

namespace {

// A strip holds both buttons and the gap: 42 + 4 + 42 = 88.
constexpr int kStripWidth = 88;
constexpr int kButtonWidth = 42;
constexpr int kButtonGap = 4;

// Rejects kNoChannel (-1) as well as indexes at or past kChannelSlots.
bool Valid(int channel) { return channel >= 0 && channel < kChannelSlots; }

}  // namespace

ChannelStrips::ChannelStrips(TFormQELMain& main, std::atomic<bool>& mainThreadBusy, StripRows rows)
    : QObject(&main), main_(main), mainThreadBusy_(mainThreadBusy), rows_(std::move(rows)) {
  // Strips that have not been aligned yet name no channel.
  channel_.fill(kNoChannel);
}

void ChannelStrips::Build(const ChannelStripControls& controls) {
  controls_ = controls;
  panel_ = controls.Panel1;
  // The panel is fixed to one strip's width so the buttons fill it.
  panel_->setFixedWidth(kStripWidth);
}

void ChannelStrips::MakeThrough(int k) {
  // made_ survives between calls, so only strips not yet made are built; a negative k (Place with
  // no rows passes -1) builds none.
  for (; made_ <= std::min(k, kStrips - 1); ++made_) {
    // Object names are 1-based: strip 0 becomes PanelC1.
    const int n = made_ + 1;
    const size_t i = static_cast<size_t>(made_);
    QFrame* panel = ChannelPanels[i] = new QFrame(panel_);
    panel->setObjectName(QStringLiteral("PanelC%1").arg(n));
    // Tag stays 0 until Align sets it to the row's channel + 1.
    panel->setProperty("Tag", 0);
    QPushButton* solo = ChannelSoloButtons[i] = new QPushButton(Str(610), panel);
    solo->setObjectName(QStringLiteral("ButtonS%1").arg(n));
    solo->setCheckable(true);
    QPushButton* mute = ChannelMuteButtons[i] = new QPushButton(Str(611), panel);
    mute->setObjectName(QStringLiteral("ButtonM%1").arg(n));
    mute->setCheckable(true);
    panel->hide();
    // A widget made late joins the end of the window's tab chain: Tab goes
    // from the last focusable control before the strips through them in order.
    QWidget* before = made_ > 0 ? ChannelMuteButtons[i - 1] : nullptr;
    // Only the first strip needs this search: it walks back from the panel to the nearest
    // focusable widget and stops if the chain comes back round to the panel.
    for (QWidget* w = panel_->previousInFocusChain(); !before && w && w != panel_; w = w->previousInFocusChain())
      if (w->focusPolicy() != Qt::NoFocus) before = w;
    if (before) {
      QWidget::setTabOrder(before, solo);
      QWidget::setTabOrder(solo, mute);
    }
    // Clicks go through the main window's handlers, with the main window as the context object.
    connect(solo, &QPushButton::clicked, &main_, [this] { main_.Solo(); });
    connect(mute, &QPushButton::clicked, &main_, [this] { main_.Mute(); });
  }
}

QFrame* ChannelStrips::Panel(int k) {
  MakeThrough(k);
  return ChannelPanels[static_cast<size_t>(k)];
}

QPushButton* ChannelStrips::SoloButton(int k) {
  MakeThrough(k);
  return ChannelSoloButtons[static_cast<size_t>(k)];
}

QPushButton* ChannelStrips::MuteButton(int k) {
  MakeThrough(k);
  return ChannelMuteButtons[static_cast<size_t>(k)];
}

bool ChannelStrips::SoloOn(int channel) const { return Valid(channel) && solo_[static_cast<size_t>(channel)]; }
bool ChannelStrips::MuteOn(int channel) const { return Valid(channel) && mute_[static_cast<size_t>(channel)]; }

void ChannelStrips::TakeButtons() {
  // Only listed strips with a known channel are copied in; every other channel keeps its stored
  // state.
  for (int k = 0; k < listed_; ++k) {
    const int c = channel_[static_cast<size_t>(k)];
    if (!Valid(c)) continue;
    solo_[static_cast<size_t>(c)] = SoloButton(k)->isChecked();
    mute_[static_cast<size_t>(c)] = MuteButton(k)->isChecked();
  }
}

void ChannelStrips::SendState() {
  // The flag stays set for the whole send and is cleared once it returns.
  mainThreadBusy_ = true;
  SendSoloMuteState();
  mainThreadBusy_ = false;
}

void ChannelStrips::Solo() {
  TakeButtons();
  // Only listed channels count: a soloed channel whose row went with its
  // node must not keep every other channel silent.
  bool anySolo = false;
  for (int k = 0; k < listed_; ++k) {
    if (SoloButton(k)->isChecked()) anySolo = true;
  }
  // Handling a Solo releases every listed Mute, both on the button and in mute_.
  for (int k = 0; k < listed_; ++k) {
    const size_t i = static_cast<size_t>(k);
    const int c = channel_[i];
    // anySolo tells the engine whether any listed Solo is down.
    if (Valid(c)) SoloChannel(SoloButton(k)->isChecked(), c, anySolo);
    if (MuteButton(k)->isChecked()) {
      MuteButton(k)->setChecked(false);
      if (Valid(c)) mute_[static_cast<size_t>(c)] = false;
    }
  }
  SendState();
}

void ChannelStrips::Mute() {
  TakeButtons();
  // The mirror of Solo: every listed Solo is released, then each channel's Mute button state goes
  // to the engine.
  for (int k = 0; k < listed_; ++k) {
    const size_t i = static_cast<size_t>(k);
    const int c = channel_[i];
    if (SoloButton(k)->isChecked()) {
      SoloButton(k)->setChecked(false);
      if (Valid(c)) solo_[static_cast<size_t>(c)] = false;
    }
    if (Valid(c)) MuteChannel(MuteButton(k)->isChecked(), c);
  }
  SendState();
}

void ChannelStrips::ReleaseAll() {
  // Only strips already made have buttons to release; the state arrays are cleared for every
  // channel.
  for (int k = 0; k < made_; ++k) {
    SoloButton(k)->setChecked(false);
    MuteButton(k)->setChecked(false);
  }
  solo_.fill(false);
  mute_.fill(false);
}

void ChannelStrips::ResendAfterMuteAll() {
  // Example: with listed_ 0, k 0 is already past the listed strips, so Solo is resent. The ||
  // stops before SoloButton is called on an unlisted strip.
  for (int k = 0; k < kStrips; ++k) {
    if (k < listed_ && MuteButton(k)->isChecked()) {
      main_.Mute();
      return;
    }
    if (k >= listed_ || SoloButton(k)->isChecked()) {
      main_.Solo();
      return;
    }
  }
}

void ChannelStrips::ResendAfterRebuild() {
  for (int k = 0; k < listed_; ++k) {
    if (MuteButton(k)->isChecked()) {
      main_.Mute();
      return;
    }
  }
  main_.Solo();
}

void ChannelStrips::HideAll() {
  for (int k = 0; k < made_; ++k) Panel(k)->hide();
  // With listed_ at 0, Solo, Mute and TakeButtons touch no strip.
  listed_ = 0;
}

void ChannelStrips::ScrollToTop() { controls_.ScrollBar_Groups->setValue(0); }

void ChannelStrips::Place(const QTreeWidgetItem* node) {
  const QTreeWidgetItem* active = rows_.activeGroup();
  if (node && node->isExpanded() && active) {
    // The count is capped at kStrips: a group of 40 rows gets 32 strips.
    listed_ = std::min(active->childCount(), kStrips);
    MakeThrough(listed_ - 1);
    for (int k = 0; k < made_; ++k) Panel(k)->setVisible(k < listed_);
  } else {
    HideAll();
  }
  ScrollToTop();
  // The main window's scroll handler runs with the bar already at zero.
  main_.ScrollBar_GroupsChange();
}

void ChannelStrips::ShowButtons(int k) {
  const size_t i = static_cast<size_t>(k);
  const int c = channel_[i];
  SoloButton(k)->setChecked(SoloOn(c));
  MuteButton(k)->setChecked(MuteOn(c));
}

void ChannelStrips::Align() {
  const QTreeWidgetItem* active = rows_.activeGroup();
  QWidget* panel = panel_;
  // With no active group nothing moves, and channel_ keeps its last mapping.
  if (!active) return;
  const QRect area = rows_.area();
  // The rows' area is given in window coordinates; this turns its top into the panel's
  // coordinates, so each strip's y is that top plus its row's top.
  const QPoint viewportTop = panel->mapFrom(panel->window(), area.topLeft());
  for (int k = 0; k < std::min(active->childCount(), kStrips); ++k) {
    const size_t i = static_cast<size_t>(k);
    const QTreeWidgetItem* row = active->child(k);
    // The row's first-column text is looked up by name. A miss stores kNoChannel and Tag 0;
    // channel 0 gets Tag 1.
    const int channel = FindChannelByName(row->text(0).toStdString());
    channel_[i] = channel >= 0 ? channel : kNoChannel;
    QFrame* strip = Panel(k);
    strip->setProperty("Tag", channel >= 0 ? channel + 1 : 0);
    const QRect rect = rows_.rowRect(row);
    // A row 20 px high gives a 20 px strip with 18 px buttons at y 1; rows under 16 px still get a
    // 16 px strip.
    const int height = std::max(rect.height(), 16);
    strip->setGeometry(0, viewportTop.y() + rect.top(), kStripWidth, height);
    const int buttonHeight = height - 2;
    SoloButton(k)->setGeometry(0, 1, kButtonWidth, buttonHeight);
    MuteButton(k)->setGeometry(kButtonWidth + kButtonGap, 1, kButtonWidth, buttonHeight);
    // Only listed strips load their channel's state; a collapsed group's strips are mapped but
    // their buttons are left as they are.
    if (k < listed_) ShowButtons(k);
  }
  // Strips past the group's rows name no channel, so the handlers skip them.
  for (int k = std::min(active->childCount(), kStrips); k < kStrips; ++k) channel_[static_cast<size_t>(k)] = kNoChannel;
  // Strips of rows scrolled out of the tree are cut where the rows are.
  panel->setMask(QRegion(0, viewportTop.y(), panel->width(), area.height()));
}
