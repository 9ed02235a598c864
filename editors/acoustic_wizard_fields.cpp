#include "editors/acoustic_wizard_fields.h"

#include <QComboBox>
#include <QLineEdit>
#include <string>

#include "engine/discovery.h"
#include "engine/monitoring.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "shell/control_handlers.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"

namespace {

constexpr int kDistanceFieldLength = 6;
constexpr int kMeterText = 9350;
constexpr int kInchText = 9351;

}  // namespace

QString SelectedNodeCaption() { return QText(SelectedNodeText()); }

QString SelectedNodeDistance() {
  std::string text;
  FormatNodeDistance(text);
  return QText(text);
}

void AttachDistanceField(QLineEdit& field, std::function<void()> done) {
  field.setMaxLength(kDistanceFieldLength);
  QLineEdit* edit = &field;
  TypedField::Attach(edit, [edit, done = std::move(done)](char& key) {
    const int result = DistanceEditKey(edit->text().toStdString(), key);
    if (result != 0) {
      // The wizard has no preview or Apply marks to keep.
      std::string distance, delay;
      bool previewModified = false, applyEnabled = false;
      FillDistanceTexts(distance, delay, previewModified, applyEnabled);
      edit->setText(QText(distance));
      // Left for another control, the field commits after the focus has moved on: it stays there.
      if (done && edit->window()->focusWidget() == edit) done();
    }
    return result;
  });
}

void AttachDistanceUnitList(QComboBox& units, QLineEdit& field) {
  units.clear();
  units.addItem(Str(kMeterText));
  units.addItem(Str(kInchText));
  ShowStoredDistanceUnit(units);
  QComboBox* list = &units;
  QLineEdit* edit = &field;
  OnUserChoice(units, &units, [list, edit] {
    int32_t unit = list->currentIndex();
    GetOrSetDistanceUnit(true, unit);
    edit->setText(SelectedNodeDistance());
  });
}

void ShowStoredDistanceUnit(QComboBox& units) {
  int32_t unit = 0;
  GetOrSetDistanceUnit(false, unit);
  SetIndexDetached(units, unit == 1 ? 1 : 0);
}
