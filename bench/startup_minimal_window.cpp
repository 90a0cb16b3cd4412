// The baseline of startup_cold_bench: the smallest Qt Widgets program that
// shows a window of the start frame's size with one label, and writes
// "painted" once its first frame has been drawn, marked the way the program
// marks its login (the turn of the event loop after the first paint event).

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, [] {
        std::fprintf(stderr, "painted\n");
        std::fflush(stderr);
      });
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->addWidget(new QLabel(QStringLiteral("Login"), &window));
  window.resize(500, 575);
  FirstPaint watch;
  window.installEventFilter(&watch);
  window.show();
  return app.exec();
}
