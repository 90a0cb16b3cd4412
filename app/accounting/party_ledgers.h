#pragma once
// The customers' and suppliers' ledger entries as the books read them,
// decoded once and kept for as long as the table is unchanged.
//
// Every party carries its whole ledger inside its document, so a book of a
// single day would otherwise parse every ledger of all time to find that
// day's entries. The entries are kept typed (amounts exact, texts read by
// the books' rules) and ordered by their instant under each time rule, so a
// period's entries are found by a search. The table's write count (which
// moves with every write of the store's family and every open of a file)
// and SQLite's data_version (which moves when another connection commits)
// say when to look again; then every row's text is read and compared, and
// only the documents whose text changed are decoded again.

#include <app/accounting/book_reading.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace accounting {

struct LedgerEntry {
  std::int64_t date = 0;  // `date` as stored, its whole part (wholeAt)
  Money debit, credit;
  QString ref, mode, voucher;
  std::uint32_t party = 0;  // its party's place in the table
  bool operator==(const LedgerEntry&) const = default;
};

// How an entry's stored `date` becomes an instant.
enum class EntryTime {
  millis,           // milliseconds (millisMicros)
  secondsOrMillis,  // seconds below 10,000,000,000 (secondsOrMillisMicros)
};

// One table's ledgers at one write count: the parties in table order, their
// entries party by party in each ledger's own order.
class PartyLedgers {
 public:
  // The first fault met in that order (a `transactions` that is not a list,
  // an entry that is not a map), thrown by every read below: a book over a
  // damaged ledger fails whatever its period.
  std::optional<std::string> fault;

  // Every entry in ledger order.
  const std::vector<LedgerEntry>& all() const;
  // The entries whose instant under `time` lies in `bounds`, in ledger
  // order; every entry for "All Time".
  std::vector<const LedgerEntry*> in(const PeriodBounds& bounds, EntryTime time) const;
  const QString& nameOf(const LedgerEntry& e) const { return names[e.party]; }

  // Filled by the read.
  std::vector<QString> names;                              // `name` of each party, as textAt reads it
  std::vector<LedgerEntry> entries;                        // ledger order
  std::vector<std::uint32_t> byMillis, bySecondsOrMillis;  // entry places by instant

 private:
  void check() const;
};

enum class PartySide { customers, suppliers };

// The side's ledgers as the table holds them now. A table that cannot be
// read gives no party (the failure is logged as the store logs its own) and
// is read again next time. Runs on any thread; concurrent callers share
// one read.
std::shared_ptr<const PartyLedgers> partyLedgers(PartySide side);

// Tests and benchmarks only: forgets what is kept, so the next read decodes every
// document, as the first one after the program starts does.
void forgetPartyLedgersForTesting();

// No party at all.
std::shared_ptr<const PartyLedgers> noLedgers();

// The same ledgers read whole from the table, bypassing what is kept: what
// the kept ones must always equal.
std::shared_ptr<const PartyLedgers> readPartyLedgersWhole(PartySide side);

}  // namespace accounting
