/*
 * Opens the camera page and the scanner dialog through the route table and hands back their
 * outcome as an awaited optional text. Each coroutine builds its widget by route name, shows it
 * through the navigator and suspends until it closes; a widget that cannot be built ends it early
 * with none. The camera's text is the result of the pushed page, while the scanner's arrives by
 * signal in a value shared with the coroutine.
 */
#include <app/ui/device_routes.h>

#include <app/ui/navigator.h>
#include <app/ui/routes.h>

#include <QDebug>
#include <QDialog>
#include <QPointer>
#include <QVariant>

#include <memory>

namespace ui {

namespace {

// Keeps the code the scanner announces; the dialog is reached by its route,
// so its signal is joined by name.
class CodeCatcher : public QObject {
  Q_OBJECT
 public:
  CodeCatcher(std::shared_ptr<std::optional<QString>> code, QObject* parent)
      : QObject(parent), code_(std::move(code)) {}

 public Q_SLOTS:
  // A later announcement replaces an earlier one, so the last before the dialog closes counts.
  void take(const QString& text) { *code_ = text; }

 private:
  // Shared because this object is the dialog's child and may be gone before the coroutine reads
  // the text.
  std::shared_ptr<std::optional<QString>> code_;
};

}  // namespace

QCoro::Task<std::optional<QString>> takePicture(QWidget* from) {
  Navigator* nav = from ? Navigator::of(from) : Navigator::root();
  if (!nav) {
    qWarning() << "Camera page: no navigator to open the page on";
    co_return std::nullopt;
  }
  QWidget* page = Routes::make(QString::fromLatin1(routes::kCamera));
  if (!page) co_return std::nullopt;
  auto pushed = nav->push(page);
  const QVariant result = co_await pushed;
  if (result.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return result.toString();
}

QCoro::Task<std::optional<QString>> scanBarcode(QWidget* from, bool dismissible) {
  auto* dialog = qobject_cast<QDialog*>(Routes::make(QString::fromLatin1(routes::kBarcodeScanner),
                                                     store::Record{{"dismissible", dismissible}}));
  if (!dialog) co_return std::nullopt;
  QWidget* host = from ? from->window() : (Navigator::root() ? Navigator::root()->window() : nullptr);
  // Passing the flags along keeps the dialog a window; the one-argument setParent would clear its
  // window type and embed it in the host.
  if (host) dialog->setParent(host, dialog->windowFlags());
  auto code = std::make_shared<std::optional<QString>>();
  QObject::connect(dialog, SIGNAL(scanned(QString)), new CodeCatcher(code, dialog), SLOT(take(QString)));
  auto shown = Navigator::showDialog(dialog, from);
  co_await shown;
  co_return *code;
}

}  // namespace ui

#include "device_routes.moc"
