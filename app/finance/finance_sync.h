#pragma once
// The finance ledger's import of the business documents: each new paid or
// credit sale, purchase and expense, each confirmed full refund and each
// fully allocated customer receipt becomes one automatic voucher; what it
// cannot post safely, or what changed after posting, is listed for review
// in the run's result text. A posted document is known by its row in
// op_fin_sources and its signature; nothing ever rewrites a business
// document or an automatic voucher.
//
// The run works on the thread pool: the business rows are read from the
// read pool in pages and judged by the posting rules below, and only the
// postings go to the writer, each tested and written in its own savepoint
// (a refused document writes nothing), at most 200 to a commit; between two
// commits the log is copied into the file aside and a sale waiting for the
// writer goes first. A run after the first judges again only the rows written since
// the last (the store's row watch) and those the last sent to review or
// skipped; with nothing written since, it gives the last result.
//
// The posting rules only read the record they are given. Amounts are
// signed hundredths; a stored amount is read from its text form as an exact
// decimal, never through a double times 100.

#include <app/finance/finance_engine.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Database;
}

namespace finance {

// A customer receipt or supplier payment read as a document of its own.
struct PartyRow {
  std::string id;      // compact JSON of [party id, serial]
  store::Record data;  // the entry with timestamp, partyTable, partyId, serial (and duplicateSerial)
};

class FinanceSync {
 public:
  FinanceSync() = delete;

  static inline const QString kNotEnabled =
      QStringLiteral("Not enabled. Select an accounting start date first.");
  static inline const QString kImportActor = QStringLiteral("POS import");
  // Postings per commit of one run.
  static constexpr int kPostingsPerCommit = 200;

  // Runs the import and gives its result text. While one runs, further
  // callers get the same result (or the same error) instead of starting
  // another.
  static QCoro::Task<QString> sync();

  // The import a run performs (tests hold or fail it); empty: the ledger's.
  using Import = std::function<QCoro::Task<QString>()>;
  static void setImportForTests(Import import);
  // Imports started (not shared).
  static int runs();
  // Tests and benchmarks only: the next run reads every row again, as the
  // first run after a start does.
  static void forgetForTesting();

  // One run on the calling thread (a worker): the set-up, the import and the
  // status row. A failure inside the import becomes its text "Import
  // failed: ..."; a failure of the set-up or of the status write is raised.
  static QString runNow();

  // ---- the posting start
  static QCoro::Task<std::optional<QString>> start();
  static std::optional<QString> startNow();
  // Sets the posting start once, to a canonical day not later than today
  // and after the locked period.
  static QCoro::Task<> enable(QString startDay);
  static void enableNow(const QString& startDay);

  // ---- refunds
  // Records that the credit note's full refund went out through the sale's
  // own payment methods; the next run posts the sale's voucher in reverse.
  static QCoro::Task<> confirmRefund(QString creditNoteId, QString actor);
  static void confirmRefundNow(const QString& creditNoteId, const QString& actor);
  // The entry that posts a credit note given its confirmation's signature
  // (none: not confirmed).
  static Entry confirmedRefund(const store::Record& creditNote,
                               const std::optional<std::string>& confirmation);

  // ---- parties
  // The receipts (customers) or payments (suppliers) of every party of the
  // table, in the store's order. Throws on a record that cannot be read.
  static std::vector<PartyRow> partyRows(std::string_view table);
  // The pseudo-documents of one party row, in its entries' order.
  static std::vector<PartyRow> partyRowsOf(std::string_view table, const std::string& partyId,
                                           const store::Record& party);
  static Entry partyEntry(std::string_view table, const store::Record& pseudo);
  // The customers' and suppliers' running balances as a few lines of text.
  static QCoro::Task<QString> partyBalances();
  static QString partyBalancesNow();

  // ---- the posting rules
  // The entry of a sale (table "orders"), a purchase ("purchases") or an
  // expense (any other table); none for a document to skip; a document to
  // review raises a LedgerFailure.
  static std::optional<Entry> entry(std::string_view table, const store::Record& record);
  // The settlement part of an entry, amounts positive.
  static Entry allocations(const store::Record& record, std::int64_t amount, bool purchase);
  // A stored amount in hundredths (nullptr: missing), halves away from zero;
  // "Missing or invalid amount" unless from 0 to 1,000,000,000.
  static std::int64_t cents(const store::Record* value);
  // 0 when missing (or null), else cents.
  static std::int64_t optional(const store::Record* value);
  // True for the boolean true, the number 1 and the text "true".
  static bool flag(const store::Record* value);
  // The day a document posts on, from its timestamp (billDate for a
  // purchase): milliseconds, or microseconds above 10^14, as local time.
  static QString date(const store::Record& record, std::string_view table);
  // The signature of an entry posted on `day`: compact JSON of the day and
  // the (code, amount) pairs by code.
  static std::string signature(const std::string& day, const Entry& entry);
  // The compact JSON object of an entry, keys in entry order.
  static std::string entryJson(const Entry& entry);
};

}  // namespace finance
