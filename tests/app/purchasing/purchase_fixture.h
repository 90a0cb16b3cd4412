/*
 * Gives the purchase tests one supplier, two products and a ready bill, both as in-memory records
 * and as stored rows. storeBillWorld writes the same acme, p1 and p2 records that billLines and
 * cardBill build on, so the ids agree between the entry and the store. The bill's lines go through
 * the app's own line rules instead of being typed out, so a change in those rules reaches the
 * tests built on cardBill.
 */
#pragma once
// The bill of the purchase tests: Acme, two stocked products and the two
// lines entered through the line rules (ten boxes of twelve of P1 at 60.00
// with 5 % tax on top, five units of P2 at 20 less 10 %), transport 25.50.

#include <app/purchasing/purchase_bill.h>
#include <app/purchasing/purchase_save.h>
#include <app/store/catalog_models.h>
#include <app/store/party_models.h>
#include <app/store/record.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

namespace purchase_test {

inline QDateTime at(int y, int m, int d, int h = 10) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }
inline purchasing::Clock clockAt(const QDateTime& t) {
  return [t] { return t; };
}

inline store::Record acme(double debit = 0, double credit = 0) {
  return store::Record{{"id", "ACME"},      {"name", "Acme"}, {"phone", "0501"}, {"address", "Road 1"},
                       {"state", "Riyadh"}, {"gstNo", "300"}, {"debit", debit},  {"credit", credit}};
}

inline store::Record p1() {
  return store::Record{{"id", "P1"},
                       {"name", "Tea Box"},
                       {"as", "item"},
                       {"quantity", 150},
                       {"purchasePrice", 5},
                       {"purchaseUnit", "Box"},
                       {"unitsPerPurchaseUnit", 12}};
}
inline store::Record p2() {
  return store::Record{
      {"id", "P2"}, {"name", "Sugar"}, {"as", "item"}, {"quantity", 7}, {"purchasePrice", 20}};
}

inline void storeBillWorld() {
  store::Supplier::ensureTable();
  store::Record s = acme();
  ASSERT_TRUE(store::Supplier::add(s));
  for (store::Record p : {p1(), p2()}) ASSERT_TRUE(store::Product::add(p));
}

// A line through the dialog's rules: the product chosen, then the fields.
inline store::Record enteredLine(const std::vector<purchasing::RetailItem>& items, const char* id,
                                 const store::RecordList& bill,
                                 const std::function<void(purchasing::LineFields&)>& fill) {
  purchasing::LineFields f;
  for (const auto& item : items)
    if (item.id == QString(id)) purchasing::chooseItem(f, item, bill);
  // Runs after chooseItem, so a value set by the test replaces what the choice put in that field.
  fill(f);
  auto out = purchasing::buildPurchaseLine(f, items, bill);
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a refused line is
  // reported and still returned.
  EXPECT_FALSE(out.refusal) << (out.refusal ? out.refusal->text.toStdString() : std::string());
  return out.line;
}

// P1: 10 boxes of 12 at 5 a unit make 600, plus 30 tax, net 630. P2: 5 units at 20 make 100, less
// 10, net 90.
inline store::RecordList billLines() {
  const std::vector<purchasing::RetailItem> items = purchasing::retailItemsOf({p1(), p2()});
  store::RecordList bill;
  bill.push_back(enteredLine(items, "P1", bill, [](purchasing::LineFields& f) {
    f.qty = "10";
    f.taxRate = "5";
    f.taxType = "Exclusive";
  }));
  bill.push_back(enteredLine(items, "P2", bill, [](purchasing::LineFields& f) {
    f.qty = "5";
    f.discValue = "10";
    f.taxRate = "";
  }));
  return bill;
}

inline purchasing::BillEntry cardBill(const char* billNo = "PUR-001-2025-26") {
  purchasing::BillEntry e;
  e.billNo = billNo;
  e.invoiceNo = "INV-9";
  // These are the entered dates; the stored timestamp comes from the clock given to savePurchase.
  e.billDate = e.invoiceDate = at(2025, 6, 1).toMSecsSinceEpoch();
  e.supplier = acme();
  e.lines = billLines();
  e.transport = "25.50";
  e.status = "Paid";
  e.method = "Card";
  e.currency = "SAR";
  return e;
}

}  // namespace purchase_test
