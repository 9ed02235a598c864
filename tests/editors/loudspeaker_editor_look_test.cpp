// What a person sees of the loudspeaker editor in the program's skin: the
// three-way "Hapsu" as opened, the two-way "Mirel" and the three-way "Mulek"
// without axis trim. The grabs go to the screenshots folder of the build.

#include <QGroupBox>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editors/editor_fixture.h"

namespace {

class EditorLookTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    App().setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ApplySkin(App());
  }
  void TearDown() override {
    App().setStyleSheet(QString());
    EditorTest::TearDown();
  }

  void Grab(QWidget& window, const std::string& name) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const std::filesystem::path folder = QEL_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
  }

  // Every child stays inside its parent: nothing is clipped.
  static void ExpectNothingClipped(const QWidget& parent) {
    for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isHidden() || child->isWindow()) continue;
      EXPECT_TRUE(parent.rect().contains(child->geometry()))
          << child->metaObject()->className() << " '" << child->objectName().toStdString() << "' at "
          << child->x() << "," << child->y() << " " << child->width() << "x" << child->height() << " outside "
          << parent.metaObject()->className();
      const auto* box = qobject_cast<const QGroupBox*>(child);
      if (box || child->inherits("QWidget")) ExpectNothingClipped(*child);
    }
  }
};

TEST_F(EditorLookTest, HapsuMirelAndMulekAsOpened) {
  OpenInDemo(EditorsSetup());
  const struct {
    int32_t key;
    const char* file;
  } kCases[] = {{kHapsuKey, "loudspeaker_editor_hapsu.png"},
                {kMirelKey, "loudspeaker_editor_mirel.png"},
                {kMulekKey, "loudspeaker_editor_mulek.png"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    TFormQELMonitorSetup* editor = OpenEditor(c.key);
    ASSERT_NE(editor, nullptr);
    Grab(*editor, c.file);
    ExpectNothingClipped(*editor->Client);
    editor->close();
    DeleteClosedWindows();
  }
}

}  // namespace
