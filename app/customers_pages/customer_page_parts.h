#pragma once
// Pieces the customer screens share: the bar's icon buttons, the search
// field with its clear button, and the sheet that adds or edits a customer.

#include <app/customers/customer_record.h>
#include <app/store/record.h>
#include <app/ui/controls_text_field.h>

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QToolButton;
class QWidget;

namespace ui {
class CustomTextFromField;
}

namespace customers {

QToolButton* makeBarIconButton(const QString& asset, const QString& tooltip, std::function<void()> action);
using ui::makeSearchField;

// What a sheet's save did: the record as stored, or none when the sheet was
// closed without a save.
struct SheetResult {
  std::optional<store::Record> saved;
};

// The add sheet (`editing` none) or the edit sheet of the customers page.
// `list` is the list as last read, for the duplicate check. The save is one
// write off the UI thread; its button is disabled while it runs, and a
// failure keeps the sheet open with its inputs.
QCoro::Task<SheetResult> runCustomerSheet(QWidget* page, std::optional<store::Record> editing,
                                          std::vector<store::Record> list);

}  // namespace customers
