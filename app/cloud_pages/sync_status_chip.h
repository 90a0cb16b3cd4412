#pragma once
// The catalogue publisher's status as a small chip: a cloud sign and the
// status's first line in the status's colour (red for a conflict or a
// pending retry, green once ready or applied, orange otherwise), a "Sync
// now" button and the details, which unfold below it.

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace ui {
class Text;
}

namespace cloud {

class SharedDashboardSyncStatus : public QWidget {
  Q_OBJECT
 public:
  using SyncAction = std::function<QCoro::Task<>()>;

  // Shows CatalogBackgroundSync's status and follows its changes; "Sync
  // now" awaits `sync`.
  explicit SharedDashboardSyncStatus(SyncAction sync, QWidget* parent = nullptr);

  // The colour of a status text.
  static QColor colourOf(const QString& status);

  // "Sync now": runs the action unless it runs already; a failure shows
  // "Catalog sync: " + its text as a toast.
  QCoro::Task<> syncNow();

  // ---- state, for tests
  bool isSyncing() const { return syncing_; }
  bool isExpanded() const { return expanded_; }
  void toggleExpanded();
  QPushButton* syncButton() const { return syncButton_; }
  QToolButton* detailsButton() const { return details_; }
  QString firstLineText() const;
  QString detailsText() const;

 private:
  void rebuild();

  SyncAction sync_;
  QString status_;
  bool syncing_ = false;
  bool expanded_ = false;
  QLabel* icon_ = nullptr;
  ui::Text* title_ = nullptr;
  ui::Text* firstLine_ = nullptr;
  QPushButton* syncButton_ = nullptr;
  QToolButton* details_ = nullptr;
  QScrollArea* detailsArea_ = nullptr;
  ui::Text* detailsText_ = nullptr;
};

}  // namespace cloud
