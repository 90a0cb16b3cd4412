/*
 * Reprints an order row: a background read gathers the account and company data, a dialog asks for
 * a design, and the choice opens either as a pushed receipt page or through the A4 preview route.
 * reprintOrder drives the sequence and uses the other three functions as its steps. Its coroutine
 * works on its own copies of the records and watches the page through a QPointer, tested again
 * after an await before the page is used. Standard exceptions thrown in the sequence end in one
 * toast.
 */
#include <app/records_pages/reprint_dialog.h>

#include <app/a4/a4_frame.h>
#include <app/i18n/app_locale.h>
#include <app/records/order_confirmation_pdf.h>
#include <app/records/records_rows.h>
#include <app/records_pages/invoice_send.h>
#include <app/records_pages/order_confirmation.h>
#include <app/store/account.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/users/account_record.h>

#include <QCoroFuture>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace records {

std::vector<DesignChoice> reprintDesigns(const store::Record& row) {
  std::vector<DesignChoice> all{{QStringLiteral("receipt"), QStringLiteral("80 mm Receipt")},
                                {QStringLiteral("a4_2"), QStringLiteral("A4 Invoice 1 (Bilingual)")},
                                {QStringLiteral("a4_3"), QStringLiteral("A4 Invoice 2 (Detailed Tax)")},
                                {QStringLiteral("a4"), QStringLiteral("A4 Invoice 3 (PDF)")},
                                {QStringLiteral("a4_4"), QStringLiteral("A4 Invoice 4")},
                                {QStringLiteral("a4_5"), QStringLiteral("A4 Invoice 5")}};
  // Shrinking to one keeps the first entry, so the receipt must stay at the head of the list
  // above.
  if (isCreditNote(row)) all.resize(1);
  return all;
}

store::Record accountForPrinting(const store::Record& account, const std::optional<store::Record>& stored,
                                 const std::optional<store::Record>& company) {
  // Later records win key by key: an account {name: A}, a stored {name: B, phone: 1} and a company
  // {name: C} give {name: C, phone: 1}. A key holding null still overwrites, and a nested object
  // is replaced whole, not merged. An account that is not an object counts as empty.
  store::Record out = account.is_object() ? account : store::Record::object();
  for (const std::optional<store::Record>* over : {&stored, &company})
    if (*over && (*over)->is_object())
      for (const auto& [key, value] : (**over).items()) out[key] = value;
  return out;
}

// The list is taken by value because the coroutine still indexes it after the dialog has closed.
QCoro::Task<std::optional<QString>> askInvoiceDesign(QWidget* context, std::vector<DesignChoice> designs) {
  auto* box = new ui::DialogBox(QStringLiteral("Select invoice design"), QString(), {},
                                context ? context->window() : nullptr);
  box->setObjectName(QStringLiteral("invoiceDesignDialog"));
  box->setDismissible(true);
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (std::size_t i = 0; i < designs.size(); ++i) {
    // Answers are numbered from 1, which leaves 0 and below to mean no choice: tapping the third
    // design answers 3 and yields designs[2].
    auto* option = ui::DialogBox::textAction(designs[i].label, int(i) + 1, ui::ColorStyle::text100, box);
    option->setObjectName(QStringLiteral("design_") + designs[i].key);
    option->setIcon(ui::makeIcon(
        designs[i].key == QLatin1String("receipt") ? ui::IconKind::printer : ui::IconKind::document,
        ui::ColorStyle::primary));
    column->addWidget(option, 0, Qt::AlignLeading);
  }
  box->addBody(list);
  auto asking = ui::Navigator::showDialog(box, context);
  const int answer = co_await asking;
  if (answer < 1 || answer > int(designs.size())) co_return std::nullopt;
  co_return designs[std::size_t(answer) - 1].key;
}

QCoro::Task<> reprintOrder(QPointer<QWidget> page, store::Record account, store::Record row) {
  if (isRemote(row) || !page) co_return;
  try {
    const QString id = store::text(account, "id");
    // The work captures just the id, by value, so it touches neither the page nor the coroutine's
    // records. With an empty id the account lookup is skipped; a failed company profile is left
    // out and the reprint goes on without it.
    auto reading = ui::runInBackground([id] {
      std::optional<store::Record> stored;
      if (!id.isEmpty()) stored = store::Account::get(id);
      const auto profile = users::companyProfile();
      std::optional<store::Record> company;
      if (!profile.failed && profile.value) company = *profile.value;
      return std::make_pair(stored, company);
    });
    const auto read = co_await reading;
    // Tested before the read's failure, so a page closed meanwhile ends the reprint without an
    // error.
    if (!page) co_return;
    if (read.failed) throw std::runtime_error(read.error.toStdString());
    const store::Record printing = accountForPrinting(account, read.value.first, read.value.second);

    auto asking = askInvoiceDesign(page, reprintDesigns(row));
    const std::optional<QString> design = co_await asking;
    if (!design || !page) co_return;
    const bool isArabic = i18n::AppLocale::languageCode().toLower() == QLatin1String("ar");
    const store::Record order = row;
    if (*design == QLatin1String("receipt")) {
      ui::Navigator* nav = ui::Navigator::of(page);
      if (!nav) throw std::runtime_error("there is no page stack to show the invoice on");
      auto showing = nav->push(new OrderConfirmation(order, printing));
      co_await showing;
    } else {
      auto opening = ui::Routes::run(QString::fromLatin1(ui::flows::kA4Preview), page,
                                     store::Record{{"design", design->toStdString()},
                                                   {"account", printing},
                                                   {"isArabic", isArabic},
                                                   {"order", order}});
      // A route that reports false becomes an exception, so that it reaches the same toast as the
      // other failures.
      if (!co_await opening) throw std::runtime_error(a4::kA4NotAvailable);
    }
  } catch (const std::exception& e) {
    if (page)
      ui::Toast::show(page,
                      ui::translate(QStringLiteral("Unable to open invoice: ")) + QString::fromUtf8(e.what()),
                      true);
  }
}

}  // namespace records
