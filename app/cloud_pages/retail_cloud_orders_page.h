#pragma once
// The counter's view of the cloud inbox: the pending online orders (or, on
// the toggle, the reviewed ones) as cards, refreshed every 15 s and when the
// list is pulled down past its top, the details on a long press, "Mark
// Reviewed", and ACCEPT, which hands an order to the checkout with its cart
// rebuilt at local retail prices. Opened with a cash
// order's id it hands that order to the checkout by itself, once.
//
// The inbox is read and decoded on a worker; cards are made only as the
// list scrolls to them, so a large inbox costs the UI thread a screenful.
// Every text from the cloud is shown as plain text, cut to a length a card
// can hold.

#include <app/cloud/cloud_inbox.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace cloud {

// What the checkout is handed for one cloud order, or the refusal's text.
struct CloudCheckout {
  store::Record cart = store::Record::object();  // base product id -> checkout line
  store::Record account;                         // the company profile
  QString note;
  QString customerName, customerPhone, customerAddress;
  QString cloudOrderId, gatewayInvoiceId;
  std::int64_t verifiedAmountHalalas = 0;
};

class RetailCloudOrdersPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit RetailCloudOrdersPage(std::optional<QString> openOrderId = std::nullopt,
                                 QWidget* parent = nullptr);
  ~RetailCloudOrdersPage() override;

  QCoro::Task<> _refresh(bool silent = false);
  QCoro::Task<> _openCheckout(CloudInboxEntry entry);
  QCoro::Task<> _details(CloudInboxEntry entry);
  QCoro::Task<> _confirmReview(CloudInboxEntry entry);

  // "SAR " and the amount with two decimals (0 for a missing or unreadable
  // value).
  static QString _money(const store::Record* value);
  // "HH:mm" of a stored time in seconds, milliseconds or microseconds;
  // none when there is no usable time.
  static std::optional<QString> timeText(const store::Record* value);
  // The entry's shown time: `receivedAt`, else the order's `timestamp`;
  // "Online Order" when neither is usable.
  static QString shownTime(const CloudInboxEntry& entry);

  // The checkout hand-off of one entry, built from the local catalogue
  // (blocking: store reads). Raises core::Failure with the refusal.
  static CloudCheckout buildCheckout(const CloudInboxEntry& entry);

  // ---- state
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  bool opened() const { return opened_; }
  bool showReviewed() const { return showReviewed_; }
  void setShowReviewed(bool reviewed);
  const QString& message() const { return message_; }
  // A paid order's settlement notice, shown above the list, which stays.
  const QString& notice() const { return notice_; }
  const std::vector<CloudInboxEntry>& entries() const { return entries_; }
  int pendingCount() const { return pending_; }
  // The entries of the shown kind, by their place in entries().
  const std::vector<int>& shownEntries() const { return shown_; }
  // The cards made so far (the first ones of the shown kind).
  QList<QWidget*> cards() const;
  QLabel* countLabel() const { return count_; }
  QToolButton* toggleButton() const { return toggle_; }
  QToolButton* refreshButton() const { return refresh_; }
  QScrollArea* list() const { return scroll_; }
  // How many checkouts this screen pushed (tests).
  int checkoutsOpened() const { return checkouts_; }

  // Tests only: the refresh period (15000 ms restores it).
  static void setPeriodForTesting(int ms);

 private:
  void rebuild();
  void showMore();
  QWidget* makeCard(const CloudInboxEntry& entry);
  void showBar(const QString& text, int ms);

  std::optional<QString> openOrderId_;
  bool loading_ = true;
  bool busy_ = false;
  bool opened_ = false;
  bool showReviewed_ = false;
  QString message_;
  QString notice_;
  std::vector<CloudInboxEntry> entries_;
  std::vector<int> shown_;
  int pending_ = 0;
  int made_ = 0;
  int checkouts_ = 0;

  QTimer* timer_ = nullptr;
  QLabel* count_ = nullptr;
  QToolButton* toggle_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QStackedWidget* states_ = nullptr;
  QLabel* messageText_ = nullptr;
  QLabel* noticeText_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* cardColumn_ = nullptr;
  QWidget* cardHolder_ = nullptr;
};

}  // namespace cloud
