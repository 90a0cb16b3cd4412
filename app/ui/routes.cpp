/*
 * Keeps two process-wide hashes from name to callable, one for page factories and one for awaited
 * flows. Later registrations replace earlier ones, and lookups that find nothing callable log a
 * warning and yield null or false.
 */
#include <app/ui/routes.h>

#include <QDebug>
#include <QHash>

#include <utility>

namespace ui {

namespace {

// Built on first call, so registration works even during static initialisation.
QHash<QString, Routes::Factory>& table() {
  static QHash<QString, Routes::Factory> routes;
  return routes;
}

QHash<QString, Routes::Flow>& flowTable() {
  static QHash<QString, Routes::Flow> flows;
  return flows;
}

}  // namespace

void Routes::define(const QString& name, Factory factory) { table().insert(name, std::move(factory)); }

bool Routes::has(const QString& name) { return table().contains(name); }

QStringList Routes::names() {
  QStringList all = table().keys();
  all.sort();
  return all;
}

QWidget* Routes::make(const QString& name, const store::Record& argument) {
  const auto it = table().constFind(name);
  // An empty factory also fails here, although has() reports its name as present.
  if (it == table().constEnd() || !*it) {
    qWarning().noquote() << "Routes: no screen registered for" << name;
    return nullptr;
  }
  return (*it)(argument);
}

void Routes::defineFlow(const QString& name, Flow flow) { flowTable().insert(name, std::move(flow)); }

QCoro::Task<bool> Routes::run(QString name, QWidget* context, store::Record argument) {
  // The copy lives in the coroutine frame, so a flow's captures survive suspension even if the
  // table changes meanwhile.
  const Flow flow = flowTable().value(name);
  if (!flow) {
    qWarning().noquote() << "Routes: no flow registered for" << name;
    co_return false;
  }
  auto answering = flow(context, std::move(argument));
  co_return co_await answering;
}

void Routes::clearForTesting() {
  table().clear();
  flowTable().clear();
}

}  // namespace ui
