// The image list the group tree and the System Setup editor's lists draw
// from: every index they use is a distinct 16 x 16 picture, the offline
// records are grey, the rest of the list is empty.

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <utility>

#include "shell/image_list.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/look_checks.h"

namespace {

constexpr int kUsed[] = {ImageList::kCable,          ImageList::kOnlineLoudspeaker, ImageList::kActiveGroup,
                         ImageList::kGroup,          ImageList::kChannel,           ImageList::kOnlineSubwoofer,
                         ImageList::kOfflineSubwoofer, ImageList::kOfflineLoudspeaker, ImageList::kOutLoudspeaker,
                         ImageList::kChannelOut,       ImageList::kOutSubwoofer};

// Pixels of a clear red: the cross on the groups page's "out" images.
int RedInk(const QImage& image) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int hue = c.hsvHue();
      if (c.alpha() >= 64 && c.hsvSaturation() > 120 && (hue < 15 || hue > 345)) ++red;
    }
  }
  return red;
}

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
  // "Out" is the member's picture under a red cross.
  for (auto [in, out] : {std::pair{ImageList::kOnlineLoudspeaker, ImageList::kOutLoudspeaker},
                         std::pair{ImageList::kChannel, ImageList::kChannelOut},
                         std::pair{ImageList::kOnlineSubwoofer, ImageList::kOutSubwoofer}}) {
    EXPECT_EQ(RedInk(pictures[in]), 0) << in;
    EXPECT_GT(RedInk(pictures[out]), 12) << out;
  }
  for (int index : {-1, 0, 2, 3, 4, 11, 16}) EXPECT_TRUE(ImageListIcon(index).isNull()) << index;

  // One sheet of them, eight times enlarged, to look at.
  QImage sheet(136 * static_cast<int>(std::size(kUsed)) - 8, 16 * 8, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int x = 0;
  for (int index : kUsed) {
    p.drawImage(QRect(x, 0, 128, 128), pictures[index]);
    x += 136;
  }
  p.end();
  SaveScreenshot(sheet, "image_list.png");
}

}  // namespace
