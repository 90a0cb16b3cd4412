/*
 * Builds, searches and reads supplier records, and checks the tax number and state name typed for
 * them. A ledger is read in two stages: sortedLines turns the stored entries into dated, ordered
 * lines, and viewOf picks a period from them and adds it up, relying on the order it is given.
 * Amounts, dates and folded search keys come from the customers helpers. The functions hold no
 * changing state and return new values, leaving the records passed in untouched.
 */
#include <app/purchasing/supplier_record.h>

#include <app/core/time_util.h>

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace purchasing {

using store::Record;

// matchState walks this list in order and the first hit wins. The size must match the entries: a
// shorter list would leave null pointers at the end, and the empty text made from one is contained
// in any answer.
const std::array<const char*, 39> kStates = {"Jammu & Kashmir",
                                             "Himachal Pradesh",
                                             "Punjab",
                                             "Chandigarh",
                                             "Uttarakhand",
                                             "Haryana",
                                             "Delhi",
                                             "Rajasthan",
                                             "Uttar Pradesh",
                                             "Bihar",
                                             "Sikkim",
                                             "Arunachal Pradesh",
                                             "Nagaland",
                                             "Manipur",
                                             "Mizoram",
                                             "Tripura",
                                             "Meghalaya",
                                             "Assam",
                                             "West Bengal",
                                             "Jharkhand",
                                             "Odisha",
                                             "Chhattisgarh",
                                             "Madhya Pradesh",
                                             "Gujarat",
                                             "Daman & Diu",
                                             "Dadra & Nagar Haveli",
                                             "Maharashtra",
                                             "Andhra Pradesh",
                                             "Karnataka",
                                             "Goa",
                                             "Lakshadweep",
                                             "Kerala",
                                             "Tamil Nadu",
                                             "Puducherry",
                                             "Andaman & Nicobar Islands",
                                             "Telangana",
                                             "Ladakh",
                                             "Other Territory",
                                             "Centre Jurisdiction"};

// A substring test in any case, so "CGST" and "gst" both count.
bool isGstTax(const QString& taxName) { return taxName.toUpper().contains(QLatin1String("GST")); }

SupplierForm SupplierForm::trimmed() const {
  // Filled by position, so the order must follow the fields of SupplierForm.
  return {name.trimmed(), phone.trimmed(), address.trimmed(), state.trimmed(), gstNo.trimmed()};
}

bool SupplierForm::complete() const {
  const SupplierForm t = trimmed();
  // The GST number is left out on purpose of the test: it may be empty, while the other four may
  // not, and mere spaces count as empty.
  return !t.name.isEmpty() && !t.phone.isEmpty() && !t.address.isEmpty() && !t.state.isEmpty();
}

SupplierForm SupplierForm::of(const Record& supplier) {
  return {store::text(supplier, "name"), store::text(supplier, "phone"), store::text(supplier, "address"),
          store::text(supplier, "state"), store::text(supplier, "gstNo")};
}

Record newSupplierRecord(const SupplierForm& form) {
  const SupplierForm t = form.trimmed();
  Record r = Record::object();
  r["name"] = t.name.toStdString();
  r["phone"] = t.phone.toStdString();
  r["address"] = t.address.toStdString();
  r["state"] = t.state.toStdString();
  r["gstNo"] = t.gstNo.toStdString();
  // A new supplier starts with both sides of the balance at zero, stored as floating-point
  // numbers.
  r["debit"] = 0.0;
  r["credit"] = 0.0;
  return r;
}

double cardBalance(const Record& supplier) {
  // Purchases are credits and payments debits, so money still owed comes out negative: 1000 bought
  // and 400 paid gives -600.
  return customers::amountOf(supplier, "debit") - customers::amountOf(supplier, "credit");
}

QString searchText(const Record& supplier) {
  // The line break keeps the fields apart, so a one-line query cannot match the end of one field
  // joined to the start of the next.
  return customers::foldedKey(supplier, "name") + QLatin1Char('\n') +
         customers::foldedKey(supplier, "phone") + QLatin1Char('\n') +
         customers::foldedKey(supplier, "state");
}

bool matchesSearch(const Record& supplier, const QString& query) {
  const QString q = query.trimmed().toLower();
  // A blank query lets each supplier through.
  if (q.isEmpty()) return true;
  return customers::foldedKey(supplier, "name").contains(q) ||
         customers::foldedKey(supplier, "phone").contains(q) ||
         customers::foldedKey(supplier, "state").contains(q);
}

// ---------------------------------------------------------------- the ledger

std::vector<SupplierLine> sortedLines(const Record& supplier) {
  std::vector<SupplierLine> lines;
  const std::optional<Record> ledger = customers::ledgerOf(supplier);
  if (!ledger) return lines;
  lines.reserve(ledger->size());
  for (const Record& e : *ledger) {
    SupplierLine l;
    l.entry = e;
    l.dated = e.is_object() && customers::hasEntryDate(e);
    // An undated entry gets time 0 and so sorts before entries dated after 1970; `dated` remembers
    // that the zero is not a real date.
    l.millis = l.dated ? customers::entryMillis(e) : 0;
    l.debit = customers::amountOf(e, "debit");
    l.credit = customers::amountOf(e, "credit");
    // An entry without a voucher type is taken for a purchase.
    l.voucher =
        store::isNullOrMissing(e, "voucher") ? QString::fromLatin1(kPurchase) : store::text(e, "voucher");
    l.ref = store::isNullOrMissing(e, "ref") ? QStringLiteral("-") : store::text(e, "ref");
    l.paidBy = store::text(e, "paidBy");
    lines.push_back(std::move(l));
  }
  // Stable, so entries with equal times, undated ones included, keep their stored order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const SupplierLine& a, const SupplierLine& b) { return a.millis < b.millis; });
  return lines;
}

SupplierView viewOf(const std::vector<SupplierLine>& sorted, const LedgerPeriod& period) {
  SupplierView v;
  for (const SupplierLine& l : sorted) {
    // An undated entry reads 1970: it falls in no period chosen from 2000 on.
    if (!period.contains(l.millis)) continue;
    // The sums cover only lines inside the period, so they agree with the lines shown.
    v.purchases += l.credit;
    v.payments += l.debit;
    v.lines.push_back(l);
  }
  return v;
}

QString entryDateText(const SupplierLine& line) {
  // An undated entry shows the current time, not the 1970 date its zero would give.
  const std::int64_t ms = line.dated ? line.millis : QDateTime::currentMSecsSinceEpoch();
  return core::formatMicros(ms * 1000, QStringLiteral("dd/MM/yyyy hh:mm a"));
}

Record paymentEntry(std::int64_t dateMillis, double amount, std::int64_t number, const QString& method) {
  // A payment is a debit with zero credit. The reference reads like "PAY-7 | Cash", the form from
  // which paymentNumberOf gets the number back.
  return Record{{"date", dateMillis},
                {"debit", amount},
                {"credit", 0.0},
                {"voucher", kPayment},
                {"ref", QStringLiteral("PAY-%1 | %2").arg(number).arg(method).toStdString()},
                {"paidBy", kPaidBy}};
}

std::optional<std::int64_t> paymentNumberOf(const QString& ref) {
  // "PAY-12 | UPI" is cut to "PAY-12 ", then to "12 ", and gives 12. A reference whose first part
  // is not a number, such as "-", gives none.
  QString head = ref.section(QLatin1Char('|'), 0, 0);
  head.remove(QStringLiteral("PAY-"));
  bool ok = false;
  const qlonglong n = head.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

// ---------------------------------------------------------------- the GSTIN

std::optional<QString> gstinShape(const QString& text) {
  // Two digits and then 13 capitals or digits, 15 characters in all. This tests the form alone,
  // not the check character.
  static const QRegularExpression shape(QStringLiteral("^[0-9]{2}[A-Z0-9]{13}$"));
  // Capitalised before matching, so a number typed in small letters passes and is returned in its
  // normal form.
  const QString t = text.trimmed().toUpper();
  if (!shape.match(t).hasMatch()) return std::nullopt;
  return t;
}

QString matchState(const QString& answered) {
  // The known name may sit inside a longer answer: "State of Kerala" gives "Kerala". Without a
  // match the answer comes back exactly as received.
  const QString folded = answered.trimmed().toLower();
  for (const char* s : kStates)
    if (folded.contains(QString::fromUtf8(s).toLower())) return QString::fromUtf8(s);
  return answered;
}

}  // namespace purchasing
