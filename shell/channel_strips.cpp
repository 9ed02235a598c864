#include "shell/channel_strips.h"

#include <QFrame>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QTreeWidget>

#include "engine/monitoring.h"
#include "engine/setup_model.h"
#include "shell/main_window.h"
#include "shell/main_window_controls.h"

namespace {

constexpr int kStripWidth = 88;
constexpr int kButtonWidth = 42;
constexpr int kButtonGap = 4;

bool Valid(int channel) { return channel >= 0 && channel < kChannelSlots; }

}  // namespace

ChannelStrips::ChannelStrips(TFormQELMain& main, MainWindowControls& controls)
    : QObject(&main), main_(main), controls_(controls) { channel_.fill(kNoChannel); }

void ChannelStrips::Build(QWidget* panel) {
  panel->setFixedWidth(kStripWidth);
  for (int k = 0; k < kStrips; ++k) {
    const size_t i = static_cast<size_t>(k);
    auto* strip = new QFrame(panel);
    strip->setObjectName(QStringLiteral("PanelC%1").arg(k + 1));
    strip->setProperty("Tag", 0);
    auto* solo = new QPushButton(strip);
    solo->setObjectName(QStringLiteral("ButtonS%1").arg(k + 1));
    solo->setCheckable(true);
    auto* mute = new QPushButton(strip);
    mute->setObjectName(QStringLiteral("ButtonM%1").arg(k + 1));
    mute->setCheckable(true);
    strip->hide();
    controls_.ChannelPanels[i] = strip;
    controls_.ChannelSoloButtons[i] = solo;
    controls_.ChannelMuteButtons[i] = mute;
    connect(solo, &QPushButton::clicked, &main_, [this] { main_.Solo(); });
    connect(mute, &QPushButton::clicked, &main_, [this] { main_.Mute(); });
  }
}

bool ChannelStrips::SoloOn(int channel) const { return Valid(channel) && solo_[static_cast<size_t>(channel)]; }
bool ChannelStrips::MuteOn(int channel) const { return Valid(channel) && mute_[static_cast<size_t>(channel)]; }

void ChannelStrips::TakeButtons() {
  for (int k = 0; k < listed_; ++k) {
    const int c = channel_[static_cast<size_t>(k)];
    if (!Valid(c)) continue;
    solo_[static_cast<size_t>(c)] = controls_.ChannelSoloButtons[static_cast<size_t>(k)]->isChecked();
    mute_[static_cast<size_t>(c)] = controls_.ChannelMuteButtons[static_cast<size_t>(k)]->isChecked();
  }
}

void ChannelStrips::SendState() {
  controls_.MainThreadBusy = true;
  SendSoloMuteState();
  controls_.MainThreadBusy = false;
}

void ChannelStrips::Solo() {
  TakeButtons();
  // Only listed channels count: a soloed channel whose row went with its
  // node must not keep every other channel silent.
  bool anySolo = false;
  for (int k = 0; k < listed_; ++k) {
    if (controls_.ChannelSoloButtons[static_cast<size_t>(k)]->isChecked()) anySolo = true;
  }
  for (int k = 0; k < listed_; ++k) {
    const size_t i = static_cast<size_t>(k);
    const int c = channel_[i];
    if (Valid(c)) SoloChannel(controls_.ChannelSoloButtons[i]->isChecked(), c, anySolo);
    if (controls_.ChannelMuteButtons[i]->isChecked()) {
      controls_.ChannelMuteButtons[i]->setChecked(false);
      if (Valid(c)) mute_[static_cast<size_t>(c)] = false;
    }
  }
  SendState();
}

void ChannelStrips::Mute() {
  TakeButtons();
  for (int k = 0; k < listed_; ++k) {
    const size_t i = static_cast<size_t>(k);
    const int c = channel_[i];
    if (controls_.ChannelSoloButtons[i]->isChecked()) {
      controls_.ChannelSoloButtons[i]->setChecked(false);
      if (Valid(c)) solo_[static_cast<size_t>(c)] = false;
    }
    if (Valid(c)) MuteChannel(controls_.ChannelMuteButtons[i]->isChecked(), c);
  }
  SendState();
}

void ChannelStrips::ReleaseAll() {
  for (size_t k = 0; k < kStrips; ++k) {
    controls_.ChannelSoloButtons[k]->setChecked(false);
    controls_.ChannelMuteButtons[k]->setChecked(false);
  }
  solo_.fill(false);
  mute_.fill(false);
}

void ChannelStrips::ResendAfterMuteAll() {
  for (int k = 0; k < kStrips; ++k) {
    const size_t i = static_cast<size_t>(k);
    if (k < listed_ && controls_.ChannelMuteButtons[i]->isChecked()) {
      main_.Mute();
      return;
    }
    if (k >= listed_ || controls_.ChannelSoloButtons[i]->isChecked()) {
      main_.Solo();
      return;
    }
  }
}

void ChannelStrips::ResendAfterRebuild() {
  for (int k = 0; k < listed_; ++k) {
    if (controls_.ChannelMuteButtons[static_cast<size_t>(k)]->isChecked()) {
      main_.Mute();
      return;
    }
  }
  main_.Solo();
}

void ChannelStrips::HideAll() {
  for (QFrame* strip : controls_.ChannelPanels) strip->hide();
  listed_ = 0;
}

void ChannelStrips::Place(const QTreeWidgetItem* node) {
  const QTreeWidgetItem* active = controls_.ActiveGroupNode;
  if (node && node->isExpanded() && active) {
    listed_ = std::min(active->childCount(), kStrips);
    for (int k = 0; k < kStrips; ++k) controls_.ChannelPanels[static_cast<size_t>(k)]->setVisible(k < listed_);
  } else {
    HideAll();
  }
  controls_.ScrollBar_Groups->setValue(0);
  main_.ScrollBar_GroupsChange();
}

void ChannelStrips::ShowButtons(int k) {
  const size_t i = static_cast<size_t>(k);
  const int c = channel_[i];
  controls_.ChannelSoloButtons[i]->setChecked(SoloOn(c));
  controls_.ChannelMuteButtons[i]->setChecked(MuteOn(c));
}

void ChannelStrips::Align() {
  const QTreeWidgetItem* active = controls_.ActiveGroupNode;
  QTreeWidget* tree = controls_.TreeView_Main;
  QWidget* panel = controls_.Panel1;
  if (!active) return;
  QWidget* viewport = tree->viewport();
  const QPoint viewportTop = panel->mapFrom(panel->window(), viewport->mapTo(panel->window(), QPoint(0, 0)));
  for (int k = 0; k < std::min(active->childCount(), kStrips); ++k) {
    const size_t i = static_cast<size_t>(k);
    const QTreeWidgetItem* row = active->child(k);
    const int channel = FindChannelByName(row->text(0).toStdString());
    channel_[i] = channel >= 0 ? channel : kNoChannel;
    QFrame* strip = controls_.ChannelPanels[i];
    strip->setProperty("Tag", channel >= 0 ? channel + 1 : 0);
    const QRect rect = tree->visualItemRect(row);
    const int height = std::max(rect.height(), 16);
    strip->setGeometry(0, viewportTop.y() + rect.top(), kStripWidth, height);
    const int buttonHeight = height - 2;
    controls_.ChannelSoloButtons[i]->setGeometry(0, 1, kButtonWidth, buttonHeight);
    controls_.ChannelMuteButtons[i]->setGeometry(kButtonWidth + kButtonGap, 1, kButtonWidth, buttonHeight);
    if (k < listed_) ShowButtons(k);
  }
  for (int k = std::min(active->childCount(), kStrips); k < kStrips; ++k) channel_[static_cast<size_t>(k)] = kNoChannel;
  // Strips of rows scrolled out of the tree are cut where the rows are.
  panel->setMask(QRegion(0, viewportTop.y(), panel->width(), viewport->height()));
}
