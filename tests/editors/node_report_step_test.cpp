// The System Setup editor's report of its selected node: the router builds
// the real report window for that node's key, hides the editor while it runs
// and brings the editor back when it closes.

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/acoustic_wizard.h"
#include "shell/setup_report.h"
#include "tests/editors/system_setup_fixture.h"

namespace {

using NodeReportStepTest = SystemSetupTest;

TEST_F(NodeReportStepTest, ReportsTheSelectedNodeInTheRealWindowAndReturnsToTheEditor) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  TFormQELSystemSetup& editor = ShowEditor();
  const int row = Column(editor.ListViewLS, 0).indexOf(QRegularExpression(QStringLiteral(".*, 214051$")));
  ASSERT_GE(row, 0) << Column(editor.ListViewLS, 0).join(" | ").toStdString();
  Select(editor.ListViewLS, row);

  bool opened = false, editorHidden = false;
  int key = 0;
  QString text;
  QTimer::singleShot(0, [&] {
    auto* report = qobject_cast<TFormQELSetupContent*>(PageVariable(PageClass::QELSetupContent).data());
    ASSERT_NE(report, nullptr) << "the registered report window, not a placeholder";
    opened = report->isVisible();
    editorHidden = !editor.isVisible();
    key = report->ReportNodeKey;
    text = report->Memo->toPlainText();
    report->ButtonOk->click();
  });
  Main().ShowSetupEditorPage(SetupEditorStep::NodeReport);

  EXPECT_TRUE(opened);
  EXPECT_TRUE(editorHidden);
  EXPECT_EQ(key, 214051);
  const QStringList lines = text.split('\n');
  ASSERT_GT(lines.size(), 7) << text.toStdString();
  EXPECT_EQ(lines[0], "KORVENA AMBREVALINT VIRELAN - SETUP CONTENT");
  EXPECT_EQ(text.count("[TWO WAY LOUDSPEAKER]"), 1) << text.toStdString();
  EXPECT_TRUE(text.contains(", 214051\n")) << text.toStdString();
  EXPECT_FALSE(text.contains("[CABLE DEFINITION]"));

  // Closed cleanly: the window deleted, the editor back and current, the setup still loaded.
  EXPECT_FALSE(PageVariable(PageClass::QELSetupContent));
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data());
  int32_t subs = 0, two = 0, three = 0;
  GetRecordCounts(subs, two, three);
  EXPECT_EQ(two, 3);
}

}  // namespace
