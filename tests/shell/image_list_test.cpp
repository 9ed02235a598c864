// The image list the group tree and the System Setup editor's lists draw
// from: every index they use is a distinct 16 x 16 picture, the offline
// records are grey, the rest of the list is empty.

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "shell/image_list.h"
#include "tests/shell/shell_fixture.h"

namespace {

constexpr int kUsed[] = {ImageList::kCable,          ImageList::kOnlineLoudspeaker, ImageList::kActiveGroup,
                         ImageList::kGroup,          ImageList::kChannel,           ImageList::kOnlineSubwoofer,
                         ImageList::kOfflineSubwoofer, ImageList::kOfflineLoudspeaker};

QImage Picture(int index) {
  return ImageListIcon(index).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels with paint on them, and those of them with a clear hue.
struct Ink {
  int painted = 0;
  int coloured = 0;
};
Ink InkOf(const QImage& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 64) continue;
      ++ink.painted;
      if (c.hsvSaturation() > 80) ++ink.coloured;
    }
  }
  return ink;
}

TEST(ImageListTest, EveryUsedIndexIsItsOwnPictureAndOfflineRecordsAreGrey) {
  App();
  std::map<int, QImage> pictures;
  for (int index : kUsed) {
    const QImage image = Picture(index);
    ASSERT_EQ(image.size(), QSize(16, 16)) << index;
    EXPECT_GT(InkOf(image).painted, 12) << index << ": something is drawn";
    for (const auto& [other, picture] : pictures) EXPECT_NE(image, picture) << index << " looks like " << other;
    pictures[index] = image;
  }
  // Grey says offline: the online pictures carry colour, the offline ones none.
  for (int index : {ImageList::kOfflineLoudspeaker, ImageList::kOfflineSubwoofer}) {
    EXPECT_EQ(InkOf(pictures[index]).coloured, 0) << index;
  }
  for (int index : {ImageList::kOnlineLoudspeaker, ImageList::kOnlineSubwoofer, ImageList::kCable}) {
    EXPECT_GT(InkOf(pictures[index]).coloured, 0) << index;
  }
  for (int index : {-1, 0, 2, 3, 4, 6, 10, 11, 13, 16}) EXPECT_TRUE(ImageListIcon(index).isNull()) << index;

  // One sheet of them, eight times enlarged, to look at.
  QImage sheet(16 * 8 * 8 + 7 * 8, 16 * 8, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int x = 0;
  for (int index : kUsed) {
    p.drawImage(QRect(x, 0, 128, 128), pictures[index]);
    x += 136;
  }
  p.end();
  const std::filesystem::path folder = QEL_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(sheet.save(QString::fromStdString((folder / "image_list.png").string())));
}

}  // namespace
