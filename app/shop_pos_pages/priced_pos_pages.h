#pragma once
// What the gold, construction and car-service pages share beyond the
// classic page: a product is priced through the form's dialog before it
// goes on the invoice, once per sale, and a scan opens that dialog for the
// one listed product whose barcode is the code.

#include <app/shop_pos_pages/mobile_pos_page.h>

namespace shop_pos {

class PricedPosPage : public MobilePosPage {
  Q_OBJECT
 public:
  using MobilePosPage::MobilePosPage;
  // A pricing dialog is open (a second tap or scan opens none).
  bool pricingOpen() const { return pricingOpen_; }

  QCoro::Task<> _add(store::Record product, bool askUnit) override;

 protected:
  SearchKeys searchKeys() const override { return SearchKeys::withoutBoxBarcode; }
  QCoro::Task<> afterScanLoad(QString code) override;
  // The form's refusal of a product already on the invoice.
  virtual QString alreadyInInvoice() const = 0;
  // Asks for the line's price (and quantity and note); none when cancelled.
  virtual QCoro::Task<std::optional<PricedLine>> price(store::Record product) = 0;
  // Writes the priced line onto the unit line just added.
  virtual void applyPrice(store::Record& line, const PricedLine& priced);

 private:
  bool pricingOpen_ = false;
};

}  // namespace shop_pos
