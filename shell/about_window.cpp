/*
 * Builds the About dialog as one centred column: the product name in larger bold type, the
 * revision, the maker line, a hidden link label and the interface identification line, with a
 * centred close button below. The texts come from Str. InterfaceIdentificationText asks the node
 * at kInterfaceAddress for its fields unless the program is offline.
 */
#include "shell/about_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/discovery.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/ui_text.h"
#include "shell/window_placement.h"

namespace {

constexpr int kMakerLabel = 9600;

}  // namespace

QString InterfaceIdentificationText() {
  // When offline, Label1 is empty and no request is made.
  if (IsOffline()) return {};
  // No reply leaves the fields empty, and the line shows just the separators.
  IdentifyFields fields;
  IdentifyNodeModel(kInterfaceAddress, fields);
  // Fields 0, 2 and 3 are shown and field 1 is skipped. For example, fields "A", "x", "B", "C"
  // give "NID: A., B, C".
  return QStringLiteral("NID: ") + QString::fromLatin1(fields.field[0]) + QStringLiteral("., ") +
         QString::fromLatin1(fields.field[2]) + QStringLiteral(", ") + QString::fromLatin1(fields.field[3]);
}

// CustomizeWindowHint with only WindowTitleHint asks for a title bar without the default buttons,
// so ButtonClose is the way to close the dialog.
TFormQELAbout::TFormQELAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("TFormQELAbout"));
  setWindowTitle(Str(6));
  LabelProduct = new QLabel(Str(576));
  LabelProduct->setObjectName(QStringLiteral("LabelProduct"));
  QFont big = LabelProduct->font();
  // The new size is half as large again as the label's default, so 10 points becomes 15.
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  LabelProduct->setFont(big);
  LabelRev = new QLabel(QStringLiteral("1.5.0"));
  LabelRev->setObjectName(QStringLiteral("LabelRev"));
  LabelMaker = new QLabel(Str(kMakerLabel));
  LabelMaker->setObjectName(QStringLiteral("LabelMaker"));
  LabelLink = new QLabel;
  LabelLink->setObjectName(QStringLiteral("LabelLink"));
  // The label is added to the layout but is never shown here.
  LabelLink->hide();
  Label1 = new QLabel(InterfaceIdentificationText());
  Label1->setObjectName(QStringLiteral("Label1"));
  ButtonClose = new QPushButton(Str(7));
  ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  ButtonClose->setDefault(true);
  connect(ButtonClose, &QPushButton::clicked, this, &TFormQELAbout::CloseWindow);

  auto* layout = new QVBoxLayout(this);
  for (QLabel* label : {LabelProduct, LabelRev, LabelMaker, LabelLink, Label1}) {
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonClose);
  buttons->addStretch();
  layout->addSpacing(8);
  layout->addLayout(buttons);
  setMinimumWidth(340);
  CentreOnScreen(*this, parent);
}
