#pragma once
// Screens of one subsystem open screens of another by name: the login opens
// the dashboard and the dashboard's log-out opens the login, yet neither
// folder includes the other. The start-up registers every name once, before
// the first screen shows.
//
//   if (QWidget* page = ui::Routes::make(ui::routes::kDashboard, account))
//     nav->replaceAll(page);

#include <app/store/record.h>

#include <QString>

#include <functional>

class QWidget;

namespace ui {

namespace routes {
inline constexpr const char* kLogin = "login";              // users::LoginPage
inline constexpr const char* kDashboard = "dashboard";      // dashboard::DashboardPage(account)
inline constexpr const char* kWorkPeriods = "workPeriods";  // sales::WorkPeriodsPage(account), full mode
}  // namespace routes

class Routes {
 public:
  Routes() = delete;

  // Builds the page of a route from its argument (the signed-in user's
  // record where the page takes one).
  using Factory = std::function<QWidget*(const store::Record& argument)>;

  // Registers (or replaces) the page of `name`. UI thread only.
  static void define(const QString& name, Factory factory);
  static bool has(const QString& name);

  // A new page of `name`, owned by the caller; null, with one log line
  // "Routes: no screen registered for <name>", when nothing registered it.
  static QWidget* make(const QString& name, const store::Record& argument = store::Record::object());

  // Tests only: forgets every route.
  static void clearForTesting();
};

}  // namespace ui
