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
#include <QPainter>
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
#include "editors/graph_painters.h"
#include "editors/loudspeaker_editor.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/eq_response.h"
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

// A filter's fields as the engine formats what it keeps.
void WriteFilterFields(TFormQELMonitorSetup& w, int section) {
  std::string fText, gText, qText;
  if (!FormatFilterSection(section, fText, gText, qText)) return;
  w.EditF[section]->setText(QString::fromStdString(fText));
  w.EditG[section]->setText(QString::fromStdString(gText));
  if (w.EditQ[section]) w.EditQ[section]->setText(QString::fromStdString(qText));
}

using Column = FilterColumn;

// A typed value in the focused filter's field (the three key handlers).
int TypedFilterValue(TFormQELMonitorSetup& w, Column column, char& key) {
  const int s = w.FocusedSection;
  if (s < 0 || s >= kLoudspeakerSections) return 0;
  QLineEdit* field = column == Column::Frequency ? w.EditF[s] : column == Column::Gain ? w.EditG[s] : w.EditQ[s];
  if (!field) return 0;
  const std::string text = field->text().toStdString();
  const auto enter = [&](char& k) {
    switch (column) {
      case Column::Frequency: return EnterNotchFrequency(text, s, k);
      case Column::Gain: return EnterNotchGain(text, s, k);
      case Column::Q: return EnterNotchQ(text, s, k);
    }
    return 0;
  };
  const char typed = key;
  const int result = enter(key);
  if (result == 0) return 0;
  if (result == 1) {
    if (w.ActiveSection() == kLfNotch1 && w.RadioBoxTop->isChecked()) {
      // The room compensations run again without the desktop notch; the typed value then goes on top.
      SetCheckedAndRun(*w.RadioBoxTop, false, [&w] { w.CompensationsClick(false); });
      char again = typed;
      enter(again);
    }
    CheckPreviewRadio(*w.RadioBoxModified, [&w] { w.ModifiedSettings(); });
    w.ButtonApply->setEnabled(true);
  }

  std::string fText, gText, qText;
  if (FormatFilterSection(s, fText, gText, qText)) field->setText(QString::fromStdString(
      column == Column::Frequency ? fText : column == Column::Gain ? gText : qText));
  int32_t hz = 0;
  double db = 0, q = 0;
  DragHandle* handle = w.Handles[s];
  const GraphLayout& g = Graph();
  if (GetFilterSection(s, hz, db, q)) {
    if (column == Column::Frequency && IsNotch(s) && w.EditQ[s]) w.EditQ[s]->setText(QString::fromStdString(qText));
    FollowTypedValue(g, column, *handle, *w.ImageFilter1_1, IsNotch(s) ? w.Image_Q : nullptr,
                     hz, db, q);
  }
  w.DrawResponseCurve();
  field->selectAll();
  // Only a value taken leaves the placement's curve; Esc or a non-number changes nothing.
  if (result == 1 && !IsSettingsLoading() && w.ComboBoxMonitorLocation->currentIndex() < kManualEq) {
    SetIndexAndRun(*w.ComboBoxMonitorLocation, kManualEq, [&w] { w.CompensationsClick(false); });
  }
  return 1;
}

}  // namespace

void TFormQELMonitorSetup::BuildGraphControls() {
  const GraphLayout& g = Graph();
  Image2 = new QLabel(Client);
  Image2->setGeometry(g.plotLeft, g.plotTop, g.plotWidth, g.plotHeight);
  plot_ = reference_.Background();
  Image2->setPixmap(QPixmap::fromImage(plot_));

  // Labels around the plot: gain rows on the left, frequency columns below.
  AddGraphLabel(Client, Str(673), QRect(8, 40, 120, 18));
  for (int db = 0; db >= -15; db -= 5) {
    const int row = PixelOf(GainY(g, db));
    AddGraphLabel(Client, QString::number(db), QRect(0, row - 8, g.plotLeft - 4, 16), Qt::AlignRight | Qt::AlignVCenter);
  }
  const std::pair<double, const char*> columns[] = {{20, "20"}, {100, "100"}, {1000, "1k"}, {10000, "10k"}, {20000, "20k"}};
  for (const auto& [hz, text] : columns) {
    AddGraphLabel(Client, QString::fromLatin1(text), QRect(MarkerColumn(g, hz) - 20, g.plotTop + g.plotHeight + 1, 40, 16),
             Qt::AlignCenter);
  }
  AddGraphLabel(Client, Str(674),
           QRect(g.plotLeft, g.plotTop + g.plotHeight + 17, g.plotWidth, 16), Qt::AlignCenter);

  const QScaleStrip strip = QScaleOf(g);
  ImageQScale = new QLabel(Client);
  ImageQScale->setGeometry(strip.left, strip.top, strip.width, strip.height);
  ImageQScale->setPixmap(QScalePicture(g, Client->font()));
  AddGraphLabel(Client, Str(687), QRect(strip.left - 10, 40, strip.width + 20, 16), Qt::AlignCenter);

  auto* marker = new QLabel(Client);
  marker->setPixmap(MarkerColumnPicture(g));
  marker->setGeometry(g.plotLeft, g.plotTop, 1, g.plotHeight);
  marker->setAttribute(Qt::WA_TransparentForMouseEvents);
  ImageFilter1_1 = marker;

  auto* buttons = new QButtonGroup(this);
  buttons->setExclusive(true);
  int32_t hz = 0;
  double db = 0, q = 0;
  for (int s = 0; s < kLoudspeakerSections; ++s) {
    auto* handle = new DragHandle(Client, g, KindOf(s));
    handle->Tag = s;
    handle->onPress = [this, s] { ImageLoShelve1MouseDown(s); };
    handle->onRelease = [this] { ImageLoShelve2MouseUp(); };
    Handles[s] = handle;

    auto* button = new QPushButton(QString::fromLatin1(kFilterCaptions[s]), GroupBoxRoom);
    button->setCheckable(true);
    buttons->addButton(button, s);
    connect(button, &QPushButton::clicked, this, [this, s] { Button_Hi1Click(s); });
    FilterButtons[s] = button;

    const auto field = [this, s](Column column) {
      auto* edit = new QLineEdit(GroupBoxRoom);
      TypedField::Attach(edit, [this, s, column](char& key) {
        FocusedSection = s;  // the field's own filter, as its focus made it
        switch (column) {
          case Column::Frequency: return EditF1KeyPress(key);
          case Column::Gain: return EditG1KeyPress(key);
          case Column::Q: return EditQ5KeyPress(key);
        }
        return 0;
      });
      OnFocusIn(edit, [this, edit] { SelectText(edit); });
      return edit;
    };
    EditF[s] = field(Column::Frequency);
    EditG[s] = field(Column::Gain);
    if (IsNotch(s)) EditQ[s] = field(Column::Q);
  }
  Image_Q = new DragHandle(Client, g, HandleKind::Q);
  Image_Q->move(strip.left, QTop(g, 0));
  Image_Q->hide();
  Image_Q->onPress = [this] { Image_QMouseDown(); };
  Image_Q->onRelease = [this] { Image_QMouseUp(); };

  // Stacking: plot, marker, handles (later sections on top), Q handle.
  ImageFilter1_1->raise();
  for (DragHandle* handle : Handles) handle->raise();
  Image_Q->raise();

  // The rows: shelves, then notches; a filter the node lacks is hidden and its row given away.
  constexpr int kButtonLeft = 10, kButtonWidth = 90, kFieldLeft = 108, kFieldWidth = 56, kGainLeft = 170,
                kGainWidth = 48, kQLeft = 224, kQWidth = 48, kRowHeight = 21, kRowStep = 23;
  const auto header = [this](int top, int textId, bool withQ) {
    AddGraphLabel(GroupBoxRoom, Str(textId), QRect(kButtonLeft, top, kButtonWidth + 8, 18));
    AddGraphLabel(GroupBoxRoom, Str(685), QRect(kFieldLeft, top, kFieldWidth, 18));
    AddGraphLabel(GroupBoxRoom, Str(686), QRect(kGainLeft, top, kGainWidth, 18));
    if (withQ) AddGraphLabel(GroupBoxRoom, Str(687), QRect(kQLeft, top, kQWidth + 20, 18));
  };
  const auto row = [&](int s, int top) {
    FilterButtons[s]->setGeometry(kButtonLeft, top, kButtonWidth, kRowHeight);
    EditF[s]->setGeometry(kFieldLeft, top, kFieldWidth, kRowHeight);
    EditG[s]->setGeometry(kGainLeft, top, kGainWidth, kRowHeight);
    if (EditQ[s]) EditQ[s]->setGeometry(kQLeft, top, kQWidth, kRowHeight);
  };
  // Tab goes down the rows as they stand, field by field.
  QWidget* previousField = nullptr;
  const auto chainFields = [this, &previousField](int s) {
    for (QLineEdit* f : {EditF[s], EditG[s], EditQ[s]}) {
      if (!f) continue;
      if (previousField) QWidget::setTabOrder(previousField, f);
      previousField = f;
    }
  };
  int top = 50;
  header(top, 683, false);
  top += 20;
  for (int s = 0; s < kFirstNotch; ++s, top += kRowStep) {
    row(s, top);
    chainFields(s);
  }
  top += 2;
  header(top, 684, true);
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
    row(s, top);
    chainFields(s);
    top += kRowStep;
  }

  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TFormQELMonitorSetup::PlaceFilterHandles() {
  int32_t hz = 0;
  double db = 0, q = 0;
  for (int s = 0; s < kLoudspeakerSections && GetFilterSection(s, hz, db, q); ++s) {
    if (!PlaceFilterHandle(Graph(), *Handles[s], hz, db)) return;
    WriteFilterFields(*this, s);
  }
}

void TFormQELMonitorSetup::ShowFilterHandles() {
  PlaceFilterHandles();
  Button_Hi1Click(0);
  DrawResponseCurve();
}

void TFormQELMonitorSetup::Button_Hi1Click(int section) {
  int32_t hz = 0;
  double db = 0, q = 0;
  if (section < 0 || section >= kLoudspeakerSections || !GetFilterSection(section, hz, db, q)) return;
  FilterButtons[section]->setChecked(true);
  if (ActiveMarker) ActiveMarker->SetSelected(false);
  ActiveMarker = Handles[section];
  ActiveMarker->SetSelected(true);
  Image_Q->hide();
  ImageFilter1_1->move(MarkerLeft(Graph(), ActiveMarker->x()), Graph().plotTop);
  if (IsNotch(section)) {
    Image_Q->move(Image_Q->x(), QTop(Graph(), q));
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
}

void TFormQELMonitorSetup::DragFilterHandle(int x, int y) {
  const int s = ActiveSection();
  if (s < 0) return;
  const GraphLayout& g = Graph();
  const FilterLimits& limits = kLoudspeakerFilterLimits[s];
  if (!DraggingQ) {
    const int column = ClampDragColumn(g, limits, x);
    ActiveMarker->move(column - g.handleWidth / 2, ClampDragTop(g, limits, y));
    ImageFilter1_1->move(column, g.plotTop);
    return;
  }
  int32_t hz = 0;
  double db = 0, q = 0;
  if (!IsNotch(s) || !GetFilterSection(s, hz, db, q)) return;
  Image_Q->move(Image_Q->x(), ClampQTop(g, limits, hz, y));
}

void TFormQELMonitorSetup::UpdateFilterFromHandle() {
  const int s = ActiveSection();
  int32_t hz = 0;
  double db = 0, q = 0;
  if (s < 0 || !GetFilterSection(s, hz, db, q)) return;
  const GraphLayout& g = Graph();
  const FilterLimits& limits = kLoudspeakerFilterLimits[s];
  if (!IsSettingsLoading()) {
    if (DraggingQ) {
      q = NotchQAtTop(g, limits, Image_Q->y());
    } else {
      hz = FrequencyAtHandle(g, ActiveMarker->x(), limits);
      db = GainAtHandle(g, ActiveMarker->y());
      // The Q floor of the frequency just reached, so that no tick leaves Q below it.
      if (IsNotch(s)) {
        if (const std::optional<QPlace> raised = RaiseQToFloor(g, limits, hz, q)) {
          Image_Q->move(Image_Q->x(), raised->top);
          q = raised->q;
        }
      }
    }
    ChangeFilterSection(s, hz, db, q);
  }
  WriteFilterFields(*this, s);
}

void TFormQELMonitorSetup::DrawResponseCurve() {
  if (!ResponseBuffer.empty()) {
    LoadPlotBackground();
    const bool computed = ComputeLoudspeakerResponse(ResponseBuffer);
    if (!computed) ShowGraphError("Error in the filter response calculation!");
    if (IsSettingsLoading()) {
      DrawReferenceCurveAndCache();
    } else if (computed) {
      // A curve that could not be computed is not drawn: the old one would pass for it.
      QPainter painter(&plot_);
      PaintResponseCurve(painter, Graph(), ResponseBuffer, HzPerBin, kFirstCurveBin,
                         {plotPen_ == 0 ? kStoredCurve : kWorkingCurve});
    }
    Image2->setPixmap(QPixmap::fromImage(plot_));
  }
  if (!ResponseViewOpen) return;
  if (!RedrawResponseView(ResponseView(), TrackBar_Sensitivity->value() * 0.1)) ResponseViewOpen = 0;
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
  for (int s = 0; s < kLoudspeakerSections; ++s) {
    if (field == EditF[s] || field == EditG[s] || (EditQ[s] && field == EditQ[s])) {
      FocusedSection = s;
      Button_Hi1Click(s);
      break;
    }
  }
  field->selectAll();
}

int TFormQELMonitorSetup::ActiveSection() const { return ActiveMarker ? ActiveMarker->Tag : -1; }
