#pragma once
// The exchange of paid invoices between the store's two devices, this
// Windows till and its Android peer, through the cloud gateway's device-sync
// service: this device pushes a snapshot of each of its own paid invoices,
// and pulls the peer's snapshots page by page into a cache table of its own.
// What is received stays in that cache, for display only: it never becomes a
// local sale, a fiscal document, a stock or a payment movement.
//
// Static operations and process-wide state, on the UI event loop: requests
// stay there, while every read and write of the store runs on a worker
// (a pulled page is one transaction there, with nothing awaited inside).

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <climits>
#include <functional>
#include <optional>

namespace cloud {

// Who takes part: the pilot store and the two devices, as the device-sync
// service registered them (sales/device_sync.h). This device's id carries
// "windows"; the invoice prefix of its numbers is "W" and the digits that
// end it, the numbering's registered prefix once it is registered.
struct ExchangeIdentities {
  QString storeSlug;
  QString device;
  QString peer;
  QString prefix() const;
};
// On the UI thread (the registration is read from the secure store), and
// the same on a worker.
QCoro::Task<ExchangeIdentities> exchangeIdentities();
ExchangeIdentities exchangeIdentitiesOnWorker();

class InvoiceExchangeService {
 public:
  InvoiceExchangeService() = delete;

  static inline const QString kAutoPreference = QStringLiteral("invoice_exchange_auto_v5b2");
  static constexpr const char* kCacheCreate =
      "CREATE TABLE IF NOT EXISTS invoice_exchange_cache_v5 (device TEXT NOT NULL, seq INTEGER NOT NULL, "
      "payload "
      "TEXT NOT NULL, PRIMARY KEY(device,seq))";
  static constexpr const char* kSentCreate =
      "CREATE TABLE IF NOT EXISTS invoice_exchange_sent_details_v5b5 (device TEXT NOT NULL, invoice_id TEXT "
      "NOT "
      "NULL, stamp INTEGER NOT NULL, PRIMARY KEY(device,invoice_id,stamp))";
  static constexpr int kPushesPerRun = 20;
  static constexpr int kPagesPerRun = 20;

  // The status shown by the exchange screen, as a translation key that may
  // hold "@arg0", "@arg1" and their values; text() is it in English.
  struct Status {
    QString key;
    QStringList values;
    QString text() const;
  };

  // Creates the two tables when missing (on the calling thread's writer).
  static void ensure();
  static bool eligible(const store::Record& order);
  // Raises core::Failure "Invalid amount" or "Invalid timestamp".
  static store::Record snapshot(const store::Record& order);
  static QString detail(const store::Record& value, int maxLength);
  // One call of the device-sync service in the exchange's form: GET
  // without a body, POST with one; replies up to 4 MiB. Raises with the
  // sentence of the failure ("Server HTTP 503", "Response too large", ...).
  static QCoro::Task<store::Record> request(QString token, QString path, std::optional<store::Record> body);

  // One run; never raises: its outcome is status(). A call while one runs
  // returns at once.
  static QCoro::Task<> sync(bool automatic = false, std::optional<store::Record> send = std::nullopt);
  // An automatic run when it is switched on and the last tick that went
  // ahead lies 30 s back; awaited by the exchange screen.
  static QCoro::Task<> tickAwaited();
  // The same for drivers that do not wait (the dashboard, the records).
  static void tick();
  static QString status();
  static Status statusParts();
  static bool busy();
  // Ticks that passed the preference and the 30 s spacing.
  static int runs();
  // Runs started through sync(), automatic or not.
  static int syncRuns();

  // The cached rows of this device, highest `seq` first, each its payload
  // ({seq, origin, invoice, ...}). A failed read or a payload that is no
  // JSON object raises.
  static QCoro::Task<store::RecordList> received();

  // The eligible orders of this device an automatic run would push, in table
  // order: paid, no cloud reference, no credit, numbered here, and not yet
  // pushed with their present timestamp; the first `limit` of them. Runs on
  // the calling thread.
  static store::RecordList dueCandidates(const ExchangeIdentities& who, int limit = INT_MAX);

  // One pulled page checked and stored in one transaction on the calling
  // thread's writer: each row an object with an integer `seq` above the one
  // before it (the first above `after`), the peer as its origin and an
  // `invoice` object, else "Invalid remote record" and nothing of the page
  // is kept. A cached copy of the same invoice (origin, id and timestamp)
  // gives way to the new row. Gives the page's last seq.
  static qint64 storePage(const store::RecordList& rows, qint64 after, const ExchangeIdentities& who);

  // The eligible local orders the exchange screen lists, newest first by
  // `timestamp` read as an integer (0 when it does not read as one): the
  // first `limit` of them, and the count of all. Run on the calling thread.
  static store::RecordList newestEligible(int limit);
  static int eligibleCount();

  // Tests only: the clock of the 30 s spacing and of the 120 s retry delay,
  // in milliseconds (none restores the monotonic clock).
  static void setClockForTesting(std::function<qint64()> now);
  // Tests only: received() answers what `source` gives, or raises what it
  // raises; none restores the cache.
  static void setReceivedSourceForTesting(std::function<store::RecordList()> source);
  static void resetForTests();
};

}  // namespace cloud
