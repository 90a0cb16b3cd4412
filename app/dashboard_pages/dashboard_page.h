#pragma once

#include <app/dashboard_pages/dashboard_work.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>

class QHBoxLayout;
class QVBoxLayout;

namespace dashboard {

class HubBarButton;

// The cloud store's slug as the cloud settings write it: "retail-" and at
// least one lower-case letter, digit or dash.
bool isStoreSlug(const QString& slug);

// The hub a successful login opens, given the signed-in user: the account
// record for the primary user, or a staff record marked with role and
// userType "waiter". A bar of sections along the top; under it the home grid
// of sixteen shortcuts, or the tiles of the open section. Every tile and
// section sits behind a right that a staff user must hold; the primary user
// holds them all.
class DashboardPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit DashboardPage(store::Record account, QWidget* parent = nullptr);
  // With the background work's periods and services given (tests).
  DashboardPage(store::Record account, DashboardWorkOptions work, QWidget* parent = nullptr);

  // The background work and the alerts the banners show.
  DashboardWork* work() const { return work_; }

  const store::Record& account() const { return account_; }
  bool isStaffUser() const;

  // Back to a new login screen; nothing stays below it.
  void logout();

  // ---- what the bar and the tiles run
  bool _allowed(const QString& right) const;
  // A staff user may open a section with a rights group only when one of
  // its rights is held.
  bool sectionAllowed(const QString& section) const;
  void onSectionTap(const QString& section);
  void _selectCategory(const QString& section);
  void _denyAccess();
  QCoro::Task<> _openPointOfSale();
  QCoro::Task<> _openWorkPeriods();
  QCoro::Task<> _scanRetailCashQr();
  // The "Cloud Sync Now" tile: one store-link sync at a time, its outcome in
  // the message bar.
  QCoro::Task<> _syncRetailCloudNow();
  QCoro::Task<> _refreshWorkPeriod();
  QCoro::Task<> _confirmLogout();
  QCoro::Task<> _showLanguagePicker();
  void _toggleMute();
  QCoro::Task<> onHomeShortcutTap(int slot);

  // ---- state, for the screens' tests
  const QString& selectedSection() const { return selectedSection_; }
  bool rightsLoaded() const { return rightsLoaded_; }
  bool posOpen() const { return posOpen_; }
  bool muted() const { return muted_; }
  bool cloudSyncing() const { return cloudSyncing_; }
  // Whether pointer input reaches the hub: not while the catalogue
  // publisher exports.
  bool takesPointerInput() const { return !pointerShield_ || pointerShield_->isHidden(); }
  // Resolves when the rights load has ended (at once when it has).
  QCoro::Task<> rightsReady();

  static inline const QString kDenied =
      QStringLiteral("Access denied. Ask the Primary User to enable this permission.");
  static inline const QString kMutePreference = QStringLiteral("isNotificationMuted");

 Q_SIGNALS:
  void rightsLoadFinished();
  void sectionChanged();

 private:
  QCoro::Task<> _loadUserRights();
  void _loadMuteState();
  void rebuild();
  void rebuildBar();
  QWidget* buildSection(const QString& section);
  QWidget* buildHomeGrid();
  // Pushes `page` over the hub and completes when it is popped.
  QCoro::Task<QVariant> pushPage(QWidget* page);
  // The waiter-call, cloud-order and QR-order banners atop a section.
  void addBanners(QVBoxLayout* column);
  // Opens a route's screen, or the plain page saying it is not there yet.
  QCoro::Task<QVariant> openRoute(const QString& route, const QString& title,
                                  const store::Record& argument = store::Record::object());
  QCoro::Task<> openSettings(bool reReadAccount);
  store::Record routeAccount() const { return account_; }

  store::Record account_;
  QString selectedSection_;
  store::Record userRights_ = store::Record::object();
  bool rightsLoaded_ = false;
  bool posOpen_ = false;
  bool muted_ = false;
  bool cloudSyncing_ = false;
  bool animateNext_ = false;
  QHBoxLayout* bar_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QPointer<QWidget> shown_;
  DashboardWork* work_ = nullptr;
  QWidget* pointerShield_ = nullptr;
};

}  // namespace dashboard
