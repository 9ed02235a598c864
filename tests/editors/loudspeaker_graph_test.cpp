// The loudspeaker editor's response graph: drags, typed values, the curve.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QFocusEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include "editors/drag_cursor.h"
#include "editors/drag_handle.h"
#include "editors/graph_painters.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/filter_coefficients.h"
#include "engine/filter_send_queue.h"
#include "engine/link.h"
#include "shell/control_handlers.h"
#include "shell/typed_field.h"
#include "tests/editors/graph_test_support.h"

namespace {

// Section indices into the editor's per-section arrays (Handles, EditF, EditG, EditQ,
// FilterButtons). Notch indices counted from the first notch are these minus kHfNotch1, so
// kLfNotch1 is notch 1 and kLfNotch2 is notch 3.
constexpr int kHfShelve1 = 0, kHfShelve2 = 1, kLfShelve1 = 2, kHfNotch1 = 4, kLfNotch1 = 5, kLfNotch2 = 7;
constexpr QRgb kGreen = kGreenPixel;
constexpr QRgb kBlue = kBluePixel;

const GraphLayout& G() { return kLoudspeakerGraph; }

struct Filter {
  int32_t hz = 0;  // whole hertz, as the record keeps it
  Db db;
  Q q;
};
// Reads the engine's stored section through GetFilterSection, so the test checks what the engine
// holds and not what the fields show; a failed read is reported but the zeroed Filter is still
// returned.
Filter FilterOf(int section) {
  Filter f;
  Hz hz;
  EXPECT_TRUE(GetFilterSection(section, hz, f.db, f.q));
  f.hz = WholeHz(hz);
  return f;
}

QImage PlotOf(const TFormQELMonitorSetup& e) { return PlotPicture(*e.Image2); }

}  // namespace

class GraphTest : public GraphTestBase {
 protected:

  // Opens the demo setup and the editor for one node key, Hapsu by default; a null editor is
  // reported and then dereferenced, so callers get a crash instead of a quiet pass.
  TFormQELMonitorSetup& OpenDemo(int32_t key = kHapsuKey) {
    OpenInDemo(EditorsSetup());
    TFormQELMonitorSetup* e = OpenEditor(key);
    EXPECT_NE(e, nullptr);
    return *e;
  }
  // Hapsu, Mulek and one Mirel answer on the simulated network.
  TFormQELMonitorSetup* OpenOnSimulator() {
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", kHapsuKey});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::ThreeWay, "Mulek", kMulekKey});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", kMirelKey});
    OpenOnline(EditorsSetup());
    if (HasFatalFailure()) return nullptr;
    // The tests count the frames on the wire: the main window's tick, on a
    // real timer that a loaded machine lets fire inside processEvents, would
    // add its own.
    Main().StopTick();
    return OpenEditor(kHapsuKey);
  }

  // The handle's centre on a frequency and gain, as the cursor sees it.
  void AimAt(double hz, double db) { cursor = QPoint(MarkerColumn(G(), hz), PixelOf(GainY(G(), db))); }
  // Moves the simulated cursor and runs one drag-timer step by hand, so each drag position is
  // applied exactly once and no real timer is involved.
  void Tick(TFormQELMonitorSetup& e, QPoint to) {
    cursor = to;
    e.Timer1Timer();
  }
  // The event loop between the window's events: the queued sends step until
  // none is left (a step at a time, each one exchange on the link).
  static void SendQueued(TFormQELMonitorSetup& e) {
    // The 10000-pass cap turns a send step that never finishes into a failed expectation instead
    // of a hung test.
    for (int pass = 0; pass < 10000 && e.SendStep->isActive(); ++pass) QCoreApplication::processEvents();
    EXPECT_FALSE(e.SendStep->isActive());
    EXPECT_FALSE(FilterSendsPending());
  }
  // The last coefficients of the notch (0-based) that reached the node, and
  // those a filter gives with the record's rate.
  std::vector<uint8_t> LastNotchSent(int notch) const {
    std::vector<uint8_t> last;
    for (const SimFrame& f : ClassWrites(7)) {
      if (f.payload.size() >= 2 + kCoefficientBytes && f.payload[1] == notch + 1) {
        last.assign(f.payload.begin() + 2, f.payload.begin() + 2 + kCoefficientBytes);
      }
    }
    return last;
  }
  // Computes the coefficients independently, using the notch's rate from Hapsu's record, for
  // comparison with LastNotchSent; it gives an empty vector when NotchCoefficients returns
  // nothing.
  static std::vector<uint8_t> NotchSentFor(int notch, Filter f) {
    const auto sent = NotchCoefficients(Hz(f.hz), f.db.value(), f.q.value(), Hapsu().notchRate[notch], true);
    if (!sent) return {};
    return {sent->begin(), sent->end()};
  }
  static constexpr size_t kCoefficientBytes = 18;
  // Searches the engine's three-way records by key and throws when Hapsu is absent, which gtest
  // reports as an uncaught exception in the test.
  static const LoudspeakerRecord& Hapsu() {
    for (const LoudspeakerRecord& r : EngineState().threeWay) {
      if (r.key == kHapsuKey) return r;
    }
    throw std::runtime_error("no Hapsu");
  }
  // A filter changed as the engine stores it, its handles placed again.
  static void SetFilter(TFormQELMonitorSetup& e, int section, Filter f) {
    ChangeFilterSection(section, Hz(f.hz), f.db, f.q);
    e.PlaceFilterHandles();
    e.Button_Hi1Click(section);
  }

};

TEST_F(GraphTest, OpeningPlacesTheHandlesAndSelectsHfShelve1) {
  TFormQELMonitorSetup& e = OpenDemo();
  // A handle top of 106 is 0 dB, and each dB moves it 10 rows. LfNotch1's 106 + 60 therefore
  // stands for -6 dB.
  for (int s : {kHfShelve2, kLfShelve1, kHfNotch1, kLfNotch2}) EXPECT_EQ(e.Handles[s]->y(), 106) << s;
  EXPECT_EQ(e.Handles[kLfNotch1]->y(), 106 + 60);
  EXPECT_EQ(e.EditF[kHfShelve1]->text(), "2000");
  EXPECT_EQ(e.EditG[kHfShelve1]->text(), "-3.0");
  EXPECT_EQ(e.EditQ[kLfNotch1]->text(), "4.0");
  // Shelves have no Q field, only notches have one.
  EXPECT_EQ(e.EditQ[kHfShelve1], nullptr);
  EXPECT_TRUE(e.FilterButtons[kHfShelve1]->isChecked());
  EXPECT_EQ(e.ActiveSection(), kHfShelve1);
  // The marker column is the handle's centre, 7 pixels right of its left edge; the handle's centre
  // row is likewise its top + 7.
  EXPECT_EQ(e.ImageFilter1_1->x(), e.Handles[kHfShelve1]->x() + 7);
  EXPECT_FALSE(e.Image_Q->isVisible());

  // Clicking a row's button moves the selection, unchecks the previous button, and shows the Q
  // marker, because LfNotch1 is a notch.
  e.FilterButtons[kLfNotch1]->click();
  EXPECT_EQ(e.ActiveSection(), kLfNotch1);
  EXPECT_FALSE(e.FilterButtons[kHfShelve1]->isChecked());
  EXPECT_TRUE(e.Image_Q->isVisible());
  EXPECT_EQ(e.Image_Q->y(), 217);  // Q 4.0
  EXPECT_EQ(e.ImageFilter1_1->x(), e.Handles[kLfNotch1]->x() + 7);
  // Every row lies inside its group: nothing clipped.
  for (QPushButton* b : e.FilterButtons) EXPECT_LE(b->geometry().bottom(), e.GroupBoxRoom->height()) << b->text().toStdString();
}

TEST_F(GraphTest, TwoWayNodeHasEightRowsWithTheHighNotchesMovedUp) {
  TFormQELMonitorSetup& e = OpenDemo(kMirelKey);
  int shown = 0;
  // Counts the visible rows. A two-way node hides sections 8 and 9, and the rows below are
  // expected one row step higher.
  for (QPushButton* b : e.FilterButtons) shown += b->isVisible();
  EXPECT_EQ(shown, 8);
  for (int s : {8, 9}) {
    EXPECT_FALSE(e.FilterButtons[s]->isVisible());
    EXPECT_FALSE(e.Handles[s]->isVisible());
    EXPECT_FALSE(e.EditQ[s]->isVisible());
  }
  const int step = e.FilterButtons[kLfNotch2]->y() - e.FilterButtons[kLfNotch1]->y();
  EXPECT_EQ(e.FilterButtons[kHfNotch1]->y(), e.FilterButtons[kLfNotch2]->y() + step);
  EXPECT_EQ(e.FilterButtons[6]->y(), e.FilterButtons[kLfNotch2]->y() + 2 * step);
}

TEST_F(GraphTest, ANotchDragFollowsAtOnceAndTheNodeTakesTheLatestValueAfterItsPoll) {
  TFormQELMonitorSetup* e = OpenOnSimulator();
  ASSERT_NE(e, nullptr);
  // 7 - 4 = 3: LfNotch2's 0-based notch index, which is what the class-7 writes identify.
  constexpr int kNotch = kLfNotch2 - kHfNotch1;
  // The flags are preset to the opposite state so the press is seen to switch to Modified and to
  // enable Apply.
  e->RadioBoxQELSettings->setChecked(true);
  e->ButtonApply->setEnabled(false);
  e->Handles[kLfNotch2]->onPress();
  EXPECT_TRUE(e->RadioBoxModified->isChecked());
  EXPECT_TRUE(e->ButtonApply->isEnabled());
  EXPECT_TRUE(AreSettingsModified());
  EXPECT_TRUE(e->Timer1->isActive());
  // A frequency drag ticks every 50 ms; the Q drag below uses 100 ms.
  EXPECT_EQ(e->Timer1->interval(), 50);
  // cacheKey changes whenever a new pixmap is set, so a changed key shows that the curve was
  // redrawn.
  qint64 drawn = e->Image2->pixmap().cacheKey();

  // Ticks with no event between them: the handle, fields and curve follow each, the link waits.
  network->ClearFrames();
  QString lastF;
  // Each point is in a different column, so the frequency text must change on every tick.
  for (const QPoint& p : {QPoint(150, 140), QPoint(180, 150), QPoint(200, 130)}) {
    Tick(*e, p);
    const Filter f = FilterOf(kLfNotch2);
    EXPECT_EQ(e->EditF[kLfNotch2]->text(), QString::number(f.hz));
    EXPECT_EQ(e->EditG[kLfNotch2]->text(), QString::number(f.db.value(), 'f', 1));
    EXPECT_NE(e->EditF[kLfNotch2]->text(), lastF);
    lastF = e->EditF[kLfNotch2]->text();
    EXPECT_EQ(e->ImageFilter1_1->x(), p.x());
    EXPECT_NE(e->Image2->pixmap().cacheKey(), drawn) << "the curve follows the handle";
    drawn = e->Image2->pixmap().cacheKey();
  }
  EXPECT_TRUE(network->Frames().empty()) << "no tick waits for the link";
  // The handle's centre row at 0 dB is 106 + 7 = 113, so row 130 is 17 rows lower, and at 10 rows
  // per dB that gives -1.7 dB.
  EXPECT_FLOAT_EQ(static_cast<float>(FilterOf(kLfNotch2).db.value()), -1.7f);  // cursor row 130: 17 rows below 0 dB
  SendQueued(*e);
  // Three pings, one for each placed node; the two class-7 writes that follow form a single send.
  EXPECT_EQ(FramesOf(kCmdPing).size(), 3u) << "every node polled once";
  EXPECT_EQ(ClassWrites(7).size(), 2u) << "one send, of the latest value";
  EXPECT_EQ(LastNotchSent(kNotch), NotchSentFor(kNotch, FilterOf(kLfNotch2)));

  // A handle held still ticks on and puts nothing on the wire.
  network->ClearFrames();
  // The same point as the last tick changes no value, so no send step is started.
  Tick(*e, {200, 130});
  EXPECT_FALSE(e->SendStep->isActive());
  SendQueued(*e);
  EXPECT_TRUE(network->Frames().empty()) << "a held handle sends nothing again";

  // A tick while a poll runs: the poll goes on and the send that ends it carries the newest value.
  network->ClearFrames();
  // After one pass of the event loop the poll is under way, and the second tick lands in the
  // middle of it. The wire still shows one poll and one send, and the send carries the later
  // value.
  Tick(*e, {210, 120});
  ASSERT_TRUE(e->SendStep->isActive());
  QCoreApplication::processEvents();
  Tick(*e, {220, 110});
  SendQueued(*e);
  std::vector<std::pair<int, int>> wire;
  // Pings are recorded with 0 because only the parameter-access frames' first byte is compared.
  for (const SimFrame& f : network->Frames()) wire.emplace_back(f.command, f.command == kCmdPing ? 0 : f.payload[0]);
  const std::vector<std::pair<int, int>> oneSend = {{kCmdPing, 0}, {kCmdPing, 0}, {kCmdPing, 0},
                                                    {kCmdParameterAccess, 7}, {kCmdParameterAccess, 7}};
  EXPECT_EQ(wire, oneSend) << "a poll of every node, then the section";
  EXPECT_EQ(LastNotchSent(kNotch), NotchSentFor(kNotch, FilterOf(kLfNotch2)));

  // The release redraws and leaves the last value on its way (a tick that
  // changed nothing sends nothing again: the node holds it already).
  Tick(*e, {230, 100});
  // Release stops the drag timer and redraws. Green pixels appear because the working copy now
  // differs from the stored one.
  e->Handles[kLfNotch2]->onRelease();
  EXPECT_FALSE(e->Timer1->isActive());
  EXPECT_NE(e->Image2->pixmap().cacheKey(), drawn);
  EXPECT_GT(CountPixels(PlotOf(*e), kGreen), 0);
  SendQueued(*e);
  EXPECT_EQ(LastNotchSent(kNotch), NotchSentFor(kNotch, FilterOf(kLfNotch2)));
}

TEST_F(GraphTest, OkAndCancelRightAfterADragSeeItsLastValue) {
  constexpr int kNotch = kLfNotch2 - kHfNotch1;
  // The same drag is followed once by Ok and once by Cancel, each answered Yes, with a fresh start
  // in between.
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "Ok, Yes" : "Cancel");
    TFormQELMonitorSetup* e = OpenOnSimulator();
    ASSERT_NE(e, nullptr);
    const Filter stored = FilterOf(kLfNotch2);
    e->Handles[kLfNotch2]->onPress();
    Tick(*e, {150, 140});
    Tick(*e, {200, 130});
    e->Handles[kLfNotch2]->onRelease();
    const Filter dragged = FilterOf(kLfNotch2);
    ASSERT_NE(dragged.hz, stored.hz);
    // The release leaves the last send queued, so Ok or Cancel arrives while it is still pending.
    ASSERT_TRUE(e->SendStep->isActive()) << "the send still to go";
    dialogs.answers = {MessageDialogs::Answer::Yes};
    if (ok) {
      e->Button_Exit->click();
    } else {
      e->ButtonCancel->click();
    }
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_FALSE(FilterSendsPending());
    // Ok keeps the dragged values and Cancel restores the stored ones. In both cases the record
    // and the last coefficients sent to the node have to agree.
    const Filter kept = ok ? dragged : stored;
    EXPECT_EQ(Hapsu().notchFreq[kNotch], kept.hz);
    EXPECT_EQ(LastNotchSent(kNotch), NotchSentFor(kNotch, kept)) << "the node holds what the record holds";
    network->ClearFrames();
    // Ten passes of the event loop give any leftover timer a chance to fire before the wire is
    // checked.
    for (int pass = 0; pass < 10; ++pass) QCoreApplication::processEvents();
    EXPECT_TRUE(ClassWrites(7).empty()) << "nothing late";
    Restart();
  }
}

TEST_F(GraphTest, HfNotch1DraggedTo18kHzInOneTickSendsItsQFloor) {
  TFormQELMonitorSetup* e = OpenOnSimulator();
  ASSERT_NE(e, nullptr);
  // Starts HF Notch 1 at 1000 Hz, -6 dB and Q 1.0, well below the Q floor that applies at high
  // frequencies.
  SetFilter(*e, kHfNotch1, {1000, Db(-6.0), Q(1.0)});
  e->Handles[kHfNotch1]->onPress();
  network->ClearFrames();
  // x 500 is past the right limit. Aiming at the handle's centre row (its top + 7) keeps the gain
  // unchanged.
  Tick(*e, {500, e->Handles[kHfNotch1]->y() + 7});

  const Filter f = FilterOf(kHfNotch1);
  EXPECT_EQ(f.hz, 18000);
  // Reaching 18000 Hz raises Q to 4.8; the Q field and the Q marker, at top 209, follow.
  EXPECT_FLOAT_EQ(static_cast<float>(f.q.value()), 4.8f);
  EXPECT_EQ(e->EditQ[kHfNotch1]->text(), "4.8");
  EXPECT_EQ(e->Image_Q->y(), 209);
  SendQueued(*e);
  const std::vector<SimFrame> writes = ClassWrites(7);
  ASSERT_EQ(writes.size(), 2u);
  // Byte 1 is the notch number plus one, so 1 here is notch 0.
  EXPECT_EQ(writes[1].payload[1], 1);  // the first notch
  EXPECT_EQ(LastNotchSent(0), NotchSentFor(0, {18000, f.db, Q(4.8f)}));
  e->Handles[kHfNotch1]->onRelease();

  // A Q tick sends the section once too.
  e->Image_Q->onPress();
  network->ClearFrames();
  // A cursor at row 164 puts the Q marker's top at 157, which is Q 10.0 as the drag cases below
  // also show.
  Tick(*e, {0, 157 + 7});
  SendQueued(*e);
  EXPECT_EQ(FramesOf(kCmdPing).size(), 3u);
  EXPECT_EQ(ClassWrites(7).size(), 2u);
  EXPECT_FLOAT_EQ(static_cast<float>(FilterOf(kHfNotch1).q.value()), 10.0f);
}

TEST_F(GraphTest, DragsStopAtTheFilterLimits) {
  TFormQELMonitorSetup& e = OpenDemo();
  struct Case {
    int section;
    QPoint cursor;
    int32_t hz;
    const char* gain;
  } cases[] = {
      {kHfShelve1, {0, 0}, 100, "0.0"},          {kHfShelve2, {600, 0}, 15000, "3.0"},
      {kLfShelve1, {600, 400}, 6000, "-15.0"},   {kLfNotch1, {600, 0}, 1000, "0.0"},
      {kHfNotch1, {600, 119}, 18000, "-0.6"},    {kHfNotch1, {0, 119}, 20, "-0.6"},
  };
  for (const Case& c : cases) {
    // Mouse sends real press and release events, so the path from the event filter to the timer is
    // exercised, not only onPress.
    Mouse(e.Handles[c.section], QEvent::MouseButtonPress);
    EXPECT_TRUE(e.Timer1->isActive());
    Tick(e, c.cursor);
    Mouse(e.Handles[c.section], QEvent::MouseButtonRelease);
    EXPECT_FALSE(e.Timer1->isActive());
    const Filter f = FilterOf(c.section);
    EXPECT_EQ(f.hz, c.hz) << c.section;
    EXPECT_EQ(e.EditG[c.section]->text(), c.gain) << c.section;
    // A gain clamped to zero must be stored with its sign bit clear.
    if (f.db == Db(0)) {
      EXPECT_FALSE(std::signbit(f.db.value())) << c.section << ": stored as +0.0";
    }
    // The handle ends on the column of the clamped frequency and not on the cursor's column.
    EXPECT_EQ(e.Handles[c.section]->x() + 7, MarkerColumn(G(), c.hz)) << c.section;
  }
}

TEST_F(GraphTest, QDragStaysBetweenTheFloorAndQ13AndKeepsThePlacement) {
  TFormQELMonitorSetup& e = OpenDemo();
  // Location index 0 is set without signals, so the final checks can tell which kind of drag
  // changed it.
  SetIndexDetached(*e.ComboBoxMonitorLocation, 0);
  struct Case {
    int32_t hz;
    int cursorY;
    int top;
    const char* q;
  } cases[] = {
      {18000, 400, 209, "4.8"}, {18000, 208 + 7, 208, "4.9"}, {10000, 400, 230, "2.7"}, {1000, 400, 252, "0.5"},
      {1000, 0, 127, "13.0"},   {1000, 157 + 7, 157, "10.0"},
  };
  for (const Case& c : cases) {
    SetFilter(e, kHfNotch1, {c.hz, Db(-3.0), Q(6.0)});
    Mouse(e.Image_Q, QEvent::MouseButtonPress);
    EXPECT_EQ(e.Timer1->interval(), 100);
    Tick(e, {0, c.cursorY});
    Mouse(e.Image_Q, QEvent::MouseButtonRelease);
    EXPECT_FALSE(e.DraggingQ);
    EXPECT_EQ(e.Image_Q->y(), c.top) << c.hz << " at " << c.cursorY;
    EXPECT_EQ(e.EditQ[kHfNotch1]->text(), c.q) << c.hz << " at " << c.cursorY;
    EXPECT_EQ(FilterOf(kHfNotch1).hz, c.hz) << "the frequency handle stays";
  }
  EXPECT_EQ(e.ComboBoxMonitorLocation->currentIndex(), 0) << "a Q drag keeps Free Field";

  e.Handles[kHfNotch1]->onPress();
  Tick(e, {200, 150});
  e.Handles[kHfNotch1]->onRelease();
  EXPECT_EQ(e.ComboBoxMonitorLocation->currentIndex(), 3) << "a frequency drag switches to Manual EQ";
}

TEST_F(GraphTest, LfNotch1DragUnderDesktopCompensationClearsTheFlag) {
  for (int location : {0, 3}) {
    SCOPED_TRACE(location);
    TFormQELMonitorSetup& e = OpenDemo();
    bool previewModified = false, applyEnabled = false;
    // Turns on bit 0x10000 together with the location in the room compensation value; the two
    // output flags are not checked here.
    SetRoomCompensations(true, 0x10000 | location, previewModified, applyEnabled);
    SetIndexDetached(*e.ComboBoxMonitorLocation, location);
    SetCheckedDetached(*e.RadioBoxTop, true);
    // The handles are placed again after the compensation and checkbox changes.
    e.PlaceFilterHandles();

    e.Handles[kLfNotch1]->onPress();
    AimAt(200, -9.0);
    e.Timer1Timer();
    e.Handles[kLfNotch1]->onRelease();

    EXPECT_FALSE(e.RadioBoxTop->isChecked());
    EXPECT_EQ(e.ComboBoxMonitorLocation->currentIndex(), 3);
    EXPECT_EQ(GetRoomCompensations(true) & 0x10000, 0);
    // -9.0f is exact in float, so comparing it as a double is exact too.
    EXPECT_DOUBLE_EQ(FilterOf(kLfNotch1).db.value(), -9.0f);
    // Writing the edit buffer to the record shows the cleared bit and the new gain survive;
    // LfNotch1 is notch 1, hence notchGain[1].
    StoreThreeWayEditBuffer();
    const LoudspeakerRecord* record = LoudspeakerRecordAt(GetSelectedNode());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->placementFlags & 0x10000, 0);
    EXPECT_FLOAT_EQ(record->notchGain[1], -9.0f);
    Restart();
  }
}

TEST_F(GraphTest, TypedValuesMoveTheHandles) {
  TFormQELMonitorSetup& e = OpenDemo();
  SetIndexDetached(*e.ComboBoxMonitorLocation, 0);
  SetFilter(e, kHfNotch1, {1000, Db(-3.0), Q(1.0)});

  // A typed Q switches the location to index 3, moves the Q marker to top 157, and reformats the
  // field to one decimal.
  TypeInto(e.EditQ[kHfNotch1], "10");
  EXPECT_EQ(e.ComboBoxMonitorLocation->currentIndex(), 3);
  EXPECT_EQ(e.Image_Q->y(), 157);
  EXPECT_EQ(e.EditQ[kHfNotch1]->text(), "10.0");

  TypeInto(e.EditF[kHfNotch1], "18000");
  EXPECT_EQ(e.EditQ[kHfNotch1]->text(), "10.0") << "a Q above the floor stays";
  // The section is reset to Q 1.0 so that the 18000 Hz entry has to raise Q to the floor.
  SetFilter(e, kHfNotch1, {1000, Db(-3.0), Q(1.0)});
  TypeInto(e.EditF[kHfNotch1], "18000");
  EXPECT_EQ(e.EditQ[kHfNotch1]->text(), "4.7") << "the Q field follows the floor";
  EXPECT_EQ(e.Image_Q->y(), QTop(G(), FilterOf(kHfNotch1).q.value()));
  EXPECT_EQ(e.ImageFilter1_1->x(), MarkerColumn(G(), 18000));
  EXPECT_EQ(e.Handles[kHfNotch1]->x(), MarkerColumn(G(), 18000) - 7);

  // -12 dB at 10 rows per dB places the handle top 120 rows below 106.
  TypeInto(e.EditG[kHfNotch1], "-12");
  EXPECT_EQ(e.Handles[kHfNotch1]->y(), 106 + 120);
  EXPECT_EQ(e.EditG[kHfNotch1]->text(), "-12.0");

  // The location is reset first, so a change caused by the rejected entry would show.
  SetIndexDetached(*e.ComboBoxMonitorLocation, 0);
  TypeInto(e.EditG[kHfNotch1], "abc");
  EXPECT_EQ(e.EditG[kHfNotch1]->text(), "-12.0") << "a non-number restores the field";
  EXPECT_EQ(e.ComboBoxMonitorLocation->currentIndex(), 0) << "and keeps the placement";

  // Entering a field selects its filter.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(e.EditG[kLfNotch2], &focusIn);
  EXPECT_EQ(e.FocusedSection, kLfNotch2);
  EXPECT_EQ(e.ActiveSection(), kLfNotch2);
  EXPECT_TRUE(e.FilterButtons[kLfNotch2]->isChecked());
  EXPECT_EQ(e.Image_Q->y(), QTop(G(), 2.0));
}

TEST_F(GraphTest, TypedLfNotch1GainUnchecksDesktopCompensationAndKeepsTheValue) {
  TFormQELMonitorSetup& e = OpenDemo();
  SetCheckedDetached(*e.RadioBoxTop, true);
  // The section is selected first so the typed gain applies to LfNotch1.
  e.Button_Hi1Click(kLfNotch1);
  TypeInto(e.EditG[kLfNotch1], "-9");
  EXPECT_FALSE(e.RadioBoxTop->isChecked());
  EXPECT_EQ(e.EditG[kLfNotch1]->text(), "-9.0");
  EXPECT_DOUBLE_EQ(FilterOf(kLfNotch1).db.value(), -9.0f);
}

TEST_F(GraphTest, CurvePixels) {
  TFormQELMonitorSetup& e = OpenDemo();
  {
    const QImage opened = PlotOf(e);
    EXPECT_GT(CountPixels(opened, kBlue), 300);
    // Green marks the working copy's curve, so none is drawn while it equals the stored copy.
    EXPECT_EQ(CountPixels(opened, kGreen), 0) << "the working copy is the stored one";
  }
  // Setting every section to 0 dB and keeping frequency and Q should leave a flat working curve.
  for (int s = 0; s < kLoudspeakerSections; ++s) {
    const Filter f = FilterOf(s);
    ChangeFilterSection(s, Hz(f.hz), Db(0.0), f.q);
  }
  e.DrawResponseCurve();
  const QImage flat = PlotOf(e);
  int columns = 0;
  for (int x = 0; x < flat.width(); ++x) {
    bool any = false;
    for (int y = 0; y < flat.height(); ++y) {
      if (flat.pixel(x, y) != kGreen) continue;
      any = true;
      // Every green pixel must lie in rows 48 to 50, and more than 300 columns have to contain
      // one, so the flat line spans the plot.
      EXPECT_TRUE(y >= 48 && y <= 50) << x << "," << y;
    }
    columns += any;
  }
  EXPECT_GT(columns, 300);
}

TEST_F(GraphTest, ForeignGridPictureGivesWayToThePaintersGrid) {
  const QRgb kForeign = 0xFFFF00FF;
  OpenInDemo(EditorsSetup());
  // A single-colour picture is saved as the grid picture before the editor opens, so opening must
  // replace it with the painted grid.
  QImage foreign(400, 200, QImage::Format_RGB32);
  foreign.fill(kForeign);
  ASSERT_TRUE(foreign.save(QString::fromStdString(GetDataFolder() + kGridPictureFile), "BMP"));
  TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
  ASSERT_NE(e, nullptr);
  const QImage plot = PlotOf(*e);
  const QImage grid = PaintGrid(G());
  EXPECT_EQ(CountPixels(plot, kForeign), 0);
  for (int y = 150; y < G().plotHeight; ++y) {  // below the curve
    for (int x = 0; x < G().plotWidth; ++x) ASSERT_EQ(plot.pixel(x, y), grid.pixel(x, y)) << x << "," << y;
  }
  // The reference picture written on opening is read back and compared with the plot pixel for
  // pixel; no dialog with id 9125 may have been shown.
  QImage saved(QString::fromStdString(GetDataFolder() + kReferencePictureFile));
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), plot);
  const std::vector<int32_t> ids = dialogs.Ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 9125), 0);
}

TEST_F(GraphTest, UnwritableReferencePictureIsReportedAndTheEditorDrawsOn) {
  OpenInDemo(EditorsSetup());
  const std::string target = GetDataFolder() + kReferencePictureFile;
  std::filesystem::remove(target);
  // Making a folder where the picture file goes makes the write fail. That has to bring up dialog
  // 9125 exactly once without stopping the editor.
  std::filesystem::create_directories(target + "/blocked");  // a folder where the picture goes
  TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
  ASSERT_NE(e, nullptr);
  const std::vector<int32_t> ids = dialogs.Ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 9125), 1);
  EXPECT_GT(CountPixels(PlotOf(*e), kBlue), 300) << "the reference lives on in memory";
}


TEST_F(GraphTest, BrokenValuesAreReportedAndTheEditorCarriesOn) {
  TFormQELMonitorSetup& e = OpenDemo();
  dialogs.shown.clear();
  // A notch frequency of 0 makes placement fail. HF Notch 1's field keeps "3000", so no value is
  // written for that filter.
  EngineState().editThreeWay.notchFreq[0] = 0;  // HF Notch 1, past every limit
  e.PlaceFilterHandles();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "Error in the filter track position calculation!");
  EXPECT_EQ(e.EditF[kHfNotch1]->text(), "3000") << "placing stopped at the broken filter";

  dialogs.shown.clear();
  // With this response length the response cannot be computed: one error dialog appears, the
  // reference stays, and no green curve is drawn.
  EngineState().ResponseLength = 1000;  // no response can be computed
  e.DrawResponseCurve();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "Error in the filter response calculation!");
  EXPECT_GT(CountPixels(PlotOf(e), kBlue), 300) << "the reference stays";
  EXPECT_EQ(CountPixels(PlotOf(e), kGreen), 0) << "and no stale curve passes for the working copy";
}
