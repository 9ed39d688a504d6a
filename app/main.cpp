// The program's entry point; the main window arrives with the user-interface work.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label("Marquon Tessaly SQL Recovery");
  label.show();
  return app.exec();
}
