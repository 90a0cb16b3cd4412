#pragma once
// Layout pos4: each piece priced by karat, weight, rate per gram and making
// charge; no boxes and no quotations.

#include <app/shop_pos_pages/priced_pos_pages.h>

namespace shop_pos {

class GoldPosPage : public PricedPosPage {
  Q_OBJECT
 public:
  explicit GoldPosPage(store::Record account, QWidget* parent = nullptr);

 protected:
  QString titleText() const override;
  QString rowLabel(const store::Record& product) const override;
  bool offersQuotations() const override { return false; }
  QString alreadyInInvoice() const override;
  QCoro::Task<std::optional<PricedLine>> price(store::Record product) override;
};

}  // namespace shop_pos
