#include <app/accounting/sale_rows.h>

#include <app/core/number_text.h>
#include <app/store/database.h>
#include <app/store/document_model.h>
#include <app/store/models.h>
#include <app/store/order_view.h>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace accounting {

namespace {

namespace l = store::order_list;

SaleRow::Status statusOf(std::string_view status) {
  if (status == "Paid") return SaleRow::paid;
  if (status == "Credit") return SaleRow::credit;
  return SaleRow::other;
}

// The whole part of a stored time, as wholeAt reads it.
std::int64_t wholeOf(double d) { return std::abs(d) > 9.0e18 ? 0 : static_cast<std::int64_t>(std::trunc(d)); }

std::string_view textOf(const SQLite::Column& c) {
  const char* text = c.getText();  // before its length, as SQLite asks
  return {text, static_cast<std::size_t>(c.getBytes())};
}

// A list column's amount: the decimal of the number the order view reads
// (store::num gives a stored whole number as a double too), or 0.
Money amountOf(const SQLite::Column& c) {
  if (c.isInteger()) return Money::ofNumber(static_cast<double>(c.getInt64()));
  if (c.isFloat()) return Money::ofNumber(c.getDouble());
  return {};
}

// A key as json_extract gives it, in its text form (store::text's rule).
QString extractedText(const SQLite::Column& c) {
  if (c.isInteger()) return QString::number(c.getInt64());
  if (c.isFloat()) return core::shortestText(c.getDouble());
  if (c.isNull()) return {};
  const std::string_view t = textOf(c);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

std::int64_t timeOf(const SQLite::Column& c) {
  if (c.isInteger()) return c.getInt64();
  if (c.isFloat()) return wholeOf(c.getDouble());
  return 0;  // a text that is not a number, or none
}

// A method as the running books read it: "Cash" when it is "cash" in any
// case (no other letter lower-cases to one of those), "Split" as stored,
// anything else one other text. Shared texts: nothing is allocated.
QString methodKind(std::string_view method) {
  static const QString cash = QStringLiteral("Cash"), split = QStringLiteral("Split"),
                       other = QStringLiteral("Other");
  if (method == "Split") return split;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (method.size() == 4 &&
      std::equal(method.begin(), method.end(), "cash", [&](char a, char b) { return lower(a) == b; }))
    return cash;
  return other;
}

// The list index's columns of the sales that `condition` (over the time
// expression `t`) keeps. Every column read is in the index, which the
// planner would pass over for a condition on the time alone.
std::string salesSql(const std::string& condition, const SaleReads& reads) {
  const std::string t = store::orderTimeExpression();
  std::string sql = "SELECT rowid, " + t + ", " + l::id + ", " + l::status + ", " + l::method + ", " +
                    l::cash + ", " + l::upi + ", " + l::card + ", " + l::total;
  if (reads.names) sql += std::string(", ") + l::name;
  if (reads.tax) sql += std::string(", ") + l::tax;
  sql += std::string(" FROM orders INDEXED BY ") + store::kOrderListIndex;
  sql += " WHERE " + std::string(l::mode) + " = " + std::to_string(l::kSale);
  std::string c = condition;
  for (std::size_t at = c.find("{t}"); at != std::string::npos; at = c.find("{t}", at + t.size()))
    c.replace(at, 3, t);
  if (!c.empty()) sql += " AND " + c;
  return sql;
}

// `inTableOrder`: the rows in the order of the table, as a read of the
// whole table gives them (the index gives them by time). With `visit`, each
// row goes to it as it is read and none is kept.
template <class Bind, class Keep>
std::vector<SaleRow> selectSales(const std::string& condition, const SaleReads& reads, bool inTableOrder,
                                 const Bind& bind, const Keep& keep,
                                 const std::function<void(const SaleRow&)>* visit = nullptr) {
  try {
    store::Order::ensureTable();
    const std::string sql = salesSql(condition, reads);
    return store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      bind(q);
      std::vector<SaleRow> out;
      std::vector<std::pair<std::int64_t, std::size_t>> order;
      const int nameColumn = 9, taxColumn = reads.names ? 10 : 9;
      while (q.executeStep()) {
        SaleRow r;
        r.micros = timeOf(q.getColumn(1));
        if (!keep(r.micros)) continue;
        r.status = statusOf(textOf(q.getColumn(3)));
        const std::string_view method = textOf(q.getColumn(4));
        if (reads.texts) {
          r.id = extractedText(q.getColumn(2));
          r.method = QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size()));
        } else {
          r.method = methodKind(method);
        }
        r.cash = amountOf(q.getColumn(5));
        r.upi = amountOf(q.getColumn(6));
        r.card = amountOf(q.getColumn(7));
        r.total = amountOf(q.getColumn(8));
        if (reads.names) r.customerName = extractedText(q.getColumn(nameColumn));
        if (reads.tax) r.tax = amountOf(q.getColumn(taxColumn));
        if (visit) {
          (*visit)(r);
          continue;
        }
        if (inTableOrder) order.emplace_back(q.getColumn(0).getInt64(), out.size());
        out.push_back(std::move(r));
      }
      if (!inTableOrder) return out;
      std::sort(order.begin(), order.end());
      std::vector<SaleRow> sorted;
      sorted.reserve(out.size());
      for (const auto& [rowid, at] : order) sorted.push_back(std::move(out[at]));
      return sorted;
    });
  } catch (const std::exception& e) {
    store::detail::logFailure("Order", "SelectKeys", QString::fromUtf8(e.what()));
    return {};
  }
}

}  // namespace

bool isCountedSale(const store::Record& order) {
  const store::OrderView v(order);
  return !v.isCreditNote() && !v.isCancelled();
}

SaleRow saleRowOf(const store::Record& order) {
  const store::OrderView v(order);
  SaleRow r;
  r.micros = orderMicros(wholeAt(order, "timestamp"));
  r.status = statusOf(v.paymentStatus().toStdString());
  r.id = v.id();
  r.customerName = v.customerName();
  r.method = v.paymentMethod();
  const store::OrderPayment p = v.payment();
  r.cash = Money::ofNumber(p.cash);
  r.upi = Money::ofNumber(p.upi);
  r.card = Money::ofNumber(p.card);
  r.total = Money::ofNumber(v.finalTotal());
  r.tax = Money::ofNumber(v.taxTotal());
  return r;
}

std::vector<SaleRow> readSales(const PeriodBounds& period, const SaleReads& reads) {
  const auto everyTime = [](std::int64_t) { return true; };
  if (period.all)
    return selectSales(
        {}, reads, false, [](SQLite::Statement&) {}, everyTime);
  // The window is one unit wider on each side, so a fraction at the edge is
  // found; the exact test of the whole part decides.
  return selectSales(
      "{t} BETWEEN ?1 AND ?2", reads, false,
      [&](SQLite::Statement& q) {
        q.bind(1, static_cast<std::int64_t>(period.lower - 1));
        q.bind(2, static_cast<std::int64_t>(period.upper + 1));
      },
      [&](std::int64_t micros) { return period.contains(micros); });
}

std::vector<SaleRow> readSalesThrough(std::int64_t lastMicros, const SaleReads& reads) {
  // A time the reading rule reads as 0 (a text, none, or beyond 64 bits)
  // is before any period. A balance brought forward reads most of the
  // table: the first half of it by rowid on another thread of the pool,
  // the rest on this one, each half in table order.
  const std::string through = "({t} <= ?1 OR {t} IS NULL OR typeof({t}) = 'text' OR {t} > 9.0e18)";
  std::int64_t middle = 0;
  try {
    store::Order::ensureTable();
    middle = store::Database::read([](SQLite::Database& db) {
      return db.execAndGet("SELECT COALESCE(MAX(rowid), 0) / 2 FROM orders").getInt64();
    });
  } catch (const std::exception& e) {
    store::detail::logFailure("Order", "SelectKeys", QString::fromUtf8(e.what()));
    return {};
  }
  const auto bind = [&](SQLite::Statement& q) {
    q.bind(1, static_cast<std::int64_t>(lastMicros + 1));
    q.bind(2, static_cast<std::int64_t>(middle));
  };
  const auto keep = [&](std::int64_t micros) { return micros <= lastMicros; };
  QFuture<std::vector<SaleRow>> first =
      QtConcurrent::run([&] { return selectSales(through + " AND rowid <= ?2", reads, true, bind, keep); });
  std::vector<SaleRow> rest = selectSales(through + " AND rowid > ?2", reads, true, bind, keep);
  std::vector<SaleRow> rows = first.result();
  rows.insert(rows.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return rows;
}

void eachSaleThrough(std::int64_t lastMicros, const SaleReads& reads,
                     const std::function<void(const SaleRow&)>& visit) {
  (void)selectSales(
      "({t} <= ?1 OR {t} IS NULL OR typeof({t}) = 'text' OR {t} > 9.0e18)", reads, false,
      [&](SQLite::Statement& q) { q.bind(1, static_cast<std::int64_t>(lastMicros + 1)); },
      [&](std::int64_t micros) { return micros <= lastMicros; }, &visit);
}

std::vector<SaleRow> readSalesBetween(std::int64_t firstMicros, std::int64_t lastMicros,
                                      const SaleReads& reads) {
  return selectSales(
      "{t} BETWEEN ?1 AND ?2", reads, true,
      [&](SQLite::Statement& q) {
        q.bind(1, static_cast<std::int64_t>(firstMicros - 1));
        q.bind(2, static_cast<std::int64_t>(lastMicros + 1));
      },
      [&](std::int64_t micros) { return micros >= firstMicros && micros <= lastMicros; });
}

}  // namespace accounting
