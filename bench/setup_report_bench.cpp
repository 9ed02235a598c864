// The file report of a 123-node setup (41 subwoofers, 41 two-ways, 41
// three-ways) in demo mode: read, written out and shown in its window, set
// against putting the finished text into a like plain-text box in the same
// run. The report sets its text once, so the two stay close; appending line
// by line would redo the layout per line and show here as a large ratio.

#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "bench/shell_bench_support.h"
#include "bench/wall_time.h"
#include "shell/message_boxes.h"
#include "shell/setup_report.h"

namespace {

constexpr int kPerKind = 41;
constexpr double kTargetRatio = 1.5;

// A refusal must not leave a modal box waiting in a benchmark: it is counted instead.
class CountingDialogs final : public MessageDialogs {
 public:
  Answer Show(Kind, int32_t, const QString&, const QString&) override {
    ++shown;
    return Answer::Ok;
  }
  int shown = 0;
};

// 41 two-ways and 41 subwoofers found on the network, 41 three-ways added as
// records, saved as a setup file; then demo mode, as the recent-setups page reports from.
std::string WriteReportSetup() {
  const std::vector<LoudspeakerRecord> twoWay = EngineState().twoWay;
  for (int i = 0; i < kPerKind; ++i) {
    LoudspeakerRecord r = twoWay.at(static_cast<size_t>(i));
    SetFieldText(r.model, "Hapsu");
    SetFieldText(r.name, "Three " + std::to_string(i + 1));
    r.key = 300000 + i;
    AppendLoudspeakerRecord(kKindWordThreeWay, r);
  }
  const std::string path = GetSetupFilesFolder() + "report.qel";
  return SaveSetupFile(path) ? path : std::string();
}

// A box set up as the report's memo.
void LikeTheMemo(QPlainTextEdit& edit, const QPlainTextEdit& memo) {
  edit.setReadOnly(true);
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit.setFont(memo.font());
  edit.resize(memo.size());
}

void BM_FileReportAgainstSetText(benchmark::State& state) {
  BenchFolder home;
  BenchNetwork net(2 * kPerKind, 1, true, BenchNodes{SimNodeKind::TwoWay, 65, kPerKind});
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  const std::string path = WriteReportSetup();
  if (path.empty()) {
    state.SkipWithError("the setup could not be written");
    return;
  }
  EndStartupScan();
  SetOffline(true);
  CountingDialogs dialogs;
  SetDialogs(&dialogs);

  std::vector<double> reportMs, setTextMs;
  int lines = 0, sections = 0;
  bool opened = true;
  for (auto _ : state) {
    QString text;
    QSize memoSize;
    double shownMs = -1;
    {
      TFormQELSetupContent report(*main);
      report.ReportFromFile = 1;
      report.ReportFileName = QString::fromStdString(path);
      const WallClock::time_point start = WallClock::now();
      // The first turn of the window's loop: built and shown.
      QTimer::singleShot(0, &report, [&] {
        shownMs = MsSince(start);
        text = report.Memo->toPlainText();
        memoSize = report.Memo->size();
        report.ButtonOk->click();
      });
      report.exec();
      if (shownMs < 0) {
        opened = false;
        break;
      }
      reportMs.push_back(shownMs);

      QPlainTextEdit baseline;
      LikeTheMemo(baseline, *report.Memo);
      const WallClock::time_point set = WallClock::now();
      baseline.setPlainText(text);
      baseline.show();
      setTextMs.push_back(MsSince(set));
    }
    lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    sections = static_cast<int>(text.count(QString(62, QLatin1Char('*'))));
  }
  SetDialogs(nullptr);
  if (!opened || dialogs.shown > 0) {
    state.SkipWithError("the report was refused");
    main.reset();
    return;
  }
  const double report = Median(reportMs), setText = Median(setTextMs);
  state.counters["report_ms"] = report;
  state.counters["settext_ms"] = setText;
  state.counters["ratio"] = setText > 0 ? report / setText : 0;
  state.counters["target_ratio"] = kTargetRatio;
  state.counters["lines"] = lines;
  state.counters["sections"] = sections;
  main.reset();
}
BENCHMARK(BM_FileReportAgainstSetText)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
