#include <app/catalog/menu_scan.h>

#include <app/catalog/text_recognizer.h>
#include <app/i18n/screen_texts.h>
#include <app/platform/modules.h>

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace catalog {

QString menuScannerText(const QString& english, const QStringList& values) {
  QString out = i18n::ScreenTexts::builtin(QStringLiteral("menu_scanner_texts.json")).text(english);
  for (int i = 0; i < values.size(); ++i) out.replace(QStringLiteral("@arg") + QString::number(i), values[i]);
  return out;
}

int menuPagesToRead(int pageCount) { return std::clamp(pageCount, 1, kMaxMenuPages); }

QSize menuPageRenderSize(const QSizeF& points) {
  // std::round rounds halves away from zero.
  const int w = int(std::round(points.width() * 2));
  const int h = int(std::round(points.height() * 2));
  return {std::clamp(w, 1200, 2400), std::clamp(h, 1200, 3200)};
}

QThreadPool& menuScanThread() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    // The thread stays, so a document opened by one step is still on its
    // thread in the next.
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}

namespace {

// The reader over the text engine of the menu reader module; a module or
// library that cannot be loaded is told as the missing reader, its reason
// goes to the log.
class ModuleReader : public MenuTextReader {
 public:
  ModuleReader() {
    QString why;
    auto create = reinterpret_cast<MenuReaderEntry>(
        platform::moduleFunction(kMenuReaderModule, kMenuReaderEntry, &why));
    if (!create) {
      qWarning().noquote() << QStringLiteral("Menu reader module not loaded: ") + why;
      throw MenuScanError(menu_reason::noReader);
    }
    engine_.reset(create());
    if (!engine_) throw MenuScanError(menu_reason::noReader);
  }

  QString read(const QString& imagePath) override {
    QImage picture(imagePath);
    if (picture.isNull()) throw MenuScanError(menu_reason::unreadablePicture);
    return engine_->linesOf(picture.convertToFormat(QImage::Format_RGB888));
  }

 private:
  std::unique_ptr<TextRecognizer> engine_;
};

std::optional<double> priceOf(QString text) {
  text = text.trimmed().replace(u',', u'.');
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

}  // namespace

std::unique_ptr<MenuTextReader> makeTesseractReader() { return std::make_unique<ModuleReader>(); }

MenuSavePlan planMenuSave(const std::vector<MenuRowInput>& rows) {
  MenuSavePlan plan;
  QSet<QString> names;
  for (size_t i = 0; i < rows.size(); ++i) {
    const MenuRowInput& row = rows[i];
    if (!row.selected) continue;
    const QString number = QString::number(i + 1);
    const QString name = row.name.trimmed();
    if (name.isEmpty()) {
      plan.notes << menuScannerText(QStringLiteral("Row @arg0: name is required"), {number});
      continue;
    }
    const std::optional<double> price = priceOf(row.price);
    if (!price) {
      plan.notes << menuScannerText(QStringLiteral("Row @arg0: invalid price"), {number});
      continue;
    }
    if (names.contains(name.toLower())) {
      plan.notes << menuScannerText(QStringLiteral("Duplicate name: @arg0"), {name});
      continue;
    }
    names.insert(name.toLower());
    plan.valid.push_back({name, *price});
  }
  return plan;
}

QString noValidRowMessage(const MenuSavePlan& plan) {
  if (plan.notes.isEmpty()) return menuScannerText(QStringLiteral("Select at least one valid item."));
  return plan.notes.mid(0, 3).join(u'\n');
}

QString menuSaveSummary(int saved, int failed, const QStringList& notes) {
  const QString skipped =
      notes.isEmpty() ? QString()
                      : QStringLiteral("\n\n") + menuScannerText(QStringLiteral("Skipped rows:\n@arg0"),
                                                                 {notes.mid(0, 6).join(u'\n')});
  return menuScannerText(QStringLiteral("Saved: @arg0\nFailed: @arg1@arg2"),
                         {QString::number(saved), QString::number(failed), skipped});
}

store::Record menuProductRecord(const ValidMenuRow& row, const std::optional<QString>& category,
                                double taxRate) {
  store::Record r = store::Record::object();
  r["name"] = row.name.toStdString();
  r["price"] = row.price;
  r["dineInPrice"] = row.price;
  r["deliveryPrice"] = row.price;
  r["takeawayPrice"] = row.price;
  r["dineInDiscount"] = 0.0;
  r["deliveryDiscount"] = 0.0;
  r["takeawayDiscount"] = 0.0;
  r["tax"] = taxRate;
  r["taxType"] = "inclusive";
  r["quantity"] = 0.0;
  r["warningQuantity"] = 0.0;
  r["category"] = category ? store::Record(category->toStdString()) : store::Record(nullptr);
  r["as"] = "dish";
  r["foodType"] = "veg";
  r["description"] = "";
  r["barcode"] = "";
  r["variants"] = store::Record::array();
  return r;
}

}  // namespace catalog
