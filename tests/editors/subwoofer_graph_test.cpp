// The subwoofer editor's response graph: markers, drags, typed notches, the curve.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/drag_cursor.h"
#include "editors/drag_handle.h"
#include "engine/acoustic_editor.h"
#include "engine/setup_file.h"
#include "engine/state.h"
#include "shell/typed_field.h"
#include "tests/editors/graph_test_support.h"

namespace {

constexpr QRgb kGreen = kGreenPixel;
constexpr QRgb kBlue = kBluePixel;
// Colours are matched by exact QRgb equality, so a blended or anti-aliased pixel counts as no
// colour at all.
constexpr QRgb kRed = 0xFFFF0000;

// Every marker column and gain row below is computed against this one layout, so the expectations
// move with it.
const GraphLayout& G() { return kSubwooferGraph; }

// One notch as read back from the engine's working copy, compared field by field in the tests.
struct Notch {
  int32_t hz = 0;  // whole hertz, as the record keeps it
  Db db;
  Q q;
};
// If GetSubwooferNotch fails, the failure is recorded but the test goes on, and the notch keeps hz
// 0 with default gain and Q.
Notch NotchOf(int n) {
  Notch f;
  Hz hz;
  EXPECT_TRUE(GetSubwooferNotch(n, hz, f.db, f.q));
  f.hz = WholeHz(hz);
  return f;
}

// Image2 is the widget that shows the plot, so this is the picture that was last drawn.
QImage PlotOf(const TFormQELSubwooferSetup& e) { return PlotPicture(*e.Image2); }

// The rows of a colour in one plot column, top first.
std::vector<int> RowsOf(const QImage& image, int x, QRgb colour) {
  // Rows come out in ascending order, so front() is the topmost pixel of the colour and back() the
  // lowest. An absent colour gives an empty vector.
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(x, y) == colour) rows.push_back(y);
  }
  return rows;
}

// The first and last plot columns holding a colour.
std::pair<int, int> ColumnsOf(const QImage& image, QRgb colour) {
  // Starting at width and -1 means a colour found nowhere comes back as {width, -1}. Each column
  // is a full RowsOf scan, so the cost is width × height.
  int first = image.width(), last = -1;
  for (int x = 0; x < image.width(); ++x) {
    if (RowsOf(image, x, colour).empty()) continue;
    first = std::min(first, x);
    last = x;
  }
  return {first, last};
}

// The other curve may reach column 251 and no further, so the two colours share at most the pen's
// two columns, 250 and 251.
void ExpectRedFrom251(const QImage& plot, QRgb below) {
  EXPECT_EQ(ColumnsOf(plot, kRed).first, 250);
  EXPECT_FALSE(RowsOf(plot, 251, kRed).empty());
  EXPECT_LE(ColumnsOf(plot, below).second, 251);
}

}  // namespace

class SubwooferGraphTest : public GraphTestBase {
 protected:
  // The editor pointer is only checked with EXPECT, so the reference is built whatever the check
  // finds.
  TFormQELSubwooferSetup& OpenDemo() {
    OpenInDemo(EditorsSetup());
    TFormQELSubwooferSetup* e = OpenSubwooferEditor(kSubKey);
    EXPECT_NE(e, nullptr);
    return *e;
  }
  // Sub answers on the simulated network, with loudspeakers up to `nodes` nodes in all.
  TFormQELSubwooferSetup* OpenOnSimulator(int nodes) {
    // The subwoofer and every loudspeaker share position 0. Each loudspeaker gets its own key,
    // 500000 + i.
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", static_cast<uint32_t>(kSubKey)});
    for (int i = 1; i < nodes; ++i) {
      network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", static_cast<uint32_t>(500000 + i)});
    }
    OpenOnline(EditorsSetup());
    // After a fatal failure in OpenOnline this returns null, and the caller's ASSERT_NE then ends
    // the test.
    if (HasFatalFailure()) return nullptr;
    // Every placed node must have a nonzero address, so a count short of `nodes` means some node
    // was never addressed.
    int addressed = 0;
    for (const SimNode& node : network->Nodes()) addressed += node.address != 0;
    EXPECT_EQ(addressed, nodes);
    return OpenSubwooferEditor(kSubKey);
  }

  // Sets the cursor the editor reads and runs one position-timer step directly, so a drag step
  // happens without waiting for the timer.
  void Tick(TFormQELSubwooferSetup& e, QPoint to) {
    cursor = to;
    e.Timer_PositionTimer();
  }

};

TEST_F(SubwooferGraphTest, OpeningPlacesTheMarkersAndFocusesNotch1) {
  TFormQELSubwooferSetup& e = OpenDemo();
  // Gain and Q are shown with one decimal, frequency as a whole number.
  const Notch expected[] = {{40, Db(-6.0), Q(5.0)}, {60, Db(-3.0), Q(8.0)}, {80, Db(0.0), Q(2.0)}, {100, Db(0.0), Q(2.0)}};
  const char* texts[][3] = {{"40", "-6.0", "5.0"}, {"60", "-3.0", "8.0"}, {"80", "0.0", "2.0"}, {"100", "0.0", "2.0"}};
  for (int n = 0; n < kSubwooferNotches; ++n) {
    EXPECT_EQ(e.Markers[n]->Tag, n);
    EXPECT_EQ(e.Markers[n]->size(), QSize(15, 15));
    // Markers are 15 × 15, so x() + 7 and y() + 7 are the centre pixel, which must sit on the
    // notch's column and gain row.
    EXPECT_EQ(e.Markers[n]->x() + 7, MarkerColumn(G(), expected[n].hz)) << n;
    EXPECT_EQ(e.Markers[n]->y() + 7, PixelOf(GainY(G(), expected[n].db.value()))) << n;
    EXPECT_EQ(e.EditF[n]->text(), texts[n][0]) << n;
    EXPECT_EQ(e.EditG[n]->text(), texts[n][1]) << n;
    EXPECT_EQ(e.EditQ[n]->text(), texts[n][2]) << n;
    EXPECT_EQ(e.NotchButtons[n]->text(), QStringLiteral("Notch %1").arg(n + 1));
    EXPECT_EQ(e.NotchButtons[n]->isChecked(), n == 0) << n;
  }
  EXPECT_EQ(e.ActiveMarker, e.Markers[0]);
  // The frequency line is a one-pixel column with the plot's own top (64) and height (200), placed
  // at notch 1's 40 Hz.
  EXPECT_EQ(e.ImageFreq->geometry(), QRect(MarkerColumn(G(), 40), 64, 1, 200));
  // The handle stands at 207 for Q 5.0, 177 for Q 8.0 and 137 for Q 12, so a higher Q puts it
  // higher.
  EXPECT_EQ(e.Image_Q->y(), 207);
  EXPECT_EQ(e.Image2->geometry(), QRect(35, 64, 317, 200));

  // The graph keeps left of the right column, and nothing in the notch group is clipped.
  for (QWidget* w : {static_cast<QWidget*>(e.Image2), static_cast<QWidget*>(e.Image1),
                     static_cast<QWidget*>(e.Image_Q), static_cast<QWidget*>(e.GroupBoxRoom)}) {
    EXPECT_LT(w->geometry().right(), 430) << w->metaObject()->className();
    EXPECT_LT(w->geometry().bottom(), 530) << w->metaObject()->className();
  }
  for (const QWidget* w : e.GroupBoxRoom->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_TRUE(e.GroupBoxRoom->rect().contains(w->geometry())) << w->metaObject()->className();
  }
  // The texts around the plot, each whole and clear of its neighbours.
  const QStringList labels = {"QEL Settings", "Modified Settings", "Above Crossover", "Gain [dB]", "Frequency [Hz]",
                             "0", "-5", "-10", "-15", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"};
  std::vector<QRect> boxes;
  std::vector<std::string> names;
  // Only direct-child labels whose text is in the list are measured; any other label is ignored.
  for (const QLabel* l : e.Client->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (!labels.contains(l->text())) continue;
    const QRect box = l->geometry();
    EXPECT_LT(box.right(), 430) << l->text().toStdString();
    EXPECT_LT(box.bottom(), 330) << l->text().toStdString();
    EXPECT_GE(box.width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
    // The text's own extent within its box must not touch another text's.
    const int textWidth = l->fontMetrics().horizontalAdvance(l->text());
    // The drawn text's left edge depends on alignment. For example, a centred 20-pixel text in a
    // box with left 100 and width 40 has centre x (100 + 139) / 2 = 119, so its left edge is 109.
    const int left = l->alignment() & Qt::AlignHCenter ? box.center().x() - textWidth / 2
                     : l->alignment() & Qt::AlignRight ? box.right() - textWidth
                                                       : box.left();
    boxes.emplace_back(left, box.top(), textWidth, box.height());
    names.push_back(l->text().toStdString());
  }
  // The number of matched labels must equal the list's length.
  EXPECT_EQ(boxes.size(), static_cast<size_t>(labels.size()));
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Each unordered pair is compared once.
    for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j])) << names[i] << " and " << names[j];
  }

  // A notch button focuses its notch: the column, the Q handle and its tag follow.
  e.NotchButtons[1]->click();
  EXPECT_EQ(e.ActiveMarker, e.Markers[1]);
  EXPECT_EQ(e.ImageFreq->x(), MarkerColumn(G(), 60));
  EXPECT_EQ(e.Image_Q->y(), 177);
  EXPECT_EQ(e.Image_Q->Tag, 1);
}

TEST_F(SubwooferGraphTest, CurveIsBlueAfterOpeningRedAboveTheCrossoverAndGreenWhereChanged) {
  TFormQELSubwooferSetup& e = OpenDemo();
  const QImage opened = PlotOf(e);
  EXPECT_EQ(CountPixels(opened, kGreen), 0) << "the working copy is the stored one";
  EXPECT_GT(CountPixels(opened, kBlue), 200);
  // Crossover 85 Hz: red from bin 876, plot column 251 (the 2-pixel pen covers 250 too).
  ExpectRedFrom251(opened, kBlue);
  // The stored curve's picture has been written to the data folder by the time the editor is open.
  EXPECT_TRUE(std::filesystem::exists(GetDataFolder() + kSubwooferReferencePictureFile));

  // The marker column is in editor coordinates; taking away plotLeft gives the column inside the
  // plot picture.
  const int at40 = MarkerColumn(G(), 40) - G().plotLeft;
  const std::vector<int> blueAt40 = RowsOf(opened, at40, kBlue);
  ASSERT_FALSE(blueAt40.empty());
  // TypeInto returns true when the field accepted the text as a value.
  EXPECT_TRUE(TypeInto(e.EditG[0], "-9.0"));
  EXPECT_EQ(e.EditG[0]->text(), "-9.0");
  const QImage changed = PlotOf(e);
  EXPECT_GT(CountPixels(changed, kGreen), 200);
  const std::vector<int> greenAt40 = RowsOf(changed, at40, kGreen);
  ASSERT_FALSE(greenAt40.empty());
  // The topmost green row lying below the lowest blue row puts the whole changed curve under the
  // stored one at 40 Hz.
  EXPECT_GT(greenAt40.front(), blueAt40.back()) << "the deeper notch lies below the stored curve";
  EXPECT_EQ(RowsOf(changed, at40, kBlue), blueAt40) << "the stored curve stays in sight";
  ExpectRedFrom251(changed, kGreen);

  // Apply rebuilds the reference from the applied working copy.
  e.Apply();
  EXPECT_FALSE(e.ButtonApply->isEnabled());
  const QImage applied = PlotOf(e);
  EXPECT_EQ(CountPixels(applied, kGreen), 0);
  // After Apply, the cached blue curve is drawn at exactly the rows the green one had.
  EXPECT_EQ(RowsOf(applied, at40, kBlue), greenAt40) << "the blue cache shows the applied curve";
  // With the working copy equal to the stored one, the green curve is drawn over every blue pixel.
  e.DrawResponseCurve();
  EXPECT_EQ(CountPixels(PlotOf(e), kBlue), 0) << "the working curve now covers the stored one";

  // Controls refilled from the node's own settings are drawn as a change: the reference stays.
  const std::string cache = GetDataFolder() + kSubwooferReferencePictureFile;
  // The cache file's write time is recorded so the test can show the next redraw does not rewrite
  // the reference.
  const auto written = std::filesystem::last_write_time(cache);
  const Notch n1 = NotchOf(0);
  // The gain is changed straight in the engine, as a read of the node's stored settings would
  // change it.
  SetSubwooferNotch(0, Hz(n1.hz), Db(-12.0), n1.q);
  // The flag and the settings load together mark this redraw as a refill from stored settings.
  // Both are reset afterwards so later draws behave normally.
  e.ReadingStoredSettings = 1;
  BeginSettingsLoad();
  e.DrawResponseCurve();
  EndSettingsLoad();
  e.ReadingStoredSettings = 0;
  const QImage read = PlotOf(e);
  EXPECT_GT(CountPixels(read, kGreen), 200);
  EXPECT_EQ(RowsOf(read, at40, kBlue), greenAt40);
  EXPECT_EQ(std::filesystem::last_write_time(cache), written);

  // A response view that is gone is no longer driven.
  e.ResponseViewOpen = 1;
  e.DrawResponseCurve();
  EXPECT_EQ(e.ResponseViewOpen, 0);
}

TEST_F(SubwooferGraphTest, DragsStopAtTheNotchLimits) {
  TFormQELSubwooferSetup& e = OpenDemo();
  struct Case {
    QPoint cursor;
    int32_t hz;
    const char* gain;
    int column;
  } cases[] = {
      {{0, 0}, 10, "0.0", 35},
      {{600, 0}, 150, "0.0", 352},  // the last column would read 151
      {{351, 400}, 150, "-15.0", 351},
      {{MarkerColumn(G(), 50), PixelOf(GainY(G(), -7.5))}, 50, "-7.5", MarkerColumn(G(), 50)},
  };
  for (const Case& c : cases) {
    // Each press starts the 100 ms position timer, and each release stops it.
    Mouse(e.Markers[0], QEvent::MouseButtonPress);
    EXPECT_TRUE(e.Timer_Position->isActive());
    EXPECT_EQ(e.Timer_Position->interval(), 100);
    Tick(e, c.cursor);
    Mouse(e.Markers[0], QEvent::MouseButtonRelease);
    EXPECT_FALSE(e.Timer_Position->isActive());
    const Notch f = NotchOf(0);
    EXPECT_EQ(f.hz, c.hz) << c.cursor.x();
    EXPECT_EQ(e.EditF[0]->text(), QString::number(c.hz));
    EXPECT_EQ(e.EditG[0]->text(), c.gain) << c.cursor.x();
    if (f.db == Db(0)) {
      EXPECT_FALSE(std::signbit(f.db.value())) << "stored as +0.0";
    }
    EXPECT_EQ(e.ImageFreq->x(), c.column);
    EXPECT_EQ(e.Markers[0]->x(), c.column - 7);
    // The marker's top is clamped to 106..256. With 0 dB at top 106 and -15 dB at 256, that is 0.1
    // dB per row: cursor y 0 gives 106 and y 400 gives 256.
    EXPECT_EQ(e.Markers[0]->y(), std::clamp(c.cursor.y() - 7, 106, 256)) << "the marker's top is the cursor row less 7";
  }

  struct QCase {
    int y;
    int top;
    const char* q;
  } qCases[] = {{0, 57, "20.0"}, {400, 247, "1.0"}, {157, 157, "10.0"}};
  for (const QCase& c : qCases) {
    Mouse(e.Image_Q, QEvent::MouseButtonPress);
    EXPECT_TRUE(e.Timer_Position->isActive());
    Tick(e, {0, c.y});
    Mouse(e.Image_Q, QEvent::MouseButtonRelease);
    EXPECT_EQ(e.Image_Q->y(), c.top) << c.y;
    EXPECT_EQ(e.EditQ[0]->text(), c.q) << c.y;
  }
}

class SubwooferDragTest : public SubwooferGraphTest, public ::testing::WithParamInterface<int> {};

// The outer block ends the editor's use before the fixture tears down.
TEST_P(SubwooferDragTest, EachTickSendsTheNotchOnceWhateverTheNodeCount) {
  {
    TFormQELSubwooferSetup* e = OpenOnSimulator(GetParam());
    ASSERT_NE(e, nullptr);
    // The editor's target must be both the selected node and the node found for the subwoofer key.
    EXPECT_EQ(e->SubwooferNodeAddress, GetSelectedNode());
    EXPECT_EQ(e->SubwooferNodeAddress, AddressOf(kSubKey));
    // The state is reset first, so that the press alone has to switch to Modified settings, enable
    // Apply and set the modified flag.
    e->RadioBoxQELSettings->setChecked(true);
    e->ButtonApply->setEnabled(false);
    ClearSettingsModified();
    e->Markers[1]->onPress();
    EXPECT_TRUE(e->RadioBoxModified->isChecked());
    EXPECT_TRUE(e->ButtonApply->isEnabled());
    EXPECT_TRUE(AreSettingsModified());
    // A pixmap's cache key changes when a new pixmap is set, so a changed key means the plot was
    // redrawn.
    qint64 drawn = e->Image2->pixmap().cacheKey();

    // The same place twice: the second tick sends too. The curve follows every tick.
    for (const QPoint& p : {QPoint(150, 140), QPoint(200, 130), QPoint(200, 130)}) {
      network->ClearFrames();
      Tick(*e, p);
      // Exactly one class-5 write per tick, even when the cursor has not moved since the last
      // tick.
      const std::vector<SimFrame> writes = ClassWrites(5);
      ASSERT_EQ(writes.size(), 1u);
      EXPECT_EQ(writes[0].payload[1], 2) << "notch 2";
      EXPECT_EQ(FramesOf(kCmdPing).size(), 0u) << "no presence poll";
      EXPECT_NE(e->Image2->pixmap().cacheKey(), drawn) << "redrawn while the marker is held";
      drawn = e->Image2->pixmap().cacheKey();
    }
    // The tick at y 130 puts the marker top at 123, which is 17 rows below 106. At 0.1 dB per row
    // that is -1.7 dB.
    EXPECT_FLOAT_EQ(static_cast<float>(NotchOf(1).db.value()), -1.7f);  // marker top 123: 17 rows below 0 dB

    // Neither while loading nor offline.
    network->ClearFrames();
    // Both the tick inside a settings load and the tick while offline must send no class-5 write.
    BeginSettingsLoad();
    Tick(*e, {250, 150});
    EndSettingsLoad();
    SetOffline(true);
    Tick(*e, {250, 150});
    SetOffline(false);
    EXPECT_TRUE(ClassWrites(5).empty());

    // Modified is cleared and Apply disabled first, so the release itself has to set both again.
    ClearSettingsModified();
    e->ButtonApply->setEnabled(false);
    e->Markers[1]->onRelease();
    EXPECT_FALSE(e->Timer_Position->isActive());
    EXPECT_NE(e->Image2->pixmap().cacheKey(), drawn);
    EXPECT_GT(CountPixels(PlotOf(*e), kGreen), 0);
    EXPECT_TRUE(AreSettingsModified());
    EXPECT_TRUE(e->ButtonApply->isEnabled());

    // A Q tick sends the notch once too.
    e->Image_Q->onPress();
    network->ClearFrames();
    // Row 157 gives Q 10.0, as in the drag test.
    Tick(*e, {0, 157});
    EXPECT_EQ(ClassWrites(5).size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(NotchOf(1).q.value()), 10.0f);
    e->Image_Q->onRelease();
  }
}

// The drag is run with a lone subwoofer and with a network of 123 nodes.
INSTANTIATE_TEST_SUITE_P(Nodes, SubwooferDragTest, ::testing::Values(1, 123));

TEST_F(SubwooferGraphTest, TypedNotchValuesMoveTheMarkers) {
  TFormQELSubwooferSetup& e = OpenDemo();
  e.RadioBoxQELSettings->setChecked(true);
  e.ButtonApply->setEnabled(false);
  // 123.5 is stored as 124 whole hertz, and the field is rewritten to match.
  EXPECT_TRUE(TypeInto(e.EditF[0], "123.5"));
  EXPECT_EQ(NotchOf(0).hz, 124);
  EXPECT_EQ(e.EditF[0]->text(), "124");
  EXPECT_EQ(e.ImageFreq->x(), MarkerColumn(G(), 124));
  EXPECT_EQ(e.Markers[0]->x(), MarkerColumn(G(), 124) - 7);
  EXPECT_TRUE(e.RadioBoxModified->isChecked());
  EXPECT_TRUE(e.ButtonApply->isEnabled());

  // Another notch's field focuses that notch; its Q moves the Q handle.
  EXPECT_TRUE(TypeInto(e.EditQ[2], "12"));
  EXPECT_EQ(e.ActiveMarker, e.Markers[2]);
  EXPECT_TRUE(e.NotchButtons[2]->isChecked());
  EXPECT_EQ(e.Image_Q->y(), 137);
  EXPECT_EQ(e.ImageFreq->x(), MarkerColumn(G(), 80));
  EXPECT_TRUE(TypeInto(e.EditG[2], "-4.5"));
  EXPECT_EQ(e.Markers[2]->y() + 7, PixelOf(GainY(G(), -4.5)));

  // Entering a field focuses its notch and selects the text.
  e.SelectText(e.EditF[3]);
  EXPECT_EQ(e.FocusedNotch, 3);
  EXPECT_TRUE(e.NotchButtons[3]->isChecked());
  EXPECT_EQ(e.ImageFreq->x(), MarkerColumn(G(), 100));
  EXPECT_EQ(e.EditF[3]->selectedText(), "100");

  // A digit is no value yet: the key goes on to the field and nothing moves.
  const QPoint before = e.Markers[0]->pos();
  // A single digit is passed on to the field, so TypeInto reports false.
  EXPECT_FALSE(TypeInto(e.EditF[0], "9", '9'));
  EXPECT_EQ(NotchOf(0).hz, 124);
  EXPECT_EQ(e.Markers[0]->pos(), before);
}

TEST_F(SubwooferGraphTest, AFailedResponseIsReportedAndNoStaleCurveIsDrawn) {
  TFormQELSubwooferSetup& e = OpenDemo();
  dialogs.shown.clear();
  // A NaN gain makes the response calculation fail.
  EngineState().editSubwoofer.notchGain[0] = std::nanf("");
  e.DrawResponseCurve();
  // The failure is reported with exactly one dialog.
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "Error in the filter response calculation!");
  // The cached reference stays drawn and no working curve is drawn over it.
  EXPECT_GT(CountPixels(PlotOf(e), kBlue), 200) << "the reference stays";
  EXPECT_EQ(CountPixels(PlotOf(e), kGreen), 0);
}
