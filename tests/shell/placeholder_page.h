#pragma once
// Stands in for a page in the shell's tests, where the window libraries are
// not linked: it names the class and the router step that opened it, and its
// button and close box lead where the real page would go when it closes (the
// main window, or back to the System Setup editor for the pages the editor
// opens). It takes the actions of its class as the real page does and
// records them; a hook lets tests act as a page that routes on. It takes what
// the steps ask of every class and keeps it for the tests to read.

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "shell/page_operations.h"
#include "shell/routed_page.h"
#include "shell/window_registry.h"

class QPushButton;

class PlaceholderPage : public QDialog,
                        public RoutedPage,
                        public TestSignalPage,
                        public PlacementPage,
                        public InputDeviceChoicePage,
                        public InputCalibrationPage,
                        public NodeReportPage {
 public:
  // leave: where the page goes when it closes. Modeless pages delete themselves on close.
  PlaceholderPage(PageClass page, Router router, unsigned step, std::function<void()> leave, bool modal);
  // As a router's request makes it, leading where the real page would.
  explicit PlaceholderPage(const RoutedPageRequest& request);

  PageClass Page() const { return page_; }
  unsigned Step() const { return step_; }
  Router OpenedBy() const { return router_; }
  QString ClassName() const;
  const QStringList& HandlersRun() const { return handlers_; }

  QWidget* Window() override { return this; }
  // The button: where the page leads, then the page closes.
  void Leave();
  // Closes the page after one of its handlers handed a step to a router.
  void CloseRoutedOn();

  // What the steps ask of the real pages, kept.
  bool TestSignalOn() const override { return testSignalOn_; }
  void SetTestSignalOn(bool on) override { testSignalOn_ = on; }
  void SetBackEnabled(bool enabled) override { backEnabled_ = enabled; }
  bool BackEnabled() const { return backEnabled_; }
  uint32_t SelectedInputDevice() const override { return 0; }
  void SetInputDevice(uint32_t device) override { inputDevice_ = device; }
  std::optional<uint32_t> InputDevice() const { return inputDevice_; }
  void ShowNodeReport(int32_t nodeKey) override { reportedNode_ = nodeKey; }
  std::optional<int32_t> ReportedNode() const { return reportedNode_; }

  using HandlerHook = std::function<void(PlaceholderPage& page, const QString& handler)>;
  static void SetHandlerHook(HandlerHook hook);

  // The placeholder as the factory of the class, or of every class that has none.
  static void Register(PageClass page);
  static void RegisterWhereMissing();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  // Records the action; takes those of its class.
  bool Run(PageAction action) override;
  // Every way the page goes ends here.
  void Closing();

  PageClass page_;
  Router router_;
  unsigned step_;
  std::function<void()> leave_;
  bool leaving_ = false;
  QStringList handlers_;
  QPushButton* button_ = nullptr;
  bool testSignalOn_ = false;
  bool backEnabled_ = true;
  std::optional<uint32_t> inputDevice_;
  std::optional<int32_t> reportedNode_;
};

// The placeholder shown for the class, or null.
PlaceholderPage* PlaceholderOf(PageClass page);
