#pragma once
// Work periods: the shifts of table `work_periods`, one open at most (the
// partial unique index one_active_work_period refuses a second). Sales are
// saved only while one is open (order_rules.h). Ending a period freezes the
// JSON of its orders as its snapshot, which every later report of it reads.
//
// A period as handed out is a map of its five columns, values as stored:
//   id            "WP-" + started_at
//   started_at    microseconds since the epoch
//   ended_at      microseconds, null while open
//   account_name  who opened it
//   snapshot      JSON text of the closed period's orders, null while open
//
// No operation catches an error: a database or decoding failure reaches the
// caller. The reads over the orders go by index (paymentStatus,
// workPeriodId, timestamp) and apply the rules below to what they find, so
// their cost follows the period's orders, not the table's.

#include <app/store/record.h>

#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sales {

namespace work_period_fields {
inline constexpr const char* id = "id";
inline constexpr const char* startedAt = "started_at";
inline constexpr const char* endedAt = "ended_at";
inline constexpr const char* accountName = "account_name";
inline constexpr const char* snapshot = "snapshot";
}  // namespace work_period_fields

inline constexpr const char* kWorkPeriodAlreadyClosed = "Work period is already closed.";

// An end refused because invoices are still unpaid: the blocking orders, in
// table order. A recoverable outcome, not a fault; it carries no sentence.
class WorkPeriodCloseBlocked : public std::exception {
 public:
  explicit WorkPeriodCloseBlocked(store::RecordList orders) : orders_(std::move(orders)) {}
  const store::RecordList& orders() const { return orders_; }
  const char* what() const noexcept override { return "WorkPeriodCloseBlocked"; }

 private:
  store::RecordList orders_;
};

class WorkPeriod {
 public:
  WorkPeriod() = delete;

  // The table and its index are made by a schema step when the file opens:
  // this opens the file.
  static void ensureTable();

  // Opens a period named after `accountName` unless one is open (then
  // nothing changes). A second open period written meanwhile by another
  // writer fails on the unique index.
  static void start(const QString& accountName);
  // The open period; none when every period is closed.
  static std::optional<store::Record> active();
  // Every period, newest start first.
  static store::RecordList getAll();
  // The same without the snapshots (the key is left out): what a list of
  // periods needs, at a cost that does not grow with their orders. report()
  // reads a closed period's snapshot when its map does not carry it.
  static store::RecordList list();
  // Closes the open period `id` and stores its snapshot; answers the closed
  // period. Throws WorkPeriodCloseBlocked when any invoice of the whole
  // table is unpaid (nothing is written), and std::runtime_error
  // (kWorkPeriodAlreadyClosed) when no open period has that id.
  static store::Record end(const QString& id);

  // The period's orders: its snapshot when closed, else the live selection
  // (invoices only, no cancelled ones or credit notes). With `keys`, only
  // those keys of each order are kept (a live report reads only them; the
  // membership keys come too), for a screen that shows a few of them.
  static store::RecordList report(const store::Record& period, const std::vector<std::string>& keys = {});

  // The orders the period's report counts: members, not cancelled, not
  // credit notes; in the given order.
  static store::RecordList selectOrders(const store::Record& period, const store::RecordList& orders);
  // Whether the order belongs to the period: by its workPeriodId when it
  // has that key (null matches none), else by an integer timestamp from the
  // start (included) to the end (excluded; none while open).
  static bool includes(const store::Record& period, const store::Record& order);
  // The orders that keep a period from ending: invoices (not cancelled, no
  // credit notes) whose payment status, missing read as "Unpaid", is
  // "Unpaid".
  static store::RecordList unpaidOrders(const store::RecordList& orders);
  // The value under `key` read as a decimal number; 0 when missing, null or
  // not a number.
  static double amount(const store::Record& record, std::string_view key);
  // The period has no end yet.
  static bool isOpen(const store::Record& period);
};

}  // namespace sales
