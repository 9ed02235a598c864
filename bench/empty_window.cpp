// The baseline of the start benchmark: a Qt Widgets program that shows one
// empty window, with the same start-up probe as QEL.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.show();
  return app.exec();
}
