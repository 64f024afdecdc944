#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Lyrivo 3");
  QApplication::setApplicationVersion(LYRIVO_VERSION);
  QMainWindow window;
  window.setObjectName("MainForm");
  window.setWindowTitle("Lyrivo 3");
  window.resize(640, 480);
  window.show();
  return QApplication::exec();
}
