#pragma once
// The business documents a book period holds, read by their indexed times:
// only the keys the books read are decoded, and a period's read finds
// exactly what the reading rules put in it (a time stored in seconds, in
// milliseconds or as a numeric text). "All Time" reads every row.

#include <app/accounting/book_reading.h>
#include <app/accounting/party_ledgers.h>
#include <app/store/record.h>

#include <memory>

namespace accounting {

struct BookDocuments {
  store::RecordList orders;  // sales only: no credit note, no cancelled sale
  store::RecordList purchases;
  store::RecordList expenses;
  // The parties' ledgers; none when they are not read.
  std::shared_ptr<const PartyLedgers> customers = noLedgers();
  std::shared_ptr<const PartyLedgers> suppliers = noLedgers();
};

// How purchases' and expenses' `timestamp` is read.
enum class StoredTime { secondsOrMillis, millis };

struct BookReads {
  bool orders = true, purchases = true, expenses = true, parties = true;
  StoredTime documentTime = StoredTime::secondsOrMillis;
};

// The instant (microseconds) of a purchase or expense by `time`.
std::int64_t documentMicros(const store::Record& doc, StoredTime time);

// A party's `transactions` list; none or null: an empty list. Throws when
// it is there but not a list.
const store::Record& partyTransactions(const store::Record& party);

// The period's documents; a table that cannot be read contributes nothing
// (the store logs it). Runs on any thread.
BookDocuments readBookDocuments(const BookPeriod& period, const BookReads& reads = {});

// Every sale, purchase and expense dated up to `lastMicros` (included),
// purchases and expenses read in milliseconds, and every party: what a
// running balance from the first document needs (whole tables are read).
BookDocuments readDocumentsThrough(std::int64_t lastMicros, const BookReads& reads = {});

}  // namespace accounting
