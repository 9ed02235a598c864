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

// A notch's three fields as the engine formats what it keeps.
void WriteNotchFields(TFormQELSubwooferSetup& w, int notch) {
  std::string fText, gText, qText;
  if (!FormatFilterSection(notch, fText, gText, qText)) return;
  w.EditF[notch]->setText(QString::fromStdString(fText));
  w.EditG[notch]->setText(QString::fromStdString(gText));
  w.EditQ[notch]->setText(QString::fromStdString(qText));
}

using Column = FilterColumn;

QLineEdit* FieldOf(TFormQELSubwooferSetup& w, Column column, int notch) {
  return column == Column::Frequency ? w.EditF[notch] : column == Column::Gain ? w.EditG[notch] : w.EditQ[notch];
}

// A typed value in a notch's field (the three key handlers).
int TypedNotchValue(TFormQELSubwooferSetup& w, Column column, int notch, char& key) {
  if (notch < 0 || notch >= kSubwooferNotches) return 0;
  QLineEdit* field = FieldOf(w, column, notch);
  const std::string text = field->text().toStdString();
  int result = 0;
  switch (column) {
    case Column::Frequency: result = EnterNotchFrequency(text, notch, key); break;
    case Column::Gain: result = EnterNotchGain(text, notch, key); break;
    case Column::Q: result = EnterNotchQ(text, notch, key); break;
  }
  if (result == 0) return 0;
  if (result == 1) {
    CheckPreviewRadio(*w.RadioBoxModified, [&w] { w.ModifiedSettings(); });
    w.ButtonApply->setEnabled(true);
  }
  // The field being typed in is the focused notch's.
  if (w.ActiveMarker != w.Markers[notch]) w.SetNochFocus(notch);

  std::string fText, gText, qText;
  if (FormatFilterSection(notch, fText, gText, qText)) {
    field->setText(QString::fromStdString(column == Column::Frequency ? fText
                                          : column == Column::Gain    ? gText
                                                                      : qText));
  }
  const GraphLayout& g = Graph();
  DragHandle* marker = w.Markers[notch];
  int32_t hz = 0;
  double db = 0, q = 0;
  if (GetSubwooferNotch(notch, hz, db, q)) FollowTypedValue(g, column, *marker, *w.ImageFreq, w.Image_Q, hz, db, q);
  w.DrawResponseCurve();
  field->selectAll();
  return 1;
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
  Image2 = new QLabel(Client);
  Image2->setGeometry(g.plotLeft, g.plotTop, g.plotWidth, g.plotHeight);
  plot_ = reference_.Background();
  Image2->setPixmap(QPixmap::fromImage(plot_));

  // Labels around the plot: gain rows on the left, frequency columns below.
  const int plotBottom = g.plotTop + g.plotHeight;
  AddGraphLabel(Client, Str(737), QRect(8, 40, 120, 18));
  for (int db = 0; db >= -15; db -= 5) {
    const int row = PixelOf(GainY(g, db));
    AddGraphLabel(Client, QString::number(db), QRect(0, row - 8, g.plotLeft - 8, 16), Qt::AlignRight | Qt::AlignVCenter);
  }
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

  const QScaleStrip strip = QScaleOf(g);
  Image1 = new QLabel(Client);
  Image1->setGeometry(strip.left, strip.top, strip.width, strip.height);
  Image1->setPixmap(QScalePicture(g, Client->font()));
  AddGraphLabel(Client, Str(750), QRect(strip.left - 10, 40, strip.width + 20, 16),
                Qt::AlignCenter);

  auto* freq = new QLabel(Client);
  freq->setPixmap(MarkerColumnPicture(g));
  freq->setGeometry(g.plotLeft, g.plotTop, 1, g.plotHeight);
  freq->setAttribute(Qt::WA_TransparentForMouseEvents);
  ImageFreq = freq;

  auto* buttons = new QButtonGroup(this);
  buttons->setExclusive(true);
  for (int n = 0; n < kSubwooferNotches; ++n) {
    auto* marker = new DragHandle(Client, g, HandleKind::Notch);
    marker->Tag = n;
    marker->onPress = [this, n] { Filter_ImageMouseDown(n); };
    marker->onRelease = [this] { Filter_ImageMouseUp(); };
    Markers[n] = marker;

    auto* button = new QPushButton(QStringLiteral("Notch %1").arg(n + 1), GroupBoxRoom);
    button->setCheckable(true);
    buttons->addButton(button, n);
    connect(button, &QPushButton::clicked, this, [this, n] { SetNochFocus(n); });
    NotchButtons[n] = button;

    const auto field = [this, n](Column column) {
      auto* edit = new QLineEdit(GroupBoxRoom);
      TypedField::Attach(edit, [this, n, column](char& key) {
        FocusedNotch = n;  // the field's own notch, as its focus made it
        switch (column) {
          case Column::Frequency: return EditF1KeyPress(n, key);
          case Column::Gain: return EditG1KeyPress(n, key);
          case Column::Q: return EditQ1KeyPress(n, key);
        }
        return 0;
      });
      OnFocusIn(edit, [this, edit] { SelectText(edit); });
      return edit;
    };
    EditF[n] = field(Column::Frequency);
    EditG[n] = field(Column::Gain);
    EditQ[n] = field(Column::Q);
  }
  ActiveMarker = Markers[0];
  Image_Q = new DragHandle(Client, g, HandleKind::Q);
  Image_Q->move(strip.left, QTop(g, 0));
  Image_Q->Tag = 0;
  Image_Q->onPress = [this] { Image_QMouseDown(); };
  Image_Q->onRelease = [this] { Image_QMouseUp(); };

  // Stacking: plot, frequency column, markers (later notches on top), Q handle.
  ImageFreq->raise();
  for (DragHandle* marker : Markers) marker->raise();
  Image_Q->raise();

  // The notch rows in the room group, Tab going along each row and down.
  constexpr int kButtonLeft = 10, kButtonWidth = 90, kFieldLeft = 108, kFieldWidth = 56, kGainLeft = 170,
                kGainWidth = 56, kQLeft = 232, kQWidth = 56, kRowHeight = 21, kRowStep = 25;
  int top = 24;
  AddGraphLabel(GroupBoxRoom, Str(747), QRect(kButtonLeft, top, kButtonWidth, 18));
  AddGraphLabel(GroupBoxRoom, Str(748), QRect(kFieldLeft, top, kFieldWidth, 18));
  AddGraphLabel(GroupBoxRoom, Str(749), QRect(kGainLeft, top, kGainWidth, 18));
  AddGraphLabel(GroupBoxRoom, Str(750), QRect(kQLeft, top, kQWidth + 20, 18));
  top += 22;
  QWidget* previousField = nullptr;
  for (int n = 0; n < kSubwooferNotches; ++n, top += kRowStep) {
    NotchButtons[n]->setGeometry(kButtonLeft, top, kButtonWidth, kRowHeight);
    EditF[n]->setGeometry(kFieldLeft, top, kFieldWidth, kRowHeight);
    EditG[n]->setGeometry(kGainLeft, top, kGainWidth, kRowHeight);
    EditQ[n]->setGeometry(kQLeft, top, kQWidth, kRowHeight);
    for (QLineEdit* f : {EditF[n], EditG[n], EditQ[n]}) {
      if (previousField) QWidget::setTabOrder(previousField, f);
      previousField = f;
    }
  }

  Timer_Position->setInterval(kDragTickMs);
  connect(Timer_Position, &QTimer::timeout, this, [this] { Timer_PositionTimer(); });
}

void TFormQELSubwooferSetup::PlaceNotchMarkers() {
  int32_t hz = 0;
  double db = 0, q = 0;
  for (int n = 0; n < kSubwooferNotches && GetSubwooferNotchInRange(n, hz, db, q); ++n) {
    if (!PlaceFilterHandle(Graph(), *Markers[n], hz, db)) return;
    Image_Q->move(Image_Q->x(), QTop(Graph(), q));
    WriteNotchFields(*this, n);
  }
  SetNochFocus(0);
  DrawResponseCurve();
}

void TFormQELSubwooferSetup::SetNochFocus(int notch) {
  int32_t hz = 0;
  double db = 0, q = 0;
  if (notch < 0 || notch >= kSubwooferNotches || !GetSubwooferNotch(notch, hz, db, q)) return;
  FocusedNotch = notch;
  NotchButtons[notch]->setChecked(true);
  if (ActiveMarker) ActiveMarker->SetSelected(false);
  ActiveMarker = Markers[notch];
  ActiveMarker->SetSelected(true);
  ImageFreq->move(MarkerLeft(Graph(), ActiveMarker->x()), Graph().plotTop);
  Image_Q->move(Image_Q->x(), QTop(Graph(), q));
  Image_Q->Tag = notch;
}

void TFormQELSubwooferSetup::DrawResponseCurve() {
  if (!ResponseBuffer.empty()) {
    LoadGraphBackground();
    const bool computed = ComputeSubwooferResponse(ResponseBuffer);
    if (!computed) ShowGraphError("Error in the filter response calculation!");
    if (storedPen_) {
      SaveResponseImage();
    } else if (computed) {
      // A curve that could not be computed is not drawn: the old one would pass for it.
      plot_ = reference_.WithWorkingCurve(ResponseBuffer, AboveCrossoverBin(ComboBox_Bandwidth->currentIndex()));
    }
    Image2->setPixmap(QPixmap::fromImage(plot_));
  }
  if (!ResponseViewOpen) return;
  if (!RedrawResponseView(ResponseView(), TrackBar_Sensitivity->value() * 0.1)) ResponseViewOpen = 0;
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
    const int column = ClampDragColumn(g, Limits(), cursor.x());
    ImageFreq->move(column, g.plotTop);
    ActiveMarker->move(column - g.handleWidth / 2, ClampDragTop(g, Limits(), cursor.y()));
  }
  if (!IsSettingsLoading()) {
    int32_t hz = 0;
    double db = 0, q = 0;
    if (!GetSubwooferNotch(notch, hz, db, q)) return;
    if (DraggingQ) {
      q = QAtTop(g, Image_Q->y());
    } else {
      // Held to 10..150 Hz: the last column would read 151, which a settings file cannot keep.
      hz = FrequencyAtHandle(g, ActiveMarker->x(), Limits());
      db = GainAtHandle(g, ActiveMarker->y());
    }
    SetSubwooferNotch(notch, hz, db, q);
  }
  WriteNotchFields(*this, notch);
  // Sent on every tick, moved or not: the node keeps up with a held handle.
  if (!IsSettingsLoading() && !IsOffline()) SendSubwooferNotch(notch);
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
  for (int n = 0; n < kSubwooferNotches; ++n) {
    if (field == EditF[n] || field == EditG[n] || field == EditQ[n]) {
      FocusedNotch = n;
      SetNochFocus(n);
      break;
    }
  }
  field->selectAll();
}
