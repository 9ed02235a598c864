/*
 * Shared steps of the response-graph editors for one filter change. A key typed in a filter field
 * goes through EnterFilterValue to the engine's entry for its column. EnterTypedFilterValue then
 * rewrites the field from FormatFilterSection, moves the handles to the values read back, and
 * redraws. FieldOfColumn and FilterOfField map between columns, fields and rows. DragHandleTo
 * moves a handle on each drag tick, and RedrawGraph recomputes the plot buffer, repaints the
 * picture and then the response view.
 */
#include "editors/graph_edits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

#include "editors/acoustic_editor_window.h"
#include "editors/reference_picture.h"
#include "engine/acoustic_editor.h"
#include "shell/control_handlers.h"

QLineEdit* FieldOfColumn(const FilterFields& fields, FilterColumn column) {
  switch (column) {
    case FilterColumn::Frequency: return fields.frequency;
    case FilterColumn::Gain: return fields.gain;
    case FilterColumn::Q: return fields.q;
  }
  // Reached only for a column outside the three named ones; EnterTypedFilterValue dereferences the
  // result, so the column it gets must have a field (never Q on a shelf).
  return nullptr;
}

void WriteFilterFields(int section, const FilterFields& fields) {
  std::string fText, gText, qText;
  if (!FormatFilterSection(section, fText, gText, qText)) return;
  fields.frequency->setText(QString::fromStdString(fText));
  fields.gain->setText(QString::fromStdString(gText));
  if (fields.q) fields.q->setText(QString::fromStdString(qText));
}

// The frequency span sets the row count; gain and q are indexed by the same row and must be at
// least as long, and a null q entry never matches.
int FilterOfField(const QLineEdit* field, std::span<QLineEdit* const> frequency, std::span<QLineEdit* const> gain,
                  std::span<QLineEdit* const> q) {
  if (!field) return -1;
  for (size_t i = 0; i < frequency.size(); ++i) {
    if (field == frequency[i] || field == gain[i] || (q[i] && field == q[i])) return static_cast<int>(i);
  }
  return -1;
}

int EnterFilterValue(FilterColumn column, const std::string& text, int section, char& key) {
  switch (column) {
    case FilterColumn::Frequency: return EnterNotchFrequency(text, section, key);
    case FilterColumn::Gain: return EnterNotchGain(text, section, key);
    case FilterColumn::Q: return EnterNotchQ(text, section, key);
  }
  return 0;
}

int EnterTypedFilterValue(AcousticEditorWindow& editor, const TypedFilterEntry& value, char& key,
                          const std::function<bool(int answer)>& answered) {
  QLineEdit* field = FieldOfColumn(value.fields, value.column);
  const std::string text = field->text().toStdString();
  // Kept before the first entry because the engine may change the key through the reference; the
  // second entry gets the original key.
  const char typed = key;
  const int answer = EnterFilterValue(value.column, text, value.section, key);
  if (answer == 0) return 0;
  if (answered && answered(answer)) {
    char again = typed;
    // The second answer is dropped: the first one decides what follows and is returned.
    EnterFilterValue(value.column, text, value.section, again);
  }
  if (answer == 1) {
    CheckPreviewRadio(*editor.RadioBoxModified, [&editor] { editor.ModifiedSettings(); });
    editor.ButtonApply->setEnabled(true);
  }

  std::string fText, gText, qText;
  if (FormatFilterSection(value.section, fText, gText, qText)) {
    field->setText(QString::fromStdString(value.column == FilterColumn::Frequency ? fText
                                          : value.column == FilterColumn::Gain    ? gText
                                                                                  : qText));
  }
  Hz hz;
  Db db;
  Q q;
  // The handles move only when the section reads back; the redraw and selection below run either
  // way.
  if (value.read(value.section, hz, db, q)) {
    if (value.column == FilterColumn::Frequency && value.qFollowsFrequency && value.fields.q) {
      value.fields.q->setText(QString::fromStdString(qText));
    }
    FollowTypedValue(value.graph, value.column, *value.handle, *value.markerColumn, value.qHandle, hz, db, q);
  }
  editor.DrawResponseCurve();
  field->selectAll();
  return answer;
}

void DragHandleTo(const GraphLayout& g, const FilterLimits& limits, QWidget& handle, QWidget& markerColumn,
                  QPoint cursor) {
  const int column = ClampDragColumn(g, limits, cursor.x());
  // The handle's left is the column less half its width, e.g. width 11 puts it 5 pixels left;
  // MarkerLeft adds the same half back, so the marker and the handle centre coincide.
  handle.move(column - g.handleWidth / 2, ClampDragTop(g, limits, cursor.y()));
  markerColumn.move(column, g.plotTop);
}

void RedrawGraph(AcousticEditorWindow& editor, const GraphPlot& plot, bool (*compute)(std::span<double>),
                 const std::function<bool()>& background, const std::function<void()>& rebuild, int switchBin) {
  if (!plot.buffer.empty()) {
    // background runs before compute, so it still sees the buffer's previous response.
    const bool rebuilds = background();
    const bool computed = compute(plot.buffer);
    if (!computed) ShowGraphError("Error in the filter response calculation!");
    if (rebuilds) {
      rebuild();
    } else if (computed) {
      plot.picture = plot.reference.WithWorkingCurve(plot.buffer, switchBin);
    }
    plot.label.setPixmap(QPixmap::fromImage(plot.picture));
  }
  if (!editor.ResponseViewOpen) return;
  // The slider holds tenths, so a value of -35 passes -3.5; a failed redraw clears
  // ResponseViewOpen and later redraws skip the view.
  if (!RedrawResponseView(editor.ResponseView(), editor.TrackBar_Sensitivity->value() * 0.1)) {
    editor.ResponseViewOpen = 0;
  }
}
