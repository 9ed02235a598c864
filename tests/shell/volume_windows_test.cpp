// The compact volume window, the level display and the About box on the
// demo setup (and the About box on the simulated network).

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <functional>

#include "engine/monitoring.h"
#include "shell/about_window.h"
#include "shell/level_controls.h"
#include "shell/level_scale.h"
#include "shell/level_window.h"
#include "shell/message_boxes.h"
#include "shell/page_routers.h"
#include "shell/setup_report.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"
#include "shell/window_placement.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

class VolumeWindows : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    OpenInDemo(Fixture("demo.qel"));
  }
  TFormQELVolume& Volume() { return *FormQELVolume; }
  void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Fader Only, laid out.
  void Compact() {
    Main().ButtonFaderClick();
    Settle();
  }
  bool Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return Volume().FormKeyDown(event);
  }
  // The pointer over the marker at y (in the marker), as a move event.
  void Drag(int preset, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    PresetMarker* marker = Volume().Scale->Markers[static_cast<size_t>(preset)];
    const QPointF at(4, y);
    QMouseEvent event(QEvent::MouseMove, at, marker->mapToGlobal(at), Qt::NoButton, buttons, modifiers);
    Volume().PresetChage(preset, event);
  }
};

TEST_F(VolumeWindows, FaderOnlyCopiesTheMainWindow) {
  MainControls(Main()).Slider_Volume->setValue(-50);
  MainControls(Main()).ButtonMute->setChecked(true);
  Main().Button_Mute_Click();
  Compact();
  TFormQELVolume& v = Volume();
  EXPECT_TRUE(v.isVisible());
  EXPECT_FALSE(Main().isVisible());
  EXPECT_EQ(Main().CurrentForm(), &v);
  EXPECT_EQ(v.windowTitle(), QStringLiteral("QEL"));
  EXPECT_EQ(v.LabelLev->text(), QStringLiteral("Level"));
  EXPECT_EQ(v.Slider_Volume->value(), -50);
  EXPECT_EQ(v.Edit_Volume->text(), Main().LevelText());
  EXPECT_TRUE(v.ButtonMute->isChecked());
  EXPECT_EQ(v.ButtonMute->text(), QStringLiteral("Muted"));
  EXPECT_EQ(v.ButtonBypass->text(), Main().BypassCaption()) << "163 only until the main caption is copied";
  EXPECT_TRUE(v.ButtonNormal->isVisible());
  EXPECT_TRUE(v.ButtonNormal->isEnabled());
}

TEST_F(VolumeWindows, TheFaderDrivesTheMainWindowAndFollowsIt) {
  Compact();
  TFormQELVolume& v = Volume();
  v.Slider_Volume->setValue(-30);
  EXPECT_EQ(Main().Level().count(), -30);
  EXPECT_EQ(v.Edit_Volume->text(), Main().LevelText());
  MainControls(Main()).Slider_Volume->setValue(-12);
  EXPECT_EQ(v.Slider_Volume->value(), -12);

  // Pause runs Mute with a sender: the main window's handler mutes the engine.
  EXPECT_TRUE(Key(Qt::Key_Pause));
  EXPECT_TRUE(Main().MuteAllDown());
  EXPECT_EQ(Main().MuteAllCaption(), QStringLiteral("Muted"));
  EXPECT_EQ(v.ButtonMute->text(), QStringLiteral("Muted"));
  EXPECT_TRUE(Key(Qt::Key_Pause));
  EXPECT_FALSE(Main().MuteAllDown());
  EXPECT_EQ(v.ButtonMute->text(), QStringLiteral("Mute All"));
  // The main window's own Mute All shows here too.
  MainControls(Main()).ButtonMute->setChecked(true);
  Main().Button_Mute_Click();
  EXPECT_TRUE(v.ButtonMute->isChecked());
  EXPECT_EQ(v.ButtonMute->text(), QStringLiteral("Muted"));
}

TEST_F(VolumeWindows, KeysStepTheLevel) {
  Compact();
  TFormQELVolume& v = Volume();
  v.Slider_Volume->setValue(-50);
  v.ButtonMute->setFocus();
  EXPECT_FALSE(Key(Qt::Key_Up)) << "Up without the slider's focus";
  EXPECT_FALSE(Key(Qt::Key_Down));
  EXPECT_EQ(v.Slider_Volume->value(), -50);
  EXPECT_TRUE(Key(Qt::Key_PageUp));
  EXPECT_EQ(v.Slider_Volume->value(), -49);
  EXPECT_TRUE(Key(Qt::Key_PageDown));
  EXPECT_TRUE(Key(Qt::Key_PageDown));
  EXPECT_EQ(v.Slider_Volume->value(), -51);
  v.Slider_Volume->setFocus();
  EXPECT_TRUE(Key(Qt::Key_Up));
  EXPECT_EQ(v.Slider_Volume->value(), -50);
  EXPECT_TRUE(Key(Qt::Key_Down));
  EXPECT_TRUE(Key(Qt::Key_Down));
  EXPECT_EQ(v.Slider_Volume->value(), -52);
  EXPECT_TRUE(Key(Qt::Key_Home));
  EXPECT_EQ(v.Slider_Volume->value(), -52);
  // Shift + 2: the second preset.
  v.ButtonMute->setFocus();
  EXPECT_TRUE(Key(Qt::Key_2, Qt::ShiftModifier));
  EXPECT_EQ(v.Slider_Volume->value(), GetPresetLevel(1).count());
  EXPECT_EQ(v.focusWidget(), v.Slider_Volume);
  EXPECT_EQ(Main().Level().count(), GetPresetLevel(1).count());
}

TEST_F(VolumeWindows, EveryLevelDraggedBackToItself) {
  Compact();
  TFormQELVolume& v = Volume();
  ASSERT_GT(v.Scale->Slider->height(), 100);
  const PresetMarker* marker = v.Scale->Markers[0];
  for (int level = 0; level >= -140; --level) {
    // The pointer where the middle of a marker standing at the level is.
    const int top = v.Scale->MarkerTopForLevel(level);
    Drag(0, top - marker->y() + marker->height() / 2, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(GetPresetLevel(0).count(), level);
    ASSERT_EQ(v.Slider_Volume->value(), level);
    ASSERT_EQ(marker->y(), top) << "a grabbed marker does not jump";
  }
  // Below the scale's end: off, never past it.
  Drag(0, marker->height() * 3, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(GetPresetLevel(0).count(), -140);
}

TEST_F(VolumeWindows, DragNeedsShiftAndTheLeftButton) {
  Compact();
  TFormQELVolume& v = Volume();
  const int before = GetPresetLevel(1).count();
  const int y = -60;
  Drag(1, y, Qt::LeftButton, Qt::NoModifier);
  Drag(1, y, Qt::RightButton, Qt::ShiftModifier);
  Drag(1, y, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(GetPresetLevel(1).count(), before);
  Drag(1, y, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_NE(GetPresetLevel(1).count(), before);
  EXPECT_EQ(MainControls(Main()).PresetMarkers[1]->y(), MainControls(Main()).Scale->MarkerTopForLevel(GetPresetLevel(1).count()));
  (void)v;
}

TEST_F(VolumeWindows, CloseInCompactModeReturnsToTheMainWindowAtItsPlace) {
  Compact();
  TFormQELVolume& v = Volume();
  v.move(140, 90);
  Settle();
  EXPECT_FALSE(v.close()) << "the window never closes";
  EXPECT_FALSE(v.isVisible());
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().CurrentForm(), &Main());
  EXPECT_EQ(Main().pos(), QPoint(140, 90));
}

TEST_F(VolumeWindows, BesideTheEditorCloseDoesNothingAndAMoveDocksTheEditor) {
  Main().ButtonSetupClick();
  Settle();
  TFormQELVolume& v = Volume();
  ASSERT_TRUE(v.isVisible());
  EXPECT_FALSE(v.ButtonNormal->isVisible());
  EXPECT_FALSE(v.ButtonNormal->isEnabled());
  EXPECT_FALSE(v.close());
  EXPECT_TRUE(v.isVisible());
  EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data());

  v.activateWindow();
  Settle();
  ASSERT_TRUE(v.isActiveWindow());
  v.move(30, 40);
  Settle();
  const QRect frame = v.frameGeometry();
  EXPECT_EQ(FormQELSystemSetup->pos(), QPoint(frame.left() + frame.width(), frame.top()));
}

// A start makes neither window; the first showing of each makes it, with the
// main window's level and buttons, and later showings find the same one.
TEST_F(VolumeWindows, TheFirstShowingMakesTheVolumeWindowAndTheEditorWithTheMainWindowsState) {
  struct Case {
    const char* name;
    std::function<void(TFormQELMain&)> show;
    bool editor;
  } cases[] = {
      {"Setup", [](TFormQELMain& m) { m.ButtonSetupClick(); }, true},
      {"Fader Only", [](TFormQELMain& m) { m.ButtonFaderClick(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The main window current again, neither window made.
    Main().show();
    Main().SetCurrentForm(&Main());
    windows->volume.reset();
    windows->systemSetup.reset();
    ASSERT_FALSE(FormQELVolume);
    ASSERT_FALSE(FormQELSystemSetup);
    MainControls(Main()).Slider_Volume->setValue(-50);
    MainControls(Main()).ButtonMute->setChecked(true);
    Main().Button_Mute_Click();
    EXPECT_FALSE(FormQELVolume) << "a window not shown yet is not made to follow the main window";
    c.show(Main());
    Settle();
    ASSERT_TRUE(FormQELVolume);
    TFormQELVolume& v = Volume();
    EXPECT_TRUE(v.isVisible());
    EXPECT_EQ(v.Slider_Volume->value(), -50);
    EXPECT_EQ(v.Edit_Volume->text(), Main().LevelText());
    EXPECT_TRUE(v.ButtonMute->isChecked());
    EXPECT_EQ(v.ButtonMute->text(), QStringLiteral("Muted"));
    EXPECT_EQ(bool(FormQELSystemSetup), c.editor);
    if (c.editor) {
      EXPECT_TRUE(FormQELSystemSetup->isVisible());
    }
    MainControls(Main()).ButtonMute->setChecked(false);
    Main().Button_Mute_Click();
    EXPECT_EQ(VolumeWindowMade(), &v) << "made once";
  }
}

TEST(WindowPlacement, FramesAreShiftedWholeIntoTheArea) {
  const QRect area(0, 0, 1600, 1200);
  struct Case {
    QRect frames;
    QPoint shift;
  } cases[] = {
      {{100, 100, 500, 400}, {0, 0}},
      {{-155, 100, 500, 400}, {155, 0}},
      {{1300, 100, 500, 400}, {-200, 0}},
      {{100, -30, 500, 400}, {0, 30}},
      {{100, 1000, 500, 400}, {0, -200}},
      {{-50, -50, 1700, 1300}, {50, 50}},  // larger than the area: its top-left corner on it
      {{200, 200, 1700, 1300}, {-200, -200}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShiftIntoArea(c.frames, area), c.shift) << c.frames.x() << "," << c.frames.y();
}

// A window manager frames a shown window a little later: until then Qt moves
// its client area, so a frame placed at a point goes by a framed window's margins.
TEST_F(VolumeWindows, AFrameIsPlacedWhereAskedBeforeAndAfterTheWindowGetsIt) {
  QWidget framed;
  framed.resize(200, 100);
  framed.show();
  Settle();
  const QMargins margins = FrameMargins(framed, nullptr);
  ASSERT_FALSE(margins.isNull()) << "the platform frames its windows";
  const QPoint at(100, 50);

  QWidget neverShown;
  neverShown.resize(120, 80);
  MoveFrameTo(neverShown, at, &framed);
  EXPECT_EQ(neverShown.pos(), at) << "placed by its frame when it is made";
  EXPECT_EQ(FrameRect(neverShown, &framed).size(), QSize(120, 80).grownBy(margins));

  MoveFrameTo(framed, at, nullptr);
  Settle();
  EXPECT_EQ(framed.frameGeometry().topLeft(), at);

  // Shown and still without a frame: its client area goes inside the frame it will get.
  QWidget waiting(nullptr, Qt::FramelessWindowHint);
  waiting.resize(120, 80);
  waiting.show();
  Settle();
  ASSERT_TRUE(FrameMargins(waiting, nullptr).isNull());
  MoveFrameTo(waiting, at, &framed);
  Settle();
  EXPECT_EQ(waiting.geometry().topLeft(), at + QPoint(margins.left(), margins.top()));
  EXPECT_EQ(FrameRect(waiting, &framed).topLeft(), at);
}

// The editor opens where the main window stood, the volume window docked to its left.
class EditorPlacement : public VolumeWindows, public testing::WithParamInterface<int> {};

TEST_P(EditorPlacement, TheEditorAndTheVolumeWindowOpenWholeOnTheScreen) {
  const QRect area = AvailableArea(Main());
  // 0: the main window at the left edge; 1: near the right edge.
  Main().move(GetParam() == 0 ? area.topLeft() : QPoint(area.right() - 60, area.top() + 10));
  Settle();
  Main().ButtonSetupClick();
  Settle();
  const QRect pair = Volume().frameGeometry().united(FormQELSystemSetup->frameGeometry());
  ASSERT_LE(pair.width(), area.width());
  EXPECT_TRUE(area.contains(pair)) << pair.x() << "," << pair.y() << " " << pair.width() << "x" << pair.height();
  EXPECT_EQ(Volume().frameGeometry().right() + 1, FormQELSystemSetup->frameGeometry().left()) << "still docked";
}

INSTANTIATE_TEST_SUITE_P(Edges, EditorPlacement, testing::Values(0, 1));

// On the first opening neither the editor nor the volume window has its frame
// yet as the volume window docks: it takes the main window's, so that the two
// frames come out level rather than one title bar apart.
TEST_F(VolumeWindows, DockedBesideAWindowNotFramedYetTheFramesComeLevel) {
  // Frameless windows stand for windows the window manager has not framed yet.
  QWidget editor(nullptr, Qt::FramelessWindowHint);
  editor.resize(300, 200);
  editor.move(400, 300);
  editor.show();
  Volume().setWindowFlag(Qt::FramelessWindowHint);
  Volume().show();
  Settle();
  ASSERT_FALSE(FrameMargins(Main(), nullptr).isNull()) << "the platform frames its windows";
  PageRouters::PlaceVolumeBeside(&editor);
  Settle();
  const QRect volume = FrameRect(Volume(), &Main());
  const QRect beside = FrameRect(editor, &Main());
  EXPECT_EQ(volume.top(), beside.top());
  EXPECT_EQ(volume.right() + 1, beside.left());
}

TEST_F(VolumeWindows, SwitchingToTheCompactWindowAndBackLeavesThemInPlace) {
  Main().move(40, 40);
  Settle();
  const QRect start = Main().geometry();
  for (int i = 0; i < 10; ++i) {
    Compact();
    EXPECT_EQ(Volume().geometry().topLeft(), start.topLeft()) << i;
    Volume().ButtonNormal->click();
    Settle();
    ASSERT_TRUE(Main().isVisible()) << i;
  }
  EXPECT_EQ(Main().geometry().topLeft(), start.topLeft());
}

TEST_F(VolumeWindows, LevelDisplayFollowsTheMainWindow) {
  TFormLevel& level = *FormLevel;
  MainControls(Main()).bsSkinCheckRadioBox1->click();
  ASSERT_TRUE(level.isVisible());
  EXPECT_EQ(level.windowTitle(), QStringLiteral("QEL Level"));
  EXPECT_FALSE(level.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)) << "no border icons";
  // Window managers go by the kind and the size limits, not by those hints alone.
  EXPECT_EQ(level.windowType(), Qt::Tool);
  EXPECT_EQ(level.minimumSize(), level.maximumSize()) << "nothing to maximise";
  EXPECT_EQ(level.StaticText1->text(), QStringLiteral("demo.qel"));
  MainControls(Main()).Slider_Volume->setValue(-50);
  EXPECT_EQ(level.Label3->text(), Main().LevelText());
  MainControls(Main()).Slider_Volume->setValue(-140);
  EXPECT_EQ(level.Label3->text(), QStringLiteral(" -- "));
  level.TrackBar1->setValue(200);
  EXPECT_NEAR(level.windowOpacity(), 200.0 / 255.0, 0.01);

  // Closing it unchecks the box.
  level.close();
  EXPECT_FALSE(MainControls(Main()).bsSkinCheckRadioBox1->isChecked());
  EXPECT_FALSE(level.isVisible());
}

TEST(LevelDisplayText, BlanksByLevel) {
  EXPECT_EQ(LevelDisplayText(-140, -140, QStringLiteral("-inf")), QStringLiteral(" -- "));
  EXPECT_EQ(LevelDisplayText(-50, -140, QStringLiteral("-50.0")), QStringLiteral("-50.0"));
  EXPECT_EQ(LevelDisplayText(-10, -140, QStringLiteral("-5.0")), QStringLiteral(" -5.0"));
  EXPECT_EQ(LevelDisplayText(0, -140, QStringLiteral("0.0")), QStringLiteral("  0.0"));
}

TEST_F(VolumeWindows, AboutInDemoModeHasNoIdentification) {
  TFormQELAbout about(&Main());
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About Korvena Ambrevalint Virelan"));
  EXPECT_EQ(about.LabelRev->text(), QStringLiteral("1.5.0"));
  EXPECT_EQ(about.ButtonClose->text(), QStringLiteral("Close"));
  EXPECT_TRUE(about.Label1->text().isEmpty());
  EXPECT_TRUE(about.LabelLink->isHidden());
}

// About, the setup report and every message box open in the middle of the
// screen, wherever the window that asks for them stands.
TEST_F(VolumeWindows, AboutTheSetupReportAndTheMessageBoxesOpenCentredOnTheScreen) {
  const QRect area = AvailableArea(Main());
  Main().move(area.topLeft() + QPoint(10, 10));
  Settle();
  TFormQELAbout about(&Main());
  TFormQELSetupContent report(Main());
  MessageBoxWindow box(MessageDialogs::Kind::Confirmation, QStringLiteral("QEL"), QStringLiteral("Store?"), &Main());
  MessageBoxWindow alone(MessageDialogs::Kind::Confirmation, QStringLiteral("QEL"), QStringLiteral("Demo?"));
  const std::pair<const char*, QWidget*> windows[] = {
      {"About", &about}, {"report", &report}, {"box", &box}, {"box without a window", &alone}};
  for (const auto& [name, w] : windows) {
    w->show();
    Settle();
    const QPoint off = w->frameGeometry().center() - area.center();
    // A window without a window to take a frame from is off by that frame at most.
    const QMargins margins = FrameMargins(*w, nullptr);
    EXPECT_LE(std::abs(off.x()), 1 + margins.left()) << name;
    EXPECT_LE(std::abs(off.y()), 1 + margins.top()) << name;
    w->hide();
  }
}

class AboutOnline : public MainWindowTest {};

TEST_F(AboutOnline, NamesTheInterface) {
  StartOnline();
  TFormQELAbout about(&Main());
  EXPECT_EQ(about.Label1->text(), QStringLiteral("NID: QELNETIF., H1, U1"));
}

}  // namespace
