#pragma once
// The System Setup editor as its first showing makes it (the registered window in
// FormQELSystemSetup), shown the way the main window shows it.

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QStringList>

#include "editors/editor_pages.h"
#include "editors/system_setup.h"
#include "shell/system_setup_window.h"
#include "shell/window_registry.h"
#include "tests/editors/editor_fixture.h"

// On the acoustic editors' fixture, which also takes away an editor the list opened.
class SystemSetupTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The start makes the registered editor; the main window exists by then.
    SetSystemSetupWindowFactory([]() -> SystemSetupWindow* { return new TFormQELSystemSetup(*FormQELMain); });
  }

  static TFormQELSystemSetup& SetupEditor() { return *qobject_cast<TFormQELSystemSetup*>(FormQELSystemSetup.data()); }

  // As the main window's Setup button leaves it: the editor router's step 15.
  TFormQELSystemSetup& ShowEditor() {
    RegisterEditorPages(Main());
    Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
    return SetupEditor();
  }

  static QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int r = 0; r < list->topLevelItemCount(); ++r) texts << list->topLevelItem(r)->text(column);
    return texts;
  }
  static void Select(QTreeWidget* list, int row) { list->setCurrentItem(list->topLevelItem(row)); }
};
