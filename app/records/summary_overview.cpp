/*
 * Sums the listed rows into figures once and lays them out twice: as the lines of a receipt ticket
 * and as the rows of a PDF column. makeSummaryFacts has to run first, because summaryPdfRows takes
 * the figures, the labels and the company name from the facts it returns. summaryPdf then draws
 * those rows and returns the document's bytes, and summaryPdfPath only works out a path for them.
 * No state is kept between calls.
 */
#include <app/records/summary_overview.h>

#include <app/core/number_text.h>
#include <app/i18n/app_locale.h>
#include <app/platform/private_files.h>
#include <app/printing/pdf_layout.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>

namespace records {

namespace {

// Without the page's own table the application's lookup stands in.
QString say(const RecordsText& recordsText, const QString& text) {
  return recordsText ? recordsText(text) : ui::translate(text);
}

std::optional<double> parsed(const store::Record& line, std::string_view key) {
  return store::numberAt(line, key);
}

}  // namespace

SummaryFigures summaryFigures(const store::RecordList& rows) {
  // One pass over rows the page already holds; texts are compared as the
  // stored UTF-8 so a large list is summed without converting every value.
  SummaryFigures f;
  f.bills = int(rows.size());
  struct Sold {
    double qty = 0, sales = 0;
  };
  // Sums are kept by the trimmed name, so "Tea" and " Tea " share one entry while "tea" has its
  // own; `order` holds each name once, in order of first sale.
  std::unordered_map<std::string, Sold> sold;
  std::vector<std::string> order;
  for (const store::Record& row : rows) {
    const store::OrderView view(row);
    const double final = view.finalTotal();
    f.taxable += view.taxableTotal();
    f.tax += view.taxTotal();
    f.serviceCharge += view.serviceCharge();
    f.writeOff += view.writeOffAmount();
    f.roundOff += view.roundOff();
    f.finalTotal += final;
    const store::Record* statusValue = store::find(row, "paymentStatus");
    // A missing or null status counts as "Unpaid" in the money sums, but the flag is kept because
    // the product part below skips such a row.
    const bool missing = !statusValue || statusValue->is_null();
    const std::string status = missing ? std::string("Unpaid") : store::textOf(*statusValue);
    if (status == "Paid") {
      f.paid += final;
      double cash = view.number(store::order_fields::cashAmount);
      double transfer = view.number(store::order_fields::upiAmount);
      double card = view.number(store::order_fields::cardAmount);
      // The method is asked only when all three parts are zero. A bill of 50 with method "UPI" and
      // no parts adds 50 to transfer; one with parts 20 cash and 30 card keeps those, whatever its
      // method says. A method not named here leaves the parts at zero, so `paid` can be more than
      // the three columns together.
      if (cash == 0 && transfer == 0 && card == 0) {
        const store::Record* m = store::find(row, "paymentMethod");
        const std::string method = m ? store::textOf(*m) : std::string();
        if (method == "Cash")
          cash = final;
        else if (method == "UPI" || method == "Transfer" || method == "Bank Transfer")
          transfer = final;
        else if (method == "Card")
          card = final;
      }
      f.cash += cash;
      f.transfer += transfer;
      f.card += card;
    } else if (status == "Unpaid") {
      f.unpaid += final;
    } else if (status == "Credit") {
      f.credit += final;
    }

    // Products: paid in any letter case; a missing status sells nothing.
    if (missing || status.size() != 4) continue;
    std::string lower = status;
    // The cast matters: tolower is undefined for the negative values a plain char can hold in
    // UTF-8 text.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "paid") continue;
    const store::Record* cart = store::find(row, "cart");
    // A cart that is not an object sells nothing, though the row's amounts are already in the sums
    // above.
    if (!cart || !cart->is_object()) continue;
    for (const auto& [key, line] : cart->items()) {
      (void)key;
      if (!line.is_object()) continue;
      const store::Record* nameValue = store::find(line, "name");
      if (!nameValue || nameValue->is_null()) continue;
      std::string name = store::textOf(*nameValue);
      // Must come before front() and back(), which are undefined on an empty string. The
      // conversion to QString is then paid for only when an end byte may be a blank: an ASCII
      // space, or a byte from 0x80 up, which can belong to a blank such as U+00A0.
      if (name.empty()) continue;
      // Trimmed as QString::trimmed does for the blanks a typed name holds.
      if (std::isspace(static_cast<unsigned char>(name.front())) ||
          std::isspace(static_cast<unsigned char>(name.back())) ||
          (static_cast<unsigned char>(name.front()) >= 0x80) ||
          (static_cast<unsigned char>(name.back()) >= 0x80))
        name = store::toStd(QString::fromStdString(name).trimmed());
      // Tested again because a name made only of blanks is empty once trimmed.
      if (name.empty()) continue;
      // A line without a readable quantity falls to 0 and is dropped below; one without a readable
      // price still counts its quantity, at price 0.
      const double quantity = parsed(line, "quantity").value_or(0);
      const double price = parsed(line, "price").value_or(0);
      // Written as !(quantity > 0) so that NaN is refused along with zero and negative quantities.
      // A single NaN would spread through the product's sums and break the ordering the sort below
      // relies on.
      if (!(quantity > 0) || !std::isfinite(quantity) || !std::isfinite(price)) continue;
      // try_emplace leaves an existing entry alone, so `added` is true once per name. Lines of 2
      // at 3.50 and 1 at 3.50 end as quantity 3 and sales 10.50.
      auto [it, added] = sold.try_emplace(name);
      if (added) order.push_back(name);
      it->second.qty += quantity;
      it->second.sales += quantity * price;
    }
  }
  f.products.reserve(order.size());
  for (const std::string& name : order) {
    const Sold& s = sold[name];
    f.products.push_back({QString::fromStdString(name), s.qty, s.sales});
  }
  // std::sort is not stable, so the name settles equal sales and the list comes out the same each
  // time.
  std::sort(f.products.begin(), f.products.end(), [](const SummaryProduct& a, const SummaryProduct& b) {
    if (a.sales != b.sales) return a.sales > b.sales;
    return a.name < b.name;
  });
  return f;
}

QString summaryMoney(const QString& symbol, double value) { return symbol + core::fixed2(value); }

QString summaryQuantity(double quantity) {
  // The comparison is exact: ten lines of 0.1 add up to just under 1 in binary and show as "1.00",
  // not "1".
  if (quantity == std::round(quantity)) return QString::number(std::int64_t(std::round(quantity)));
  return core::fixed2(quantity);
}

// The scope is compared as the untranslated filter value; only the shown word goes through the
// translation, and the code is appended to it unchanged.
QString summaryDeviceLabel(const QString& scope, const RecordsText& recordsText) {
  if (scope == QLatin1String("Windows")) return say(recordsText, scope) + QStringLiteral(" (W01)");
  if (scope == QLatin1String("Android")) return say(recordsText, scope) + QStringLiteral(" (A01)");
  if (scope == QLatin1String("This device")) {
    const QString& identity = kThisDeviceOrigin;
    // The code follows from the family word inside the identity: "retail-windows-01" gives W01. An
    // identity with neither word is shown whole.
    const QString code = identity.contains(QLatin1String("windows"))   ? QStringLiteral("W01")
                         : identity.contains(QLatin1String("android")) ? QStringLiteral("A01")
                                                                       : identity;
    return say(recordsText, scope) + QStringLiteral(" (") + code + QLatin1Char(')');
  }
  return say(recordsText, scope);
}

// `from` decides whether there is a period at all: an end date without a start reads as "All", and
// a start alone as that single day.
QString summaryPeriodText(const std::optional<QDate>& from, const std::optional<QDate>& to) {
  if (!from) return ui::translate(QStringLiteral("All"));
  const QString pattern = QStringLiteral("dd/MM/yyyy");
  QString text = from->toString(pattern);
  if (to) text += QStringLiteral(" - ") + to->toString(pattern);
  return text;
}

// A profile name of blanks only is passed over for the account's name; otherwise it is returned as
// stored, blanks at its ends included.
QString summaryCompanyName(const SummaryInput& in) {
  if (in.company) {
    const QString name = store::text(*in.company, "name");
    if (!name.trimmed().isEmpty()) return name;
  }
  return store::text(in.account, "name");
}

// "iw" and "in" are the older codes of Hebrew and Indonesian; both are replaced by the current
// ones.
QString summaryLanguage() {
  const QString code = i18n::AppLocale::languageCode().toLower();
  if (code == QLatin1String("iw")) return QStringLiteral("he");
  if (code == QLatin1String("in")) return QStringLiteral("id");
  return code;
}

SummaryFacts makeSummaryFacts(const SummaryInput& in, const QDateTime& openedAt) {
  using printing::SummaryReceiptLine;
  SummaryFacts facts;
  // Figures handed in win, and `rows` is then not read at all, so it may be left empty.
  facts.figures = in.figures ? *in.figures : summaryFigures(in.rows);
  facts.deviceLabel = summaryDeviceLabel(in.deviceScope, in.recordsText);
  facts.periodText = summaryPeriodText(in.filters.from, in.filters.to);
  // Kept in the facts because the PDF prints the same label, with the tax name already filled in.
  facts.taxLineLabel = ui::translate(QStringLiteral("summary_tax_total"), {{"name", in.taxName}});
  facts.openedAt = openedAt;
  facts.companyName = summaryCompanyName(in);

  const SummaryFigures& f = facts.figures;
  const auto t = [](const char* key) { return ui::translate(QString::fromUtf8(key)); };
  const auto money = [&in](double v) { return summaryMoney(in.currencySymbol, v); };
  std::vector<SummaryReceiptLine> lines;
  lines.push_back(
      SummaryReceiptLine::title(facts.companyName.isEmpty() ? t("dinerline") : facts.companyName));
  lines.push_back(SummaryReceiptLine::title(t("Summary Overview")));
  // The caller's openedAt is printed, not the clock, so a ticket printed later still carries the
  // time the facts were made for.
  lines.push_back(SummaryReceiptLine::row(ui::translate(
      QStringLiteral("date_value"), {{"date", openedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"))}})));
  lines.push_back(SummaryReceiptLine::row(t("Period"), facts.periodText));
  if (!in.creditNotes) {
    lines.push_back(
        SummaryReceiptLine::row(say(in.recordsText, QStringLiteral("Device scope")), facts.deviceLabel));
    if (in.deviceScope != QLatin1String("This device"))
      lines.push_back(SummaryReceiptLine::row(QString::fromUtf8(kRemoteNote)));
  } else {
    lines.push_back(SummaryReceiptLine::title(t("credit_notes")));
  }
  const SummaryFilters& fl = in.filters;
  // Only a filter that narrows the list gets a line. "All" is compared untranslated, so the test
  // holds in any language; the waiter's name is printed as it is, being a name and not a word to
  // translate.
  if (fl.status != QLatin1String("All"))
    lines.push_back(SummaryReceiptLine::row(t("Status"), ui::translate(fl.status)));
  if (fl.method != QLatin1String("All"))
    lines.push_back(SummaryReceiptLine::row(t("Payment Method"), ui::translate(fl.method)));
  if (fl.waiter != QLatin1String("All")) lines.push_back(SummaryReceiptLine::row(t("Waiter"), fl.waiter));
  if (fl.tax != QLatin1String("All"))
    lines.push_back(SummaryReceiptLine::row(t("Tax Series"), ui::translate(fl.tax)));
  if (!fl.search.trimmed().isEmpty())
    lines.push_back(SummaryReceiptLine::row(t("Search"), fl.search.trimmed()));
  lines.push_back(SummaryReceiptLine::title(t("Amount Summary")));
  lines.push_back(SummaryReceiptLine::boldRow(t("Total Bill:"), QString::number(f.bills)));
  lines.push_back(SummaryReceiptLine::row(t("Total Taxable Amount:"), money(f.taxable)));
  lines.push_back(SummaryReceiptLine::row(facts.taxLineLabel, money(f.tax)));
  lines.push_back(SummaryReceiptLine::row(t("Total Service Charge:"), money(f.serviceCharge)));
  lines.push_back(SummaryReceiptLine::row(t("Total Write-Off Amount:"), money(f.writeOff)));
  lines.push_back(SummaryReceiptLine::row(t("Total Round Off Amount:"), money(f.roundOff)));
  lines.push_back(SummaryReceiptLine::boldRow(t("Total Final Amount:"), money(f.finalTotal)));
  lines.push_back(SummaryReceiptLine::title(t("Payment Summary")));
  lines.push_back(SummaryReceiptLine::row(t("Total Paid Amount:"), money(f.paid)));
  lines.push_back(SummaryReceiptLine::row(t("Total Unpaid Amount:"), money(f.unpaid)));
  lines.push_back(SummaryReceiptLine::row(t("Total Credit Amount:"), money(f.credit)));
  lines.push_back(SummaryReceiptLine::boldRow(t("Total Account:"), money(f.account())));
  lines.push_back(SummaryReceiptLine::title(t("Method Breakdown (Paid Only)")));
  lines.push_back(SummaryReceiptLine::row(t("By Cash:"), money(f.cash)));
  lines.push_back(SummaryReceiptLine::row(t("By Transfer:"), money(f.transfer)));
  lines.push_back(SummaryReceiptLine::row(t("By Card:"), money(f.card)));
  lines.push_back(
      SummaryReceiptLine::title(say(in.recordsText, QStringLiteral("Product Sales (Paid Only)"))));
  if (f.products.empty())
    lines.push_back(
        SummaryReceiptLine::row(say(in.recordsText, QStringLiteral("No paid product sales")), QString()));
  // The amount after the sign is the product's whole sales, not its unit price: 3 sold at 3.50
  // reads "3 × SAR10.50" when the symbol is SAR.
  for (const SummaryProduct& p : f.products)
    lines.push_back(
        SummaryReceiptLine::row(p.name, summaryQuantity(p.qty) + QStringLiteral(" × ") + money(p.sales)));
  // `lines` is moved into the ticket and must not be used after this.
  facts.ticket = printing::SummaryReceipt(std::move(lines), summaryLanguage());
  return facts;
}

// Follows the ticket's sections in the same order and takes its amounts from the facts instead of
// summing again, so the two agree. A line added to one needs adding to the other. The date is
// `now`, which may be later than the ticket's.
std::vector<SummaryPdfRow> summaryPdfRows(const SummaryInput& in, const SummaryFacts& facts,
                                          const QDateTime& now) {
  const auto r = [&in](const char* text) { return say(in.recordsText, QString::fromUtf8(text)); };
  const auto money = [&in](double v) { return summaryMoney(in.currencySymbol, v); };
  const SummaryFigures& f = facts.figures;
  std::vector<SummaryPdfRow> rows;
  const auto heading = [&rows](QString title) { rows.push_back({true, std::move(title), std::nullopt}); };
  const auto row = [&rows](QString title, std::optional<QString> value) {
    rows.push_back({false, std::move(title), std::move(value)});
  };
  heading(facts.companyName.isEmpty() ? QStringLiteral("Orbay POS") : facts.companyName);
  heading(r("Summary Overview"));
  row(r("Date"), now.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
  row(r("Period"), facts.periodText);
  if (!in.creditNotes) {
    row(r("Device scope"), facts.deviceLabel);
    if (in.deviceScope != QLatin1String("This device")) heading(r(kRemoteNote));
  } else {
    heading(r("Credit"));
  }
  const SummaryFilters& fl = in.filters;
  if (fl.status != QLatin1String("All")) row(r("Status"), say(in.recordsText, fl.status));
  if (fl.method != QLatin1String("All")) row(r("Payment Method"), say(in.recordsText, fl.method));
  if (fl.waiter != QLatin1String("All")) row(r("User"), fl.waiter);
  if (fl.tax != QLatin1String("All")) row(r("Tax Series"), fl.tax);
  if (!fl.search.trimmed().isEmpty()) row(r("Search"), fl.search.trimmed());
  heading(r("Amount Summary"));
  row(r("Total Bill:"), QString::number(f.bills));
  row(r("Total Taxable Amount:"), money(f.taxable));
  row(facts.taxLineLabel, money(f.tax));
  row(r("Total Service Charge:"), money(f.serviceCharge));
  row(r("Total Write-Off Amount:"), money(f.writeOff));
  row(r("Total Round Off Amount:"), money(f.roundOff));
  row(r("Total Final Amount:"), money(f.finalTotal));
  heading(r("Payment Summary"));
  row(r("Total Paid Amount:"), money(f.paid));
  row(r("Total Unpaid Amount:"), money(f.unpaid));
  row(r("Total Credit Amount:"), money(f.credit));
  row(r("Total Account:"), money(f.account()));
  heading(r("Method Breakdown (Paid Only)"));
  row(r("By Cash:"), money(f.cash));
  row(r("By Transfer:"), money(f.transfer));
  row(r("By Card:"), money(f.card));
  heading(r("Product Sales (Paid Only)"));
  // Without a value the row is drawn as a title alone, which gets nearly the full width.
  if (f.products.empty()) row(r("No paid product sales"), std::nullopt);
  for (const SummaryProduct& p : f.products)
    row(p.name, summaryQuantity(p.qty) + QStringLiteral(" × ") + money(p.sales));
  return rows;
}

QByteArray summaryPdf(const std::vector<SummaryPdfRow>& rows, const printing::PdfFace& face,
                      Qt::LayoutDirection direction) {
  using printing::PdfAlign;
  constexpr double kMargin = 32, kHeading = 14, kRowText = 10, kGap = 12, kRowSpace = 4, kRule = 0.5;
  // Lengths are in points; this is A4 upright, 210 by 297 mm.
  const printing::PdfPageFormat a4{QSizeF(595.2756, 841.8898), QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                   false};
  // One face for regular and bold text, as the document's theme has it.
  const printing::PdfFontPair fonts{face, face};
  printing::PdfLayout doc(a4, fonts, direction);
  const QFont rowFont = fonts.font(kRowText);
  // Measured on the layout's own device, so that the wrapping worked out here matches what is
  // drawn; metrics of a screen could differ.
  const QFontMetricsF metrics(rowFont, doc.measureDevice());
  const bool rtl = direction == Qt::RightToLeft;
  for (const SummaryPdfRow& row : rows) {
    // The larger gap above than below ties a heading to the rows that follow it.
    if (row.heading) {
      doc.gap(13);
      doc.text(row.title, kHeading, true, PdfAlign::start);
      doc.gap(5);
      continue;
    }
    const QString value = row.value.value_or(QString());
    const double width = doc.width();
    // The value gets the width it needs, up to half the column; the extra point keeps rounding
    // from wrapping a text that just fits. In a column of 500, a value 80 wide gets 81 and the
    // title 500 - 12 - 81 = 407; a value 300 wide is held to 250 and wraps, leaving the title 238.
    const double valueWidth = std::min(width / 2, metrics.horizontalAdvance(value) + 1);
    const double titleWidth = std::max(1.0, width - kGap - valueWidth);
    // The height of 1e6 sets no practical limit, so the box returned is as tall as the wrapped
    // text.
    const QRectF titleBox =
        metrics.boundingRect(QRectF(0, 0, titleWidth, 1e6), int(Qt::TextWordWrap), row.title);
    const QRectF valueBox = metrics.boundingRect(QRectF(0, 0, valueWidth, 1e6), int(Qt::TextWordWrap), value);
    // The taller cell sets the row's height, and one line of the font is the least, even when both
    // texts are empty.
    const double line = std::max({titleBox.height(), valueBox.height(), metrics.height()});
    const double height = line + 2 * kRowSpace;
    // Taken out of the row so that the [=] closure below copies this text alone and does not
    // depend on the loop's row.
    const QString title = row.title;
    doc.block(height, [=](QPainter& p, const QRectF& box) {
      p.setFont(rowFont);
      p.setPen(ui::Palette::documentInk);
      // The padding is taken off for the texts only; the rule below is placed by the full box.
      const QRectF inner = box.adjusted(0, kRowSpace, 0, -kRowSpace);
      // The title sits at the side reading starts from and the value at the opposite one. Their
      // widths leave kGap between them in both directions.
      const QRectF start = rtl ? QRectF(inner.right() - titleWidth, inner.top(), titleWidth, inner.height())
                               : QRectF(inner.left(), inner.top(), titleWidth, inner.height());
      const QRectF end = rtl ? QRectF(inner.left(), inner.top(), valueWidth, inner.height())
                             : QRectF(inner.right() - valueWidth, inner.top(), valueWidth, inner.height());
      // Absolute: the painter's own direction would mirror them again.
      const int startAlign = int(rtl ? Qt::AlignRight : Qt::AlignLeft) | int(Qt::AlignAbsolute);
      const int endAlign = int(rtl ? Qt::AlignLeft : Qt::AlignRight) | int(Qt::AlignAbsolute);
      p.drawText(start, startAlign | int(Qt::AlignVCenter) | int(Qt::TextWordWrap), title);
      p.drawText(end, endAlign | int(Qt::AlignVCenter) | int(Qt::TextWordWrap), value);
      // The rule is raised by half its thickness so that all of it lies inside the box: at 0.5
      // thick it is centred 0.25 above the bottom edge.
      p.setPen(QPen(ui::Palette::textMuted, kRule));
      p.drawLine(QPointF(box.left(), box.bottom() - kRule / 2),
                 QPointF(box.right(), box.bottom() - kRule / 2));
    });
  }
  return doc.toPdf(QStringLiteral("Summary Overview"));
}

// Only builds the path; no file is made. The name is exact to the second, so two calls within the
// same second give the same path.
QString summaryPdfPath(const QDateTime& now) {
  return QDir(platform::privateTempFolder()).absolutePath() + QStringLiteral("/Summary_Overview_") +
         now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".pdf");
}

}  // namespace records
