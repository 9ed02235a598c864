// The subwoofer editor's response graph: the 10..150 Hz plot with the
// working copy's curve over the stored one (red above the crossover), a drag
// handle per notch, the Q scale with the focused notch's Q handle, and the
// four notch rows of typed fields. Every change goes to the engine at once;
// the engine limits and stores it, and the graph shows what it kept.

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <string>

#include "editors/drag_cursor.h"
#include "editors/drag_handle.h"
#include "editors/graph_controls.h"
#include "editors/graph_edits.h"
#include "editors/subwoofer_editor.h"
#include "engine/acoustic_editor.h"
#include "engine/eq_response.h"
#include "engine/setup_model.h"
#include "engine/value_limits.h"
#include "shell/control_handlers.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"

namespace {

const GraphLayout& Graph() { return kSubwooferGraph; }
const FilterLimits& Limits() { return kSubwooferNotchLimits; }

constexpr int kDragTickMs = 100;

FilterFields FieldsOf(const TFormQELSubwooferSetup& w, int notch) { return {w.EditF[notch], w.EditG[notch], w.EditQ[notch]}; }

using Column = FilterColumn;

// A typed value in a notch's field (the three key handlers).
int TypedNotchValue(TFormQELSubwooferSetup& w, Column column, int notch, char& key) {
  if (notch < 0 || notch >= kSubwooferNotches) return 0;
  const TypedFilterEntry value{Graph(), column,    notch, FieldsOf(w, notch), w.Markers[notch], w.ImageFreq,
                               w.Image_Q, false, GetSubwooferNotch};
  return EnterTypedFilterValue(w, value, key, [&w, notch](int) {
           // The field being typed in is the focused notch's.
           if (w.ActiveMarker != w.Markers[notch]) w.SetNochFocus(notch);
           return false;
         }) != 0;
}

// The legend's swatch and text at left; returns the left of the next entry.
int AddLegendEntry(QWidget* parent, int left, int top, QColor colour, const QString& text) {
  auto* swatch = new QLabel(parent);
  swatch->setGeometry(left, top + 5, 16, 6);
  // A style sheet of its own: the skin makes every label's background transparent.
  swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
  const int width = QFontMetrics(parent->font()).horizontalAdvance(text) + 4;
  AddGraphLabel(parent, text, QRect(left + 20, top, width, 16));
  return left + 20 + width + 12;
}

}  // namespace

void TFormQELSubwooferSetup::BuildGraphControls() {
  const GraphLayout& g = Graph();
  plot_ = reference_.Background();
  // Labels around the plot: gain rows on the left, frequency columns below.
  const int plotBottom = g.plotTop + g.plotHeight;
  Image2 = AddPlot(Client, g, plot_, Str(737), 8);
  // The columns from 60 Hz up lie closer than a label's width: 70 and 90 take a second row.
  for (int hz = 10; hz <= 100; hz += 10) {
    const int row = hz == 70 || hz == 90 ? plotBottom + 15 : plotBottom + 1;
    AddGraphLabel(Client, QString::number(hz), QRect(MarkerColumn(g, hz) - 12, row, 24, 14), Qt::AlignCenter);
  }
  AddGraphLabel(Client, Str(738), QRect(g.plotLeft, plotBottom + 29, g.plotWidth, 16),
                Qt::AlignCenter);

  // The legend under the plot.
  const int legendTop = plotBottom + 48;
  int legendLeft = AddLegendEntry(Client, g.plotLeft, legendTop, kStoredCurve, Str(768));
  legendLeft = AddLegendEntry(Client, legendLeft, legendTop, kWorkingCurve, Str(767));
  AddLegendEntry(Client, legendLeft, legendTop, kAboveCrossoverCurve, QStringLiteral("Above Crossover"));

  Image1 = AddQScale(Client, g, Str(750));
  ImageFreq = AddMarkerColumn(Client, g);

  auto* buttons = new QButtonGroup(this);
  buttons->setExclusive(true);
  const FilterRowActions actions{
      [this](int n) { Filter_ImageMouseDown(n); }, [this] { Filter_ImageMouseUp(); },
      [this](int n) { SetNochFocus(n); },
      [this](int n, Column column, char& key) {
        FocusedNotch = n;  // the field's own notch, as its focus made it
        switch (column) {
          case Column::Frequency: return EditF1KeyPress(n, key);
          case Column::Gain: return EditG1KeyPress(n, key);
          case Column::Q: return EditQ1KeyPress(n, key);
        }
        return 0;
      },
      [this](QLineEdit* edit) { SelectText(edit); }};
  FilterRow rows[kSubwooferNotches];
  for (int n = 0; n < kSubwooferNotches; ++n) {
    rows[n] = AddFilterRow(Client, GroupBoxRoom, g, *buttons, n, HandleKind::Notch, QStringLiteral("Notch %1").arg(n + 1),
                           true, actions);
    Markers[n] = rows[n].handle;
    NotchButtons[n] = rows[n].button;
    EditF[n] = rows[n].fields[static_cast<int>(Column::Frequency)];
    EditG[n] = rows[n].fields[static_cast<int>(Column::Gain)];
    EditQ[n] = rows[n].fields[static_cast<int>(Column::Q)];
  }
  ActiveMarker = Markers[0];
  Image_Q = AddQHandle(Client, g, [this] { Image_QMouseDown(); }, [this] { Image_QMouseUp(); });
  Image_Q->Tag = 0;

  // Stacking: plot, frequency column, markers (later notches on top), Q handle.
  ImageFreq->raise();
  for (DragHandle* marker : Markers) marker->raise();
  Image_Q->raise();

  // The notch rows in the room group, Tab going along each row and down.
  constexpr FilterRowColumns kColumns{10, 90, 108, 56, 170, 56, 232, 56, 21};
  constexpr int kRowStep = 25;
  int top = 24;
  AddFilterRowHeader(GroupBoxRoom, kColumns, top, kColumns.buttonWidth, Str(747), Str(748), Str(749), Str(750));
  top += 22;
  QWidget* previousField = nullptr;
  for (int n = 0; n < kSubwooferNotches; ++n, top += kRowStep) PlaceFilterRow(rows[n], kColumns, top, previousField);

  Timer_Position->setInterval(kDragTickMs);
  connect(Timer_Position, &QTimer::timeout, this, [this] { Timer_PositionTimer(); });
}

void TFormQELSubwooferSetup::PlaceNotchMarkers() {
  Hz hz;
  Db db;
  Q q;
  for (int n = 0; n < kSubwooferNotches && GetSubwooferNotchInRange(n, hz, db, q); ++n) {
    if (!PlaceFilterHandle(Graph(), *Markers[n], hz, db)) return;
    Image_Q->move(Image_Q->x(), QTop(Graph(), q.value()));
    WriteFilterFields(n, FieldsOf(*this, n));
  }
  SetNochFocus(0);
  DrawResponseCurve();
}

void TFormQELSubwooferSetup::SetNochFocus(int notch) {
  Hz hz;
  Db db;
  Q q;
  if (notch < 0 || notch >= kSubwooferNotches || !GetSubwooferNotch(notch, hz, db, q)) return;
  FocusedNotch = notch;
  NotchButtons[notch]->setChecked(true);
  if (ActiveMarker) ActiveMarker->SetSelected(false);
  ActiveMarker = Markers[notch];
  ActiveMarker->SetSelected(true);
  ImageFreq->move(MarkerLeft(Graph(), ActiveMarker->x()), Graph().plotTop);
  Image_Q->move(Image_Q->x(), QTop(Graph(), q.value()));
  Image_Q->Tag = notch;
}

void TFormQELSubwooferSetup::DrawResponseCurve() {
  RedrawGraph(
      *this, {*Image2, plot_, reference_, ResponseBuffer}, ComputeSubwooferResponse,
      [this] {
        LoadGraphBackground();
        return storedPen_;
      },
      [this] { SaveResponseImage(); }, AboveCrossoverBin(ComboBox_Bandwidth->currentIndex()));
}

void TFormQELSubwooferSetup::LoadGraphBackground() {
  // Loading the stored settings rebuilds the reference; every other draw starts from it.
  storedPen_ = IsSettingsLoading() && ReadingStoredSettings == 0;
  plot_ = reference_.Background();
}

void TFormQELSubwooferSetup::SaveResponseImage() {
  if (ResponseBuffer.empty()) return;  // not shown yet: no curve to keep
  plot_ = RebuildReference(reference_, ResponseBuffer, AboveCrossoverBin(ComboBox_Bandwidth->currentIndex()));
  storedPen_ = false;
  Image2->setPixmap(QPixmap::fromImage(plot_));
}

void TFormQELSubwooferSetup::Filter_ImageMouseDown(int notch) {
  MarkDragStart(*RadioBoxModified, [this] { ModifiedSettings(); }, *ButtonApply);
  SetNochFocus(notch);
  DraggingQ = 0;
  Timer_Position->start();
}

void TFormQELSubwooferSetup::Image_QMouseDown() {
  MarkDragStart(*RadioBoxModified, [this] { ModifiedSettings(); }, *ButtonApply);
  DraggingQ = 1;
  Timer_Position->start();
  if (Image_Q->Tag >= 0 && Image_Q->Tag < kSubwooferNotches) ActiveMarker = Markers[Image_Q->Tag];
}

void TFormQELSubwooferSetup::Filter_ImageMouseUp() {
  Timer_Position->stop();
  DraggingQ = 0;
  DrawResponseCurve();
  MarkSettingsModified();
  ButtonApply->setEnabled(true);
}

void TFormQELSubwooferSetup::Image_QMouseUp() { Filter_ImageMouseUp(); }

void TFormQELSubwooferSetup::Timer_PositionTimer() {
  if (!ActiveMarker) return;
  const int notch = ActiveMarker->Tag;
  const QPoint cursor = DragCursorIn(*Client);
  const GraphLayout& g = Graph();
  if (DraggingQ) {
    // The handle's top follows the cursor row itself.
    Image_Q->move(Image_Q->x(), ClampQTopToLimits(g, Limits(), cursor.y()));
  } else {
    DragHandleTo(g, Limits(), *ActiveMarker, *ImageFreq, cursor);
  }
  if (!IsSettingsLoading()) {
    Hz hz;
    Db db;
    Q q;
    if (!GetSubwooferNotch(notch, hz, db, q)) return;
    if (DraggingQ) {
      q = Q(QAtTop(g, Image_Q->y()));
    } else {
      // Held to 10..150 Hz: the last column would read 151, which a settings file cannot keep.
      hz = FrequencyAtHandle(g, ActiveMarker->x(), Limits());
      db = Db(GainAtHandle(g, ActiveMarker->y()));
    }
    SetSubwooferNotch(notch, hz, db, q);
  }
  WriteFilterFields(notch, FieldsOf(*this, notch));
  // Sent on every tick, moved or not: the node keeps up with a held handle.
  if (!IsSettingsLoading() && !IsOffline()) SendSubwooferNotch(notch);
  // The curve follows the handle.
  DrawResponseCurve();
}

int TFormQELSubwooferSetup::EditF1KeyPress(int notch, char& key) {
  return TypedNotchValue(*this, Column::Frequency, notch, key);
}
int TFormQELSubwooferSetup::EditG1KeyPress(int notch, char& key) {
  return TypedNotchValue(*this, Column::Gain, notch, key);
}
int TFormQELSubwooferSetup::EditQ1KeyPress(int notch, char& key) {
  return TypedNotchValue(*this, Column::Q, notch, key);
}

void TFormQELSubwooferSetup::SelectText(QLineEdit* field) {
  if (!field) return;
  if (const int n = FilterOfField(field, EditF, EditG, EditQ); n >= 0) {
    FocusedNotch = n;
    SetNochFocus(n);
  }
  field->selectAll();
}
