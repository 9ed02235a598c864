/*
 * Draws one node's frequency response on a logarithmic picture: the filter response in blue, the
 * measured response in red, and the measured response plus the filters in green.
 * LoadMeasuredResponse reads the node's graph file (".gra" for third-octave, ".grr" otherwise)
 * into the point arrays, spreads it over a linear 16384-bin grid for the accurate setting, and
 * calls RedrawResponseGraph, which paints all three curves on a fresh copy of the loaded
 * background. The filter, red and green arrays are recomputed only while KeepFilterResponse is 0;
 * the scale buttons set it to 1, so a rescale only re-plots data already prepared. The response
 * computer, the smoother and the close hook are process-wide and can be replaced. FormClose
 * empties every array and sets closed_, after which loading and redrawing return at once.
 */
#include "calibration/response_view.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>

#include "calibration/graph_numbers.h"
#include "calibration/smoothing.h"
#include "engine/atomic_file.h"
#include "engine/calibration_import.h"
#include "engine/eq_response.h"
#include "engine/result_files.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/control_handlers.h"
#include "shell/manual_opener.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace {

// The grid: 16384 bins of 24000 / 16384 Hz (the filter response at 32768 points).
constexpr int32_t kBins = 16384;
// About 1.465 Hz per bin: bin b stands for b x kBinWidth Hz.
constexpr double kBinWidth = 24000.0 / kBins;
// The most rows taken from one graph file.
constexpr int32_t kMaxRows = 32768;
// Floor for the levels read from a file, so a very low level or minus infinity becomes -200 dB.
constexpr float kLowestLevel = -200.0f;
// The shipped picture's size: what an unreadable picture is replaced with.
constexpr int kPictureWidth = 600;
constexpr int kPictureHeight = 210;
// The measured and optimised curves' 0 dB row (the shipped picture's trunc(210 x 3/7 - 3)).
constexpr double kCurveZeroRow = 87;
constexpr float kBandsFactor = 4;  // with a third of an octave: 12 bands per octave

// The Part's texts and the view's own.
constexpr int32_t kCaption = 1024;
constexpr int32_t kScale5 = 9420, kScale10 = 9421, kThird = 9422, kAccu = 9423, kMulti = 9424, kSingle = 9425,
                  kClose = 9426;
constexpr int32_t kResultUnusable = 9935;
// The graph's scale, shared with the calibration window's result graph.
constexpr int32_t kFirstAxisLabel = 912, kHz = 917, kDb = 918;  // 912..916: the decades
constexpr int32_t kScale10Labels[8] = {9434, 9435, 9436, 9437, 9438, 9439, 9440, 9441};
constexpr int32_t kScale5Labels[8] = {9442, 9443, 9444, 9445, 9446, 9447, 9448, 9449};

// While null, Compute and Smooth below fall back to ComputeRealResponse and
// SmoothFractionalOctave.
TFormQELRealResponse::ResponseComputer g_compute = nullptr;
TFormQELRealResponse::Smoother g_smooth = nullptr;
// A function-local static, so the hook exists before any view does and outlives each view.
std::function<void()>& ClosedHook() {
  static std::function<void()> hook;
  return hook;
}

bool Compute(std::span<float> out, int32_t n) { return (g_compute ? g_compute : ComputeRealResponse)(out, n); }
void Smooth(std::span<float> f, std::span<float> l, float fraction, int32_t& points, int32_t count) {
  (g_smooth ? g_smooth : SmoothFractionalOctave)(f, l, fraction, points, count);
}

// The value at e on the line through (fa, la) and (fb, lb), truncated
// frequencies; equal ones give the first point's value.
float OnLine(int32_t fa, float la, int32_t fb, float lb, int32_t e) {
  // Two points truncated to the same hertz would divide by zero, so the first level is returned;
  // e.g. (100, -3) and (200, -1) at e 150 give -3 + 50 x 2 / 100 = -2.
  if (fa == fb) return la;
  return static_cast<float>(la + static_cast<double>(e - fa) * (lb - la) / (fb - fa));
}

int32_t TruncatedHz(float f) { return static_cast<int32_t>(std::clamp(std::trunc(f), -1.0e9f, 1.0e9f)); }

// Whether the node's result file in the result folder is one the import
// takes for the node's kind; a node not on the network may be any kind.
bool ResultFileUsable(const std::filesystem::path& path, int32_t key) {
  // A kind of 0 stands for a node not on the network; ReadResultFile then gets no expected kind.
  const int32_t kind = RecordKindAt(FindAddressOfKey(key));
  return ReadResultFile(path, kind != 0 ? std::optional(ResultFileKindOfRecord(kind)) : std::nullopt).result.has_value();
}

}  // namespace

// The pen of the curves: where the last move or line ended.
class TFormQELRealResponse::CurvePen {
 public:
  CurvePen(QPainter& painter, const QColor& colour, int width) : painter_(painter) {
    // The painter keeps this pen after the CurvePen is gone, so the colour and width hold until
    // another CurvePen is made on the same painter.
    painter_.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  }
  void MoveTo(int x, int y) { at_ = {x, y}; }
  void LineTo(int x, int y) {
    painter_.drawLine(at_, QPoint(x, y));
    at_ = {x, y};
  }
  QPoint At() const { return at_; }

 private:
  QPainter& painter_;
  // An x of 0 means nothing drawn yet, and the plotting code answers it with a MoveTo to the left
  // edge at the first point's height.
  QPoint at_{0, 210};
};

void TFormQELRealResponse::SetResponseComputer(ResponseComputer compute) { g_compute = compute; }
void TFormQELRealResponse::SetSmoother(Smoother smooth) { g_smooth = smooth; }
void TFormQELRealResponse::SetClosedHook(std::function<void()> closed) { ClosedHook() = std::move(closed); }

TFormQELRealResponse::TFormQELRealResponse(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("TFormQELRealResponse"));
  // Qt does not delete the view on close; FormClose calls deleteLater itself.
  setAttribute(Qt::WA_DeleteOnClose, false);
  dataFolder_ = GetDataFolder();
  // A failed allocation shows a message, marks the view closed so loads and redraws return at
  // once, and closes it from the event loop through a zero-delay timer instead of inside the
  // constructor.
  try {
    filterMagnitude_.assign(kWorkSize + 1, 0.0f);
    gridLevels_.assign(2 * kWorkSize + 1, 0.0f);
    for (auto* v : {&pointFrequency_, &pointLevel_, &otherColumn_}) v->assign(kWorkSize + 1, 0.0f);
    for (auto* v : {&redFrequency_, &redLevel_, &greenFrequency_, &greenLevel_}) v->assign(kWorkSize / 2, 0.0f);
  } catch (const std::bad_alloc&) {
    ShowPlainMessage(QStringLiteral("QEL"), QStringLiteral("Memory allocation error."), true);
    closed_ = true;
    QTimer::singleShot(0, this, [this] { close(); });
  }
  // Loaded once; each redraw draws on a copy. A picture that cannot be read
  // gives a blank one of the shipped size, so the scale stays sound.
  background_.load(QString::fromStdString((std::filesystem::path(dataFolder_) / "Images" / "logx.bmp").string()));
  // A picture of zero height would make pixelsPerDb_ zero, and the mouse readout divides by it, so
  // such a picture is replaced too.
  if (background_.isNull() || background_.height() <= 0) {
    background_ = QImage(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    background_.fill(Qt::white);
  }
  // Converted after the fallback as well, so drawn_ and every copy of it share one pixel format.
  background_ = background_.convertToFormat(QImage::Format_RGB32);
  drawn_ = background_;
  const int width = background_.width(), height = background_.height();
  // A 70 dB span over the height: 3 px per dB for 210 px; Scale5dB halves the span to 35 dB.
  pixelsPerDb_ = height / 70.0;
  // The decades from 10 Hz to 24 kHz, log10(24000) - 1 = 3.38, share the width, less 2 px: 600 /
  // 3.38 - 2 is about 175.5 px per decade.
  pixelsPerDecade_ = width / (std::log10(24000.0) - 1) - 2;
  // The first bin of the graph's 10 Hz left edge: trunc(10 / 1.465) = 6.
  startBin_ = static_cast<int32_t>(10 / kBinWidth);
  // 87 for the 210 px picture; the blue curve uses this row, while red and green use the fixed
  // kCurveZeroRow whatever picture loaded.
  zeroDbRow_ = static_cast<int>(std::trunc(height * 3.0 / 7.0 - 3));
  BuildControls();
}

TFormQELRealResponse::~TFormQELRealResponse() { DetachControlHandlers(*this); }

void TFormQELRealResponse::BuildControls() {
  setWindowTitle(Str(kCaption));
  const int w = background_.width(), h = background_.height();
  const int left = 44, top = 14;
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(left, top, w, h);
  Image1->setPixmap(QPixmap::fromImage(drawn_));
  Image1->setMouseTracking(true);
  // The view filters Image1's events, so mouse moves over the graph update the readouts (see
  // eventFilter).
  Image1->installEventFilter(this);
  const int labelHeight = fontMetrics().height();
  // The level labels beside the rows every 30 px from the 0 dB row's -90.
  for (int i = 0; i < 8; ++i) {
    Label[i] = new QLabel(Str(kScale10Labels[i]), this);
    Label[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    Label[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Rows 30 px apart, from 90 px above the 0 dB row to 120 px below it: 10 dB apart at 3 px per
    // dB.
    const int row = top + static_cast<int>(kCurveZeroRow) - 90 + 30 * i;
    Label[i]->setGeometry(4, row - labelHeight / 2, left - 10, labelHeight);
  }
  // Frequency labels under the grid's decades.
  const double axisHz[5] = {10, 100, 1000, 10000, 20000};
  for (int i = 0; i < 5; ++i) {
    auto* label = new QLabel(Str(kFirstAxisLabel + i), this);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const int x = left + static_cast<int>((std::log10(axisHz[i]) - 1) * pixelsPerDecade_);
    // Keeps the last labels from running past the graph's right edge.
    label->setGeometry(std::min(x - 20, left + w - 40), top + h + 2, 40, labelHeight);
  }
  auto* hz = new QLabel(Str(kHz), this);
  hz->setGeometry(left + w + 4, top + h + 2, 30, labelHeight);
  hz->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  const int row = top + h + labelHeight + 10;
  auto group = [this, row](int x, int width) {
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(x, row, width, 58);
    return frame;
  };
  auto radio = [](QFrame* frame, int32_t id, int y, const char* name) {
    auto* box = new QRadioButton(Str(id), frame);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(8, y, frame->width() - 12, 22);
    return box;
  };
  QFrame* scale = group(left, 120);
  RadioBox5dB = radio(scale, kScale5, 6, "RadioBox5dB");
  RadioBox10dB = radio(scale, kScale10, 30, "RadioBox10dB");
  QFrame* smoothing = group(left + 128, 200);
  RadioBoxThird = radio(smoothing, kThird, 6, "RadioBoxThird");
  RadioBoxAccu = radio(smoothing, kAccu, 30, "RadioBoxAccu");
  QFrame* response = group(left + 336, 120);
  RadioBoxMulti = radio(response, kMulti, 6, "RadioBoxMulti");
  RadioBoxSingle = radio(response, kSingle, 30, "RadioBoxSingle");
  SetCheckedDetached(*RadioBox10dB, true);
  SetCheckedDetached(*RadioBoxThird, true);
  SetCheckedDetached(*RadioBoxMulti, true);

  // The cursor readouts.
  const int readoutX = left + 464;
  Label11 = new QLabel(this);
  Label11->setObjectName(QStringLiteral("Label11"));
  Label11->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label11->setGeometry(readoutX, row + 6, 60, 22);
  auto* hzUnit = new QLabel(Str(kHz), this);
  hzUnit->setGeometry(readoutX + 64, row + 6, 30, 22);
  Label9 = new QLabel(this);
  Label9->setObjectName(QStringLiteral("Label9"));
  Label9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label9->setGeometry(readoutX, row + 30, 60, 22);
  auto* dbUnit = new QLabel(Str(kDb), this);
  dbUnit->setGeometry(readoutX + 64, row + 30, 30, 22);

  ButtonClose = new QPushButton(Str(kClose), this);
  ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  const int windowWidth = left + w + 40;
  ButtonClose->setGeometry(windowWidth - 96, row + 64, 84, 28);
  setFixedSize(windowWidth, row + 64 + 28 + 12);

  // The scale buttons only rescale; the smoothing and response buttons reload, since they change
  // which file or which column is drawn.
  OnPreviewRadio(*RadioBox5dB, this, [this] { Scale5dB(); });
  OnPreviewRadio(*RadioBox10dB, this, [this] { Scale10dB(); });
  for (QRadioButton* box : {RadioBoxThird, RadioBoxAccu, RadioBoxMulti, RadioBoxSingle})
    OnPreviewRadio(*box, this, [this, box] { LoadNewResponse(box); });
  connect(ButtonClose, &QPushButton::clicked, this, [this] { CloseClick(); });
}

std::filesystem::path TFormQELRealResponse::ResultFolder() const {
  // "<setup base name>_Balivor" under "Setup Files" in the data folder.
  return std::filesystem::path(dataFolder_) / "Setup Files" / (GetSetupFileBaseName() + "_Balivor");
}

std::string TFormQELRealResponse::ResponseFilePath(int32_t key) const {
  // Third-octave reads ".gra", the accurate setting ".grr".
  const char* extension = RadioBoxThird->isChecked() ? ".gra" : ".grr";
  return (ResultFolder() / (std::to_string(key) + extension)).string();
}

void TFormQELRealResponse::LoadMeasuredResponse(int32_t key) {
  if (closed_) return;
  // The saved level is read only for the first node loaded, while currentKey_ is still 0; later
  // reloads keep it, so green's offset counts the editor's change from that first reading.
  if (currentKey_ == 0) {
    float measured = 0;  // the curves stand about 0 dB as the files give them
    ReadBalivorLevels(key, savedLevel_, measured);
  }
  currentKey_ = static_cast<uint32_t>(key);
  const std::string path = ResponseFilePath(key);
  std::vector<uint8_t> bytes;
  // An unreadable file sets responseFileMissing_, which stops red and green from drawing and the
  // scale buttons from redrawing; the arrays keep their previous data.
  if (!ReadRegularFile(path, kGraphFileMaxBytes, bytes)) {
    ShowPlainMessage(QStringLiteral("QEL"), QString::fromStdString("Cannot open input file (" + path + ").\n"), true);
    responseFileMissing_ = 1;
    return;
  }
  responseFileMissing_ = 0;
  redPrepared_ = 0;
  if (!resultChecked_) {
    // A node whose result the import could not take kept its old filters and
    // level: its measurement belongs to no setting it has, so it is not drawn.
    resultChecked_ = true;
    const std::filesystem::path result = ResultFolder() / ResultFileName(key);
    resultUnusable_ = !ResultFileUsable(result, key);
    if (resultUnusable_) {
      ShowPlainMessage(QStringLiteral("QEL"),
                       Str(kResultUnusable) + QStringLiteral(" (") + QString::fromStdString(result.string()) +
                           QStringLiteral(")."),
                       true);
    }
  }

  // The rows: frequency, MultiPoint and SinglePoint level.
  std::vector<float> frequency, multi, single;
  const char* p = reinterpret_cast<const char*>(bytes.data());
  for (const auto& [f, m, s] : ReadGraphRows<3>(p, p + bytes.size(), kMaxRows)) {
    frequency.push_back(f);
    multi.push_back(m);
    single.push_back(s);
  }
  // A measurement taken at one position only has both columns alike.
  const size_t compared = std::min<size_t>(frequency.size(), 100);
  // Only the first 100 rows are compared. On a match MultiPoint is disabled before SinglePoint is
  // run, so LoadNewResponse returns at once without reloading, and the code below reads the
  // SinglePoint column.
  if (compared > 0 && std::equal(multi.begin(), multi.begin() + compared, single.begin())) {
    RadioBoxMulti->setEnabled(false);
    SetCheckedDetached(*RadioBoxMulti, false);
    SetCheckedAndRun(*RadioBoxSingle, true, [this] { LoadNewResponse(RadioBoxSingle); });
  }
  const bool useMulti = RadioBoxMulti->isChecked();
  pointCount_ = static_cast<int32_t>(frequency.size());
  for (int32_t i = 0; i < pointCount_; ++i) {
    pointFrequency_[i] = frequency[i];
    // pointLevel_ holds the chosen column and otherColumn_ the other; gridLevels_ starts as the
    // raw points and the accurate setting overwrites it with the interpolated bins.
    pointLevel_[i] = std::max(useMulti ? multi[i] : single[i], kLowestLevel);
    otherColumn_[i] = std::max(useMulti ? single[i] : multi[i], kLowestLevel);
    gridLevels_[i] = pointLevel_[i];
  }
  if (!RadioBoxThird->isChecked()) InterpolateResponseToLinearGrid();
  RedrawResponseGraph(0);
}

void TFormQELRealResponse::InterpolateResponseToLinearGrid() {
  const int32_t count = pointCount_;
  if (count == 0) return;
  // Neighbour indices are clamped, so the first and last points stand in for the neighbours they
  // lack.
  auto at = [count](int32_t i) { return std::clamp(i, 0, count - 1); };
  std::vector<int32_t> hz(count);
  for (int32_t i = 0; i < count; ++i) hz[i] = TruncatedHz(pointFrequency_[i]);
  auto line = [&](int32_t a, int32_t b, int32_t e) {
    a = at(a);
    b = at(b);
    return OnLine(hz[a], pointLevel_[a], hz[b], pointLevel_[b], e);
  };
  int32_t p = 0;
  // Each point fills the bins from p up to its own frequency, then hands the first bin past it to
  // the next point, which writes that bin again. E.g. points at 90, 100 and 110 Hz: bin 68 (99 Hz)
  // lies between 90 and 110, so it takes the line through those two points. Bins above the last
  // point are left as they were.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t before = hz[at(i - 1)], here = hz[i], after = hz[at(i + 1)];
    for (int32_t j = p; j < kBins; ++j) {
      // Truncated hertz of bin j: bin 68 gives 1632000 / 16384 = 99.
      const int32_t e = j * 24000 / kBins;
      if (e > here) {
        // The first bin past this point takes the line through points i and i + 2, and the next
        // point's scan starts there.
        gridLevels_[j] = j == 0 ? 0.0f : line(i, i + 2, e);
        p = j;
        break;
      }
      // Bin 0 is always 0.
      if (j == 0) {
        gridLevels_[j] = 0.0f;
      } else if (before <= e && e <= after) {
        gridLevels_[j] = line(i - 1, i + 1, e);
      } else if (e < here) {
        // A bin outside both neighbours but below this point takes the line through points i - 2
        // and i.
        gridLevels_[j] = line(i - 2, i, e);
      }
    }
  }
}

void TFormQELRealResponse::RedrawResponseGraph(int mode) {
  (void)mode;
  if (closed_) return;
  // Each redraw starts from the clean background, so earlier curves never stay; blue, red and
  // green are painted in that order, so green lies on top.
  drawn_ = background_.copy();
  {
    QPainter painter(&drawn_);
    DrawFilterResponse(painter);
    DrawMeasuredResponse(painter);
    DrawOptimizedResponse(painter);
  }
  Image1->setPixmap(QPixmap::fromImage(drawn_));
}

void TFormQELRealResponse::DrawFilterResponse(QPainter& painter) {
  const bool subwoofer = IsSelectedSubwoofer();
  // With KeepFilterResponse set, the last magnitudes are reused; Compute fills kWorkSize / 2
  // points.
  if (!KeepFilterResponse) Compute(filterMagnitude_, kWorkSize / 2);
  CurvePen pen(painter, Qt::blue, 1);
  // A subwoofer starts at the bin of 100 Hz, trunc(100 / 1.465) = 68, and its frequency is then
  // scaled by 0.2 / 12.
  const int32_t first = subwoofer ? static_cast<int32_t>(100 / kBinWidth) : startBin_;
  int lastX = 0;
  for (int32_t b = first; b < kBins; ++b) {
    const float magnitude = filterMagnitude_[b];
    // Zero, negative and NaN magnitudes have no logarithm and are skipped, as are bins where
    // redFrequency_ has reached 20 kHz.
    if (!(magnitude > 0) || !(redFrequency_[b] < 20000)) continue;
    double f = b * kBinWidth;
    int x = 0;
    if (subwoofer) {
      f = f / 12 * 0.2;
      x = GraphPixel((std::log10(f) - 1) * pixelsPerDecade_ - 1);
    } else {
      x = GraphPixel((std::log10(f) - 1) * pixelsPerDecade_);
    }
    // 20 log10 of the magnitude in dB above zeroDbRow_: a magnitude of 0.5, about -6 dB, lands
    // about 18 px below row 87 on the 10 dB scale.
    const int y = GraphPixel(zeroDbRow_ - 20 * std::log10(magnitude) * pixelsPerDb_);
    // Frequencies under 10 Hz and points on the column last drawn are skipped; the first point
    // drawn starts from the left edge at its own height.
    if (f >= 10 && x != lastX) {
      if (pen.At().x() == 0) pen.MoveTo(0, y);
      pen.LineTo(x, y);
      lastX = x;
    }
  }
}

void TFormQELRealResponse::DrawMeasuredResponse(QPainter& painter) {
  if (responseFileMissing_ || resultUnusable_) return;
  const bool subwoofer = IsSelectedSubwoofer();
  // Red is prepared once per load; LoadMeasuredResponse clears redPrepared_, so plain redraws
  // reuse the arrays.
  if (!redPrepared_) {
    if (!KeepFilterResponse) {
      if (RadioBoxThird->isChecked()) {
        std::fill(redFrequency_.begin(), redFrequency_.end(), 0.0f);
        std::fill(redLevel_.begin(), redLevel_.end(), 0.0f);
        // Every raw point but the last is copied. redCount_ goes in as the bands factor, 4, and,
        // being passed by reference, is the count PlotPoints then draws.
        for (int32_t k = 0; k < pointCount_ - 1; ++k) {
          redFrequency_[k] = pointFrequency_[k];
          redLevel_[k] = pointLevel_[k];
        }
        redCount_ = static_cast<int32_t>(kBandsFactor);
        Smooth(redFrequency_, redLevel_, smoothingFraction_, redCount_, pointCount_);
      } else {
        // Accurate setting: each bin from 1 becomes a point at its own frequency with the grid
        // level one bin lower, or one bin higher for a subwoofer.
        for (int32_t b = 1; b < kBins; ++b) {
          redFrequency_[b] = static_cast<float>(b * kBinWidth);
          redLevel_[b] = gridLevels_[subwoofer ? b + 1 : b - 1];
        }
        redCount_ = kBins;
      }
    }
    redPrepared_ = 1;
  }
  CurvePen pen(painter, Qt::red, 1);
  PlotPoints(pen, redCount_, redFrequency_, redLevel_, 0, false);
}

void TFormQELRealResponse::DrawOptimizedResponse(QPainter& painter) {
  if (responseFileMissing_ || resultUnusable_) return;
  const bool subwoofer = IsSelectedSubwoofer();
  if (!KeepFilterResponse) {
    if (RadioBoxThird->isChecked()) {
      std::fill(greenFrequency_.begin(), greenFrequency_.end(), 0.0f);
      std::fill(greenLevel_.begin(), greenLevel_.end(), 0.0f);
      for (int32_t i = 1; i < pointCount_ - 1; ++i) {
        const float f = pointFrequency_[i];
        greenFrequency_[i] = f;
        // Row i reads the filter at bin i / 2 + 1. For a subwoofer, bin c is taken instead when
        // its magnitude is positive; c outside 1 to pointCount_ / 2 becomes 2. E.g. 50 Hz gives
        // trunc(50 x 57 / 1.465 + 100) = 2045, which with 31 rows is past 15, so bin 2.
        const float magnitude = filterMagnitude_[i / 2 + 1];
        if (!(magnitude > 0)) continue;
        double db = 20 * std::log10(magnitude);
        int64_t c = static_cast<int64_t>(std::clamp(std::trunc(f * 12 * 4.75 / kBinWidth + 100), -1.0, 1.0e9));
        if (c > pointCount_ / 2 || c <= 0) c = 2;
        if (subwoofer && filterMagnitude_[c] > 0) db = 20 * std::log10(filterMagnitude_[c]);
        greenLevel_[i] = static_cast<float>(pointLevel_[i] + db);
      }
      // As for red, greenCount_ starts at the bands factor and the smoother gets it by reference.
      greenCount_ = static_cast<int32_t>(kBandsFactor);
      Smooth(greenFrequency_, greenLevel_, smoothingFraction_, greenCount_, pointCount_);
    } else {
      for (int32_t b = 1; b < kBins; ++b) {
        const float magnitude = filterMagnitude_[b];
        if (!(magnitude > 0)) continue;
        const double f = b * kBinWidth;
        greenFrequency_[b] = static_cast<float>(f);
        double db = 20 * std::log10(magnitude);
        if (subwoofer) {
          // About 57 b + 100: bin 1 reads bin 157, and from bin 279 (57 x 279 + 100 = 16003) it
          // reads bin 1.
          int64_t c = static_cast<int64_t>(std::floor(f * 57 / kBinWidth) + 100);
          if (c < 0 || c > 16000) c = 1;
          if (filterMagnitude_[c] > 0) db = 20 * std::log10(filterMagnitude_[c]);
        }
        // The grid level, shifted one bin as for red, plus the filter's dB.
        greenLevel_[b] = static_cast<float>(gridLevels_[subwoofer ? b + 1 : b - 1] + db);
      }
      greenCount_ = kBins;
    }
  }
  CurvePen pen(painter, QColor(0, 128, 0), 2);
  // The measurement and the filters stand about the 0 dB row as the node was
  // calibrated; green moves by what the editor's level changed since the import.
  // Where red ends at 20 kHz, so does green.
  PlotPoints(pen, greenCount_, greenFrequency_, greenLevel_, SensitivityOffset - savedLevel_, true);
}

void TFormQELRealResponse::PlotPoints(CurvePen& pen, int32_t count, std::span<const float> freq,
                                      std::span<const float> level, double offset, bool startAtFirst) {
  const bool subwoofer = IsSelectedSubwoofer();
  const int width = drawn_.width();
  int lastX = 0;
  bool first = true, dropping = false;
  int dropY = 0;
  // Counting starts at 1, so element 0 is never plotted.
  for (int32_t k = 1; k < count; ++k) {
    const float f = freq[k];
    // The measured curve's frequencies bound both curves at 20 kHz.
    const float bound = redFrequency_[k];
    if (f > 0 && bound < 20000) {
      // Level plus offset in dB, measured up from kCurveZeroRow: -10 dB on the 10 dB scale gives
      // 87 + 30 = 117 before GraphPixel.
      int y = GraphPixel(kCurveZeroRow - (level[k] + offset) * pixelsPerDb_);
      const int x = GraphPixel((std::log10(f) - 1) * pixelsPerDecade_);
      if (f >= 10 && x != lastX) {
        // Only green moves to its first point; red gets the left-edge start below instead, so red
        // begins at x 0 and green at its first point.
        if (first && startAtFirst) pen.MoveTo(x, y);
        first = false;
        // Above 150 Hz a subwoofer's curve falls away 10 px a point.
        if (subwoofer && f > 150) {
          // The first point above 150 Hz keeps its own height, and each later one lies 10 px below
          // the one before, whatever its level.
          dropY = dropping ? dropY + 10 : y;
          dropping = true;
          y = dropY;
        }
        if (pen.At().x() == 0) pen.MoveTo(0, y);
        pen.LineTo(x, y);
        lastX = x;
      }
    }
    // Each index where red has passed 20 kHz draws from the pen to the right edge 5 px lower, so
    // repeated ones step down 5 px each.
    if (bound > 20000) pen.LineTo(width, pen.At().y() + 5);
  }
}

void TFormQELRealResponse::Scale5dB() {
  for (int i = 0; i < 8; ++i) Label[i]->setText(Str(kScale5Labels[i]));
  // A 35 dB span: 6 px per dB for 210 px. KeepFilterResponse = 1 keeps the arrays, so the redraw
  // only re-plots them.
  pixelsPerDb_ = drawn_.height() / 35.0;
  KeepFilterResponse = 1;
  if (!responseFileMissing_) RedrawResponseGraph(0);
}

void TFormQELRealResponse::Scale10dB() {
  for (int i = 0; i < 8; ++i) Label[i]->setText(Str(kScale10Labels[i]));
  // Back to 70 dB, 3 px per dB for 210 px, again reusing the prepared arrays.
  pixelsPerDb_ = drawn_.height() / 70.0;
  KeepFilterResponse = 1;
  if (!responseFileMissing_) RedrawResponseGraph(0);
}

void TFormQELRealResponse::LoadNewResponse(QRadioButton* clicked) {
  // With one position measured SinglePoint is all there is: choosing it changes nothing.
  if (clicked == RadioBoxSingle && !RadioBoxMulti->isEnabled()) return;
  // Both flags are cleared so that the reload recomputes the filter, red and green;
  // LoadMeasuredResponse takes the file from the smoothing button and the column from the response
  // button.
  redPrepared_ = 0;
  KeepFilterResponse = 0;
  LoadMeasuredResponse(static_cast<int32_t>(currentKey_));
}

void TFormQELRealResponse::Image1MouseMove(int x, int y) {
  // Inverts the x mapping, 10^(x / pixels per decade + 1): x 0 reads 10 Hz, and x 175 reads about
  // 99 Hz at 175.5 px per decade.
  Label11->setText(QString::number(static_cast<int64_t>(std::trunc(std::pow(10.0, x / pixelsPerDecade_ + 1)))));
  char text[32];
  // Inverts the row mapping about kCurveZeroRow, plus 1: y 87 reads 1.0.
  std::snprintf(text, sizeof text, "%.1f", (kCurveZeroRow - y) / pixelsPerDb_ + 1);
  Label9->setText(QString::fromLatin1(text));
}

bool TFormQELRealResponse::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseMove) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    Image1MouseMove(at.x(), at.y());
  }
  // The event is always passed on, so the label still handles it itself.
  return QWidget::eventFilter(watched, event);
}

void TFormQELRealResponse::CloseClick() { close(); }

void TFormQELRealResponse::keyPressEvent(QKeyEvent* event) {
  // QWidget handles any key that OpenHelpOnF1 does not take.
  if (!OpenHelpOnF1(*event, "TFormQELRealResponse")) QWidget::keyPressEvent(event);
}

void TFormQELRealResponse::closeEvent(QCloseEvent* event) {
  // The close is always accepted; FormClose then tears the view down.
  event->accept();
  FormClose();
}

void TFormQELRealResponse::FormClose() {
  // The editors stop driving a view that is gone.
  if (ClosedHook()) ClosedHook()();
  closed_ = true;
  // closed_ is set before the arrays are emptied, so LoadMeasuredResponse and RedrawResponseGraph
  // return before touching them.
  for (auto* v : {&filterMagnitude_, &gridLevels_, &pointFrequency_, &pointLevel_, &otherColumn_, &redFrequency_,
                  &redLevel_, &greenFrequency_, &greenLevel_})
    *v = {};
  // The page registry's entry for this view is cleared before deleteLater.
  ClearPageVariable(PageClass::QELRealResponse, this);
  deleteLater();
}
