// The loudspeaker editor's window: opening, its controls and handlers.

#include <gtest/gtest.h>

#include "tests/editors/editor_fixture.h"

TEST_F(EditorTest, StepThreeOpensTheEditorForTheSelectedNodeInDemoMode) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* editor = OpenEditor(kHapsuKey);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->ResponseBuffer.size(), size_t(32768));
}
