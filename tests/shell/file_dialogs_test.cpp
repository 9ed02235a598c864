// The setup file dialogs as a person sees them in the program's skin: the
// toolbar buttons show their icons, with or without an icon theme.

#include "shell/file_dialogs.h"

#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QToolButton>
#include <gtest/gtest.h>

#include "shell/program_entry.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/look_checks.h"

namespace {

class FileDialogLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSkin(App());
    theme_ = QIcon::themeName();
  }
  void TearDown() override {
    QIcon::setThemeName(theme_);
    DropSkin(App());
  }
  TempFolder folder;

 private:
  QString theme_;
};

TEST_F(FileDialogLookTest, TheToolbarButtonsShowTheirIconsWithoutAnIconTheme) {
  const char* const kButtons[] = {"backButton", "forwardButton", "toParentButton",
                                  "newFolderButton", "listModeButton", "detailModeButton"};
  // A desktop without an icon theme, and one whose theme lacks these icons.
  for (const QString& theme : {QString(), QStringLiteral("no-such-theme")}) {
    QIcon::setThemeName(theme);
    for (bool save : {false, true}) {
      const std::unique_ptr<QFileDialog> dialog = MakeSetupFileDialog(save, folder.Path().string());
      // The widgets a desktop without a dialog service shows.
      dialog->setOption(QFileDialog::DontUseNativeDialog);
      dialog->show();
      QCoreApplication::processEvents();
      for (const char* name : kButtons) {
        const std::string what = std::string(name) + (save ? " (Save As)" : " (Open)") + " theme '" +
                                 theme.toStdString() + "'";
        auto* button = dialog->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << what;
        EXPECT_FALSE(button->icon().isNull()) << what;
        // Drawn: the button looks different without its icon.
        const QImage with = button->grab().toImage();
        const QIcon icon = button->icon();
        button->setIcon(QIcon());
        const QImage without = button->grab().toImage();
        button->setIcon(icon);
        EXPECT_NE(with, without) << what << ": the icon is not drawn";
      }
    }
  }
}

TEST(SettingsFileDialogTest, OffersTheEditorsExtensionNameAndFilter) {
  App();
  TempFolder folder;
  for (bool save : {false, true}) {
    const std::unique_ptr<QFileDialog> dialog =
        MakeSettingsFileDialog(save, folder.Path().string(), SettingsFileChoice{".eq3", "*.eq3", "*.EQ3|*.eq3"});
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("eq3"));
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("*.EQ3 (*.eq3 *.EQ3)")});
    EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  }
}

}  // namespace
