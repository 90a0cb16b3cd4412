/*
 * Turns order rows into CSV text: a header line, one line per row and a closing totals line.
 * CsvWriter carries the running sums and the row number from one call of rows() to the next, so
 * the chunks must come in display order and totals() after the last of them, as recordsCsv does
 * for a list held whole. Only its position ties a value to its heading, so csvHeader, rows and
 * totals have to be changed together whenever a column is added or moved.
 */
#include <app/records/records_csv.h>

#include <app/core/number_text.h>
#include <app/core/spreadsheet_text.h>
#include <app/core/time_util.h>
#include <app/records/records_rows.h>
#include <app/store/order.h>
#include <app/store/order_view.h>

#include <QStringList>

#include <stdexcept>

namespace records {

using store::Record;

QString taxLabel(const QString& taxName) {
  const QString t = taxName.trimmed();
  return t.isEmpty() ? QStringLiteral("Tax") : t;
}

QString csvHeader(const CsvOptions& o) {
  QStringList cells = {QStringLiteral("S.No"),
                       QStringLiteral("Date"),
                       QStringLiteral("Bill No."),
                       QStringLiteral("Customer Name"),
                       QStringLiteral("Contact"),
                       QStringLiteral("Tax Series"),
                       QStringLiteral("Taxable Amt"),
                       taxLabel(o.taxName) + QStringLiteral(" Amt"),
                       QStringLiteral("Service Charge"),
                       QStringLiteral("Write-off"),
                       QStringLiteral("Round Off"),
                       QStringLiteral("Final Total"),
                       QStringLiteral("Status"),
                       QStringLiteral("Cash"),
                       o.transferHeader,
                       o.cardHeader,
                       QStringLiteral("By Waiter")};
  // The tax name and the two payment headings come from the options, so the cells pass through
  // headerCell before the commas are put between them.
  for (QString& c : cells) c = headerCell(c);
  return cells.join(u',');
}

namespace {

// A text key of a row: the stored text, none when absent or null; throws on
// another type.
std::optional<QString> textKey(const Record& row, const char* key) {
  const Record* v = store::find(row, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string())
    throw std::runtime_error("row " + store::textOf(row.value("id", Record())) + ": " + key + " is not text");
  return store::toQString(v->get<std::string>());
}

// Text of white space only counts as missing, but a value that is kept is returned untrimmed.
QString shownOrDefault(const std::optional<QString>& value, const QString& fallback) {
  return value && !value->trimmed().isEmpty() ? *value : fallback;
}

}  // namespace

QByteArray CsvWriter::header() const { return (csvHeader(o_) + u'\n').toUtf8(); }

QByteArray CsvWriter::rows(const store::RecordList& rows) {
  const CsvOptions& o = o_;
  double* sums = sums_;
  int& n = n_;
  QString out;
  for (const Record& row : rows) {
    const Record* stamp = store::find(row, "timestamp");
    // The fallback comes from the options, not from the clock, so all undated rows of one export
    // show the same moment, whatever chunk they are in.
    const std::int64_t micros = stamp && !stamp->is_null() ? timestampOf(row) : o.nowMicros;
    // A key of another type throws out of rows(). The earlier rows of the chunk are then already
    // in the sums and the numbering while their text is lost, so the export has to start again
    // with a new writer.
    const std::optional<QString> name = textKey(row, "customerName");
    const std::optional<QString> phone = textKey(row, "customerPhone");
    const std::optional<QString> status = textKey(row, "paymentStatus");
    QString bill = store::text(row, "id");
    if (o.creditNotes)
      bill += QStringLiteral(" (Ref: ") + store::text(row, "originalInvoiceId") + u')';
    else
      bill += QStringLiteral(" [") + deviceName(row) +
              (isRemote(row) ? QStringLiteral("; snapshot") : QString()) + u']';
    const PaymentParts parts = paymentParts(row);
    const store::OrderView view(row);
    // The order is that of the columns: 0 to 5 stand before the status cell, 6 to 8 after it. The
    // last entry is a filler that none of the loops below reads.
    const double values[10] = {view.taxableTotal(),  view.taxTotal(),
                               view.serviceCharge(), view.writeOffAmount(),
                               view.roundOff(),      view.finalTotal(),
                               parts.cash,           parts.transfer,
                               parts.card,           0};
    QStringList cells;
    cells << QString::number(++n)
          << quotedCell(core::formatMicros(micros, QStringLiteral("dd MMM yyyy hh:mm a"))) << quotedCell(bill)
          << quotedCell(shownOrDefault(name, QStringLiteral("Cash")))
          << quotedCell(phone && !phone->isEmpty() ? *phone : QStringLiteral("-"))
          << quotedCell(savedTaxState(row));
    for (int i = 0; i < 6; ++i) cells << core::shortestText(values[i]);
    // Only an absent or null status becomes "Unpaid"; an empty text stays empty.
    cells << quotedCell(status ? *status : QStringLiteral("Unpaid"));
    for (int i = 6; i < 9; ++i) cells << core::shortestText(values[i]);
    const QString waiter = store::text(row, "waiter");
    cells << quotedCell(waiter.trimmed().isEmpty() ? QStringLiteral("-") : waiter);
    // The sums take the values themselves and not the printed cells, so the formatting of a line
    // has no effect on the total.
    for (int i = 0; i < 9; ++i) sums[i] += values[i];
    out += cells.join(u',') + u'\n';
  }
  return out.toUtf8();
}

QByteArray CsvWriter::totals() const {
  const CsvOptions& o = o_;
  const double* sums = sums_;
  const QString label = o.creditNotes || o.deviceScope == scope::kThis
                            ? QStringLiteral("TOTAL")
                            : QStringLiteral("TOTAL (snapshot scope: ") + o.deviceScope +
                                  QStringLiteral("; remote returns and excluded sales not reflected)");
  // Five empty cells and the label fill columns 1 to 6, which puts the first sum under the taxable
  // amount. The single empty cells further on stand under the status and the waiter.
  QStringList total = {QString(), QString(), QString(), QString(), QString(), headerCell(label)};
  for (int i = 0; i < 6; ++i) total << core::fixed2(sums[i]);
  total << QString();
  for (int i = 6; i < 9; ++i) total << core::fixed2(sums[i]);
  total << QString();
  return (total.join(u',') + u'\n').toUtf8();
}

QByteArray recordsCsv(const store::RecordList& rows, const CsvOptions& o) {
  CsvWriter w(o);
  QByteArray out = w.header();
  out += w.rows(rows);
  out += w.totals();
  return out;
}

QString csvFileName(bool creditNotes, std::int64_t nowMs) {
  return (creditNotes ? QStringLiteral("Credit_Notes_") : QStringLiteral("Order_Records_")) +
         QString::number(nowMs) + QStringLiteral(".csv");
}

}  // namespace records
