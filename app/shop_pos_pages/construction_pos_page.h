#pragma once
// Layout pos5: measured work priced as one line of quantity 1 per job, and a
// project retention asked before every checkout, which the checkout books
// as the customer's credit part of a split payment.

#include <app/shop_pos_pages/priced_pos_pages.h>

namespace shop_pos {

class ConstructionPosPage : public PricedPosPage {
  Q_OBJECT
 public:
  explicit ConstructionPosPage(store::Record account, QWidget* parent = nullptr);

 protected:
  QString titleText() const override;
  QString rowLabel(const store::Record& product) const override;
  QString alreadyInInvoice() const override;
  QCoro::Task<std::optional<PricedLine>> price(store::Record product) override;
  void applyPrice(store::Record& line, const PricedLine& priced) override;
  QCoro::Task<std::optional<double>> beforeCheckout() override;
  bool quantityFixed(const store::Record& line) const override;
};

}  // namespace shop_pos
