#include "editors/acoustic_walk_page.h"

#include <QLabel>
#include <QPushButton>

#include "engine/id_tone.h"
#include "engine/strings.h"
#include "shell/control_handlers.h"

AcousticWalkPage::AcousticWalkPage(TFormQELMain& main, PageClass page, int32_t titleId)
    : WizardPage(main, page, CloseRule::AskAcoustic) {
  setWindowTitle(Str(titleId));
}

bool AcousticWalkPage::Run(PageAction action) {
  switch (action) {
    case PageAction::Next: Next(); return true;
    case PageAction::Back: Back(); return true;
    default: return false;
  }
}

// Fields and lists of the page: their handlers must not reach the dying page.
AcousticWalkPage::~AcousticWalkPage() { DetachControlHandlers(*this); }

void AcousticWalkPage::AddWalkButtons(int32_t backId, int32_t nextId, int32_t cancelId) {
  ButtonBack = AddButton(backId, [this] { Back(); });
  ButtonBack->setObjectName(QStringLiteral("ButtonBack"));
  ButtonNext = AddButton(nextId, [this] { Next(); });
  ButtonNext->setObjectName(QStringLiteral("ButtonNext"));
  ButtonCancel = AddButton(cancelId, [this] {
    if (!IsIdToneOn()) Cancel();
  });
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonNext->setDefault(true);
}

QString AcousticWalkPage::Str(int32_t id) { return QString::fromStdString(LoadStr(id)); }

QLabel* AcousticWalkPage::PlainLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}
