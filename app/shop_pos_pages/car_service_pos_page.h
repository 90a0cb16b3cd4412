#pragma once
// Layout pos6: jobs and parts billed with the vehicle's details in each
// line's note. The vehicle is remembered from line to line of one repair
// order and forgotten when the sale is paid or the invoice is reset.

#include <app/shop_pos/pricing_forms.h>
#include <app/shop_pos_pages/priced_pos_pages.h>

namespace shop_pos {

class CarServicePosPage : public PricedPosPage {
  Q_OBJECT
 public:
  explicit CarServicePosPage(store::Record account, QWidget* parent = nullptr);
  const Vehicle& vehicle() const { return vehicle_; }

 protected:
  QString titleText() const override;
  QString rowLabel(const store::Record& product) const override;
  QString alreadyInInvoice() const override;
  QCoro::Task<std::optional<PricedLine>> price(store::Record product) override;
  void onInvoiceCleared() override { vehicle_ = {}; }

 private:
  Vehicle vehicle_;
};

}  // namespace shop_pos
