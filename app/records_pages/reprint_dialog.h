#pragma once
// The records page's reprint: the design dialog (the 80 mm receipt preview
// or one of the A4 designs) and the opening of the chosen design with the
// company's own data laid over the signed-in user's record.

#include <app/store/record.h>

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace records {

struct DesignChoice {
  QString key;
  QString label;  // shown translated
  bool operator==(const DesignChoice&) const = default;
};

// The designs the dialog lists for a row, in order. A credit note has only
// the 80 mm receipt: no A4 design prints a credit note as one.
std::vector<DesignChoice> reprintDesigns(const store::Record& row);

// The account a reprint prints with: the user's record, the stored account
// of its id over it, and the company profile over both (a staff user's own
// record has no company name or VAT number).
store::Record accountForPrinting(const store::Record& account, const std::optional<store::Record>& stored,
                                 const std::optional<store::Record>& company);

// The design dialog: the chosen key, none when dismissed.
QCoro::Task<std::optional<QString>> askInvoiceDesign(QWidget* context, std::vector<DesignChoice> designs);

// Reprints one local row; `page` is the records page. Any failure is the
// toast "Unable to open invoice: " and its description.
QCoro::Task<> reprintOrder(QPointer<QWidget> page, store::Record account, store::Record row);

}  // namespace records
