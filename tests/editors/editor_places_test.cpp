// Where the acoustic editors open: on the screen with the volume window
// docked at their left (where they open is the router's, tested with its
// stand-in pages).

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "shell/volume_window.h"
#include "shell/window_placement.h"
#include "tests/editors/system_setup_fixture.h"

namespace {

struct Opening {
  const char* name;
  unsigned step;
  int32_t key;
  PageClass page;
};

const Opening kOpenings[] = {{"loudspeaker", 3, kHapsuKey, PageClass::QELMonitorSetup},
                             {"subwoofer", 4, kSubKey, PageClass::QELSubwooferSetup}};

}  // namespace

class EditorPlaces : public SystemSetupTest {
 protected:
  void SetUp() override {
    SystemSetupTest::SetUp();
    OpenInDemo(EditorsSetup());
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // The System Setup editor shown from the main window standing at the point.
  void ShowEditorFrom(QPoint mainAt) {
    Main().move(mainAt);
    Settle();
    ShowEditor();
    Settle();
  }
  QWidget* Open(const Opening& o) {
    SelectNode(o.key);
    Main().ShowSetupEditorPage(SetupEditorStep{o.step});
    Settle();
    return PageVariable(o.page);
  }
  // Cancel: the editor closes and the System Setup editor comes back.
  void Close(QWidget* editor) {
    editor->close();
    DeleteClosedWindows();
    Settle();
  }
  // Whole on the screen where the two fit; else from its top-left corner on, never off its left or top edge.
  static void ExpectDockedOnScreen(const QWidget& w, const char* name) {
    const QRect area = AvailableArea(w);
    const QRect volume = FormQELVolume->frameGeometry();
    const QRect frame = w.frameGeometry();
    const QRect pair = volume.united(frame);
    const QString where = QStringLiteral("%1: %2,%3 %4x%5").arg(name).arg(pair.x()).arg(pair.y()).arg(pair.width()).arg(pair.height());
    EXPECT_TRUE(area.contains(pair.topLeft())) << where.toStdString();
    if (pair.width() <= area.width()) {
      EXPECT_LE(pair.right(), area.right()) << where.toStdString();
    }
    if (pair.height() <= area.height()) {
      EXPECT_LE(pair.bottom(), area.bottom()) << where.toStdString();
    }
    EXPECT_EQ(volume.right() + 1, frame.left()) << name << ": docked";
    EXPECT_EQ(volume.top(), frame.top()) << name << ": level";
  }
};

// At either edge of the screen the volume window ends up on it, docked to
// the editor and not over it.
TEST_F(EditorPlaces, OpenWithTheVolumeWindowDockedOnTheScreenAtEitherEdge) {
  const QRect area = AvailableArea(Main());
  for (const QPoint mainAt : {area.topLeft(), QPoint(area.right() - 60, area.top() + 30)}) {
    ShowEditorFrom(mainAt);
    for (const Opening& o : kOpenings) {
      QWidget* editor = Open(o);
      ASSERT_NE(editor, nullptr) << o.name;
      ExpectDockedOnScreen(*editor, o.name);
      Close(editor);
      ASSERT_TRUE(FormQELSystemSetup->isVisible()) << o.name;
    }
  }
}
