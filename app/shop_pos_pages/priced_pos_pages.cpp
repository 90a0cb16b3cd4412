/*
 * Puts a dialog between choosing a product and its line on the invoice. A tap, or the product a
 * scan settles on, runs _add, which awaits the form's price, adds one unit to the shared cart and
 * then writes the agreed price onto that line. The gold, construction and car-service forms supply
 * the dialog and the texts; construction also fixes some quantities and asks for a retention
 * before the checkout. Waiting on a dialog lets other code run, so _add looks at the page and the
 * cart again afterwards.
 */
#include <app/shop_pos_pages/car_service_pos_page.h>
#include <app/shop_pos_pages/construction_pos_page.h>
#include <app/shop_pos_pages/gold_pos_page.h>
#include <app/shop_pos_pages/priced_pos_pages.h>

#include <app/shop_pos/compact_sale.h>
#include <app/shop_pos_pages/pricing_dialogs.h>
#include <app/store/cart.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>

#include <QPointer>

namespace shop_pos {

namespace {

using store::Record;

// Clears a page's flag however the step that set it ends.
class FlagReset {
 public:
  // The flag is a member of the owner, so the guarded pointer tells the destructor whether that
  // memory still exists when the page goes while its dialog is open.
  FlagReset(QObject* owner, bool& flag) : owner_(owner), flag_(&flag) { flag = true; }
  ~FlagReset() {
    if (owner_) *flag_ = false;
  }
  FlagReset(const FlagReset&) = delete;
  FlagReset& operator=(const FlagReset&) = delete;

 private:
  QPointer<QObject> owner_;
  bool* flag_;
};

// T comes from the type of the result holder. Sharing the holder between the dialog's confirm
// handler and this coroutine keeps it alive whichever of them ends first.
template <class T>
QCoro::Task<std::optional<T>> askDialog(ui::DialogBox* dialog, std::shared_ptr<std::optional<T>> result,
                                        QWidget* context) {
  auto asking = ui::Navigator::showDialog(dialog, context);
  const int answer = co_await asking;
  // Any other way of closing the dialog gives none, whatever the holder contains.
  if (answer != QDialog::Accepted) co_return std::nullopt;
  co_return std::optional<T>(*result);
}

}  // namespace

// ---------------------------------------------------------------- shared

QCoro::Task<> PricedPosPage::_add(Record product, bool) {
  QPointer<PricedPosPage> self(this);
  // pricingOpen_ is tested before the first wait, so a second tap during the dialog ends here.
  if (busy() || pricingOpen_) co_return;
  const std::string key = store::toStd(productId(product));
  if (key.empty()) co_return;
  // Tested before the dialog opens, so nobody fills in a price that would then be refused.
  if (store::Cart::cart().contains(key)) {
    message(alreadyInInvoice(), 4000);
    co_return;
  }
  std::optional<PricedLine> priced;
  {
    // The inner block ends the flag as soon as the dialog is answered, before the cart is touched.
    FlagReset open(this, pricingOpen_);
    auto asking = price(product);
    priced = co_await asking;
  }
  if (!self || !priced) co_return;
  Record& lines = store::Cart::cart();
  // The cart is process-wide and may have gained this product during the wait; pricing it now
  // would overwrite that line.
  if (lines.contains(key)) co_return;
  if (!addUnit(lines, product)) co_return;
  // Needs the line addUnit has just made: lines[key] must find the unit line, not create an empty
  // one.
  applyPrice(lines[key], *priced);
  lineAdded();
}

void PricedPosPage::applyPrice(Record& line, const PricedLine& priced) {
  applyPricedLine(line, priced, false);
}

QCoro::Task<> PricedPosPage::afterScanLoad(QString code) {
  const std::optional<Record> pick = formScanPick(listedProducts(), code);
  if (!pick) co_return;
  auto adding = _add(*pick, false);
  co_await adding;
}

// ---------------------------------------------------------------- gold

GoldPosPage::GoldPosPage(Record account, QWidget* parent) : PricedPosPage(std::move(account), parent) {
  setObjectName(QStringLiteral("goldPosPage"));
  // The base constructor cannot reach this class's overrides, so the texts are drawn again here.
  refreshTexts();
}

QString GoldPosPage::titleText() const { return QStringLiteral("POS 4 - Gold & Jewellery"); }
QString GoldPosPage::rowLabel(const Record&) const { return QStringLiteral("Gold price"); }
QString GoldPosPage::alreadyInInvoice() const {
  return QStringLiteral("Item already in invoice. Remove it before repricing.");
}

QCoro::Task<std::optional<PricedLine>> GoldPosPage::price(Record product) {
  auto result = std::make_shared<std::optional<PricedLine>>();
  auto asking = askDialog(makeGoldDialog(product, result, this), result, this);
  co_return co_await asking;
}

// ---------------------------------------------------------------- construction

ConstructionPosPage::ConstructionPosPage(Record account, QWidget* parent)
    : PricedPosPage(std::move(account), parent) {
  setObjectName(QStringLiteral("constructionPosPage"));
  refreshTexts();
}

QString ConstructionPosPage::titleText() const { return QStringLiteral("POS 5 - Construction Work"); }
QString ConstructionPosPage::rowLabel(const Record&) const { return QStringLiteral("Calculate work price"); }
QString ConstructionPosPage::alreadyInInvoice() const {
  return QStringLiteral("Item already in invoice. Remove it before recalculating.");
}

QCoro::Task<std::optional<PricedLine>> ConstructionPosPage::price(Record product) {
  auto result = std::make_shared<std::optional<PricedLine>>();
  auto asking = askDialog(makeWorkDialog(product, result, this), result, this);
  co_return co_await asking;
}

void ConstructionPosPage::applyPrice(Record& line, const PricedLine& priced) {
  applyPricedLine(line, priced, true);
}

bool ConstructionPosPage::quantityFixed(const Record& line) const { return quantityLocked(line); }

QCoro::Task<std::optional<double>> ConstructionPosPage::beforeCheckout() {
  // The totals are read once, before the dialog opens, and its estimates rest on them. Cancelling
  // returns none, which stays on the page, whereas a confirmed 0 goes on to the checkout.
  const Totals sums = totals();
  auto result = std::make_shared<std::optional<double>>();
  auto asking = askDialog(makeRetentionDialog(retentionBase(sums.total, sums.tax), sums.total, result, this),
                          result, this);
  co_return co_await asking;
}

// ---------------------------------------------------------------- car service

CarServicePosPage::CarServicePosPage(Record account, QWidget* parent)
    : PricedPosPage(std::move(account), parent) {
  setObjectName(QStringLiteral("carServicePosPage"));
  refreshTexts();
}

QString CarServicePosPage::titleText() const { return QStringLiteral("POS 6 - Car Service"); }
QString CarServicePosPage::rowLabel(const Record&) const { return QStringLiteral("Add job / part"); }
QString CarServicePosPage::alreadyInInvoice() const {
  return QStringLiteral("Item already added. Edit its quantity or remove it to change its rate.");
}

QCoro::Task<std::optional<PricedLine>> CarServicePosPage::price(Record product) {
  QPointer<CarServicePosPage> self(this);
  auto result = std::make_shared<std::optional<JobResult>>();
  // vehicle_ fills in the dialog, so further jobs on one car need no retyping.
  auto asking = askDialog(makeJobDialog(product, vehicle_, result, this), result, this);
  const std::optional<JobResult> job = co_await asking;
  if (!self || !job) co_return std::nullopt;
  // The vehicle is kept only once its line is added, which the page does
  // at once unless the product reached the cart meanwhile.
  if (!store::Cart::cart().contains(store::toStd(productId(product)))) vehicle_ = job->vehicle;
  co_return std::optional<PricedLine>(job->line);
}

}  // namespace shop_pos
