#pragma once
// The recent-setups page: the setups of the recent list that still exist
// (missing ones leave the list, which is written back), Browse for another,
// its content shown, Load it into the main window, or run the wizard for a
// new setup. Closing it while it is current ends the program.

#include <string>
#include <vector>

#include "editors/wizard_page.h"

class QLabel;
class QListWidget;
class QPushButton;

class TFormQELLoadList : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormQELLoadList(TFormQELMain& main);

  // A new setup by the wizard: the demo page in demo mode, else the
  // introduction on a fresh session and an empty model. With the page (its
  // button) the wizard flow is marked and the page closes; the main window's
  // New calls it without one.
  static void RunWizard(TFormQELLoadList* page = nullptr);

  // The selected file into the main window, then the main window; a file
  // that is refused leaves the page as it was.
  void Load();
  // The selected file's content, the page hidden meanwhile.
  void Display();
  void Browse();
  // The selected row's entry leaves the recent list.
  void DeleteFromList();

  QListWidget* ListBox = nullptr;
  QLabel* LabelFile = nullptr;  // the selected file
  QPushButton* ButtonLoad = nullptr;
  QPushButton* ButtonWizard = nullptr;
  QPushButton* ButtonBrowse = nullptr;
  QPushButton* ButtonDisplay = nullptr;
  QPushButton* ButtonDelete = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::QELLoadList>(*this, action); }
  // Drops the entries whose files are gone, then lists the others.
  void FillList();
  // The selected path is there and a setup file by name and content; else says why.
  bool SelectedFileAccepted(std::string& path);

  // The recent-list entry each row shows: an empty entry has no row.
  std::vector<int> rowEntries_;
};
