#include <app/pos/search_lookup.h>

#include <app/pos/retail_pack_sales.h>
#include <app/pos/sell_catalog.h>
#include <app/store/catalog_models.h>

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace pos {

namespace {

using store::Record;
using store::RecordList;

RecordList lookUp(const char* key, const QString& value) {
  store::StoreResult<RecordList> read = store::Product::findByChecked(key, store::toStd(value));
  if (read.failed) throw std::runtime_error(read.error.toStdString());
  return std::move(read.value);
}

QString barcodeOf(const Record& p) { return store::text(p, "barcode").trimmed(); }

}  // namespace

bool SearchLookup::isScaleCode(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^21[0-9]{11}$"));
  return pattern.match(text).hasMatch();
}

bool SearchLookup::checkDigitValid(const QString& code) {
  if (code.size() != 13) return false;
  int sum = 0;
  for (int i = 0; i < 12; ++i) {
    const int digit = code.at(i).digitValue();
    if (digit < 0) return false;
    sum += digit * (i % 2 == 0 ? 1 : 3);
  }
  return (10 - sum % 10) % 10 == code.at(12).digitValue();
}

SearchMatch SearchLookup::find(const QString& submitted) {
  SearchMatch out;
  const QString text = submitted.trimmed();
  if (text.isEmpty()) return out;

  // The index folds ASCII letters only; the comparison itself ignores any
  // letter case, as a cashier typing a code would expect.
  std::optional<Record> exact;
  for (const Record& p : lookUp("barcode", text)) {
    const QString code = barcodeOf(p);
    if (!code.isEmpty() && code.compare(text, Qt::CaseInsensitive) == 0) {
      exact = p;
      break;
    }
  }

  RecordList boxes;
  for (Record& p : lookUp("boxBarcode", text))
    if (RetailPackSales::matches(p, text)) boxes.push_back(std::move(p));
  if (!boxes.empty()) {
    if (boxes.size() == 1 && !exact) {
      out.kind = SearchMatch::Kind::box;
      out.product = std::move(boxes.front());
    } else {
      out.kind = SearchMatch::Kind::ambiguousBox;
    }
    return out;
  }

  if (!exact && isScaleCode(text)) {
    if (!checkDigitValid(text)) {
      out.kind = SearchMatch::Kind::badCheckDigit;
      return out;
    }
    const QString code = text.left(7);
    RecordList candidates;
    for (Record& p : lookUp("barcode", code))
      if (barcodeOf(p) == code) candidates.push_back(std::move(p));
    const qint64 cents = text.mid(7, 5).toLongLong();
    if (candidates.size() != 1 || cents == 0) {
      out.kind = SearchMatch::Kind::badScale;
      return out;
    }
    out.kind = store::text(candidates.front(), "id").isEmpty() ? SearchMatch::Kind::scaleWithoutId
                                                               : SearchMatch::Kind::scale;
    out.product = std::move(candidates.front());
    out.cents = cents;
    out.productCode = code;
    return out;
  }

  if (!exact) {
    out.kind = SearchMatch::Kind::names;
    out.nameFound = anyNameContains(text);
    return out;
  }
  out.kind = SearchMatch::Kind::product;
  out.product = std::move(*exact);
  return out;
}

RecordList SearchLookup::codeCandidates(const QString& code) {
  RecordList out;
  if (code.isEmpty()) return out;
  for (Record& p : lookUp("barcode", code))
    if (store::text(p, "barcode") == code) out.push_back(std::move(p));
  if (!code.trimmed().isEmpty()) {
    for (Record& p : lookUp("boxBarcode", code.trimmed())) {
      if (!RetailPackSales::matches(p, code)) continue;
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
    }
  }
  return out;
}

bool SearchLookup::anyNameContains(const QString& text) {
  const QString wanted = text.toLower();
  auto all = SellCatalog::products(std::nullopt);
  if (all.failed) throw std::runtime_error(all.error.toStdString());
  for (const Record& p : *all.value) {
    if (store::text(p, "name").toLower().contains(wanted)) return true;
    if (store::text(p, "secondName").toLower().contains(wanted)) return true;
  }
  return false;
}

}  // namespace pos
