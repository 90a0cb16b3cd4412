#include <app/ui/navigator.h>

#include <QApplication>
#include <QDialog>
#include <QStackedLayout>
#include <QTimer>

namespace ui {

namespace {
QPointer<Navigator> g_root;
}

// The result of one route, shared between the navigator and the awaiting
// push(). The waiter is resumed from the event loop, never inside pop(), so a
// caller that pushes again on resume does not re-enter the stack change.
struct Navigator::Completion {
  std::optional<QVariant> value;
  std::coroutine_handle<> waiter;
};

struct Navigator::Awaiter {
  std::shared_ptr<Completion> completion;
  bool await_ready() const noexcept { return completion->value.has_value(); }
  void await_suspend(std::coroutine_handle<> h) noexcept { completion->waiter = h; }
  QVariant await_resume() { return completion->value.value_or(QVariant{}); }
};

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  if (!g_root) g_root = this;
}

Navigator::~Navigator() {
  // The pages go with this widget; their pushes complete with no value.
  auto routes = std::move(routes_);
  routes_.clear();
  for (auto& r : routes) {
    r.page = nullptr;
    finish(std::move(r), QVariant{});
  }
}

Navigator* Navigator::root() { return g_root.data(); }

void Navigator::setRoot(Navigator* navigator) { g_root = navigator; }

Navigator* Navigator::of(const QWidget* widget) {
  for (auto* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* nav = qobject_cast<Navigator*>(w)) return nav;
  }
  return root();
}

QCoro::Task<QVariant> Navigator::push(QWidget* page) {
  auto completion = std::make_shared<Completion>();
  if (!page) co_return QVariant{};
  routes_.push_back(Route{page, completion});
  stack_->addWidget(page);
  showTop();
  // A named awaiter (see app/ui_base/background_work.h).
  Awaiter waiting{completion};
  co_return co_await waiting;
}

void Navigator::pop(QVariant result) {
  if (routes_.size() < 2) return;
  Route r = std::move(routes_.back());
  routes_.pop_back();
  showTop();
  finish(std::move(r), std::move(result));
}

void Navigator::remove(QWidget* page, QVariant result) {
  if (!page) return;
  if (routes_.size() >= 1 && routes_.back().page == page) {
    if (routes_.size() < 2) return;  // the last page stays; nothing would be shown
    pop(std::move(result));
    return;
  }
  for (auto it = routes_.begin(); it != routes_.end(); ++it) {
    if (it->page == page) {
      Route r = std::move(*it);
      routes_.erase(it);
      finish(std::move(r), std::move(result));
      return;
    }
  }
}

bool Navigator::canPop() const { return routes_.size() > 1; }

QDialog* Navigator::openDialog() const {
  // The last tracked dialog that is still open, else the application-modal
  // one (dialogs opened with open() or exec()).
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
    if (*it && (*it)->isVisible()) return it->data();
  }
  return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

bool Navigator::maybePop() {
  if (auto* dialog = openDialog()) {
    if (auto* guard = dynamic_cast<PopGuard*>(dialog); guard && !guard->canPopNow()) {
      guard->onPopRefused();
    } else {
      dialog->reject();
    }
    return true;
  }
  QWidget* page = top();
  if (!page) return false;
  if (auto* guard = dynamic_cast<PopGuard*>(page); guard && !guard->canPopNow()) {
    guard->onPopRefused();
    return true;
  }
  if (!canPop()) return false;
  pop();
  return true;
}

void Navigator::replaceAll(QWidget* page) {
  if (!page) return;
  auto old = std::move(routes_);
  routes_.clear();
  routes_.push_back(Route{page, std::make_shared<Completion>()});
  stack_->addWidget(page);
  showTop();
  for (auto& r : old) finish(std::move(r), QVariant{});
}

QWidget* Navigator::top() const { return routes_.empty() ? nullptr : routes_.back().page.data(); }

void Navigator::trackDialog(QDialog* dialog) {
  dialogs_.erase(std::remove_if(dialogs_.begin(), dialogs_.end(), [](const auto& d) { return !d; }),
                 dialogs_.end());
  if (dialog) dialogs_.emplace_back(dialog);
}

QCoro::Task<int> Navigator::showDialog(QDialog* dialog, QWidget* context) {
  if (!dialog) co_return QDialog::Rejected;
  auto completion = std::make_shared<Completion>();
  auto complete = [completion](int code) {
    if (completion->value) return;
    completion->value = QVariant(code);
    QTimer::singleShot(0, qApp, [completion] {
      auto h = std::exchange(completion->waiter, {});
      if (h) h.resume();
    });
  };
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // A dialog made without a parent (a route's factory makes it so) would open
  // wherever the system puts a new window, often the screen's corner: it
  // opens over the window it was opened from, as every other dialog does.
  if (!dialog->parentWidget()) {
    const Navigator* nav = context ? of(context) : root();
    QWidget* over = context ? context->window() : (nav ? nav->window() : QApplication::activeWindow());
    if (over && over != dialog) dialog->setParent(over, dialog->windowFlags());
  }
  QObject::connect(dialog, &QDialog::finished, dialog, [complete](int code) { complete(code); });
  QObject::connect(dialog, &QObject::destroyed, qApp, [complete] { complete(QDialog::Rejected); });
  if (auto* nav = context ? of(context) : root()) nav->trackDialog(dialog);
  dialog->open();
  Awaiter waiting{completion};  // named: see push()
  const QVariant result = co_await waiting;
  co_return result.toInt();
}

void Navigator::finish(Route route, QVariant result) {
  if (route.page) {
    stack_->removeWidget(route.page);
    route.page->hide();
    route.page->deleteLater();
  }
  auto c = route.completion;
  if (!c || c->value) return;
  c->value = std::move(result);
  QTimer::singleShot(0, qApp, [c] {
    auto h = std::exchange(c->waiter, {});
    if (h) h.resume();
  });
}

void Navigator::showTop() {
  QWidget* page = top();
  if (!page) return;
  stack_->setCurrentWidget(page);
  page->show();
  page->setFocus(Qt::OtherFocusReason);
  Q_EMIT currentChanged(page);
}

}  // namespace ui
