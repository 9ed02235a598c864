// The reference picture, offscreen: which grid it starts from, the blue
// stored curve on it, its copy on disk, and a failed write that loses
// neither the old copy nor the picture in memory.

#include "editors/reference_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "editors/graph_painters.h"
#include "engine/atomic_file.h"
#include "engine/eq_response.h"
#include "engine/state.h"
#include "tests/shell/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

const GraphLayout& g = kLoudspeakerGraph;

class ReferencePictureTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  void TearDown() override { SetAtomicWriteFailHook(nullptr); }

  std::string Data() const { return folder.Path().string() + "/"; }
  std::string Grid() const { return Data() + kGridPictureFile; }
  std::string Cached() const { return Data() + kReferencePictureFile; }
  void SaveGrid(const QImage& image) {
    fs::create_directories(folder.Path() / "Images");
    ASSERT_TRUE(image.save(QString::fromStdString(Grid()), "BMP"));
  }

  TempFolder folder;
};

// A flat response: 0 dB everywhere, on the 0 dB row.
const std::vector<double> kFlat(16384, 1.0);

int Count(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

// Either graph's grid: a missing file, or one that is not the plot's
// (the 400 x 200 stand-in of older installs), gives the painter's grid.
TEST_F(ReferencePictureTest, AMissingOrForeignGridGivesThePaintersGrid) {
  for (const GraphPictures& pictures : {kLoudspeakerPictures, kSubwooferPictures}) {
    const std::string grid = Data() + pictures.gridFile;
    const QImage painted = PaintGrid(pictures.layout);
    struct Case {
      const char* what;
      std::function<void()> place;
    } cases[] = {
        {"absent, no Images folder", [] {}},
        {"absent", [&] { fs::create_directories(folder.Path() / "Images"); }},
        {"not a bitmap", [&] { WriteFile(grid, "BM not really"); }},
        {"a folder", [&] { fs::create_directories(grid); }},
        {"400 x 200", [&] {
           QImage wide(400, 200, QImage::Format_RGB32);
           wide.fill(Qt::red);
           fs::create_directories(folder.Path() / "Images");
           ASSERT_TRUE(wide.save(QString::fromStdString(grid), "BMP"));
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pictures.gridFile) + ", " + c.what);
      fs::remove_all(folder.Path() / "Images");
      c.place();
      EXPECT_EQ(LoadGridPicture(pictures.layout, grid), painted);
      ReferencePicture picture(pictures);
      std::string error;
      picture.Rebuild(Data(), {}, &error);  // no curve: the grid alone
      EXPECT_EQ(picture.Background(), painted) << error;
    }
  }
}

TEST_F(ReferencePictureTest, TheUsersGridOfThePlotsSizeIsDrawnOn) {
  QImage own(g.plotWidth, g.plotHeight, QImage::Format_RGB32);
  own.fill(QColor(250, 240, 200));
  SaveGrid(own);
  ReferencePicture picture;
  ASSERT_TRUE(picture.Rebuild(Data(), kFlat));
  const QImage kept = picture.Background();
  EXPECT_EQ(kept.pixel(5, 150), own.pixel(5, 150));
  EXPECT_EQ(kept.pixel(5, ZeroDbRow(g)), kStoredCurve.rgb());
}

TEST_F(ReferencePictureTest, TheStoredCurveIsBlueOnTheKeptPictureAndItsCopyOnDisk) {
  fs::create_directories(folder.Path() / "Images");
  ReferencePicture picture;
  EXPECT_EQ(picture.Background(), PaintGrid(g)) << "before the first rebuild";
  std::string error;
  ASSERT_TRUE(picture.Rebuild(Data(), kFlat, &error)) << error;

  const QImage kept = picture.Background();
  EXPECT_EQ(Count(kept, kWorkingCurve.rgb()), 0);
  int blue = 0;
  for (int y = 0; y < kept.height(); ++y)
    for (int x = 0; x < kept.width(); ++x)
      if (kept.pixel(x, y) == kStoredCurve.rgb()) {
        ++blue;
        EXPECT_TRUE(y >= 48 && y <= 50) << x << "," << y;
      }
  EXPECT_GE(blue, 2 * (g.plotWidth - 10)) << "a 2-pixel line across the plot";

  const QImage onDisk(QString::fromStdString(Cached()));
  ASSERT_FALSE(onDisk.isNull());
  EXPECT_EQ(onDisk.convertToFormat(QImage::Format_RGB32), kept);

  // Later redraws draw on a copy: the kept picture stays as it was.
  QImage scratch = picture.Background();
  scratch.fill(Qt::black);
  EXPECT_EQ(picture.Background(), kept);
}

TEST_F(ReferencePictureTest, AFailedWriteIsReportedAndLosesNothing) {
  WriteFile(Cached(), "old reference");
  SetAtomicWriteFailHook([](AtomicWriteStep step) { return step == AtomicWriteStep::Rename ? EACCES : 0; });
  ReferencePicture picture;
  std::string error;
  EXPECT_FALSE(picture.Rebuild(Data(), kFlat, &error));
  EXPECT_NE(error.find(Cached()), std::string::npos) << error;
  std::ifstream in(Cached(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old reference");
  EXPECT_GT(Count(picture.Background(), kStoredCurve.rgb()), 0) << "the picture is kept for the redraws";
}

// The subwoofer's picture: its own grid and file, a stored notch at 40 Hz,
// the curve red from the crossover's bin on, and the working copy green
// below the crossover over it.
TEST_F(ReferencePictureTest, SubwooferCurveIsRedAboveTheCrossover) {
  const GraphLayout& sub = kSubwooferGraph;
  ResetEngineState();
  SubwooferEditBuffer& copy = EngineState().editSubwoofer;
  for (int n = 0; n < 4; ++n) copy.notchFreq[n] = 60, copy.notchGain[n] = 0.0f, copy.notchQ[n] = 5.0f;
  copy.notchFreq[0] = 40, copy.notchGain[0] = -6.0f;
  std::vector<double> stored(kSubwooferResponseBins);
  ASSERT_TRUE(ComputeSubwooferResponse(stored));
  copy.notchGain[0] = -9.0f;
  std::vector<double> working(kSubwooferResponseBins);
  ASSERT_TRUE(ComputeSubwooferResponse(working));
  ResetEngineState();

  // The user's own Sublog.bmp of the plot's size is drawn on; the loudspeaker's grid is not.
  QImage own(sub.plotWidth, sub.plotHeight, QImage::Format_RGB32);
  own.fill(QColor(250, 240, 200));
  fs::create_directories(folder.Path() / "Images");
  ASSERT_TRUE(own.save(QString::fromStdString(Data() + kSubwooferGridPictureFile), "BMP"));
  WriteFile(Grid(), "not the subwoofer's");

  const int crossover = AboveCrossoverBin(7);  // 85 Hz: red from column 251
  ReferencePicture picture(kSubwooferPictures);
  std::string error;
  ASSERT_TRUE(picture.Rebuild(Data(), stored, &error, crossover)) << error;
  const QImage kept = picture.Background();
  EXPECT_EQ(kept.pixel(5, 150), own.pixel(5, 150));
  const QRgb red = kAboveCrossoverCurve.rgb();
  for (int y = 0; y < sub.plotHeight; ++y)
    for (int x = 0; x < sub.plotWidth; ++x) {
      if (kept.pixel(x, y) == kStoredCurve.rgb()) {
        EXPECT_LE(x, 251) << x << "," << y;
      } else if (kept.pixel(x, y) == red) {
        EXPECT_GE(x, 250) << x << "," << y;
      }
    }
  EXPECT_EQ(kept.pixel(251, ZeroDbRow(sub)), red);
  const int lastColumn = MarkerColumn(sub, (kSubwooferCurveEnd - 1) * kSubwooferHzPerBin) - sub.plotLeft;
  EXPECT_EQ(kept.pixel(lastColumn, ZeroDbRow(sub)), red) << "the last bin, 147 Hz";
  EXPECT_EQ(kept.pixel(lastColumn + 2, ZeroDbRow(sub)), own.pixel(lastColumn + 2, ZeroDbRow(sub))) << "nothing beyond it";
  const int notch = MarkerColumn(sub, 40) - sub.plotLeft;
  // The notch's lowest row, 10 rows a dB (a bin lies near, not on, 40 Hz).
  const auto deepest = [&](const QImage& image, QRgb colour) {
    int row = -1;
    for (int y = 0; y < sub.plotHeight; ++y)
      if (image.pixel(notch, y) == colour) row = y;
    return row;
  };
  EXPECT_NEAR(deepest(kept, kStoredCurve.rgb()), ZeroDbRow(sub) + 60, 2) << "-6 dB at 40 Hz";

  const QImage onDisk(QString::fromStdString(Data() + kSubwooferReferencePictureFile));
  ASSERT_FALSE(onDisk.isNull());
  EXPECT_EQ(onDisk.convertToFormat(QImage::Format_RGB32), kept);
  EXPECT_FALSE(fs::exists(Cached())) << "the loudspeaker's copy is not touched";

  const QImage redrawn = picture.WithWorkingCurve(working, crossover);
  EXPECT_NEAR(deepest(redrawn, kWorkingCurve.rgb()), ZeroDbRow(sub) + 90, 2) << "-9 dB at 40 Hz";
  EXPECT_EQ(deepest(redrawn, kStoredCurve.rgb()), deepest(kept, kStoredCurve.rgb())) << "green leaves blue";
  EXPECT_EQ(redrawn.pixel(MarkerColumn(sub, 12) - sub.plotLeft, ZeroDbRow(sub)), kWorkingCurve.rgb());
  EXPECT_EQ(redrawn.pixel(lastColumn, ZeroDbRow(sub)), red);
  EXPECT_EQ(picture.Background(), kept) << "the redraw draws on a copy";
}

}  // namespace
