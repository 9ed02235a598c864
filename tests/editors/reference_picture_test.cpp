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

TEST_F(ReferencePictureTest, AMissingOrForeignGridGivesThePaintersGrid) {
  const QImage painted = PaintGrid(g);
  struct Case {
    const char* what;
    std::function<void()> place;
  } cases[] = {
      {"absent, no Images folder", [] {}},
      {"absent", [&] { fs::create_directories(folder.Path() / "Images"); }},
      {"not a bitmap", [&] { WriteFile(Grid(), "BM not really"); }},
      {"a folder", [&] { fs::create_directories(Grid()); }},
      {"400 x 200", [&] {
         QImage wide(400, 200, QImage::Format_RGB32);
         wide.fill(Qt::red);
         SaveGrid(wide);
       }},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder.Path() / "Images");
    c.place();
    EXPECT_EQ(LoadGridPicture(g, Grid()), painted) << c.what;
    ReferencePicture picture;
    std::string error;
    picture.Rebuild(Data(), {}, &error);  // no curve: the grid alone
    EXPECT_EQ(picture.Background(), painted) << c.what << " (" << error << ")";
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

}  // namespace
