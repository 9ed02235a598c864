// What a person sees of the loudspeaker editor in the program's skin: the
// three-way "Hapsu" as opened, the two-way "Mirel" and the three-way "Mulek"
// without axis trim. The grabs go to the screenshots folder of the build.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <filesystem>

#include "editors/response_graph.h"
#include "shell/typed_field.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/editor_look.h"

namespace {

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

// After -9.0 is typed into LF Notch 1's gain, the green working copy leaves the
// blue stored curve around 120 Hz and lies on it far from there.
TEST_F(EditorLookTest, HapsuAfterTheNotchGainIsTyped) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* editor = OpenEditor(kHapsuKey);
  ASSERT_NE(editor, nullptr);
  QLineEdit* gain = editor->EditG[5];  // LF Notch 1
  gain->setFocus();
  gain->setText(QStringLiteral("-9.0"));
  TypedField* field = gain->findChild<TypedField*>();
  ASSERT_NE(field, nullptr);
  field->Type('\r');
  EXPECT_EQ(gain->text(), QStringLiteral("-9.0"));
  Grab(*editor, "loudspeaker_editor_hapsu_notch.png");
  ExpectNothingClipped(*editor->Client);

  const QImage plot = editor->Image2->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  const auto columnHas = [&plot](int x, QRgb colour) {
    for (int y = 0; y < plot.height(); ++y) {
      if (plot.pixel(x, y) == colour) return true;
    }
    return false;
  };
  const QRgb green = 0xFF008000, blue = 0xFF0000FF;
  const int at120 = PixelOf(FrequencyX(kLoudspeakerGraph, 120.0)) - kLoudspeakerGraph.plotLeft;
  EXPECT_TRUE(columnHas(at120, green) && columnHas(at120, blue)) << "both curves at 120 Hz, apart";
  const int at5k = PixelOf(FrequencyX(kLoudspeakerGraph, 5000.0)) - kLoudspeakerGraph.plotLeft;
  EXPECT_FALSE(columnHas(at5k, blue)) << "the green curve covers the blue one far from the notch";
}

}  // namespace
