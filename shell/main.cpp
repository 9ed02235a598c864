// QEL: start-up. For now a placeholder window that watches the Network Interface.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "engine/clock.h"
#include "engine/link.h"
#include "shell/network_choice.h"
#include "shell/placeholder_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QEL"));
  InitEngineStatics();

  RealClock clock;
  NetworkChoice network = ChooseNetworkTransport(std::getenv("QEL_SIMULATED_NETWORK"), clock);
  QString source = QStringLiteral("USB (hidraw)");
  if (network.simulated) {
    source = QStringLiteral("simulated network %1").arg(QString::fromStdString(network.source));
    if (!network.error.empty()) {
      std::fprintf(stderr, "%s\n", network.error.c_str());
      source = QString::fromStdString(network.error);
    }
  }
  SetLinkTransport(network.transport.get());

  PlaceholderWindow window(source);
  window.show();
  const int result = app.exec();
  CloseInterfaceHid();
  SetLinkTransport(nullptr);
  return result;
}
