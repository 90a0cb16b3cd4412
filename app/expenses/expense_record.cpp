/*
 * Turns an entered expense into a stored record and reads stored records back for the lists, the
 * totals and the voucher numbers. A save takes the year suffix from the entry's date, has
 * nextVoucherNumber pick the id and builds the record with expenseRecord. On the way back
 * expenseMillis is the one reading of a record's moment: sorting and period filtering both use it,
 * so they agree about a record whose timestamp is unusable. Calls share no state except the flag
 * that limits the log to one warning.
 */
#include <app/expenses/expense_record.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace expenses {

using store::Record;

// The index found in kCategories is cast to the enum, so both lists must keep the same order:
// "Electricity" is index 1, lightningBolt.
CategoryIcon _getCategoryIcon(const QString& category) {
  for (std::size_t i = 0; i < kCategories.size(); ++i)
    if (category == QLatin1String(kCategories[i])) return static_cast<CategoryIcon>(i);
  return CategoryIcon::longReceipt;
}

QString _getFinancialYearSuffix(const QDateTime& when) { return core::financialYearLabel(when.date()); }

// The suffix has a dash of its own, so "EXP-007-2024-25" splits into EXP, 007, 2024 and 25, and
// the sequence read is 7.
std::optional<std::int64_t> voucherSequence(const QString& id, const QString& suffix) {
  if (!id.startsWith(QLatin1String("EXP-")) || !id.endsWith(suffix)) return std::nullopt;
  const QStringList parts = id.split(QLatin1Char('-'));
  if (parts.size() < 4) return std::nullopt;
  bool ok = false;
  const qlonglong n = parts[1].toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

// Counts from 0, so a year without vouchers begins at 001. Gaps are not refilled: 1, 2 and 7 give
// 008, and 999 is followed by 1000.
QString nextVoucherNumber(const std::vector<QString>& ids, const QString& suffix) {
  std::int64_t best = 0;
  for (const QString& id : ids)
    if (const auto n = voucherSequence(id, suffix)) best = std::max(best, *n);
  return QStringLiteral("EXP-%1-%2").arg(best + 1, 3, 10, QLatin1Char('0')).arg(suffix);
}

std::optional<double> parseExpenseAmount(const QString& typed) {
  const QString t = typed.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const std::optional<double> v = store::parseNumber(t.toStdString());
  if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
  return v;
}

QString enteredByOf(const Record& user) {
  const QString name = store::text(user, "name");
  return name.trimmed().isEmpty() ? QStringLiteral("Admin") : name;
}

Record expenseRecord(const QString& id, const ExpenseEntry& e) {
  Record r = Record::object();
  r["id"] = id.toStdString();
  r["amount"] = e.amount;  // a double: 250 is written 250.0
  r["category"] = e.category.toStdString();
  r["paymentMethod"] = e.paymentMethod.toStdString();
  // The text and the number below come from the same e.date; the helper takes microseconds, hence
  // the factor.
  r["date"] = core::isoLocalFromMicros(e.date.toMSecsSinceEpoch() * 1000).toStdString();
  r["timestamp"] = static_cast<std::int64_t>(e.date.toMSecsSinceEpoch());
  r["note"] = e.note.trimmed().toStdString();
  r["enteredBy"] = e.enteredBy.toStdString();
  return r;
}

std::int64_t expenseMillis(const Record& expense) {
  const Record* t = store::find(expense, "timestamp");
  if (!t || t->is_null()) return 0;
  if (t->is_number_integer()) return t->get<std::int64_t>();
  if (t->is_number_float()) {
    const double v = t->get<double>();
    // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly and the cast cannot
    // overflow.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) return static_cast<std::int64_t>(v);
  }
  // A text, a fraction or anything else: listed under all time only, and
  // told once, so a bad row does not flood the log at every reload.
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    qWarning().noquote() << QStringLiteral("Expense Error: the timestamp of %1 is not a whole number")
                                .arg(store::text(expense, "id"));
  return 0;
}

double expenseAmount(const Record& expense) { return store::num(expense, "amount"); }

std::pair<std::int64_t, std::int64_t> ExpensePeriod::millisRange() const {
  if (!start) return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
  const QDateTime first(*start, QTime(0, 0));
  // Midnight of the next day less one millisecond, not 24 hours added, so a day with a clock
  // change is still covered whole.
  const QDateTime after(lastDay().addDays(1), QTime(0, 0));
  return {first.toMSecsSinceEpoch(), after.toMSecsSinceEpoch() - 1};
}

bool ExpensePeriod::admits(std::int64_t millis) const {
  if (!start) return true;
  const auto [from, to] = millisRange();
  return millis >= from && millis <= to;
}

QString ExpensePeriod::stripText() const {
  if (!start) return {};
  if (!end) return core::formatDate(QDateTime(*start, QTime(0, 0)), QStringLiteral("dd MMM yyyy"));
  return core::formatDate(QDateTime(*start, QTime(0, 0)), QStringLiteral("dd MMM")) + QStringLiteral(" - ") +
         core::formatDate(QDateTime(*end, QTime(0, 0)), QStringLiteral("dd MMM yyyy"));
}

QString ExpensePeriod::reportText() const {
  if (!start) return {};
  const QString first = core::formatDate(QDateTime(*start, QTime(0, 0)), QStringLiteral("dd/MM/yyyy"));
  if (!end) return first;
  return first + QStringLiteral("  To  ") +
         core::formatDate(QDateTime(*end, QTime(0, 0)), QStringLiteral("dd/MM/yyyy"));
}

void sortExpenses(store::RecordList& list, bool oldestFirst) {
  // The moments are read once per record, and the records are moved only after the keys are
  // sorted.
  std::vector<std::pair<std::int64_t, std::size_t>> keys;
  keys.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) keys.emplace_back(expenseMillis(list[i]), i);
  // Both comparisons are strict, which lets the stable sort leave equal moments in their given
  // order in either direction.
  std::stable_sort(keys.begin(), keys.end(), [oldestFirst](const auto& a, const auto& b) {
    return oldestFirst ? a.first < b.first : a.first > b.first;
  });
  store::RecordList out;
  out.reserve(list.size());
  for (const auto& k : keys) out.push_back(std::move(list[k.second]));
  list = std::move(out);
}

ExpenseView filterExpenses(const store::RecordList& sorted, const ExpensePeriod& period) {
  ExpenseView v;
  for (const Record& e : sorted) {
    if (!period.admits(expenseMillis(e))) continue;
    v.total += expenseAmount(e);
    v.shown.push_back(e);
  }
  return v;
}

QString money(double amount) { return core::fixed(amount, 2); }

QString currencySymbolOf(const Record& firstAccount) {
  const Record* s = store::find(firstAccount, "currencySymbol");
  // The default stands in for a missing or null key only; a blank text gives an empty symbol.
  if (!s || s->is_null()) return QString::fromUtf8(kDefaultSymbol);
  return store::toQString(store::textOf(*s)).trimmed();
}

}  // namespace expenses
