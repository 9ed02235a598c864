/*
 * Walks the setup's nodes one at a time so the user can name each one, choose its cable for each
 * input slot and pick the channels it plays. Each node gets a subwoofer layout or a loudspeaker
 * layout. SetupConnectionPage fills the controls from the engine with loading_ set, so the
 * handlers it triggers only show what the record holds. When the user acts, CableSelect,
 * ChannelSelect, ChannelCheck, RadioBoxSlaveClick and NameEdited write to the engine; refilling_
 * and refused_ hold those handlers back during list rebuilds and refusals. Next and Back first
 * take the cables browsed on closed lists, then move to another node, or in editor mode commit. In
 * editor mode, closeEvent reverts the node unless it was committed.
 */
#include "editors/wizard_connections.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/acoustic_wizard.h"
#include "engine/cabling.h"
#include "engine/channels.h"
#include "engine/discovery.h"
#include "engine/groups.h"
#include "engine/id_tone.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/control_handlers.h"
#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/system_setup_window.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"
#include "shell/window_placement.h"
#include "shell/window_registry.h"

namespace {

// Upper bound for EditName: typing stops at 20 characters.
constexpr int kMaxNodeName = 20;

}  // namespace

// The mode is read before anything is built, so BuildControls and the editor changes below both
// see it.
TFormWizardConnections::TFormWizardConnections(TFormQELMain& main) : WizardPage(main, PageClass::WizardConnections) {
  // The System Setup editor stays the current page while it edits one node's inputs.
  editorMode_ = FormQELSystemSetup && main.CurrentForm() == static_cast<QWidget*>(FormQELSystemSetup.data());
  PrepareConnectionsWizard();
  BuildControls();
  if (editorMode_) {
    SetCloseRule(CloseRule::EditorDialog);
    ButtonNext->setText(Str(340));
    // closeEvent hands this back to SetLevel whenever the dialog closes.
    savedLevel_ = main.Level();
    Gauge->hide();
    ButtonBack->hide();
    // Back() itself also returns in editor mode, so the router's Back action does nothing either.
    ButtonBack->setEnabled(false);
    // Cancel takes Back's place, left of Ok.
    ButtonRow()->removeWidget(ButtonCancel);
    // Inserting at Next's index puts Cancel directly before Next.
    ButtonRow()->insertWidget(ButtonRow()->indexOf(ButtonNext), ButtonCancel);
  }
}

TFormWizardConnections::~TFormWizardConnections() { DetachControlHandlers(*this); }

void TFormWizardConnections::BuildControls() {
  TipMain = MakeTip(QString());
  // Wide enough that the long tips stay a few lines, in the skin's own font.
  TipMain->setMinimumWidth(TipMain->fontMetrics().averageCharWidth() * 90);
  Body()->addWidget(TipMain);

  // Row 0 holds the name and the identification-tone button; rows 1 and 2 hold the model and
  // serial; TipName spans all three columns in row 3.
  auto* info = new QGroupBox(Str(341), this);
  auto* infoGrid = new QGridLayout(info);
  EditName = new QLineEdit(info);
  EditName->setObjectName(QStringLiteral("EditName"));
  EditName->setMaxLength(kMaxNodeName);
  // Lets eventFilter see the field's FocusIn and record the name that a refused edit restores.
  EditName->installEventFilter(this);
  SelectAllOnEntry(EditName);
  // editingFinished fires on Enter or on focus loss, so both run the name rule.
  connect(EditName, &QLineEdit::editingFinished, this, [this] { NameEdited(); });
  LabelModel = new QLabel(info);
  LabelSerial = new QLabel(info);
  for (QLabel* l : {LabelModel, LabelSerial}) l->setTextFormat(Qt::PlainText);
  ButtonId = new QPushButton(Str(9275), info);
  // Without this, the button would become the default whenever it has focus and would take Enter
  // away from Next.
  ButtonId->setAutoDefault(false);
  connect(ButtonId, &QPushButton::clicked, this, [this] { TestNoise(); });
  infoGrid->addWidget(new QLabel(Str(342), info), 0, 0);
  infoGrid->addWidget(EditName, 0, 1);
  infoGrid->addWidget(ButtonId, 0, 2);
  infoGrid->addWidget(new QLabel(Str(343), info), 1, 0);
  infoGrid->addWidget(LabelModel, 1, 1, 1, 2);
  infoGrid->addWidget(new QLabel(Str(344), info), 2, 0);
  infoGrid->addWidget(LabelSerial, 2, 1, 1, 2);
  infoGrid->setColumnStretch(1, 1);
  TipName = MakeTip(QString());
  infoGrid->addWidget(TipName, 3, 0, 1, 3);
  Body()->addWidget(info);

  GroupCables = new QGroupBox(this);
  auto* cableGrid = new QGridLayout(GroupCables);
  // One row per input slot (labels Str(346) to Str(349)); row 4 holds TipCables and row 5
  // stretches.
  for (int slot = 0; slot < 4; ++slot) {
    LabelInput[slot] = new QLabel(Str(346 + slot), GroupCables);
    ComboBoxCable[slot] = new QComboBox(GroupCables);
    ComboBoxCable[slot]->setObjectName(QStringLiteral("ComboBoxCable%1").arg(slot + 1));
    ComboBoxCable[slot]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Browsing a closed list passes cables by: only the one chosen is checked and stored.
    cablePicks_[slot] = &OnUserPick(*ComboBoxCable[slot], this, [this, slot] { CableSelect(slot); });
    cableGrid->addWidget(LabelInput[slot], slot, 0);
    cableGrid->addWidget(ComboBoxCable[slot], slot, 1);
  }
  cableGrid->setColumnStretch(1, 1);
  TipCables = MakeTip(QString());
  cableGrid->addWidget(TipCables, 4, 0, 1, 2);
  cableGrid->setRowStretch(5, 1);
  // The cables on the left, what the node plays of them on the right: a subwoofer's page stays on screen.
  auto* row = new QHBoxLayout;
  row->addWidget(GroupCables, 1);
  auto* right = new QVBoxLayout;
  row->addLayout(right, 1);
  Body()->addLayout(row);

  GroupChannels = new QGroupBox(Str(352), this);
  auto* channelRow = new QHBoxLayout(GroupChannels);
  CheckBoxA = new QCheckBox(GroupChannels);
  CheckBoxB = new QCheckBox(GroupChannels);
  LabelCh1 = new QLabel(GroupChannels);
  LabelCh1->setTextFormat(Qt::PlainText);
  for (QCheckBox* box : {CheckBoxA, CheckBoxB}) {
    // Both boxes share ChannelSelect, which reads the two states together.
    OnUserClick(*box, this, [this] { ChannelSelect(); });
    channelRow->addWidget(box);
  }
  channelRow->addWidget(LabelCh1);
  channelRow->addStretch(1);
  right->addWidget(GroupChannels);

  RadioBoxSlave = new QCheckBox(Str(345), this);
  OnUserClick(*RadioBoxSlave, this, [this] { RadioBoxSlaveClick(); });
  right->addWidget(RadioBoxSlave);
  GroupBass = new QGroupBox(Str(364), this);
  auto* bassGrid = new QGridLayout(GroupBass);
  for (int slot = 0; slot < 4; ++slot) {
    RadioBoxA[slot] = new QCheckBox(GroupBass);
    RadioBoxB[slot] = new QCheckBox(GroupBass);
    // left is true for the A box and false for the B box, matching ChannelCheck's parameter.
    OnUserClick(*RadioBoxA[slot], this, [this, slot] { ChannelCheck(true, slot); });
    OnUserClick(*RadioBoxB[slot], this, [this, slot] { ChannelCheck(false, slot); });
    bassGrid->addWidget(new QLabel(Str(346 + slot), GroupBass), slot, 0);
    bassGrid->addWidget(RadioBoxA[slot], slot, 1);
    bassGrid->addWidget(RadioBoxB[slot], slot, 2);
  }
  bassGrid->setColumnStretch(1, 1);
  bassGrid->setColumnStretch(2, 1);
  right->addWidget(GroupBass);
  TipChannels = MakeTip(QString());
  right->addWidget(TipChannels);
  right->addStretch(1);

  Gauge = MakeGauge(Str(9276), 5);  // "Wizard Progress (5/7)"
  Body()->addWidget(Gauge);
  Body()->addStretch(1);

  ButtonBack = AddButton(98, [this] { Back(); });
  ButtonNext = AddButton(99, [this] { Next(); });
  ButtonCancel = AddButton(97, [this] { CancelClick(); });
  // Enter anywhere on the page, the name field included, goes on to the next node.
  ButtonNext->setDefault(true);
}

// --- filling --------------------------------------------------------------------------

void TFormWizardConnections::showEvent(QShowEvent* event) {
  // The editor's node: its settings kept for the undo, the walk on it again.
  if (editorMode_ && !shownOnce_) {
    // Set first, so that a later show (after hiding, for instance) does not copy the record again
    // or step on again.
    shownOnce_ = true;
    CopyRecordToEditor();  // also steps the selection back to the address below
    // The step from the address CopyRecordToEditor set lands on the editor's node; when no node is
    // found, the page is not filled.
    if (NextWizardNode()) SetupConnectionPage();
  }
  WizardPage::showEvent(event);
}

void TFormWizardConnections::RefillLists() {
  // refilling_ makes CableSelect return while the lists are rebuilt; the QSignalBlocker stops each
  // list's own signals as well.
  refilling_ = true;
  std::string text;
  QStringList entries{Str(350)};
  // Entry 0 is the "no cable" text; each cable description follows until CableDescription returns
  // false.
  for (int32_t index = 0; CableDescription(text, index); ++index) entries << QString::fromStdString(text);
  for (QComboBox* list : ComboBoxCable) {
    const int kept = list->currentIndex();
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(entries);
    // Keeps each list's choice when it is still in range. With three cables, for example, there
    // are four entries, so a kept index of 5 falls back to 0.
    list->setCurrentIndex(kept >= 0 && kept < entries.size() ? kept : 0);
  }
  refilling_ = false;
}

void TFormWizardConnections::SetupConnectionPage() {
  // While loading_ is set, CableSelect skips its conflict checks and stores nothing, and the box
  // handlers return at once.
  loading_ = true;
  RefillLists();
  FitChannelTexts();
  std::string name, model, key, hardware, dsp, controller;
  GetNodeInfoTexts(name, model, key, hardware, dsp, controller);
  EditName->setText(QString::fromStdString(name));
  // Becomes the value that NameEdited restores when the field is emptied or the name is refused.
  nameOnEntry_ = EditName->text();
  LabelModel->setText(QString::fromStdString(model));
  LabelSerial->setText(QString::fromStdString(key));
  if (SelectedSubwooferRecord()) {
    ShowSubwooferLayout();
    // Set without its handler, so loading does not send the flag to the node; the group title
    // follows the same rule as RadioBoxSlaveClick.
    SetCheckedDetached(*RadioBoxSlave, GetSubwooferFlag());
    GroupBass->setTitle(Str(RadioBoxSlave->isChecked() ? 345 : 364));
    for (int slot = 0; slot < 4; ++slot) {
      const int cable = GetSubwooferInput(slot);
      // A stored cable outside the list's range shows as "no cable"; CableSelect then fills the
      // slot's boxes from the record.
      SetIndexAndRun(*ComboBoxCable[slot], cable >= 0 && cable < ComboBoxCable[slot]->count() ? cable : 0,
                     [this, slot] { CableSelect(slot); });
    }
  } else {
    ShowLoudspeakerLayout();
    const int cable = GetLoudspeakerCable();
    SetIndexAndRun(*ComboBoxCable[0], cable >= 0 && cable < ComboBoxCable[0]->count() ? cable : 0,
                   [this] { CableSelect(0); });
  }
  loading_ = false;
  FitWindow();
  // Each node's page starts at its name, whichever control had the keyboard before.
  EditName->setFocus(Qt::OtherFocusReason);
  // Also when it had the keyboard already (Enter in it went on to this node): typing replaces the name.
  EditName->selectAll();
  // The node plays its identification tone; Next, Back and Cancel are ignored while it is on.
  StartIdTone();
}

void TFormWizardConnections::FitWindow() {
  // The two layouts differ in height: the window follows; it never narrows,
  // so that the buttons stay under the pointer from node to node.
  // Not adjustSize(): it would hold the page to two thirds of the screen and squeeze the cable lists.
  const int keptWidth = isVisible() ? width() : 0;
  // The two columns share the width evenly: the cables' column is held to what its lists ask for.
  GroupCables->setMinimumWidth(std::max(GroupCables->minimumWidth(), GroupCables->sizeHint().width()));
  // Activating the layout first makes sizeHint reflect the new minimum and the controls just shown
  // or hidden.
  layout()->activate();
  const int fitWidth = std::max(sizeHint().width(), keptWidth);
  // Wrapped tips need the height their width gives them; a window does not ask for it itself.
  // Taken at the width the page gets, so that the same node kind gets the same height.
  resize(fitWidth, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(fitWidth) : sizeHint().height());
  // Frame placement is only adjusted for a page on screen; a hidden page is only sized.
  if (!isVisible()) return;
  // A page that grew stays whole on the screen.
  const QRect frame = FrameRect(*this, nullptr);
  const QPoint shift = ShiftIntoArea(frame, AvailableArea(*this));
  if (!shift.isNull()) MoveFrameTo(*this, frame.topLeft() + shift, nullptr);
}

void TFormWizardConnections::FitChannelTexts() {
  // Starts from the no-channel text, which the boxes also show, so the width fits that text too.
  QString widest = Str(363);
  const QFontMetrics metrics(GroupChannels->font());
  for (int32_t channel = 0; channel < ChannelCount(); ++channel) {
    const QString name = QString::fromStdString(ChannelName(channel));
    if (metrics.horizontalAdvance(name) > metrics.horizontalAdvance(widest)) widest = name;
  }
  // A throwaway box with the widest text measures the indicator and spacing along with the text;
  // it is destroyed when the function returns.
  QCheckBox probe(widest, GroupChannels);
  probe.ensurePolished();
  const int boxWidth = probe.sizeHint().width();
  std::vector<QWidget*> boxes{CheckBoxA, CheckBoxB};
  for (int slot = 0; slot < 4; ++slot) boxes.insert(boxes.end(), {RadioBoxA[slot], RadioBoxB[slot]});
  // A minimum at least as wide as any name makes every node's boxes ask for the same width.
  for (QWidget* box : boxes) box->setMinimumWidth(boxWidth);
  LabelCh1->setMinimumWidth(QFontMetrics(LabelCh1->font()).horizontalAdvance(widest));
}

void TFormWizardConnections::ShowSubwooferLayout() {
  setWindowTitle(Str(335));
  GroupCables->setTitle(Str(357));
  TipName->setText(Str(334));
  TipCables->setText(Str(354));
  TipChannels->setText(Str(333));
  TipMain->setText(Str(editorMode_ ? 361 : 359));
  LabelInput[0]->setText(Str(346));
  const bool singleWire = IsDigitalSingleWire();
  for (int slot = 0; slot < 4; ++slot) {
    LabelInput[slot]->show();
    ComboBoxCable[slot]->show();
    // B boxes appear only on a digital single-wire setup.
    RadioBoxB[slot]->setVisible(singleWire);
  }
  GroupChannels->hide();
  GroupBass->show();
  RadioBoxSlave->show();
}

void TFormWizardConnections::ShowLoudspeakerLayout() {
  setWindowTitle(Str(336));
  GroupCables->setTitle(Str(358));
  TipName->setText(Str(353));
  TipCables->setText(Str(355));
  TipChannels->setText(Str(332));
  TipMain->setText(Str(editorMode_ ? 362 : 360));
  // Renamed here to Str(280); ShowSubwooferLayout sets it back to Str(346).
  LabelInput[0]->setText(Str(280));
  for (int slot = 1; slot < 4; ++slot) {
    LabelInput[slot]->hide();
    ComboBoxCable[slot]->hide();
  }
  const bool singleWire = IsDigitalSingleWire();
  GroupChannels->show();
  // Single wire gets a box per channel; otherwise one label names the cable's A channel.
  CheckBoxA->setVisible(singleWire);
  CheckBoxB->setVisible(singleWire);
  LabelCh1->setVisible(!singleWire);
  GroupBass->hide();
  RadioBoxSlave->hide();
}

// --- cable lists and boxes ------------------------------------------------------------------

void TFormWizardConnections::SetBox(QCheckBox& box, bool checked, bool left, int slot) {
  // Returns when nothing would change, so the handler runs only as a real click would.
  if (box.isChecked() == checked) return;
  SetCheckedAndRun(box, checked, [this, left, slot] { ChannelCheck(left, slot); });
}

void TFormWizardConnections::SetSpeakerBox(QCheckBox& box, bool checked) {
  SetCheckedAndRun(box, checked, [this] { ChannelSelect(); });
}

void TFormWizardConnections::CableSelect(int slot) {
  // Rebuilds of the lists and out-of-range slots are ignored.
  if (refilling_ || slot < 0 || slot > 3) return;
  if (!loading_) MarkWizardChannelAssigned();
  const int cable = ComboBoxCable[slot]->currentIndex();
  const bool subwoofer = SelectedSubwooferRecord() != nullptr;
  // Index 0 is "no cable"; -1 (an empty list) is handled the same way. The boxes are cleared
  // through their handlers, then disabled, and the slot or input is released in the engine.
  if (cable <= 0) {
    if (subwoofer) {
      for (bool left : {true, false}) {
        QCheckBox& box = *(left ? RadioBoxA : RadioBoxB)[slot];
        box.setText(Str(363));
        SetBox(box, false, left, slot);
        box.setEnabled(false);
      }
      DisconnectSubwooferSlot(slot);
    } else {
      LabelCh1->setText(Str(363));
      for (QCheckBox* box : {CheckBoxA, CheckBoxB}) {
        box->setText(Str(363));
        SetSpeakerBox(*box, false);
        box->setEnabled(false);
      }
      ClearLoudspeakerInput();
    }
    return;
  }
  if (subwoofer) {
    // The checks run only on a user's choice; loading shows the record as it is.
    if (!loading_) {
      // Only the other inputs count: the slot's own cable chosen again is no conflict.
      for (int other = 0; other < 4; ++other) {
        // For example, if slot 0 holds cable 3 and slot 1 picks cable 3, warning 4866 appears and
        // slot 1 goes back to "no cable".
        if (other != slot && GetSubwooferInput(other) == cable) {
          RefuseCable(slot, 4866);
          return;
        }
      }
      if (CableHasLfeChannel(cable, slot)) {
        RefuseCable(slot, 4867);
        return;
      }
      // Both boxes are cleared before the new cable is stored, so the previous cable's checks do
      // not carry over; ApplySubwooferCable then checks the used sides.
      SetBox(*RadioBoxA[slot], false, true, slot);
      SetBox(*RadioBoxB[slot], false, false, slot);
      SetSubwooferInput(slot, cable);
    }
    ApplySubwooferCable(slot, cable);
  } else {
    if (!loading_) SetLoudspeakerCable(cable);
    ApplyLoudspeakerCable(cable);
  }
}

void TFormWizardConnections::RefuseCable(int slot, int warningId) {
  // Read by TakeBrowsedCables to keep the page where it is.
  refused_ = true;
  Main().ShowWarningMessage(warningId);
  // Going back to index 0 runs CableSelect, which disconnects the slot.
  SetIndexAndRun(*ComboBoxCable[slot], 0, [this, slot] { CableSelect(slot); });
}

void TFormWizardConnections::ApplySubwooferCable(int slot, int cable) {
  bool takenA = false, takenB = false, usedA = false, usedB = false;
  std::string nameA, nameB;
  GetSubwooferCableInputs(takenA, takenB, usedA, usedB, nameA, nameB, cable, slot);
  RadioBoxA[slot]->setText(usedA ? QString::fromStdString(nameA) : Str(363));
  RadioBoxB[slot]->setText(usedB ? QString::fromStdString(nameB) : Str(363));
  RadioBoxA[slot]->setEnabled(usedA);
  RadioBoxB[slot]->setEnabled(usedB);
  // During loading the boxes show the stored state without their handlers; a user's choice checks
  // every used side (B only on single wire), and ChannelCheck stores it.
  if (loading_) {
    SetCheckedDetached(*RadioBoxA[slot], takenA && usedA);
    SetCheckedDetached(*RadioBoxB[slot], takenB && usedB);
  } else {
    if (usedA) SetBox(*RadioBoxA[slot], true, true, slot);
    if (usedB && IsDigitalSingleWire()) SetBox(*RadioBoxB[slot], true, false, slot);
  }
}

void TFormWizardConnections::ApplyLoudspeakerCable(int cable) {
  // The engine's cable cursor has to point at the cable before its names and types are read.
  SetCableCursor(cable);
  if (IsDigitalSingleWire()) {
    std::string nameA, nameB;
    GetCurrentCableNames(nameA, nameB);
    int32_t typeA = 0, typeB = 0;
    BeginCableEdit(typeA, typeB);
    CheckBoxA->setText(QString::fromStdString(nameA));
    CheckBoxB->setText(QString::fromStdString(nameB));
    // A channel whose type is unused cannot be chosen.
    CheckBoxA->setEnabled(typeA != kChannelUnused);
    CheckBoxB->setEnabled(typeB != kChannelUnused);
    SetSpeakerBox(*CheckBoxA, LoudspeakerUsesInputA());
    SetSpeakerBox(*CheckBoxB, LoudspeakerUsesInputB());
  } else {
    std::string nameA, nameB;
    GetCurrentCableNames(nameA, nameB);
    LabelCh1->setText(QString::fromStdString(nameA));
    // Only a user's choice assigns the input; loading only shows the name.
    if (!loading_) AssignLoudspeakerInput();
  }
}

void TFormWizardConnections::ChannelSelect() {
  if (loading_) return;
  MarkWizardChannelAssigned();
  AssignLoudspeakerChannels(CheckBoxA->isChecked(), CheckBoxB->isChecked());
}

void TFormWizardConnections::ChannelCheck(bool left, int slot) {
  if (loading_) return;
  // After the check is stored, the lists are rebuilt because their texts change; the kept indexes
  // stay.
  SetSubwooferChannelCheck(left, (left ? RadioBoxA : RadioBoxB)[slot]->isChecked(), slot);
  RefillLists();
  // The lists' texts took their [BM] marks: the page grows to show them whole.
  FitWindow();
}

void TFormWizardConnections::RadioBoxSlaveClick() {
  if (loading_) return;
  const bool on = RadioBoxSlave->isChecked();
  // The flag goes to the node at once, then channel usage and list texts are brought up to date.
  SendSubwooferFlag(on);
  MarkWizardChannelAssigned();
  GroupBass->setTitle(Str(on ? 345 : 364));
  UpdateChannelUsage();
  RefillLists();
  FitWindow();
}

void TFormWizardConnections::TestNoise() { StartIdTone(); }

// --- name ---------------------------------------------------------------------------

void TFormWizardConnections::NameEdited() {
  const QString text = EditName->text();
  // An emptied field puts back the last accepted name without a warning.
  if (text.isEmpty()) {
    EditName->setText(nameOnEntry_);
    return;
  }
  if (IsNodeNameTaken(text.toStdString())) {
    Main().ShowWarningMessage(4865);
    EditName->setText(nameOnEntry_);
    return;
  }
  // An accepted name becomes the one restored by any later refusal.
  nameOnEntry_ = text;
  MarkWizardChannelAssigned();
}

void TFormWizardConnections::EditNameEnter() { nameOnEntry_ = EditName->text(); }

bool TFormWizardConnections::eventFilter(QObject* watched, QEvent* event) {
  // Only the name field's FocusIn is acted on; every event still goes to the base filter.
  if (watched == EditName && event->type() == QEvent::FocusIn) EditNameEnter();
  return WizardPage::eventFilter(watched, event);
}

// --- walk, commit and close -------------------------------------------------------------------

bool TFormWizardConnections::TakeBrowsedCables() {
  // Reset here; taking a browsed choice may run CableSelect and RefuseCable, which sets it again.
  refused_ = false;
  for (size_t slot = 0; slot < ComboBoxCable.size(); ++slot) {
    // Hidden lists are skipped, so a loudspeaker takes only slot 0.
    if (ComboBoxCable[slot]->isVisible()) TakeBrowsedChoice(*cablePicks_[slot]);
  }
  return !refused_;
}

void TFormWizardConnections::Next() {
  // With the tone on or a cable refused, the page stays on the same node.
  if (IsIdToneOn() || !TakeBrowsedCables()) return;
  if (editorMode_) {
    CommitEditor();
    return;
  }
  Walk(true);
}

void TFormWizardConnections::Back() {
  if (IsIdToneOn() || editorMode_ || !TakeBrowsedCables()) return;
  Walk(false);
}

void TFormWizardConnections::Walk(bool forward) {
  // On analog cabling, subwoofers are skipped in either direction. Past the last node, forward
  // goes to the connection summary; past the first, backward goes to the cable summary.
  bool (*step)() = forward ? NextWizardNode : PreviousWizardNode;
  // Analog cabling has no subwoofer to connect: the walk passes them by.
  bool found = step();
  while (found && !IsDigitalCabling() && SelectedSubwooferRecord()) found = step();
  if (found) {
    SetupConnectionPage();
  } else {
    RouteAndClose(forward ? SetupWizardStep::ConnectionSummary : SetupWizardStep::CableSummary);
  }
}

void TFormWizardConnections::CancelClick() {
  if (IsIdToneOn()) return;
  close();
}

void TFormWizardConnections::CancelLostNode() { close(); }

bool TFormWizardConnections::CancelVisibleEditorPageForLostNode(TFormQELMain& main) {
  // Only a visible page in editor mode is cancelled; its close reverts the node because committed_
  // is still false.
  auto* page = qobject_cast<TFormWizardConnections*>(PageVariable(PageClass::WizardConnections).data());
  if (!page || !page->isVisible() || !page->EditorMode()) return false;
  main.ShowInfoMessage(4609);
  page->CancelLostNode();
  return true;
}

void TFormWizardConnections::CommitEditor() {
  // With nothing to commit, closing is enough, because closeEvent reverts the node to its kept
  // copy.
  if (!CommitWizardConnection()) {
    close();  // nothing changed: the kept copy goes back on close
    return;
  }
  switch (Main().AskYesNoCancel(4356)) {
    case 1:  // Yes
      // On a failed save committed_ stays false, so a later close still reverts.
      if (!Main().SaveSetup(false)) return;  // the failure was shown; the page stays with the changes
      Main().RebuildGroupTree();
      committed_ = true;
      close();
      break;
    case 2: close(); break;  // No: the kept copy goes back on close
    // Cancel, or any other answer, leaves the dialog open with its changes.
    default: break;
  }
}

QString TFormWizardConnections::SerialShown() const { return LabelSerial->text(); }

void TFormWizardConnections::Revert() {
  // The record is restored by the serial shown on the page, then the node is sent its restored
  // settings, but only when the address is valid and the setup is online.
  CommitRecordBySerial(SerialShown().toStdString());
  // The record is back; the node still plays what the page sent it.
  const int32_t address = GetSelectedNode();
  if (!IsNodeAddress(address) || IsOffline()) return;
  if (SelectedSubwooferRecord()) {
    SendSubwooferValue18(static_cast<uint8_t>(address));
    SendSubwooferRouting(static_cast<uint8_t>(address));
  } else if (SelectedLoudspeakerRecord()) {
    SendLoudspeakerGroupMode(static_cast<uint8_t>(address), GetActiveGroupIndex());
  }
}

void TFormWizardConnections::closeEvent(QCloseEvent* event) {
  if (editorMode_) {
    if (!committed_) Revert();
    // Set even after a revert, so a second close event reverts nothing more.
    committed_ = true;  // a second close event reverts nothing more
    WizardPage::closeEvent(event);
    Main().SetLevel(savedLevel_);
    return;
  }
  WizardPage::closeEvent(event);
  // The broadcast goes out only when the base class accepted the close and the setup is online.
  if (event->isAccepted() && !IsOffline()) SetNodeMode(kBroadcastAddress, false, false, false);
}
