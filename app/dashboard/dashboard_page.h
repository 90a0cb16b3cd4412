#pragma once

#include <app/store/record.h>

#include <QWidget>

namespace dashboard {

// The hub a successful login opens, given the signed-in user: the account
// record for the primary user, or a staff record marked with role and
// userType "waiter". Its tiles are not part of this build yet: it shows who
// is signed in and logs out.
class DashboardPage : public QWidget {
  Q_OBJECT
 public:
  explicit DashboardPage(store::Record account, QWidget* parent = nullptr);

  const store::Record& account() const { return account_; }
  bool isStaffUser() const;
  // The name shown for the signed-in user.
  QString userName() const;

  // Back to a new login screen; nothing stays below it.
  void logout();

 private:
  store::Record account_;
};

}  // namespace dashboard
