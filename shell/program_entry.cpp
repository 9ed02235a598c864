#include "shell/program_entry.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QProxyStyle>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "engine/clock.h"
#include "engine/link.h"
#include "engine/network_ops.h"
#include "platform/font_warm_up.h"
#include "platform/knob.h"
#include "shell/companion_server.h"
#include "shell/data_folders.h"
#include "shell/device_watcher.h"
#include "shell/level_window.h"
#include "shell/message_boxes.h"
#include "shell/network_choice.h"
#include "shell/program_icon.h"
#include "shell/start_window.h"
#include "platform/session_end.h"
#include "platform/single_instance.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"
#include "shell/window_places.h"
#include "shell/window_registry.h"

namespace {

constexpr int kTooltipDelayMs = 10000;
constexpr int32_t kTextFirstInstanceSilent = 9735;
constexpr int kEarlyStartPaintMs = 200;

// Tooltips wait 10 s before they appear.
class SkinStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return kTooltipDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

std::unique_ptr<TFormQELStart> ShowStartWindowEarly() {
  auto start = std::make_unique<TFormQELStart>();
  // Modal from its first show, as its modal loop will hold it.
  start->setWindowModality(Qt::ApplicationModal);
  start->show();
  // Painted before the long build, but not waited for beyond a few frames.
  QTimer enough;
  enough.setSingleShot(true);
  enough.start(kEarlyStartPaintMs);
  while (!(start->windowHandle() && start->windowHandle()->isExposed()) && enough.isActive())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return start;
}

}  // namespace

StartWindows::~StartWindows() {
  SetWindowMakers({});
  level.reset();
  systemSetup.reset();
  volume.reset();
  main.reset();
}

std::unique_ptr<StartWindows> CreateStartWindows(const TFormQELMain::Options& options,
                                                 const MainWindowMade& mainMade) {
  auto windows = std::make_unique<StartWindows>();
  windows->main = std::make_unique<TFormQELMain>(options);
  FormQELMain = windows->main.get();
  if (mainMade) mainMade(*windows->main);
  windows->main->FormCreate();
  StartWindows* owner = windows.get();
  SetWindowMakers({[owner] {
                     owner->systemSetup.reset(CreateSystemSetupWindow());
                     return owner->systemSetup.get();
                   },
                   [owner] {
                     owner->volume = std::make_unique<TFormQELVolume>();
                     // Hidden until now, it missed the level's changes; its showing takes the rest.
                     owner->volume->CopyLevelFromMain();
                     return owner->volume.get();
                   }});
  windows->level = std::make_unique<TFormLevel>();
  FormLevel = windows->level.get();
  return windows;
}

void ApplySkin(QApplication& app) {
  app.setStyle(new SkinStyle);
  QPalette tips = QToolTip::palette();
  tips.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0x00));
  tips.setColor(QPalette::ToolTipText, Qt::black);
  QToolTip::setPalette(tips);
  QFile skin(QStringLiteral(":/skin.qss"));
  if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));
}

namespace {

// This start's place among the program's instances, taken from the lock
// alone, before the application object is made.
struct InstanceClaim {
  QString runtime;  // empty: no private runtime folder, so no lock and no socket
  std::string runtimeError;
  std::unique_ptr<SingleInstance> instance;
  bool acquired = false;

  // False only for a start that must hand over to, or give way to, a running one.
  bool GoesOn() const { return runtime.isEmpty() || acquired; }
};

InstanceClaim ClaimInstance() {
  InstanceClaim claim;
  claim.runtime = PrivateRuntimeFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"),
                                       &claim.runtimeError);
  claim.instance = std::make_unique<SingleInstance>(claim.runtime, QStringLiteral("qel"));
  claim.acquired = !claim.runtime.isEmpty() && claim.instance->Acquire();
  return claim;
}

int RunClaimedStart(QApplication& app, const InstanceClaim& claim, int argc, char** argv,
                    const MainWindowMade& mainMade);

}  // namespace

int RunQel(int argc, char** argv, const MainWindowMade& mainMade) {
  const InstanceClaim claim = ClaimInstance();
  // Only a start that goes on reads the fonts early, beside the application's
  // set-up; one that hands over ends before any font is needed.
  std::optional<FontConfigWarmUp> fonts;
  if (claim.GoesOn()) fonts.emplace();
  QApplication app(argc, argv);
  // Qt's first font reads the configuration itself unless the early read
  // has ended: both would then read it whole, and one copy is thrown away.
  if (fonts) fonts->Finish();
  const int code = RunClaimedStart(app, claim, argc, argv, mainMade);
  return code;
}

int RunQelInApplication(QApplication& app, int argc, char** argv, const MainWindowMade& mainMade) {
  return RunClaimedStart(app, ClaimInstance(), argc, argv, mainMade);
}

namespace {

int RunClaimedStart(QApplication& app, const InstanceClaim& claim, int argc, char** argv,
                    const MainWindowMade& mainMade) {
  // A display name would be appended to every caption.
  QApplication::setApplicationName(QStringLiteral("QEL"));
  QApplication::setQuitOnLastWindowClosed(false);
  const QString& runtime = claim.runtime;
  SingleInstance& instance = *claim.instance;
  if (runtime.isEmpty()) {
    std::fprintf(stderr, "QEL: no private runtime folder (%s); running without the companion socket\n",
                 claim.runtimeError.c_str());
  } else if (!claim.acquired) {
    if (instance.RequestRaise()) return 0;
    // The first one holds the lock but does not answer: starting beside it would fight over the network.
    std::fprintf(stderr, "QEL: another QEL is running but does not answer on %s\n", qPrintable(instance.SocketPath()));
    SetProgramIcon();
    MessageBoxes::ShowErrorMessage(kTextFirstInstanceSilent);
    return 1;
  }

  InitEngineStatics();
  SetKnobSessionHooks(OpenPowerMate, ClosePowerMate);
  ApplySkin(app);
  WindowPlaces places(app);

  NetworkChoice network = ChooseNetworkTransport(std::getenv("QEL_SIMULATED_NETWORK"), GetEngineClock());
  if (!network.error.empty()) {
    SetProgramIcon();
    ShowPlainMessage(QStringLiteral("QEL"),
                     QStringLiteral("The simulated network cannot be used:\n%1").arg(QString::fromStdString(network.error)),
                     true);
  }
  SetLinkTransport(network.transport.get());
  SetSimulatedNetworkInUse(network.network.get());

  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const TFormQELMain::Options options{HomeFolder(), InstallDataFolder(), arguments};
  {
    // The start window comes first and is on screen while the others are built.
    std::unique_ptr<TFormQELStart> start = ShowStartWindowEarly();
    // Set once the start window is up, so that a desktop that draws the icon
    // decodes it after the first window shows; it reaches every window, the
    // start window too.
    SetProgramIcon();
    std::unique_ptr<StartWindows> windows;
    try {
      windows = CreateStartWindows(options, mainMade);
    } catch (const std::exception& e) {
      start.reset();
      ShowPlainMessage(QStringLiteral("QEL"), QString::fromStdString(e.what()), true);
      SetLinkTransport(nullptr);
      return 1;  // the program never ran: the shell must not take it for success
    }
    TFormQELMain& main = *windows->main;

    CompanionServer companion([&main](const QByteArray& text) { return main.CompanionMessage(text); },
                              [&main] { main.FrontCurrentPage(); });
    if (!runtime.isEmpty() && !companion.Listen(instance.SocketPath())) {
      std::fprintf(stderr, "QEL: cannot listen on %s\n", qPrintable(instance.SocketPath()));
    }
    SessionEndWatcher sessionEnd;
    QObject::connect(&sessionEnd, &SessionEndWatcher::SessionEnding, &main, [&main] {
      main.WMQueryEndSession();
      main.close();
    });
    DevFolderWatcher devices;
    QObject::connect(&devices, &DeviceEvents::DeviceChanged, &main, &TFormQELMain::WMDeviceChange);

    // Ending before the message loop: an exit() there would be lost.
    if (main.RunStartForm(start.release()) == TFormQELMain::StartResult::Continue && !main.HasClosed()) app.exec();
    DeleteAllPages();
  }
  CloseInterfaceHid();
  SetLinkTransport(nullptr);
  SetSimulatedNetworkInUse(nullptr);
  return 0;
}

}  // namespace
