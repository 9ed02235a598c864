#include "editors/wizard_cables.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

#include "engine/cabling.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/system_setup_window.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace {

constexpr int kNameLength = 30;

}  // namespace

TFormWizardCables::TFormWizardCables(TFormQELMain& main) : WizardPage(main, PageClass::WizardCables) {
  // Made while the System Setup editor is the current page: one of its dialogs.
  dialogMode_ = FormQELSystemSetup && main.CurrentForm() == FormQELSystemSetup.data();
  if (dialogMode_) SetCloseRule(CloseRule::EditorDialog);
  singleWire_ = IsDigitalSingleWire();
  setWindowTitle(Str(176));
  BuildControls();

  if (!singleWire_) {
    // One channel a cable: side B and "not used" for side A go away, and the frame ends after side A.
    for (QWidget* w : {static_cast<QWidget*>(LabelRight), static_cast<QWidget*>(EditRight), PanelRight}) {
      w->hide();
      w->setEnabled(false);
    }
    QRadioButton* unusedA = TypeButton(true, kChannelUnused);
    unusedA->hide();
    unusedA->setEnabled(false);
  }
  if (dialogMode_) ArrangeForDialog();
}

TFormWizardCables::~TFormWizardCables() { DetachControlHandlers(*this); }

void TFormWizardCables::BuildControls() {
  GroupBoxCable = new QGroupBox(this);
  GroupBoxCable->setObjectName(QStringLiteral("GroupBoxCable"));
  auto* grid = new QGridLayout(GroupBoxCable);
  const auto side = [this](bool sideA) {
    auto* column = new QVBoxLayout;
    QLabel* label = PlainLabel(Str(187));
    auto* edit = new QLineEdit;
    edit->setObjectName(sideA ? QStringLiteral("EditLeft") : QStringLiteral("EditRight"));
    edit->setMaxLength(kNameLength);
    SelectAllOnEntry(edit);  // SelectAllText
    // Wide enough for a whole name of the field's length.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * kNameLength);
    connect(edit, &QLineEdit::editingFinished, this, [this] {
      if (filled_ && !inRule_ && !leaving_) EditChannelName();
    });
    column->addWidget(label);
    column->addWidget(edit);
    auto* panel = new QWidget;
    panel->setObjectName(sideA ? QStringLiteral("PanelLeft") : QStringLiteral("PanelRight"));
    auto* radios = new QVBoxLayout(panel);
    radios->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(this);
    for (int32_t type : {kChannelMain, kChannelLfe, kChannelUnused}) {
      auto* radio = new QRadioButton(Str(type == kChannelMain ? 188 : type == kChannelLfe ? 189 : 190));
      group->addButton(radio, type);
      radios->addWidget(radio);
    }
    // The user's click only: a button checked from code runs nothing.
    connect(group, &QButtonGroup::idClicked, this, [this, sideA](int type) { ChannelType(sideA, type); });
    (sideA ? LabelLeft : LabelRight) = label;
    (sideA ? EditLeft : EditRight) = edit;
    (sideA ? PanelLeft : PanelRight) = panel;
    (sideA ? TypesLeft : TypesRight) = group;
    return std::pair{column, panel};
  };
  const auto [columnA, panelA] = side(true);
  const auto [columnB, panelB] = side(false);
  grid->addWidget(PlainLabel(QStringLiteral("1.")), 0, 0, Qt::AlignTop);
  grid->addWidget(PlainLabel(Str(182)), 0, 1, 1, 2);
  grid->addLayout(columnA, 1, 1);
  grid->addLayout(columnB, 1, 2);
  grid->addWidget(PlainLabel(QStringLiteral("2.")), 2, 0, Qt::AlignTop);
  grid->addWidget(PlainLabel(Str(183)), 2, 1, 1, 2);
  grid->addWidget(panelA, 3, 1);
  grid->addWidget(panelB, 3, 2);
  // The frame keeps to its content: without side B it ends after side A.
  auto* frameRow = new QHBoxLayout;
  frameRow->addWidget(GroupBoxCable);
  frameRow->addStretch(1);
  Body()->addLayout(frameRow);

  auto* newRow = new QHBoxLayout;
  StepNewCable = PlainLabel(QStringLiteral("3."));
  newRow->addWidget(StepNewCable, 0, Qt::AlignTop);
  TipNewCable = MakeTip(Str(184));
  newRow->addWidget(TipNewCable, 1);
  Body()->addLayout(newRow);

  auto* positionRow = new QHBoxLayout;
  ButtonNew = new QPushButton(Str(177), this);
  ButtonNew->setObjectName(QStringLiteral("ButtonNew"));
  ButtonNew->setAutoDefault(false);
  connect(ButtonNew, &QPushButton::clicked, this, [this] { ButtonNewClick(); });
  LabelCableCount = PlainLabel(QString());
  LabelCableCount->setObjectName(QStringLiteral("LabelCableCount"));
  LabelCurrent = PlainLabel(Str(185));
  LabelCurrent->setObjectName(QStringLiteral("LabelCurrent"));
  positionRow->addWidget(ButtonNew);
  positionRow->addStretch(1);
  positionRow->addWidget(LabelCableCount);
  positionRow->addWidget(LabelCurrent);
  Body()->addLayout(positionRow);

  Tip = MakeTip(Str(191) + QStringLiteral("\n\n") + Str(192) + QStringLiteral("\n\n") + Str(193) +
                QStringLiteral("\n\n") + Str(194));
  Body()->addWidget(Tip);
  Gauge = MakeGauge(Str(9250), 3);
  Body()->addWidget(Gauge);
  Body()->addStretch(1);

  ButtonBack = AddButton(98, [this] { Back(); });
  ButtonNext = AddButton(99, [this] { dialogMode_ ? Ok() : Next(); });
  ButtonCancel = AddButton(97, [this] { Cancel(); });
  ButtonNext->setDefault(true);
  // The tip wraps at about the width of two name fields.
  setMinimumWidth(fontMetrics().averageCharWidth() * 2 * (kNameLength + 8));
}

void TFormWizardCables::ArrangeForDialog() {
  for (QWidget* w : {static_cast<QWidget*>(ButtonNew), static_cast<QWidget*>(LabelCableCount),
                     static_cast<QWidget*>(LabelCurrent), static_cast<QWidget*>(Gauge),
                     static_cast<QWidget*>(TipNewCable), static_cast<QWidget*>(StepNewCable)}) {
    w->hide();
  }
  ButtonBack->hide();
  ButtonBack->setEnabled(false);
  // Cancel where Back was, then Ok.
  const int back = ButtonRow()->indexOf(ButtonBack);
  ButtonRow()->removeWidget(ButtonCancel);
  ButtonRow()->insertWidget(back, ButtonCancel);
  ButtonNext->setText(Str(181));
  Tip->setText(Str(191) + QStringLiteral("\n\n") + Str(192));
}

QRadioButton* TFormWizardCables::TypeButton(bool sideA, int32_t type) const {
  return qobject_cast<QRadioButton*>((sideA ? TypesLeft : TypesRight)->button(type));
}

void TFormWizardCables::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    FillPage();
    FitTipsHeight();
  }
  WizardPage::showEvent(event);
}

void TFormWizardCables::FillPage() {
  Loading = 1;
  // "Cable 1": a blank between the word and the number, as everywhere else a count is named.
  std::string name = LoadStr(186) + ' ', position;
  bool canAdd = false;
  FormatCablePosition(name, position, canAdd);
  GroupBoxCable->setTitle(QString::fromStdString(name));
  LabelCableCount->setText(QString::fromStdString(position));
  ButtonNew->setEnabled(canAdd);
  std::string nameA, nameB;
  FillCableEditTexts(nameA, nameB);
  EditLeft->setText(QString::fromStdString(nameA));
  EditRight->setText(QString::fromStdString(nameB));
  int32_t typeA = kChannelUnused, typeB = kChannelUnused;
  BeginCableEdit(typeA, typeB);
  for (auto [sideA, type] : {std::pair{true, typeA}, std::pair{false, typeB}}) {
    if (QRadioButton* radio = TypeButton(sideA, type)) radio->setChecked(true);
  }
  Loading = 0;
  filled_ = true;
}

void TFormWizardCables::ChannelType(bool sideA, int32_t type) {
  if (Loading) return;
  const bool lfeOffInput4 = sideA ? SetLeftChannelType(type) : SetRightChannelType(type);
  if (!lfeOffInput4) return;
  // Only an existing cable edited from the editor loses its input on save; the
  // wizard's flag may still hold an earlier Edit Cable of the editor.
  Main().ShowInfoMessage(dialogMode_ && IsEditingExistingCable() ? 4637 : 4639);
}

bool TFormWizardCables::EditChannelName() {
  std::string storedA, storedB;
  if (!GetCurrentCableNames(storedA, storedB)) return true;
  inRule_ = true;
  const std::string typedA = EditLeft->text().toStdString();
  const std::string typedB = singleWire_ ? EditRight->text().toStdString() : std::string();
  // An empty field stands for its stored name; a name must not be the
  // other side's nor any other cable's.
  bool refused = IsChannelNameTaken(typedA) || IsChannelNameTaken(typedB);
  if (singleWire_) {
    refused = refused || (typedA.empty() ? storedA : typedA) == (typedB.empty() ? storedB : typedB);
  }
  if (refused) {
    Main().ShowWarningMessage(4865);
  } else if ((!typedA.empty() && typedA != storedA) || (!typedB.empty() && typedB != storedB)) {
    AssignCableChannel(typedA, typedB);
  }
  GetCurrentCableNames(storedA, storedB);
  EditLeft->setText(QString::fromStdString(storedA));
  EditRight->setText(QString::fromStdString(storedB));
  inRule_ = false;
  return !refused;
}

// Stored again after the rule: the nodes fed by the cable follow its types.
void TFormWizardCables::StoreShownNames() {
  AssignCableChannel(EditLeft->text().toStdString(), singleWire_ ? EditRight->text().toStdString() : std::string());
}

void TFormWizardCables::NewCable() {
  AppendCable();
  FillPage();
}

void TFormWizardCables::ButtonNewClick() {
  if (!EditChannelName()) return;
  NewCable();
}

void TFormWizardCables::Next() {
  if (!EditChannelName()) return;
  StoreShownNames();
  if (NextCable() == 1) {
    RouteAndClose(SetupWizardStep::CableSummary);
    return;
  }
  FillPage();
}

void TFormWizardCables::Back() {
  if (dialogMode_ || !EditChannelName()) return;
  StoreShownNames();
  const int32_t before = PreviousCable();
  if (before != 0) {
    RouteAndClose(before == 1 ? SetupWizardStep::Aes : SetupWizardStep::Signal);
    return;
  }
  FillPage();
}

void TFormWizardCables::Ok() {
  if (!EditChannelName()) return;
  if (!IsNewCableOrChanged()) {
    close();
    return;
  }
  switch (Main().AskYesNoCancel(4352)) {
    case 1:
      StoreShownNames();
      // A failed save has shown its reason; the page stays, and Cancel still puts the cable back.
      if (!Main().SaveSetup(false)) return;
      Committed = 1;
      close();
      break;
    case 2: close(); break;
    default: break;
  }
}

void TFormWizardCables::closeEvent(QCloseEvent* event) {
  if (dialogMode_ && !leaving_) {
    leaving_ = true;
    if (!Committed) CancelCableEdit();
  }
  WizardPage::closeEvent(event);
  if (event->isAccepted()) leaving_ = true;
}

bool TFormWizardCables::eventFilter(QObject* watched, QEvent* event) {
  const bool nameField = watched == EditLeft || watched == EditRight;
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter in a name field is Next (or Ok): the step's own rule judges the names.
    if (nameField && enter && key->modifiers() == Qt::NoModifier) {
      ButtonNext->click();
      return true;
    }
    if (!dialogMode_ && key->key() == Qt::Key_N && key->modifiers() == Qt::AltModifier) {
      if (ButtonNext->isEnabled()) ButtonNext->click();
      return true;
    }
  }
  return WizardPage::eventFilter(watched, event);
}
