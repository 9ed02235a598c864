// The floor of the start benchmark for a program that shows text: QEL's Qt
// modules (Widgets, Network, PrintSupport), its early read of the font
// configuration beside the application's set-up, and one window holding one
// label, with the same start-up probe as QEL.

#include <QApplication>
#include <QLabel>
#include <optional>

#include "platform/font_warm_up.h"

int main(int argc, char** argv) {
  std::optional<FontConfigWarmUp> fonts(std::in_place);
  QApplication app(argc, argv);
  fonts->Finish();
  QLabel label(QStringLiteral("QEL"));
  label.show();
  return app.exec();
}
