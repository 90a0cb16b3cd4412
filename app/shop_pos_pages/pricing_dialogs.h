#pragma once
// The pricing dialogs of the gold, construction and car-service pages and
// the construction page's retention question. Each recomputes its amount
// line on every change, keeps its confirming button disabled until the
// inputs price a line (no error texts), and on confirm writes its result
// into the holder it was given before closing. Their texts are shown as
// written in every language.

#include <app/shop_pos/pricing_forms.h>
#include <app/store/record.h>

#include <memory>
#include <optional>

class QWidget;

namespace ui {
class DialogBox;
}

namespace shop_pos {

// What a confirmed job dialog gives: the line and the vehicle as typed.
struct JobResult {
  PricedLine line;
  Vehicle vehicle;
};

ui::DialogBox* makeGoldDialog(const store::Record& product, std::shared_ptr<std::optional<PricedLine>> result,
                              QWidget* parent);
ui::DialogBox* makeWorkDialog(const store::Record& product, std::shared_ptr<std::optional<PricedLine>> result,
                              QWidget* parent);
ui::DialogBox* makeJobDialog(const store::Record& product, const Vehicle& remembered,
                             std::shared_ptr<std::optional<JobResult>> result, QWidget* parent);
// `base` is the work value before VAT, `total` the invoice estimate.
ui::DialogBox* makeRetentionDialog(double base, double total, std::shared_ptr<std::optional<double>> result,
                                   QWidget* parent);

}  // namespace shop_pos
