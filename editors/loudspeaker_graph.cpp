// The loudspeaker editor's response graph: the plot with the curve of the
// working copy over the stored one, a drag handle per filter, the Q scale
// with the selected notch's Q handle, and a row of typed fields per filter.
// Every change goes to the engine at once; the engine limits, stores and
// sends it, and the graph shows what the engine kept.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <cmath>
#include <functional>
#include <string>

#include "editors/drag_cursor.h"
#include "editors/drag_handle.h"
#include "editors/graph_controls.h"
#include "editors/graph_edits.h"
#include "editors/graph_painters.h"
#include "editors/loudspeaker_editor.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/eq_response.h"
#include "engine/filter_send_queue.h"
#include "engine/setup_file.h"
#include "shell/control_handlers.h"
#include "shell/message_boxes.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"

namespace {

const GraphLayout& Graph() { return kLoudspeakerGraph; }

constexpr int kFirstNotch = 4;
constexpr int kLfNotch1 = 5;
constexpr int kManualEq = 3;  // the placement list's last item
constexpr int kFilterDragMs = 50;
constexpr int kQDragMs = 100;

bool IsNotch(int section) { return section >= kFirstNotch; }

HandleKind KindOf(int section) { return IsNotch(section) ? HandleKind::Notch : HandleKind::Shelf; }

// The literal captions of the filter buttons, by section.
constexpr const char* kFilterCaptions[kLoudspeakerSections] = {
    "HF Shelve1", "HF Shelve2", "LF Shelve1", "LF Shelve2", "HF Notch 1",
    "LF Notch 1", "HF Notch 2", "LF Notch 2", "LF Notch 3", "LF Notch 4"};

// Rows of the notch group from the top: the low notches first, so that on a
// two-way node (no LF Notch 3 and 4) the high ones move up into their rows.
constexpr int kNotchRowOrder[] = {5, 7, 8, 9, 4, 6};

FilterFields FieldsOf(const TFormQELMonitorSetup& w, int section) {
  return {w.EditF[section], w.EditG[section], w.EditQ[section]};
}

using Column = FilterColumn;

// A typed value in the focused filter's field (the three key handlers).
int TypedFilterValue(TFormQELMonitorSetup& w, Column column, char& key) {
  const int s = w.FocusedSection;
  if (s < 0 || s >= kLoudspeakerSections || !FieldOfColumn(FieldsOf(w, s), column)) return 0;
  const TypedFilterEntry value{Graph(),      column,         s, FieldsOf(w, s), w.Handles[s], w.ImageFilter1_1,
                               IsNotch(s) ? w.Image_Q : nullptr, true, GetFilterSection};
  const int answer = EnterTypedFilterValue(w, value, key, [&w](int answer) {
    if (answer != 1 || w.ActiveSection() != kLfNotch1 || !w.RadioBoxTop->isChecked()) return false;
    // The room compensations run again without the desktop notch; the typed value then goes on top.
    SetCheckedAndRun(*w.RadioBoxTop, false, [&w] { w.CompensationsClick(false); });
    return true;
  });
  if (answer == 0) return 0;
  // Only a value taken leaves the placement's curve; Esc or a non-number changes nothing.
  if (answer == 1 && !IsSettingsLoading() && w.ComboBoxMonitorLocation->currentIndex() < kManualEq) {
    SetIndexAndRun(*w.ComboBoxMonitorLocation, kManualEq, [&w] { w.CompensationsClick(false); });
  }
  return 1;
}

}  // namespace

void TFormQELMonitorSetup::BuildGraphControls() {
  const GraphLayout& g = Graph();
  plot_ = reference_.Background();
  // Labels around the plot: gain rows on the left, frequency columns below.
  Image2 = AddPlot(Client, g, plot_, Str(673), 4);
  const std::pair<double, const char*> columns[] = {{20, "20"}, {100, "100"}, {1000, "1k"}, {10000, "10k"}, {20000, "20k"}};
  for (const auto& [hz, text] : columns) {
    AddGraphLabel(Client, QString::fromLatin1(text), QRect(MarkerColumn(g, hz) - 20, g.plotTop + g.plotHeight + 1, 40, 16),
             Qt::AlignCenter);
  }
  AddGraphLabel(Client, Str(674),
           QRect(g.plotLeft, g.plotTop + g.plotHeight + 17, g.plotWidth, 16), Qt::AlignCenter);

  ImageQScale = AddQScale(Client, g, Str(687));
  ImageFilter1_1 = AddMarkerColumn(Client, g);

  auto* buttons = new QButtonGroup(this);
  buttons->setExclusive(true);
  Hz hz;
  Db db;
  Q q;
  const FilterRowActions actions{
      [this](int s) { ImageLoShelve1MouseDown(s); }, [this] { ImageLoShelve2MouseUp(); },
      [this](int s) { Button_Hi1Click(s); },
      [this](int s, Column column, char& key) {
        FocusedSection = s;  // the field's own filter, as its focus made it
        switch (column) {
          case Column::Frequency: return EditF1KeyPress(key);
          case Column::Gain: return EditG1KeyPress(key);
          case Column::Q: return EditQ5KeyPress(key);
        }
        return 0;
      },
      [this](QLineEdit* edit) { SelectText(edit); }};
  FilterRow rows[kLoudspeakerSections];
  for (int s = 0; s < kLoudspeakerSections; ++s) {
    rows[s] = AddFilterRow(Client, GroupBoxRoom, g, *buttons, s, KindOf(s), QString::fromLatin1(kFilterCaptions[s]),
                           IsNotch(s), actions);
    Handles[s] = rows[s].handle;
    FilterButtons[s] = rows[s].button;
    EditF[s] = rows[s].fields[static_cast<int>(Column::Frequency)];
    EditG[s] = rows[s].fields[static_cast<int>(Column::Gain)];
    EditQ[s] = rows[s].fields[static_cast<int>(Column::Q)];
  }
  Image_Q = AddQHandle(Client, g, [this] { Image_QMouseDown(); }, [this] { Image_QMouseUp(); });
  Image_Q->hide();

  // Stacking: plot, marker, handles (later sections on top), Q handle.
  ImageFilter1_1->raise();
  for (DragHandle* handle : Handles) handle->raise();
  Image_Q->raise();

  // The rows: shelves, then notches; a filter the node lacks is hidden and its row given away.
  // Tab goes down the rows as they stand, field by field.
  constexpr FilterRowColumns kColumns{10, 90, 108, 56, 170, 48, 224, 48, 21};
  constexpr int kRowStep = 23;
  QWidget* previousField = nullptr;
  int top = 50;
  AddFilterRowHeader(GroupBoxRoom, kColumns, top, kColumns.buttonWidth + 8, Str(683), Str(685), Str(686), QString());
  top += 20;
  for (int s = 0; s < kFirstNotch; ++s, top += kRowStep) PlaceFilterRow(rows[s], kColumns, top, previousField);
  top += 2;
  AddFilterRowHeader(GroupBoxRoom, kColumns, top, kColumns.buttonWidth + 8, Str(684), Str(685), Str(686), Str(687));
  top += 20;
  for (int s : kNotchRowOrder) {
    if (!GetFilterSection(s, hz, db, q)) {
      for (QWidget* w : {static_cast<QWidget*>(FilterButtons[s]), static_cast<QWidget*>(Handles[s]),
                         static_cast<QWidget*>(EditF[s]), static_cast<QWidget*>(EditG[s]),
                         static_cast<QWidget*>(EditQ[s])}) {
        if (!w) continue;
        w->setEnabled(false);
        w->hide();
      }
      continue;
    }
    PlaceFilterRow(rows[s], kColumns, top, previousField);
    top += kRowStep;
  }

  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Zero interval: a step whenever the event queue is empty, so the drag ticks and paints come first.
  SendStep->setInterval(0);
  connect(SendStep, &QTimer::timeout, this, [this] {
    if (!StepFilterSends()) SendStep->stop();
  });
}

void TFormQELMonitorSetup::PlaceFilterHandles() {
  Hz hz;
  Db db;
  Q q;
  for (int s = 0; s < kLoudspeakerSections && GetFilterSection(s, hz, db, q); ++s) {
    if (!PlaceFilterHandle(Graph(), *Handles[s], hz, db)) return;
    WriteFilterFields(s, FieldsOf(*this, s));
  }
}

void TFormQELMonitorSetup::ShowFilterHandles() {
  PlaceFilterHandles();
  Button_Hi1Click(0);
  DrawResponseCurve();
}

void TFormQELMonitorSetup::Button_Hi1Click(int section) {
  Hz hz;
  Db db;
  Q q;
  if (section < 0 || section >= kLoudspeakerSections || !GetFilterSection(section, hz, db, q)) return;
  FilterButtons[section]->setChecked(true);
  if (ActiveMarker) ActiveMarker->SetSelected(false);
  ActiveMarker = Handles[section];
  ActiveMarker->SetSelected(true);
  Image_Q->hide();
  ImageFilter1_1->move(MarkerLeft(Graph(), ActiveMarker->x()), Graph().plotTop);
  if (IsNotch(section)) {
    Image_Q->move(Image_Q->x(), QTop(Graph(), q.value()));
    Image_Q->Tag = section - kFirstNotch;
    Image_Q->show();
  }
}

void TFormQELMonitorSetup::ImageLoShelve1MouseDown(int section) {
  Button_Hi1Click(section);
  Image_FocusMouseDown();
}

void TFormQELMonitorSetup::ImageLoShelve2MouseUp() { Image_FocusMouseUp(); }

void TFormQELMonitorSetup::Image_FocusMouseDown() {
  MarkDragStart(*RadioBoxModified, [this] { ModifiedSettings(); }, *ButtonApply);
  Timer1->setInterval(kFilterDragMs);
  Timer1->start();
}

void TFormQELMonitorSetup::Image_FocusMouseUp() {
  if (!IsSettingsLoading() && ComboBoxMonitorLocation->currentIndex() < kManualEq) {
    SetIndexAndRun(*ComboBoxMonitorLocation, kManualEq, [this] { CompensationsClick(false); });
  }
  Timer1->stop();
  DrawResponseCurve();
  MarkSettingsModified();
}

void TFormQELMonitorSetup::Image_QMouseDown() {
  if (ActiveMarker) ActiveMarker->show();
  MarkDragStart(*RadioBoxModified, [this] { ModifiedSettings(); }, *ButtonApply);
  DraggingQ = 1;
  Timer1->setInterval(kQDragMs);
  Timer1->start();
  const int section = Image_Q->Tag + kFirstNotch;
  if (section >= kFirstNotch && section < kLoudspeakerSections) ActiveMarker = Handles[section];
}

void TFormQELMonitorSetup::Image_QMouseUp() {
  DraggingQ = 0;
  Timer1->stop();
  DrawResponseCurve();
}

void TFormQELMonitorSetup::Timer1Timer() {
  const QPoint cursor = DragCursorIn(*Client);
  if (ActiveSection() == kLfNotch1 && RadioBoxTop->isChecked()) {
    // The user takes the desktop notch over: the flag goes with the box, notch 1 stays as dragged.
    SetCheckedDetached(*RadioBoxTop, false);
    bool previewModified = false, applyEnabled = false;
    ClearDesktopCompensation(previewModified, applyEnabled);
  }
  DragFilterHandle(cursor.x(), cursor.y());
  UpdateFilterFromHandle();
  // The curve follows the handle; the node follows as the link frees.
  DrawResponseCurve();
}

void TFormQELMonitorSetup::DragFilterHandle(int x, int y) {
  const int s = ActiveSection();
  if (s < 0) return;
  const GraphLayout& g = Graph();
  const FilterLimits& limits = kLoudspeakerFilterLimits[s];
  if (!DraggingQ) {
    DragHandleTo(g, limits, *ActiveMarker, *ImageFilter1_1, {x, y});
    return;
  }
  Hz hz;
  Db db;
  Q q;
  if (!IsNotch(s) || !GetFilterSection(s, hz, db, q)) return;
  Image_Q->move(Image_Q->x(), ClampQTop(g, limits, hz, y));
}

void TFormQELMonitorSetup::UpdateFilterFromHandle() {
  const int s = ActiveSection();
  Hz hz;
  Db db;
  Q q;
  if (s < 0 || !GetFilterSection(s, hz, db, q)) return;
  const GraphLayout& g = Graph();
  const FilterLimits& limits = kLoudspeakerFilterLimits[s];
  const Hz heldHz = hz;
  const Db heldDb = db;
  const Q heldQ = q;
  if (!IsSettingsLoading()) {
    if (DraggingQ) {
      q = Q(NotchQAtTop(g, limits, Image_Q->y()));
    } else {
      hz = FrequencyAtHandle(g, ActiveMarker->x(), limits);
      db = Db(GainAtHandle(g, ActiveMarker->y()));
      // The Q floor of the frequency just reached, so that no tick leaves Q below it.
      if (IsNotch(s)) {
        if (const std::optional<QPlace> raised = RaiseQToFloor(g, limits, hz, q.value())) {
          Image_Q->move(Image_Q->x(), raised->top);
          q = Q(raised->q);
        }
      }
    }
    const bool send = StoreFilterSection(s, hz, db, q);
    // A handle held still ticks on: the node already has, or is about to get, what it holds.
    GetFilterSection(s, hz, db, q);
    if (send && (hz != heldHz || db != heldDb || q != heldQ)) {
      QueueFilterSection(s);
      SendStep->start();
    }
  }
  WriteFilterFields(s, FieldsOf(*this, s));
}

void TFormQELMonitorSetup::DrawResponseCurve() {
  RedrawGraph(
      *this, {*Image2, plot_, reference_, ResponseBuffer}, ComputeLoudspeakerResponse,
      [this] {
        LoadPlotBackground();
        return IsSettingsLoading();
      },
      [this] { DrawReferenceCurveAndCache(); });
}

void TFormQELMonitorSetup::LoadPlotBackground() {
  // While loading the reference is rebuilt from the grid; afterwards every draw starts from it.
  plot_ = reference_.Background();
  SetPlotPen(IsSettingsLoading() ? 0 : 1);
}

void TFormQELMonitorSetup::SetPlotPen(int mode) { plotPen_ = mode; }

void TFormQELMonitorSetup::DrawReferenceCurveAndCache() {
  SetPlotPen(0);
  plot_ = RebuildReference(reference_, ResponseBuffer);
}

int TFormQELMonitorSetup::EditF1KeyPress(char& key) { return TypedFilterValue(*this, Column::Frequency, key); }
int TFormQELMonitorSetup::EditG1KeyPress(char& key) { return TypedFilterValue(*this, Column::Gain, key); }
int TFormQELMonitorSetup::EditQ5KeyPress(char& key) { return TypedFilterValue(*this, Column::Q, key); }

void TFormQELMonitorSetup::SelectText(QLineEdit* field) {
  if (!field) return;
  if (const int s = FilterOfField(field, EditF, EditG, EditQ); s >= 0) {
    FocusedSection = s;
    Button_Hi1Click(s);
  }
  field->selectAll();
}

int TFormQELMonitorSetup::ActiveSection() const { return ActiveMarker ? ActiveMarker->Tag : -1; }
