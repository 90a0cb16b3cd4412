#pragma once

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

namespace ui {
class ElidedLabel;
}  // namespace ui

namespace dashboard {

// The hub a successful login opens, given the signed-in user: the account
// record for the primary user, or a staff record marked with role and
// userType "waiter". Its tiles are not part of this build yet: it shows who
// is signed in and logs out.
class DashboardPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit DashboardPage(store::Record account, QWidget* parent = nullptr);

  const store::Record& account() const { return account_; }
  bool isStaffUser() const;
  // The name shown for the signed-in user.
  QString userName() const;
  // Where it is shown: on one line, cut with its whole text as the tooltip.
  ui::ElidedLabel* userNameLabel() const { return name_; }

  // Back to a new login screen; nothing stays below it.
  void logout();
  // The work periods screen, pushed above the dashboard.
  void openWorkPeriods();

 private:
  store::Record account_;
  ui::ElidedLabel* name_ = nullptr;
};

}  // namespace dashboard
