#pragma once
// TFormWizardConnections: the manual cabling wizard's walk over the nodes
// found (subwoofers, then loudspeakers). Each node plays its identification
// tone while the user names it and chooses its cable(s), the channels it
// plays and, for a subwoofer, bass management and pass-through. Made while
// the System Setup editor is the current page, it edits the selected node's
// inputs as a dialog of the editor: Ok saves the setup, anything else puts
// the node back as it was, on the network too.

#include <QString>
#include <array>

#include "editors/wizard_page.h"
#include "engine/units.h"

class BrowsedChoice;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TFormWizardConnections final : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormWizardConnections(TFormQELMain& main);
  ~TFormWizardConnections() override;
  // The router's actions of this page class, one Take each.
  void Take(ActionTag<PageAction::Next>) { Next(); }
  void Take(ActionTag<PageAction::Back>) { Back(); }

  bool EditorMode() const { return editorMode_; }

  QLineEdit* EditName = nullptr;
  QLabel* LabelModel = nullptr;
  QLabel* LabelSerial = nullptr;
  QPushButton* ButtonId = nullptr;
  QGroupBox* GroupCables = nullptr;
  std::array<QLabel*, 4> LabelInput{};
  std::array<QComboBox*, 4> ComboBoxCable{};  // ComboBoxCable1 .. ComboBoxCable4, by input slot
  // A loudspeaker's channels.
  QGroupBox* GroupChannels = nullptr;
  QCheckBox* CheckBoxA = nullptr;
  QCheckBox* CheckBoxB = nullptr;
  QLabel* LabelCh1 = nullptr;
  // A subwoofer's bass management, one A and one B box per input slot.
  QGroupBox* GroupBass = nullptr;
  std::array<QCheckBox*, 4> RadioBoxA{};  // RadioBox1A .. RadioBox4A
  std::array<QCheckBox*, 4> RadioBoxB{};  // RadioBox1B .. RadioBox4B
  QCheckBox* RadioBoxSlave = nullptr;
  QProgressBar* Gauge = nullptr;
  QLabel* TipMain = nullptr;
  QLabel* TipName = nullptr;
  QLabel* TipCables = nullptr;
  QLabel* TipChannels = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void Next();
  void Back();
  // Ignored while the tone plays.
  void CancelClick();
  // The node went off the network: its kept copy goes back and the page
  // closes, tone or not.
  void CancelLostNode();
  // The hook's side of it: the visible page that edits one node for the System
  // Setup editor cancels with 4609. False when there is none.
  static bool CancelVisibleEditorPageForLostNode(TFormQELMain& main);

  void NameEdited();
  void CableSelect(int slot);
  void ChannelSelect();
  // A bass-management box of side A (left) or B in an input slot (LeftChannelCheck, RightChannelCheck).
  void ChannelCheck(bool left, int slot);
  void RadioBoxSlaveClick();
  void TestNoise();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardConnections>(*this, action); }
  void BuildControls();
  // The page for the walk's current node; its tone starts.
  void SetupConnectionPage();
  // The name field got the focus: its name is the one a refused edit puts back
  // (SelectAllOnEntry selects the text).
  void EditNameEnter();
  // The next or previous node to connect; past either end, the summary on that side.
  void Walk(bool forward);
  void RefillLists();
  // The channel boxes and label as wide as the setup's longest channel name,
  // whatever the node shows: the page keeps its width from node to node.
  void FitChannelTexts();
  // As wide as the page's controls ask, never narrower than it was; as high as
  // that width needs; whole on the screen.
  void FitWindow();
  void ShowSubwooferLayout();
  void ShowLoudspeakerLayout();
  // Sets a box; its handler runs only when the state changes, as a click would.
  void SetBox(QCheckBox& box, bool checked, bool left, int slot);
  void SetSpeakerBox(QCheckBox& box, bool checked);
  void ApplySubwooferCable(int slot, int cable);
  void ApplyLoudspeakerCable(int cable);
  // A refused cable: the list goes back to "-no cable-" and the slot lets go.
  void RefuseCable(int slot, int warningId);
  // The cables browsed to on the closed lists, taken before the page moves
  // on; false when one was refused (the page stays to show it).
  bool TakeBrowsedCables();
  void CommitEditor();
  // The kept copy back in the record and on the node.
  void Revert();
  QString SerialShown() const;

  // What tells each cable list's browsing from the user's choice.
  std::array<BrowsedChoice*, 4> cablePicks_{};
  bool editorMode_ = false;
  bool committed_ = false;
  LevelStep savedLevel_;
  bool refilling_ = false;
  bool loading_ = false;
  bool refused_ = false;
  bool shownOnce_ = false;
  QString nameOnEntry_;
};
