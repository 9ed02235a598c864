/*
 * Ties the acoustic wizard's shared controls to the engine. Value fields pass each typed key to an
 * engine handler, and when the handler answers nonzero they show the stored value again, selected.
 * The unit list reads and writes the setup's distance unit through GetOrSetDistanceUnit and then
 * refreshes the distance field in the new unit.
 */
#include "editors/acoustic_wizard_fields.h"

#include <QComboBox>
#include <QLineEdit>
#include <string>

#include "engine/discovery.h"
#include "engine/monitoring.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "shell/control_handlers.h"
#include "shell/ui_text.h"

namespace {

constexpr int kDistanceFieldLength = 6;
constexpr char kEnterKey = '\r';
constexpr int kMeterText = 9350;
constexpr int kInchText = 9351;

}  // namespace

QString SelectedNodeCaption() { return QText(SelectedNodeText()); }

QString SelectedNodeDistance() {
  std::string text;
  FormatNodeDistance(text);
  return QText(text);
}

void AttachWizardValueField(QLineEdit& field, int maxLength, TypedField::Handler key,
                            std::function<QString()> stored) {
  field.setMaxLength(maxLength);
  QLineEdit* edit = &field;
  TypedField::Attach(edit, [edit, key = std::move(key), stored = std::move(stored)](char& typed) {
    // Enter is noted before the handler runs, because the handler gets the key by reference and
    // may change it.
    const bool enter = typed == kEnterKey;
    const int result = key(typed);
    // A nonzero result means the engine took or dropped the entry, so the field shows the stored
    // value again, selected so it can be typed over.
    if (result != 0) {
      edit->setText(stored());
      edit->selectAll();
    }
    // Taken or not, Enter stays in the field: it never reaches the page's default button.
    if (enter) typed = 0;
    return result;
  });
}

void AttachDistanceField(QLineEdit& field) {
  QLineEdit* edit = &field;
  AttachWizardValueField(
      field, kDistanceFieldLength,
      [edit](char& key) { return DistanceEditKey(edit->text().toStdString(), key); },
      [] {
        // The wizard has no preview or Apply marks to keep.
        std::string distance, delay;
        bool previewModified = false, applyEnabled = false;
        FillDistanceTexts(distance, delay, previewModified, applyEnabled);
        return QText(distance);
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
    // The list index is the unit number, in the order the items were added: 0 for meter, 1 for
    // inch.
    int32_t unit = list->currentIndex();
    GetOrSetDistanceUnit(true, unit);
    edit->setText(SelectedNodeDistance());
  });
}

void ShowStoredDistanceUnit(QComboBox& units) {
  int32_t unit = 0;
  GetOrSetDistanceUnit(false, unit);
  // Any stored unit other than 1 shows as meter, and the detached setter leaves the choice handler
  // unfired.
  SetIndexDetached(units, unit == 1 ? 1 : 0);
}
