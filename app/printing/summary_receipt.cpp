#include <app/printing/summary_receipt.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/printing/receipt_ticket.h>
#include <app/store/order.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace printing {

namespace {

QString tr(const char* key) { return i18n::TranslationService::translate(QString::fromLatin1(key)); }

// A period's time as the report prints it; none when the column is empty.
std::optional<std::int64_t> wholeTime(const store::Record& period, const char* column) {
  const store::Record* v = store::find(period, column);
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (std::isfinite(d) && std::floor(d) == d) return std::int64_t(d);
  }
  throw std::invalid_argument(std::string("the work period's ") + column + " is not a whole number");
}

QString requiredText(const store::Record& period, const char* column) {
  const store::Record* v = store::find(period, column);
  if (!v || !v->is_string())
    throw std::invalid_argument(std::string("the work period has no text ") + column);
  return store::toQString(v->get<std::string>());
}

}  // namespace

std::unique_ptr<ReceiptTicket> SummaryReceipt::buildTicket(int paperWidthMm) const {
  auto ticket = std::make_unique<ReceiptTicket>(paperWidthMm);
  ticket->reset();
  for (const SummaryReceiptLine& line : lines_) {
    ticket->separator();
    const TextStyles label{line.bold, line.centered ? Align::center : Align::left, false, false};
    ticket->localizedText(line.label, language_, paperWidthMm, label);
    if (line.value)
      ticket->localizedText(*line.value, language_, paperWidthMm, {line.bold, Align::right, false, false});
  }
  ticket->separator();
  ticket->feed(3);
  ticket->cut();
  return ticket;
}

double sumOf(const store::RecordList& orders, std::string_view key, const std::optional<QString>& status) {
  double total = 0;
  for (const store::Record& o : orders)
    if (!status || store::paymentStatusOf(o) == *status) total += store::num(o, key);
  return total;
}

WorkPeriodFigures workPeriodFigures(const store::RecordList& orders) {
  namespace f = store::order_fields;
  WorkPeriodFigures out;
  out.invoices = int(orders.size());
  for (const store::Record& o : orders) {
    const double total = store::num(o, f::finalTotal);
    out.sales += total;
    out.tax += store::num(o, f::taxTotal);
    const QString status = store::paymentStatusOf(o);
    if (status == QLatin1String("Paid"))
      out.paid += total;
    else if (status == QLatin1String("Unpaid"))
      out.unpaid += total;
    else if (status == QLatin1String("Credit"))
      out.credit += total;
    out.cash += store::num(o, f::cashAmount);
    out.card += store::num(o, f::cardAmount);
    out.transfer += store::num(o, f::upiAmount);
  }
  return out;
}

QString receiptMoney(const QString& currencySymbol, double amount) {
  const QString symbol = currencySymbol.trimmed();
  const QString digits = core::fixed2(amount);
  return symbol.isEmpty() ? digits : symbol + QLatin1Char(' ') + digits;
}

SummaryReceipt buildWorkPeriodReceipt(const store::Record& account, const store::RecordList& orders,
                                      const store::Record& period) {
  const QString id = requiredText(period, "id");
  const QString openedBy = requiredText(period, "account_name");
  const auto started = wholeTime(period, "started_at");
  const auto ended = wholeTime(period, "ended_at");

  QString language = i18n::AppLocale::languageCode();
  if (language.isEmpty()) language = QStringLiteral("en");
  const QString symbol = store::text(account, "currencySymbol");
  auto money = [&](double v) { return receiptMoney(symbol, v); };
  auto when = [&](const std::optional<std::int64_t>& micros) {
    return micros ? core::formatMicros(*micros, QStringLiteral("dd MMM yyyy HH:mm:ss"), language)
                  : tr("wp_live");
  };
  const WorkPeriodFigures f = workPeriodFigures(orders);

  using Line = SummaryReceiptLine;
  std::vector<Line> lines{
      Line::title(store::text(account, "name")),
      Line::title(tr("wp_report")),
      Line::row(tr("wp_period_id"), id),
      Line::row(tr("wp_started"), when(started)),
      Line::row(tr("wp_ended"), when(ended)),
      Line::row(tr("wp_operator"), openedBy),
      Line::row(tr("wp_invoices"), QString::number(f.invoices)),
      Line::boldRow(tr("wp_sales"), money(f.sales)),
      Line::row(tr("wp_tax"), money(f.tax)),
      Line::row(tr("wp_paid"), money(f.paid)),
      Line::row(tr("wp_unpaid"), money(f.unpaid)),
      Line::row(tr("wp_credit"), money(f.credit)),
      Line::row(tr("Cash"), money(f.cash)),
      Line::row(tr("Card"), money(f.card)),
      Line::row(tr("UPI"), money(f.transfer)),
  };
  return SummaryReceipt(std::move(lines), language);
}

}  // namespace printing
