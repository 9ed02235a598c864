// What a person sees of the response view in the program's skin: a two-way
// loudspeaker with an LF notch at 60 Hz, -6 dB, over a flat measurement with
// a +8 dB room mode at 60 Hz. The grabs go to the screenshots folder.

#include <QLabel>
#include <QRadioButton>
#include <cmath>

#include "engine/setup_model.h"
#include "engine/state.h"
#include "tests/calibration/response_view_fixture.h"
#include "tests/editors/editor_look.h"

namespace {

using ResponseViewLookTest = ResponseViewFixture<EditorLookTest>;

// The demo's two-way "Mirel" with all filters flat but LF Notch 1: 60 Hz, -6 dB, Q 4.
void NotchOnly() {
  LoudspeakerRecord& mirel = EngineState().twoWay.at(0);
  mirel.level = 0.0f;
  for (int i = 0; i < 6; ++i) mirel.notchGain[i] = 0.0f;
  for (int i = 0; i < 2; ++i) mirel.hfShelfGain[i] = mirel.lfShelfGain[i] = 0.0f;
  mirel.notchFreq[1] = 60;
  mirel.notchGain[1] = -6.0f;
  mirel.notchQ[1] = 4.0f;
}

// The middle row of a colour in a column; -1 without it.
int RowOf(const QImage& picture, int x, QRgb colour) {
  int sum = 0, n = 0;
  for (int y = 0; y < picture.height(); ++y)
    if (picture.pixel(x, y) == colour) sum += y, ++n;
  return n ? sum / n : -1;
}

TEST_F(ResponseViewLookTest, NotchOverARoomMode) {
  Start(DemoVariant("notch.qel", NotchOnly));
  WriteResponse(
      kMirelKey, ".gra",
      [](double f) { return f > 0 ? 8.0 * std::exp(-0.5 * std::pow(std::log2(f / 60.0) / 0.2, 2)) : 0.0; },
      [](double) { return 0.0; });
  TFormQELRealResponse* view = OpenView(kMirelKey);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(view->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Interactive Response Editor"));
  EXPECT_TRUE(view->RadioBox10dB->isChecked());
  EXPECT_TRUE(view->RadioBoxThird->isChecked());
  EXPECT_TRUE(view->RadioBoxMulti->isChecked() && view->RadioBoxMulti->isEnabled());
  const char* labels[8] = {"+30", "+20", "+10", "0", "-10", "-20", "-30", "-40"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(view->Label[i]->text(), QString::fromLatin1(labels[i]));
  view->Image1MouseMove(ColumnOf(*view, 60.0), 63);
  GrabScreenshot(*view, "response_view_notch.png");
  ExpectChildrenInsideParents(*view);
  for (const QLabel* label : view->findChildren<QLabel*>()) {
    if (label->isHidden() || label->text().isEmpty() || !label->pixmap().isNull()) continue;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << "'" << label->text().toStdString() << "'";
  }
  for (const QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 24, button->width())
        << "'" << button->text().toStdString() << "'";
  }

  const int at60 = ColumnOf(*view, 60.0), at1k = ColumnOf(*view, 1000.0);
  const QImage picture = view->Picture();
  const int red = RowOf(picture, at60, kRed), blue = RowOf(picture, at60, kBlue), green = RowOf(picture, at60, kGreen);
  ASSERT_GT(red, 0);
  ASSERT_GT(blue, 0);
  ASSERT_GT(green, 0);
  EXPECT_LT(red, 87 - 9) << "the mode's bump, smoothed";
  EXPECT_GT(blue, 87 + 9) << "the notch's dip";
  EXPECT_LT(std::abs(green - 87), std::abs(red - 87)) << "green flatter than red";
  EXPECT_EQ(RowOf(picture, at1k, kRed), -1) << "green covers red where both are flat";
  EXPECT_NEAR(RowOf(picture, at1k, kGreen), 87, 1);

  // At 5 dB/div the curves stand twice as far from the 0 dB row.
  view->RadioBox5dB->click();
  GrabScreenshot(*view, "response_view_notch_5db.png");
  const QImage tall = view->Picture();
  EXPECT_NEAR(87 - RowOf(tall, at60, kRed), 2 * (87 - red), 2);
  EXPECT_NEAR(RowOf(tall, at60, kBlue) - 87, 2 * (blue - 87), 2);
  EXPECT_EQ(view->Label[0]->text(), QStringLiteral("+15"));
}

// A subwoofer the calibration trimmed to -18 dB, its room mode at 40 Hz
// under its notch: at 5 dB/div the curves stand about the 0 dB row, the
// optimised one flattened, as the calibration window's result graph shows
// them.
TEST_F(ResponseViewLookTest, TrimmedSubwooferAboutZeroDb) {
  Start();
  for (SubwooferRecord& sub : EngineState().subwoofers)
    if (sub.key == kSubKey) sub.level = -18.0f;
  WriteLevels(kSubKey, -18.0f, -18.0f);
  WriteResponse(
      kSubKey, ".gra",
      [](double f) { return f > 0 ? 6.0 * std::exp(-0.5 * std::pow(std::log2(f / 40.0) / 0.15, 2)) : 0.0; },
      [](double) { return 0.0; });
  TFormQELSubwooferSetup* sub = OpenSubwooferEditor(kSubKey);
  ASSERT_NE(sub, nullptr);
  sub->OpenInteractiveEditor();
  TFormQELRealResponse* view = View();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(dialogs.shown.empty());
  EXPECT_DOUBLE_EQ(view->SensitivityOffset, -18.0);
  view->RadioBox5dB->click();
  GrabScreenshot(*view, "response_view_subwoofer_trim.png");
  const QImage picture = view->Picture();
  const int at40 = ColumnOf(*view, 40.0), at80 = ColumnOf(*view, 80.0);
  const int red = RowOf(picture, at40, kRed), green = RowOf(picture, at40, kGreen);
  ASSERT_GT(red, 0);
  ASSERT_GT(green, 0);
  const double perDb = view->PixelsPerDb();
  EXPECT_LT(red, 87 - 3 * perDb) << "the mode's bump, smoothed";
  EXPECT_LT(std::abs(green - 87), std::abs(red - 87)) << "green flatter than red";
  EXPECT_NEAR(RowOf(picture, at80, kGreen), 87, 1.5 * perDb) << "on the 0 dB row, not 18 dB below it";
}

}  // namespace
