#pragma once
// The two summaries of the manual cabling wizard: the cables defined (one
// may be deleted while no node uses it) and the channels with the nodes that
// play them. The connection summary also ends the rapid cabling flow, where
// its Finish saves the new setup.

#include "editors/wizard_page.h"

class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class TFormWizardCableResult final : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormWizardCableResult(TFormQELMain& main);

  QListWidget* ListCables = nullptr;
  QPushButton* ButtonDeleteCable = nullptr;
  QProgressBar* Gauge = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;

  // Deletes the selected cable after the question, unless a node uses it.
  void DeleteCableClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardCableResult>(*this, action); }
  void ListCablesFromEngine();
  void EnableDelete();
};

class TFormWizardConnectionResult final : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormWizardConnectionResult(TFormQELMain& main);

  QTreeWidget* ListViewConnections = nullptr;
  QProgressBar* Gauge = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;

  void Next();
  void Back();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardConnectionResult>(*this, action); }
  void ListConnections();
  // One row for the channel; each node that plays it fills column 1 and opens a further row.
  void AddChannelRows(const std::string& text, int32_t channel);
};
