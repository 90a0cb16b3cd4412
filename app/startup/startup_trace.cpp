#include <app/startup/startup_trace.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace startup {

namespace {

// Started when the library is loaded, before its entry point runs.
const QElapsedTimer& sinceLoad() {
  static const QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  return t;
}
[[maybe_unused]] const bool kStarted = (sinceLoad(), true);

class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(QWidget* page, QString name) : QObject(page), name_(std::move(name)) {
    page->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // The paint event comes before the frame is flushed; the next turn
      // of the loop comes after it.
      QTimer::singleShot(0, this, [this] {
        traceMark(QStringLiteral("first paint: ") + name_);
        deleteLater();
      });
    }
    return false;
  }

 private:
  QString name_;
};

}  // namespace

bool tracing() {
  static const bool on = qEnvironmentVariableIsSet("ORBAY_STARTUP_TRACE");
  return on;
}

void traceMark(const QString& mark) {
  if (!tracing()) return;
  std::fprintf(stderr, "[START] %.1f %s\n", double(sinceLoad().nsecsElapsed()) / 1e6, qPrintable(mark));
  std::fflush(stderr);
}

void traceFirstPaint(QWidget* page, const QString& name) {
  if (!tracing() || !page) return;
  new FirstPaintWatch(page, name);
}

}  // namespace startup
