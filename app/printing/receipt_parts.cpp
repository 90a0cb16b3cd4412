#include <app/printing/receipt_parts.h>

#include <app/core/calculations.h>
#include <app/printing/print_localizations.h>

#include <QRegularExpression>

namespace printing::receipt_parts {

QString displayBillNumber(const store::Record* id) {
  static const QRegularExpression yearEnding(QStringLiteral("-\\d{4}-\\d{2}$"));
  if (!id || id->is_null()) return {};
  QString text = store::toQString(store::textOf(*id));
  const QRegularExpressionMatch m = yearEnding.match(text);
  if (m.hasMatch()) text.remove(m.capturedStart(), m.capturedLength());
  return text;
}

std::optional<double> uniformTaxRate(const store::Record& order) {
  std::optional<double> rate;
  for (const store::OrderLineView line : store::OrderView(order).lines()) {
    const double r = line.taxRate();
    if (r <= 0) continue;
    if (rate && *rate != r) return std::nullopt;
    rate = r;
  }
  return rate;
}

QString taxLineLabel(const store::Record& account, const store::Record& order, const QString& language) {
  QString label = PrintLocalizations::taxAmountLabel(store::text(account, "taxName"), language);
  if (const std::optional<double> rate = uniformTaxRate(order))
    label += QStringLiteral(" (") + core::Calculations::compressDoubleToString(*rate) + QStringLiteral("%)");
  return label;
}

QString lineNote(const store::Record& line) {
  const QString note = store::text(line, "note").trimmed();
  return note.isEmpty() ? store::text(line, "itemNote").trimmed() : note;
}

std::optional<std::int64_t> orderMicros(const store::Record& order) {
  const store::Record* ts = store::find(order, "timestamp");
  if (!ts || ts->is_null()) return std::nullopt;
  if (ts->is_number_integer()) return ts->get<std::int64_t>();
  if (ts->is_string()) {
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    const QString text = store::toQString(ts->get<std::string>());
    if (whole.match(text).hasMatch()) return text.trimmed().toLongLong();
  }
  return std::nullopt;
}

}  // namespace printing::receipt_parts
