#include <app/ui/routes.h>

#include <QDebug>
#include <QHash>

#include <utility>

namespace ui {

namespace {

QHash<QString, Routes::Factory>& table() {
  static QHash<QString, Routes::Factory> routes;
  return routes;
}

}  // namespace

void Routes::define(const QString& name, Factory factory) { table().insert(name, std::move(factory)); }

bool Routes::has(const QString& name) { return table().contains(name); }

QWidget* Routes::make(const QString& name, const store::Record& argument) {
  const auto it = table().constFind(name);
  if (it == table().constEnd() || !*it) {
    qWarning().noquote() << "Routes: no screen registered for" << name;
    return nullptr;
  }
  return (*it)(argument);
}

void Routes::clearForTesting() { table().clear(); }

}  // namespace ui
