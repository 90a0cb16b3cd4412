#include <app/startup/route_table.h>

#include <app/dashboard/dashboard_page.h>
#include <app/sales/work_periods_page.h>
#include <app/ui/routes.h>
#include <app/users/login_page.h>
#include <app/users/users_page.h>

namespace startup {

void registerRoutes() {
  ui::Routes::define(ui::routes::kLogin,
                     [](const store::Record&) -> QWidget* { return new users::LoginPage; });
  ui::Routes::define(ui::routes::kDashboard, [](const store::Record& account) -> QWidget* {
    return new dashboard::DashboardPage(account);
  });
  ui::Routes::define(ui::routes::kWorkPeriods, [](const store::Record& account) -> QWidget* {
    return new sales::WorkPeriodsPage(account);
  });
  ui::Routes::define(ui::routes::kWaiters, [](const store::Record& account) -> QWidget* {
    return new users::WaitersPage(account);
  });
}

}  // namespace startup
