#pragma once
// The About box: product, version, maker and, when a Network Interface
// answers, its identification. Shown modally by the main window's About item.

#include <QDialog>

class QLabel;
class QPushButton;

class TFormQELAbout final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormQELAbout(QWidget* parent = nullptr);

  QLabel* LabelProduct = nullptr;
  QLabel* LabelRev = nullptr;
  QLabel* LabelMaker = nullptr;
  QLabel* LabelLink = nullptr;  // hidden: we name no site
  QLabel* Label1 = nullptr;     // interface identification
  QPushButton* ButtonClose = nullptr;

  void CloseWindow() { close(); }
};

// "NID: <model>., <hardware>, <controller>" from the interface's identify
// reply; empty in demo mode.
QString InterfaceIdentificationText();
