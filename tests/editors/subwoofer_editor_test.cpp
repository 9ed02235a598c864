// The subwoofer editor's window: opening, its controls and handlers.

#include <gtest/gtest.h>

#include "tests/editors/editor_fixture.h"

TEST_F(EditorTest, StepFourOpensTheSubwooferEditorForTheSelectedNodeInDemoMode) {
  OpenInDemo(EditorsSetup());
  TFormQELSubwooferSetup* editor = OpenSubwooferEditor(kSubKey);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(editor->ResponseBuffer.empty());
}
