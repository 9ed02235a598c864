// The calibration window's result panel: the optimiser's live response graph
// and the list of loudspeakers it has done.

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "calibration/balivor.h"
#include "calibration/graph_numbers.h"
#include "engine/atomic_file.h"
#include "engine/measurement_files.h"
#include "engine/setup_file.h"
#include "shell/ui_text.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxRows = 32768;
constexpr size_t kKeyMax = 20;
// The shipped grid's size: a picture that cannot be read gives a blank one of it.
constexpr int kPictureWidth = 600;
constexpr int kPictureHeight = 210;
constexpr int kPenStartY = 210;
// A loudspeaker row holds its node key here; the rows of the pair tools hold none.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kListRows = 5;
// The scale's texts: the decades and "Hz", "dB", and the level rows "+30" to "-40".
constexpr int32_t kFirstFrequencyText = 912, kHzText = 917, kDbText = 918;
constexpr int32_t kFirstLevelText = 9434;
constexpr int kLevelRows = 8;
constexpr int kTopLevelDb = 30;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view FirstWord(const char*& p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  const char* word = p;
  while (p < end && !IsBlank(*p)) ++p;
  return {word, static_cast<size_t>(p - word)};
}

// Rows of frequency, measured, filter and optimised level.
void ReadRows(const char* p, const char* end, std::vector<TFormBalivor::ResponseRow>& rows) {
  rows.clear();
  for (const auto& [frequency, measured, filter, optimised] : ReadGraphRows<4>(p, end, kMaxRows))
    rows.push_back({frequency, measured, filter, optimised});
}

struct CurveStyle {
  float TFormBalivor::ResponseRow::*column;
  QColor colour;
  int width;
  int fromX;  // drawn where x passes this
};

void DrawCurve(QPainter& painter, const std::vector<TFormBalivor::ResponseRow>& rows, const CurveStyle& style,
               double pixelsPerDecade, int pixelsPerDb, int zeroDbY) {
  painter.setPen(QPen(style.colour, style.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  QPoint pen(0, kPenStartY);
  for (const auto& row : rows) {
    const float f = row.frequency;
    if (!(f > 0 && f < 20000)) continue;
    const int y = GraphPixel(zeroDbY - static_cast<double>(pixelsPerDb) * (row.*style.column));
    const int x = GraphPixel((std::log10(f) - 1) * pixelsPerDecade);
    if (x > style.fromX) {
      if (pen.x() == 0) pen = {0, y};
      painter.drawLine(pen, QPoint(x, y));
      pen = {x, y};
    } else {
      pen = {0, y};
    }
  }
}

// The window's minimum size is set by hand, so its layout cannot grow it:
// when the panel shows, the window grows to hold the whole graph.
class GrowWindowOnShow : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      QWidget* window = static_cast<QWidget*>(watched)->window();
      if (window->layout()) window->layout()->activate();
      window->resize(window->size().expandedTo(window->minimumSizeHint()));
    }
    return false;
  }
};

QString KeyOf(const QListWidgetItem* item) { return item->data(kKeyRole).toString(); }
bool IsLoudspeakerRow(const QListWidgetItem* item) { return item->data(kKeyRole).isValid(); }

}  // namespace

void TFormBalivor::BuildResultPanel() {
  auto* layout = new QVBoxLayout(Panel2);
  layout->setContentsMargins(0, 0, 0, 0);
  // Loaded once: each redraw paints on a copy.
  graphPicture_.load(QString::fromStdString((fs::path(GetDataFolder()) / "Images" / "logx.bmp").string()));
  if (graphPicture_.isNull() || graphPicture_.height() <= 0) {
    graphPicture_ = QImage(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    graphPicture_.fill(Qt::white);
  }
  graphPicture_ = graphPicture_.convertToFormat(QImage::Format_RGB32);
  const int width = graphPicture_.width(), height = graphPicture_.height();
  pixelsPerDb_ = height / 70;
  pixelsPerDecade_ = width / (std::log10(24000.0) - 1) - 2;
  zeroDbY_ = static_cast<int>(std::trunc(height * 3.0 / 7.0 - 3));

  // The picture with its scale: dB rows at the left, the decades under it.
  auto* graph = new QWidget(Panel2);
  const int labelHeight = graph->fontMetrics().height();
  const int left = graph->fontMetrics().horizontalAdvance(QStringLiteral("+30 ")) + 4;
  const int top = 2 * labelHeight;  // "dB" above the "+30" row, which lies at the picture's top
  Image1 = new QLabel(graph);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setFixedSize(graphPicture_.size());
  Image1->setPixmap(QPixmap::fromImage(graphPicture_));
  Image1->move(left, top);
  const auto label = [graph](int32_t id, int x, int y, int w, int h, Qt::Alignment align) {
    auto* l = new QLabel(Str(id), graph);
    l->setAlignment(align);
    l->setGeometry(x, y, w, h);
  };
  label(kDbText, 0, 0, left - 4, labelHeight, Qt::AlignRight | Qt::AlignVCenter);
  for (int i = 0; i < kLevelRows; ++i) {
    const int y = top + zeroDbY_ - pixelsPerDb_ * (kTopLevelDb - 10 * i);
    label(kFirstLevelText + i, 0, y - labelHeight / 2, left - 4, labelHeight, Qt::AlignRight | Qt::AlignVCenter);
  }
  const double decadesHz[] = {10, 100, 1000, 10000, 20000};
  for (int i = 0; i < 5; ++i) {
    const int x = left + static_cast<int>((std::log10(decadesHz[i]) - 1) * pixelsPerDecade_);
    label(kFirstFrequencyText + i, std::clamp(x - 20, 0, left + width - 40), top + height + 2, 40, labelHeight,
          Qt::AlignHCenter | Qt::AlignTop);
  }
  label(kHzText, left + width + 4, top + height + 2, 30, labelHeight, Qt::AlignLeft | Qt::AlignTop);
  graph->setFixedSize(left + width + 34, top + height + labelHeight + 4);
  bsSkinListBox1 = new QListWidget(Panel2);
  bsSkinListBox1->setObjectName(QStringLiteral("bsSkinListBox1"));
  bsSkinListBox1->setEnabled(false);
  bsSkinListBox1->setFixedHeight(bsSkinListBox1->fontMetrics().height() * kListRows + 8);
  // The user's choice of a loudspeaker; the rows the run adds come while the list is disabled.
  connect(bsSkinListBox1, &QListWidget::currentRowChanged, this, [this] {
    if (bsSkinListBox1->isEnabled()) bsSkinListBox1Click();
  });
  layout->addWidget(graph);
  layout->addWidget(bsSkinListBox1);
  Panel2->installEventFilter(new GrowWindowOnShow(Panel2));
}

void TFormBalivor::Button2Click() {
  const bool running = !bsSkinListBox1->isEnabled();
  const QList<QListWidgetItem*> selected = running ? QList<QListWidgetItem*>() : bsSkinListBox1->selectedItems();
  const bool nodeFile = !selected.isEmpty() && IsLoudspeakerRow(selected.front());
  const fs::path file =
      measurementFolder_ / (nodeFile ? KeyOf(selected.front()).toStdString() + kNodeGraphExtension : std::string(kProgressFile));
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(file.string(), kGraphFileMaxBytes, bytes)) return;
  const char* p = reinterpret_cast<const char*>(bytes.data());
  const char* end = p + bytes.size();
  // "balivor.txt" starts with the key in progress, never a row.
  std::string_view key;
  if (!nodeFile) key = FirstWord(p, end).substr(0, kKeyMax);
  ReadRows(p, end, responseRows_);

  if (running && !key.empty() && key != shownGraphKey_) {
    shownGraphKey_ = std::string(key);
    const std::vector<std::string>& keys = pass_->MeasuredKeys();
    const auto measured = keys.begin() + static_cast<std::ptrdiff_t>(pass_->MeasuredCount());
    const auto node = std::find(keys.begin(), measured, shownGraphKey_);
    if (node == measured) return;
    const QString keyText = QString::fromStdString(*node);
    bool listed = false;
    for (int i = 0; i < bsSkinListBox1->count() && !listed; ++i) {
      const QListWidgetItem* item = bsSkinListBox1->item(i);
      listed = IsLoudspeakerRow(item) && KeyOf(item) == keyText;
    }
    if (!listed) {
      auto* item = new QListWidgetItem(QString::fromStdString(pass_->MeasuredNames()[static_cast<size_t>(node - keys.begin())]));
      item->setData(kKeyRole, keyText);
      bsSkinListBox1->addItem(item);
      bsSkinListBox1->setCurrentRow(bsSkinListBox1->count() - 1);
    }
  }
  DrawResponseGraph();
}

void TFormBalivor::bsSkinListBox1Click() { Button2Click(); }

void TFormBalivor::DrawResponseGraph() {
  QImage drawn = graphPicture_;
  {
    QPainter painter(&drawn);
    DrawFilterCurve(painter);
    DrawMeasuredCurve(painter);
    DrawOptimisedCurve(painter);
  }
  Image1->setPixmap(QPixmap::fromImage(drawn));
}

void TFormBalivor::DrawFilterCurve(QPainter& painter) {
  DrawCurve(painter, responseRows_, {&ResponseRow::filter, Qt::blue, 1, 0}, pixelsPerDecade_, pixelsPerDb_, zeroDbY_);
}

// This curve's scale is whole pixels per decade.
void TFormBalivor::DrawMeasuredCurve(QPainter& painter) {
  DrawCurve(painter, responseRows_, {&ResponseRow::measured, Qt::red, 1, 10}, std::trunc(pixelsPerDecade_),
            pixelsPerDb_, zeroDbY_);
}

// Drawn last and wider: the result stays on top.
void TFormBalivor::DrawOptimisedCurve(QPainter& painter) {
  DrawCurve(painter, responseRows_, {&ResponseRow::optimised, QColor(0, 128, 0), 2, 0}, pixelsPerDecade_,
            pixelsPerDb_, zeroDbY_);
}

void TFormBalivor::AddSpecialListRow(const QString& text) {
  bsSkinListBox1->addItem(text);  // no key: RemoveSpecialListRows knows it by that
  bsSkinListBox1->setCurrentRow(bsSkinListBox1->count() - 1);
}

void TFormBalivor::RemoveSpecialListRows() {
  for (int i = bsSkinListBox1->count() - 1; i >= 0; --i) {
    if (!IsLoudspeakerRow(bsSkinListBox1->item(i))) delete bsSkinListBox1->takeItem(i);
  }
}

void TFormBalivor::ListUnlistedMeasuredNodes() {
  QStringList listed;
  for (int i = 0; i < bsSkinListBox1->count(); ++i) {
    if (IsLoudspeakerRow(bsSkinListBox1->item(i))) listed << KeyOf(bsSkinListBox1->item(i));
  }
  for (size_t n = 0; n < pass_->MeasuredCount(); ++n) {
    const QString key = QString::fromStdString(pass_->MeasuredKeys()[n]);
    if (key.isEmpty() || listed.contains(key)) continue;
    auto* item = new QListWidgetItem(QString::fromStdString(pass_->MeasuredNames()[n]));
    item->setData(kKeyRole, key);
    bsSkinListBox1->addItem(item);
    listed << key;
  }
}
