// The records rows as the screen, the CSV and the summary read them: the
// remote rows made from the exchange's list, the filters, the sort, the
// pages and the waiter options.

#include <app/records/records_rows.h>

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using records::Filters;
using store::Record;
using store::RecordList;

// Qt reads a date and time without a zone as local time, so the day edges built here fall where a
// local-day filter puts them in whatever zone the test runs. Qt counts milliseconds, so the factor
// 1000 gives the records' microseconds.
std::int64_t localMicros(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s)).toMSecsSinceEpoch() * 1000;
}

// A paid invoice that passes the remote checks as it stands. A test names just the keys it wants
// to differ, so the reason a row is dropped can be read from its own line.
Record invoice(const char* id, Record extra = Record::object()) {
  Record inv = {{"id", id},
                {"timestamp", 1735732800000000},
                {"paymentMethod", "Cash"},
                {"paymentStatus", "Paid"},
                {"customerName", "Ali"},
                {"finalTotal", 10},
                {"items", Record::array({Record{{"name", "Tea"}, {"quantity", 2}, {"price", 5}}})}};
  // A key in extra replaces the whole default value: a new "items" is not merged with the Tea
  // line. A null would be stored as null, not removed.
  for (auto& [k, v] : extra.items()) inv[k] = v;
  return inv;
}

// The sequence number is 1 in each envelope made here, so no result in these tests can rest on it
// for order or identity.
Record entry(const char* origin, Record inv) {
  return {{"seq", 1}, {"origin", origin}, {"invoice", std::move(inv)}};
}

// Keeps the order of the rows, so comparing the result with a list checks the sort as well as the
// choice.
QStringList ids(const RecordList& rows) {
  QStringList out;
  for (const Record& r : rows) out << store::text(r, "id");
  return out;
}

TEST(RemoteRows, KeepOnlyPaidInvoicesOfOtherWindowsAndAndroidDevices) {
  // Twelve entries, of which two come through. The origin is matched by case, and
  // retail-windows-01 is refused where retail-windows-2 is taken. An unpaid status, a zero or
  // fractional time, an empty id, items that are not a list, an origin that is not text and an
  // invoice that is not a map are each enough to lose the entry.
  const RecordList received = {
      entry("retail-android-1", invoice("A1")),
      entry("retail-windows-01", invoice("OWN")),
      entry("retail-linux-2", invoice("LINUX")),
      entry("Retail-android-1", invoice("CASE")),
      entry("retail-android-1", invoice("UNPAID", {{"paymentStatus", "Unpaid"}})),
      entry("retail-android-1", invoice("ZERO", {{"timestamp", 0}})),
      entry("retail-android-1", invoice("FRACTION", {{"timestamp", 1.5}})),
      entry("retail-android-1", invoice("", {})),
      entry("retail-android-1", invoice("NOLIST", {{"items", "Tea"}})),
      Record{{"origin", 5}, {"invoice", invoice("NUMORIGIN")}},
      Record{{"origin", "retail-windows-2"}, {"invoice", "not a map"}},
      entry("retail-windows-2", invoice("W2", {{"timestamp", "1735732800000001"}})),
  };
  const records::RemoteRows out = records::remoteRows(received);
  EXPECT_TRUE(out.available);
  EXPECT_EQ(ids(out.rows), (QStringList{"A1", "W2"}));
  EXPECT_EQ(out.rows[1]["timestamp"], 1735732800000001) << "a numeric text time is read as its integer";
  // The ten dropped entries stay in the dump, so a change in one of them changes this text even
  // when the rows stay the same.
  EXPECT_EQ(out.json, Record(received).dump()) << "the whole list, skipped entries included";
}

TEST(RemoteRows, BuildTheSnapshotKeys) {
  // The values here need converting: "Transfer" becomes "UPI", a name of blanks becomes a dash,
  // and the text "0.25" becomes a number. The three items hold one full line, one that is not a
  // map and one without a name.
  const RecordList received = {
      entry("retail-android-1",
            invoice("A1", {{"paymentMethod", "Transfer"},
                           {"customerName", "   "},
                           {"roundOff", "0.25"},
                           {"items", Record::array({Record{{"name", "Tea"}, {"quantity", 2}, {"price", 5}},
                                                    "junk", Record{{"quantity", 1}}})}}))};
  // at() checks its index, so an invoice refused by mistake stops the test here instead of reading
  // a row that does not exist.
  const Record row = records::remoteRows(received).rows.at(0);
  EXPECT_EQ(row["paymentMethod"], "UPI");
  EXPECT_EQ(row["customerName"], "—");
  EXPECT_EQ(row["customerPhone"], "");
  EXPECT_EQ(row["taxSeries"], "Unknown");
  EXPECT_EQ(row["roundOff"], 0.25);
  EXPECT_EQ(row["taxTotal"], 0.0) << "a missing amount counts 0";
  EXPECT_EQ(row["cart"].size(), 2u) << "only map lines are taken";
  // Cart keys are positions written as text, counted over the accepted lines. "junk" uses up no
  // number, so the third item sits at "1", and its missing name reads as empty text.
  EXPECT_EQ(row["cart"]["1"]["name"], "");
  EXPECT_TRUE(records::isRemote(row));
  EXPECT_EQ(records::deviceName(row), "Android");
  EXPECT_EQ(records::savedTaxState(row), "Unknown") << "matches neither Tax nor No Tax";
}

TEST(RemoteRows, OneBadAmountDropsEveryRemoteRow) {
  // Text that is no number, the texts for not-a-number and infinity, and a boolean all count as
  // bad. Numeric text such as "0.25" is accepted, as the snapshot test shows.
  for (const Record& bad : {Record("abc"), Record("NaN"), Record("inf"), Record(true)}) {
    // A1 is sound and comes first, yet it goes too: the list is taken whole or not at all. The
    // available flag is what tells this result from a list that simply holds no rows.
    const RecordList received = {entry("retail-android-1", invoice("A1")),
                                 entry("retail-android-1", invoice("A2", {{"roundOff", bad}}))};
    const records::RemoteRows out = records::remoteRows(received);
    EXPECT_FALSE(out.available) << bad.dump();
    EXPECT_TRUE(out.rows.empty()) << bad.dump();
  }
}

TEST(RemoteRows, TheSameOriginIdAndTimeGiveOneRowAtTheFirstPlace) {
  // Entries one and three share origin, id and time, so they are one row: the third's content
  // (total 2) lands in the first's place, ahead of A2. The fourth has the same id and time but
  // comes from another device, so it stays a row of its own.
  const RecordList received = {entry("retail-android-1", invoice("A1", {{"finalTotal", 1}})),
                               entry("retail-android-1", invoice("A2")),
                               entry("retail-android-1", invoice("A1", {{"finalTotal", 2}})),
                               entry("retail-android-2", invoice("A1"))};
  const RecordList rows = records::remoteRows(received).rows;
  EXPECT_EQ(ids(rows), (QStringList{"A1", "A2", "A1"}));
  EXPECT_EQ(rows[0]["finalTotal"], 2.0) << "the later entry's content";
}

// A row of this device, since it carries no remote marks. It has neither a tax series nor a cart,
// which the tax filter below relies on. The shared noon time makes rows tie in the sort unless a
// test sets its own.
Record row(const char* id, Record extra = Record::object()) {
  Record r = {{"id", id},
              {"timestamp", localMicros(2025, 3, 2)},
              {"paymentStatus", "Paid"},
              {"paymentMethod", "Cash"}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// applyFilters also sorts, so these ids are in shown order. Rows with equal times are expected in
// the order they were given.
QStringList passing(const RecordList& rows, const Filters& f) { return ids(records::applyFilters(rows, f)); }

TEST(RecordFilters, PaymentMethodsFindSplitBillsByTheirParts) {
  // SPLIT records a cash part of 20 and a UPI part of "5" but no card part, so it must turn up
  // under Cash, UPI and Split and stay out of Card.
  const RecordList rows = {row("SPLIT", {{"paymentMethod", "Split"}, {"cashAmount", 20}, {"upiAmount", "5"}}),
                           row("CASH"), row("CARD", {{"paymentMethod", "Card"}}),
                           row("TRANSFER", {{"paymentMethod", "Bank Transfer"}}),
                           row("NONE", {{"paymentMethod", nullptr}})};
  struct Case {
    const char* method;
    QStringList ids;
  };
  // "Bank Transfer" is found under UPI. The row with a null method matches no named method and
  // shows under "All" alone.
  const Case cases[] = {{"Cash", {"SPLIT", "CASH"}},
                        {"UPI", {"SPLIT", "TRANSFER"}},
                        {"Card", {"CARD"}},
                        {"Split", {"SPLIT"}},
                        {"All", {"SPLIT", "CASH", "CARD", "TRANSFER", "NONE"}}};
  for (const Case& c : cases) {
    Filters f;
    f.method = c.method;
    EXPECT_EQ(passing(rows, f), c.ids) << c.method;
  }
}

TEST(RecordFilters, ARangeKeepsItsLastDayToTheEnd) {
  // The rows sit right at the edges: the first second of 1 March, the last second of 3 March, and
  // the nearest whole second outside on both sides.
  const RecordList rows = {row("FIRST", {{"timestamp", localMicros(2025, 3, 1, 0, 0, 0)}}),
                           row("LAST", {{"timestamp", localMicros(2025, 3, 3, 23, 59, 59)}}),
                           row("AFTER", {{"timestamp", localMicros(2025, 3, 4, 0, 0, 0)}}),
                           row("BEFORE", {{"timestamp", localMicros(2025, 2, 28, 23, 59, 59)}})};
  Filters f;
  f.fromDate = QDate(2025, 3, 1);
  f.toDate = QDate(2025, 3, 3);
  EXPECT_EQ(passing(rows, f), (QStringList{"LAST", "FIRST"}));
  const auto bounds = records::loadBounds(f);
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->first, localMicros(2025, 3, 1, 0, 0, 0));
  // Both bounds are inclusive. The upper one is the next midnight less one microsecond, so a sale
  // at 23:59:59.5 on the last day is still loaded.
  EXPECT_EQ(bounds->second, localMicros(2025, 3, 4, 0, 0, 0) - 1);
  // A start date without an end date means that one day, not everything since: LAST, on 3 March,
  // now drops out.
  f.toDate.reset();
  EXPECT_EQ(passing(rows, f), (QStringList{"FIRST"})) << "a single day";
  f.fromDate.reset();
  EXPECT_FALSE(records::loadBounds(f)) << "no date filter reads the whole mode";
  EXPECT_EQ(passing(rows, f).size(), 4);
}

TEST(RecordFilters, SearchStatusWaiterTaxAndDevice) {
  const RecordList rows = {
      row("INV-1", {{"customerName", "ali hassan"}, {"waiter", "Omar"}}),
      row("INV-2", {{"paymentStatus", nullptr}, {"customerPhone", "0501112222"}}),
      row("INV-3", {{"taxSeries", "No Tax"}, {"paymentStatus", "Credit"}}),
      row("R-1", {{"_frRemoteSnapshot", true}, {"_frOrigin", "retail-android-3"}, {"taxSeries", "Unknown"}}),
      row("R-2", {{"_frRemoteSnapshot", true}, {"_frOrigin", "retail-windows-2"}}),
  };
  Filters f;
  // The scope is opened to all devices first, so the remote rows are not hidden while the other
  // filters are tried. Each filter is put back before the next one is set, because they apply
  // together.
  f.deviceScope = records::scope::kAll;
  f.search = "  ALI ";
  EXPECT_EQ(passing(rows, f), QStringList{"INV-1"}) << "case and blanks do not matter";
  // The search also covers the phone: "0501" begins INV-2's number and occurs in no other row.
  f.search = "0501";
  EXPECT_EQ(passing(rows, f), QStringList{"INV-2"});
  f.search.clear();
  f.status = "Unpaid";
  EXPECT_EQ(passing(rows, f), QStringList{"INV-2"}) << "a missing status is unpaid";
  f.status = "All";
  f.waiter = "Omar";
  EXPECT_EQ(passing(rows, f), QStringList{"INV-1"});
  f.waiter = "All";
  f.tax = "No Tax";
  EXPECT_EQ(passing(rows, f), QStringList{"INV-3"});
  f.tax = "Tax";
  // INV-1, INV-2 and R-2 have no saved series and no amounts, and such a row counts as "Tax". R-1
  // is saved as "Unknown", so neither choice finds it.
  EXPECT_EQ(passing(rows, f), (QStringList{"INV-1", "INV-2", "R-2"}));
  f.tax = "All";
  f.deviceScope = records::scope::kThis;
  EXPECT_EQ(passing(rows, f), (QStringList{"INV-1", "INV-2", "INV-3"}));
  f.deviceScope = records::scope::kAndroid;
  EXPECT_EQ(passing(rows, f), QStringList{"R-1"});
  f.deviceScope = records::scope::kWindows;
  // This device's own rows count as Windows rows, next to the remote row from retail-windows-2.
  // The kThis scope above leaves out both remote rows.
  EXPECT_EQ(passing(rows, f), (QStringList{"INV-1", "INV-2", "INV-3", "R-2"}));
  f.creditNotes = true;
  f.deviceScope = records::scope::kThis;
  EXPECT_EQ(passing(rows, f).size(), 5) << "credit-notes mode has no device filter";
}

TEST(RecordFilters, SortNewestFirstOrOldestFirst) {
  const RecordList rows = {row("B", {{"timestamp", 2}}), row("C", {{"timestamp", 3}}),
                           row("A", {{"timestamp", 1}}), row("Z", {{"timestamp", nullptr}})};
  Filters f;
  // Times of 1 to 3 microseconds lie at the epoch, where a date filter would drop them.
  f.fromDate.reset();
  // A null time sorts as the oldest, so Z comes last here and first when the order is turned
  // round.
  EXPECT_EQ(passing(rows, f), (QStringList{"C", "B", "A", "Z"}));
  f.oldestFirst = true;
  EXPECT_EQ(passing(rows, f), (QStringList{"Z", "A", "B", "C"}));
  // A null time is tolerated, but text that is not a number throws out of applyFilters, so the
  // caller has to be ready for it.
  const RecordList bad = {row("X", {{"timestamp", "soon"}})};
  EXPECT_THROW(records::applyFilters(bad, f), std::exception)
      << "a time that is not a whole number fails the load";
}

TEST(TaxSeries, SavedSeriesElseWorkedOutOfAmountsOrLines) {
  struct Case {
    const char* what;
    Record row;
    const char* series;
  };
  // A saved series wins. Without one, a cart decides by its lines: original tax 15 with tax now 0
  // means "No Tax". Without a cart the totals decide: tax 0 on a taxable 100 is "No Tax", while no
  // amounts at all give "Tax". A null series is treated as missing.
  const Case cases[] = {
      {"saved", Record{{"taxSeries", "B2B"}}, "B2B"},
      {"no cart, no tax on a taxable amount", Record{{"taxTotal", 0}, {"taxableTotal", "100"}}, "No Tax"},
      {"no cart, tax", Record{{"taxTotal", 15}, {"taxableTotal", 100}}, "Tax"},
      {"no cart, nothing", Record::object(), "Tax"},
      {"a line's tax removed", Record{{"cart", {{"0", {{"originalTax", 15}, {"tax", 0}}}}}}, "No Tax"},
      {"lines keep tax", Record{{"cart", {{"0", {{"originalTax", 15}, {"tax", 15}}}}}}, "Tax"},
      {"null series", Record{{"taxSeries", nullptr}, {"taxTotal", 0}, {"taxableTotal", 5}}, "No Tax"},
  };
  for (const Case& c : cases) EXPECT_EQ(records::savedTaxState(c.row), c.series) << c.what;
}

TEST(PaymentParts, APaidBillWithoutPartsCountsWhollyUnderItsMethod) {
  struct Case {
    const char* what;
    Record row;
    double cash, transfer, card;
  };
  // Recorded parts win over the method: 30 cash and 20 card are reported although the method says
  // Cash for the full 50. Without parts, a paid bill puts its final total under its method. A
  // split bill without parts, or an unpaid bill, counts nowhere.
  const Case cases[] = {
      {"paid cash", Record{{"paymentStatus", "Paid"}, {"paymentMethod", "Cash"}, {"finalTotal", 50}}, 50, 0,
       0},
      {"paid transfer", Record{{"paymentStatus", "Paid"}, {"paymentMethod", "Transfer"}, {"finalTotal", 7}},
       0, 7, 0},
      {"paid card", Record{{"paymentStatus", "Paid"}, {"paymentMethod", "Card"}, {"finalTotal", 8}}, 0, 0, 8},
      {"paid split, no parts",
       Record{{"paymentStatus", "Paid"}, {"paymentMethod", "Split"}, {"finalTotal", 9}}, 0, 0, 0},
      {"unpaid cash", Record{{"paymentStatus", "Unpaid"}, {"paymentMethod", "Cash"}, {"finalTotal", 9}}, 0, 0,
       0},
      {"recorded parts",
       Record{{"paymentStatus", "Paid"},
              {"paymentMethod", "Cash"},
              {"finalTotal", 50},
              {"cashAmount", "30"},
              {"cardAmount", 20}},
       30, 0, 20},
  };
  for (const Case& c : cases) {
    const records::PaymentParts p = records::paymentParts(c.row);
    // Exact comparison of doubles is sound here because the amounts are small whole numbers.
    EXPECT_EQ(p.cash, c.cash) << c.what;
    EXPECT_EQ(p.transfer, c.transfer) << c.what;
    EXPECT_EQ(p.card, c.card) << c.what;
  }
}

TEST(RecordPages, HundredRowsAPage) {
  // An empty list still has one page, so a page number of 1 is valid with nothing to show.
  EXPECT_EQ(records::pageCount(0), 1);
  EXPECT_EQ(records::pageCount(100), 1);
  EXPECT_EQ(records::pageCount(101), 2);
  EXPECT_EQ(records::pageCount(250), 3);
  // Pages count from 1 and the end is exclusive. Page 3 of 250 rows starts at (3 - 1) * 100 = 200
  // and is cut at 250 instead of running to 300.
  EXPECT_EQ(records::pageSlice(250, 3), std::make_pair(200, 250));
  EXPECT_EQ(records::pageSlice(101, 2), std::make_pair(100, 101));
  EXPECT_EQ(records::pageSlice(0, 1), std::make_pair(0, 0));
}

TEST(WaiterOptions, EachNameOnceNewestUseFirst) {
  // Names are trimmed before they are merged: " Omar " at 5 and "Omar" at 12 are one waiter, last
  // used at 12 and so ahead of Aisha at 9. Blank names are dropped although 10 and 11 are recent,
  // and "All" leads the list.
  EXPECT_EQ(
      records::waiterOptions({{" Omar ", 5}, {"Aisha", 9}, {"", 10}, {"  ", 11}, {"Omar", 12}, {"Zed", 1}}),
      (QStringList{"All", "Omar", "Aisha", "Zed"}));
}

TEST(LoadedRows, KeepTheModeAndSlimTheLines) {
  // B is deleted and CN-B is a credit note, so the sales mode keeps neither of them, and the
  // credit-notes mode keeps CN-B but not B.
  RecordList rows = {
      Record{{"id", "A"}}, Record{{"id", "B"}, {"isDeleted", true}},
      Record{{"id", "CN-B"}, {"documentType", "creditNote"}},
      Record{{"id", "C"},
             {"cart", {{"0", {{"name", "Tea"}, {"quantity", 1}, {"price", 2}, {"image", "big"}}}}}}};
  // The same list is read again below for the credit notes, so this call must leave it whole.
  const RecordList sales = records::keepMode(rows, false);
  EXPECT_EQ(ids(sales), (QStringList{"A", "C"}));
  EXPECT_FALSE(sales[1]["cart"]["0"].contains("image")) << "lines keep only what the records read";
  EXPECT_EQ(sales[1]["cart"]["0"]["price"], 2);
  EXPECT_EQ(ids(records::keepMode(rows, true)), QStringList{"CN-B"});
}

}  // namespace
