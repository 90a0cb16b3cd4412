/*
 * Pairs each route name with a function that makes its page, and each flow name with a coroutine
 * that answers a question, then hands both tables to ui::Routes in registerRoutes. A page function
 * takes one record and returns a new widget with no parent; a flow takes a context widget and a
 * record and ends with a bool. Pages whose constructor fits are made by the two templates, and the
 * rest go through small adapters that pick fields out of the record, fill in defaults or fix a
 * mode. The adapters hold no state of their own, though checkout falls back on the process-wide
 * cart and the payment receipt reads the app language. Registering builds no page, since the
 * tables hold plain function pointers.
 */
#include <app/startup/route_table.h>

#include <app/a4_pages/a4_preview.h>
#include <app/a4_pages/a4_preview_page.h>
#include <app/accounting_pages/day_book_page.h>
#include <app/accounting_pages/legacy_book_pages.h>
#include <app/accounting_pages/sundry_pages.h>
#include <app/backup_pages/backup_restore_page.h>
#include <app/backup_pages/junk_cleaner_dialog.h>
#include <app/capture_pages/barcode_scanner_dialog.h>
#include <app/capture_pages/camera_page.h>
#include <app/capture_pages/unit_dictionary.h>
#include <app/catalog_pages/barcode_printer_page.h>
#include <app/catalog_pages/bulk_translation_page.h>
#include <app/catalog_pages/category_pages.h>
#include <app/catalog_pages/import_export_page.h>
#include <app/catalog_pages/inventory_page.h>
#include <app/catalog_pages/kitchen_page.h>
#include <app/catalog_pages/menu_scanner_page.h>
#include <app/catalog_pages/product_editor_pages.h>
#include <app/cloud_pages/cash_order_scanner.h>
#include <app/cloud_pages/device_sync_pilot_page.h>
#include <app/cloud_pages/invoice_exchange_page.h>
#include <app/cloud_pages/public_link_qr_page.h>
#include <app/cloud_pages/retail_cloud_orders_page.h>
#include <app/cloud_pages/retail_cloud_page.h>
#include <app/cloud_pages/retail_report_login_link_page.h>
#include <app/core/order_type.h>
#include <app/customers/customer_writes.h>
#include <app/customers/payment_receipt_a4.h>
#include <app/customers_pages/customers_page.h>
#include <app/customers_pages/ledger_page.h>
#include <app/customers_pages/receive_payment_page.h>
#include <app/dashboard_pages/dashboard_page.h>
#include <app/expenses_pages/expenses_page.h>
#include <app/finance_pages/finance_advanced_page.h>
#include <app/finance_pages/finance_page.h>
#include <app/finance_pages/finance_report_page.h>
#include <app/finance_pages/finance_year_page.h>
#include <app/i18n/app_locale.h>
#include <app/lan_server_pages/qr_orders_page.h>
#include <app/pos_pages/checkout_page.h>
#include <app/pos_pages/cloud_badge.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/pos_pages/quotation_picker.h>
#include <app/pos_pages/retail_pack_dialog.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/pos_pages/serial_display_settings.h>
#include <app/printing_pages/printer_settings_page.h>
#include <app/printing_pages/receipt_preview_screen.h>
#include <app/printing_pages/usb_network_printer_page.h>
#include <app/purchasing_pages/purchase_entry_page.h>
#include <app/purchasing_pages/purchase_line_dialog.h>
#include <app/purchasing_pages/purchase_records_page.h>
#include <app/purchasing_pages/supplier_ledger_page.h>
#include <app/purchasing_pages/suppliers_page.h>
#include <app/quotations_pages/quotations_page.h>
#include <app/records_pages/records_page.h>
#include <app/reports_pages/raw_material_record_page.h>
#include <app/reports_pages/stock_ledger_page.h>
#include <app/reports_pages/tax_report_screen.h>
#include <app/reports_pages/work_period_report_page.h>
#include <app/sales_pages/sale_cancellation.h>
#include <app/sales_pages/work_periods_page.h>
#include <app/shop_pos_pages/car_service_pos_page.h>
#include <app/shop_pos_pages/construction_pos_page.h>
#include <app/shop_pos_pages/gold_pos_page.h>
#include <app/shop_pos_pages/grocery_pos_page.h>
#include <app/shop_pos_pages/mobile_pos_page.h>
#include <app/store/cart.h>
#include <app/ui/routes.h>
#include <app/ui_base/background_work.h>
#include <app/users_pages/company_page.h>
#include <app/users_pages/login_page.h>
#include <app/users_pages/pin_change_page.h>
#include <app/users_pages/users_page.h>
#include <app/zatca_pages/zatca_phase2_settings_page.h>

#include <QCoroFuture>
#include <QToolButton>

namespace startup {

namespace {

// A page that takes nothing, and one made from the record it is opened with
// (the signed-in account for most, else the record the route names).
template <class Page>
QWidget* plainPage(const store::Record&) {
  // The record is accepted and dropped so that every instantiation has the one signature
  // Route::make can point to. The widget is made without a parent, so whoever calls the factory
  // has to give it an owner.
  return new Page;
}
// Page needs a constructor that can be called with the record alone. Any further parameters must
// have defaults, as with sales::WorkPeriodsPage, which this template makes from an account while
// workPeriodReport passes it three arguments.
template <class Page>
QWidget* pageOf(const store::Record& argument) {
  return new Page(argument);
}

// A page that reads its argument, or opens in a mode of its own.

// The login's exit passes {"quickBackupAndPop": true} and no account.
QWidget* backupRestorePage(const store::Record& argument) {
  // The object test has to come first, because value() throws on a record that is not an object,
  // such as the null of a route opened with nothing. A missing key counts as false, but a key
  // holding something other than a boolean throws.
  const bool returnMode = argument.is_object() && argument.value("quickBackupAndPop", false);
  // In return mode the record carries a flag and not an account, so the page gets an empty object
  // in its place. Otherwise the whole argument is taken as the account.
  return new backup::BackupRestorePage(returnMode ? store::Record::object() : argument, returnMode);
}

// A null argument, or an object without "dismissible", gives a dialog that cannot be dismissed;
// the caller has to ask for the other behaviour with a true.
QWidget* barcodeScanner(const store::Record& argument) {
  auto* dialog = new capture::BarcodeScannerDialog;
  dialog->setDismissible(argument.is_object() && argument.value("dismissible", false));
  return dialog;
}

// Either half may be absent: a missing customer or entry becomes an empty object, so the screen is
// handed two records in every case and never has to deal with a null pointer.
QWidget* receiptPreview(const store::Record& argument) {
  const store::Record none = store::Record::object();
  const store::Record* customer = store::find(argument, "customer");
  const store::Record* entry = store::find(argument, "entry");
  return new printing::ReceiptPreviewScreen(customer ? *customer : none, entry ? *entry : none);
}

// Shares its page class with the plain work-periods route. The true and the period's id are what
// turn it into the report of one period, and the account comes from a field here, while the plain
// route passes the whole argument as the account.
QWidget* workPeriodReport(const store::Record& argument) {
  const store::Record* account = store::find(argument, "account");
  return new sales::WorkPeriodsPage(account ? *account : store::Record::object(), true,
                                    store::text(argument, "periodId"));
}

// One page class serves both routes; the flag, false here and true for the credit notes below, is
// the whole difference between them.
QWidget* salesRecords(const store::Record& account) { return new records::RecordsPage(account, false); }
QWidget* creditNotes(const store::Record& account) { return new records::RecordsPage(account, true); }

// The argument is the account with one extra key, "productId", naming the product. The two are
// separated here, so {"name": "A", "productId": "12"} opens product 12 with the account {"name":
// "A"}.
QWidget* editProduct(const store::Record& argument) {
  // A copy, since the argument is const and the key is about to be removed from it.
  store::Record account = argument;
  QString id = store::text(argument, "productId");
  // Erasing by key throws on a record that is not an object, hence the test. The id was read from
  // the untouched argument, so the erase cannot affect it.
  if (account.is_object()) account.erase("productId");
  return new catalog_pages::EditKitchenDish(id, account);
}

// The flag separates the plain list from the chooser that customerPicker opens with the same
// class; neither looks at the record.
QWidget* customerList(const store::Record&) { return new customers::CustomersPage(false); }
QWidget* customerPicker(const store::Record&) { return new customers::CustomersPage(true); }
QWidget* supplierList(const store::Record&) { return new purchasing::SuppliersPage(false); }
QWidget* customerLedger(const store::Record& customer) {
  return new customers::CustomerLedgerPage(customer, false);
}

// The receipt built on a worker; the arguments live in the coroutine's own
// frame, whatever becomes of the preview that asked.
QCoro::Task<QByteArray> paymentReceiptBytes(store::Record customer, store::Record entry, bool arabic) {
  // The lambda copies all three values, so the worker shares nothing with the coroutine's frame.
  // The company profile is read inside it too, which keeps that read off the calling thread.
  auto work = ui::runInBackground([customer, entry, arabic] {
    return customers::paymentReceiptA4Pdf(
        customers::PaymentReceiptA4::from(customers::companyProfile(), customer, entry, arabic));
  });
  // The coroutine is suspended here until the worker ends. A failure comes back as a flag and a
  // text in the result, not as an exception.
  auto built = co_await work;
  // Turns the worker's failure into an exception, so that whoever awaits the task gets an error
  // and not an empty document.
  if (built.failed) throw std::runtime_error(built.error.toStdString());
  co_return QByteArray(built.value);
}

// The A4 receipt of a payment just received: the customers' document in
// the A4 preview, with print and share only.
QWidget* paymentReceiptA4(const store::Record& argument) {
  // Both records are copied out of the argument, because the lambda below keeps them for later
  // calls, when the argument may be gone. The copies also allow `found` to be reused for the
  // second lookup.
  const store::Record none = store::Record::object();
  const store::Record* found = store::find(argument, "customer");
  const store::Record customer = found ? *found : none;
  found = store::find(argument, "entry");
  const store::Record entry = found ? *found : none;
  // Read once, when the page opens, so the title and every later build of the document agree even
  // if the app language changes meanwhile. The match is exact apart from case: "AR" counts as
  // Arabic, a longer code such as "ar-SA" does not.
  const bool arabic = i18n::AppLocale::languageCode().toLower() == QLatin1String("ar");
  auto* page =
      new ui::PageScaffold(arabic ? QStringLiteral("سند قبض A4") : QStringLiteral("A4 Payment Receipt"));
  page->setObjectName(QStringLiteral("PaymentReceiptA4Page"));
  page->addBackButton();
  // The page size offered by the preview is ignored, so the same A4 document is built whatever is
  // asked for. This lambda is no coroutine itself: it passes copies to paymentReceiptBytes, whose
  // frame then owns them, so a running build does not depend on the lambda's captures.
  auto bytes = [customer, entry, arabic](QPageSize) { return paymentReceiptBytes(customer, entry, arabic); };
  auto* preview = new a4::RetailZoomPreview(bytes, customers::paymentReceiptFileName(entry));
  // The builder takes no orientation, so the choice is taken away. The button may be null, hence
  // the test.
  if (preview->orientationButton()) preview->orientationButton()->hide();
  page->setBody(preview);
  page->setBodyFillsPage(true);
  return page;
}

// The finance screens take {"userId", "allowed"}; no user is the primary.
QString actingUser(const store::Record& argument) {
  // Each of the three finance factories takes its user through here, so they share one fallback:
  // {"userId": "7"} acts as "7", and an empty text acts as "primary".
  const QString user = store::text(argument, "userId");
  return user.isEmpty() ? QStringLiteral("primary") : user;
}

QWidget* financeMain(const store::Record& argument) {
  return new finance::OrbayFinancePage(actingUser(argument), store::isTrue(argument, "allowed"));
}

// Passes the user alone; an "allowed" in the argument is not looked at for this page.
QWidget* financeYear(const store::Record& argument) {
  return new finance::FinanceYearPage(actingUser(argument));
}

// The accountant tools: the page cannot see who is signed in, so the caller
// says whether the user may use them, and anything but a boolean true
// refuses.
QWidget* financeAdvanced(const store::Record& argument) {
  // Both branches give an iterator of the same record, so the comparison with end() below is valid
  // for a non-object as well, where it simply means that there is no flag.
  const auto flag = argument.is_object() ? argument.find("allowed") : argument.end();
  // The order matters: the iterator may be read only once it is known not to be the end, and
  // get<bool>() throws on other types. As a result 1, "true" and null all give false, as does a
  // missing key.
  const bool allowed = flag != argument.end() && flag->is_boolean() && flag->get<bool>();
  return new finance::FinanceAdvancedPage(actingUser(argument), allowed);
}

// The cash order to open (its id as a text), or none.
QWidget* cloudOrders(const store::Record& argument) {
  // Stays empty unless the argument is a text. An id passed as a number, such as 42, is therefore
  // not converted and the page opens without a chosen order.
  std::optional<QString> open;
  if (argument.is_string()) open = QString::fromStdString(argument.get<std::string>());
  return new cloud::RetailCloudOrdersPage(open);
}

// The store's slug, as a text.
QWidget* cashOrderScanner(const store::Record& argument) {
  // Surrounding spaces are cut, so " my-shop " becomes "my-shop". Anything but a text gives an
  // empty string.
  return new cloud::CloudCashOrderQrScanner(
      argument.is_string() ? QString::fromStdString(argument.get<std::string>()).trimmed() : QString());
}

// What the compact selling pages reach of the main selling screen's folder:
// the checkout, the cloud badge, the box question and the quotation chooser.

QWidget* checkout(const store::Record& a) {
  // Gathers the loose fields of the record into one typed input for the page. The record must be
  // an object, because the value() calls below throw on anything else; they also throw when a key
  // is present with a type that cannot be converted, so the defaults cover absent keys only.
  pos::CheckoutInputs in;
  // A missing or unknown order type name falls back to takeAway instead of failing.
  in.orderType = core::orderTypeFromName(store::text(a, "orderType")).value_or(core::OrderType::takeAway);
  // A cart of its own (a guest's QR order, a cloud order), else the
  // process-wide one.
  const store::Record* cart = store::find(a, "cart");
  // Becomes true only for a cart that is an object, so a null or a list under "cart" leads to the
  // process-wide cart. The flag also guards the dereference on the next line, and tells the page
  // which of the two carts it was given.
  in.ownCart = cart && cart->is_object();
  in.cart = in.ownCart ? *cart : store::Cart::cart();
  // Assigned only when the record holds a text. With a null, a number or no key the field keeps
  // its initial value, rather than being overwritten with whatever text the lookup would give.
  if (const store::Record* table = store::find(a, "tableName"); table && table->is_string())
    in.tableName = store::text(a, "tableName");
  in.id = store::text(a, "id");
  in.account = a.value("account", store::Record::object());
  // Absent means taxed: a caller that wants a sale without tax has to pass false explicitly.
  in.isTaxEnabled = a.value("isTaxEnabled", true);
  in.customerName = store::text(a, "customerName");
  in.customerPhone = store::text(a, "customerPhone");
  in.customerAddress = store::text(a, "customerAddress");
  in.retention = store::num(a, "retention");
  // Both automatic payment flags are off unless asked for, so a caller that leaves them out gets
  // the checkout without either.
  in.autoCash = a.value("autoCash", false);
  in.autoCard = a.value("autoCard", false);
  in.note = store::text(a, "note");
  in.cloudOrderId = store::text(a, "cloudOrderId");
  in.moyasarInvoiceId = store::text(a, "moyasarInvoiceId");
  // The type of the default decides the type value() returns. A plain 0 would make it an int, and
  // an amount such as 3000000000 would not fit; the 64-bit zero keeps the full range.
  in.verifiedAmountHalalas = a.value("verifiedAmountHalalas", std::int64_t(0));
  return new pos::CheckoutPage(std::move(in));
}

// Takes the product's record and leaves the making to the dialog class. The caller sees just a
// QWidget, which is why the result codes are repeated in ui::routes and checked below.
QWidget* retailPackChoice(const store::Record& product) {
  return pos::RetailPackDialog::makeChoiceDialog(product);
}

// The choice travels back as a dynamic property, so the page that opens this route can read it
// without knowing the dialog's class.
QWidget* quotationPicker(const store::Record& argument) {
  store::RecordList quotations;
  // Anything but a list under "quotations" leaves the chooser with no rows to offer.
  if (const store::Record* list = store::find(argument, "quotations"); list && list->is_array())
    quotations.assign(list->begin(), list->end());
  auto* dialog = new pos::QuotationPickerDialog(std::move(quotations), store::text(argument, "currency"));
  // The dialog is both sender and context object, so the connection ends with it and the captured
  // pointer is not used after its deletion.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog] {
    // The property is set only if something was chosen; an accept without a choice leaves it
    // unset, and the reader gets an invalid QVariant.
    if (dialog->chosen())
      dialog->setProperty(ui::routes::kChosenQuotation, QVariant::fromValue(*dialog->chosen()));
  });
  return dialog;
}

// Callers compare the dialog's result with the constants in ui::routes and do not include the
// dialog. If either pair drifts apart the build stops here, instead of a box being sold as a piece
// at run time.
static_assert(ui::routes::kPackPiece == pos::RetailPackDialog::kPieceChosen);
static_assert(ui::routes::kPackBox == pos::RetailPackDialog::kBoxChosen);

// One row of the page table. `make` is a plain function pointer, so a factory cannot capture
// anything: whatever a page needs must come in the record or from process-wide state.
struct Route {
  const char* name;
  QWidget* (*make)(const store::Record& argument);
};

// Every page by its route name, grouped by the subsystem that shows it.
const Route kRoutes[] = {
    // Sign-in, accounts and the company.
    {ui::routes::kLogin, plainPage<users::LoginPage>},
    {ui::routes::kChangePin, pageOf<users::ChangePinPage>},
    {ui::routes::kEditCompany, pageOf<users::EditCompanyPage>},
    {ui::routes::kWaiters, pageOf<users::WaitersPage>},
    {ui::routes::kDashboard, pageOf<dashboard::DashboardPage>},
    {ui::routes::kQrOrders, pageOf<lan_server::QROrdersPage>},
    {ui::routes::kBackupRestore, backupRestorePage},
    {ui::routes::kJunkCleaner, plainPage<backup::JunkCleanerDialog>},
    {ui::routes::kCamera, plainPage<capture::CameraPage>},
    {ui::routes::kBarcodeScanner, barcodeScanner},
    {ui::routes::kUsbNetworkPrinter, pageOf<printing::UsbNetworkPrinterPage>},
    {ui::routes::kPrinterSettings, pageOf<printing::PrinterSettingsPage>},
    {ui::routes::kReceiptPreview, receiptPreview},
    {ui::routes::kZatcaPhase2Settings, pageOf<zatca::ZatcaPhase2SettingsPage>},
    // Work periods and the sales records.
    {ui::routes::kWorkPeriods, pageOf<sales::WorkPeriodsPage>},
    {ui::routes::kWorkPeriodReport, workPeriodReport},
    {ui::routes::kWorkPeriodsReport, pageOf<reports::WorkPeriodsReportPage>},
    {ui::routes::kRecords, salesRecords},
    {ui::routes::kCreditNotes, creditNotes},
    // The selling screens and what the compact ones reach of the main one.
    {ui::routes::kSerialDisplaySettings, plainPage<pos::SerialDisplaySettings>},
    {ui::routes::kPointOfSale, pageOf<pos::PointOfSalePage>},
    {ui::routes::kMobilePos, pageOf<shop_pos::MobilePosPage>},
    {ui::routes::kGoldPos, pageOf<shop_pos::GoldPosPage>},
    {ui::routes::kConstructionPos, pageOf<shop_pos::ConstructionPosPage>},
    {ui::routes::kCarServicePos, pageOf<shop_pos::CarServicePosPage>},
    {ui::routes::kGroceryPos, pageOf<shop_pos::GroceryPosPage>},
    {ui::routes::kCheckout, checkout},
    {ui::routes::kCloudBadge, pageOf<pos::OrbayPosCloudBadge>},
    {ui::routes::kRetailPackChoice, retailPackChoice},
    {ui::routes::kQuotationPicker, quotationPicker},
    // The catalogue.
    {ui::routes::kProductCategories, plainPage<catalog_pages::ProductCategoriesPage>},
    {ui::routes::kItems, pageOf<catalog_pages::KitchenPage>},
    {ui::routes::kAddProduct, pageOf<catalog_pages::AddKitchenDish>},
    {catalog_pages::kEditProductRoute, editProduct},
    {ui::routes::kInventory, pageOf<catalog_pages::InventoryPage>},
    {ui::routes::kCatalogImportExport, plainPage<catalog_pages::CombinedCategoryItemImportExportPage>},
    {ui::routes::kBarcodePrinter, plainPage<catalog_pages::BarcodePrinterPage>},
    {ui::routes::kBulkMenuScanner, pageOf<catalog_pages::BulkMenuScannerPage>},
    {ui::routes::kBulkItemsTranslation, plainPage<catalog_pages::BulkItemsTranslationPage>},
    // Customers, quotations, suppliers and purchases.
    {ui::routes::kCustomers, customerList},
    {ui::routes::kCustomerPicker, customerPicker},
    {ui::routes::kQuotations, pageOf<quotations::QuotationsPage>},
    {ui::routes::kSuppliers, supplierList},
    {ui::routes::kPurchaseEntry, pageOf<purchasing::PurchaseEntryPage>},
    {ui::routes::kPurchaseRecords, pageOf<purchasing::PurchaseRecordsPage>},
    {purchasing::kUnitDictionaryRoute, plainPage<capture::UnitDictionaryScreen>},
    {ui::routes::kReceivePayment, plainPage<customers::CustomerReceivePaymentShortcutPage>},
    {ui::routes::kPaymentReceiptA4, paymentReceiptA4},
    // The expense register, opened with the signed-in user's record.
    {ui::routes::kExpenses, pageOf<expenses::ExpensesPage>},
    // The finance main screen, its year close and accountant tools, and the
    // six ledger statements the hub and that screen open.
    {ui::routes::kFinance, financeMain},
    {ui::routes::kTrialBalance, plainPage<finance::TrialBalancePage>},
    {ui::routes::kProfitAndLoss, plainPage<finance::ProfitAndLossPage>},
    {ui::routes::kBalanceSheet, plainPage<finance::BalanceSheetPage>},
    {ui::routes::kGeneralLedger, plainPage<finance::GeneralLedgerPage>},
    {ui::routes::kDayBook, plainPage<finance::DayBookPage>},
    {ui::routes::kCashBook, plainPage<finance::CashBookPage>},
    {ui::routes::kFinanceYear, financeYear},
    {ui::routes::kFinanceAdvanced, financeAdvanced},
    // The tax reports, the stock ledger (opened with the account, or none)
    // and the raw-material ledger.
    {ui::routes::kBillItemsReport, plainPage<reports::BillItemsReportScreen>},
    {ui::routes::kPurchaseTaxReport, plainPage<reports::PurchaseTaxReportScreen>},
    {ui::routes::kStockLedger, pageOf<reports::StockLedgerPage>},
    {ui::routes::kRawMaterialRecord, plainPage<reports::RawMaterialRecordPage>},
    // The older books the statements' "Legacy report" opens.
    {ui::routes::kLegacyBalanceSheet, plainPage<accounting::LegacyBalanceSheetPage>},
    {ui::routes::kLegacyTrialBalance, plainPage<accounting::LegacyTrialBalancePage>},
    {ui::routes::kLegacyProfitAndLoss, plainPage<accounting::LegacyProfitAndLossPage>},
    {ui::routes::kLegacyCashBook, plainPage<accounting::LegacyCashBookPage>},
    {ui::routes::kLegacyGeneralLedger, plainPage<accounting::LegacyGeneralLedgerPage>},
    {ui::routes::kLegacyDayBook, plainPage<accounting::LegacyDayBookPage>},
    // The parties with open balances, and the ledger each opens with the
    // party's record.
    {ui::routes::kSundryDebtors, plainPage<accounting::SundryDebtorsPage>},
    {ui::routes::kSundryCreditors, plainPage<accounting::SundryCreditorsPage>},
    {ui::routes::kCustomerLedger, customerLedger},
    {ui::routes::kSupplierLedger, pageOf<purchasing::SupplierLedgerPage>},
    // The store link, its two public-link QR screens, the cloud orders (the
    // cash order to open, or none) and the cash-order scanner (the slug).
    {ui::routes::kRetailCloud, plainPage<cloud::RetailCloudPage>},
    {ui::routes::kRetailOnlineQr, plainPage<cloud::RetailOnlineQrPage>},
    {ui::routes::kRetailReportQr, plainPage<cloud::RetailReportQrPage>},
    {ui::routes::kRetailCloudOrders, cloudOrders},
    {ui::routes::kCloudCashOrderQrScanner, cashOrderScanner},
    {ui::routes::kRetailReportLoginLink, pageOf<cloud::RetailReportLoginLinkPage>},
    {ui::routes::kDeviceSyncPilot, plainPage<cloud::DeviceSyncPilotPage>},
    {ui::routes::kInvoiceExchange, plainPage<cloud::InvoiceExchangePage>},
};

// The questions a page asks through another subsystem's screens.

QCoro::Task<bool> cancelSale(QWidget* context, store::Record argument) {
  // Not a coroutine: it hands back the task of cancelSaleWithPin as it is, so that task's bool is
  // the flow's answer. Missing fields become an empty object or an empty text, but the argument
  // itself must be an object.
  const store::Record none = store::Record::object();
  return sales::cancelSaleWithPin(context, argument.value("account", none), argument.value("invoice", none),
                                  QString::fromStdString(argument.value("action", std::string())));
}

QCoro::Task<bool> a4Preview(QWidget* context, store::Record argument) {
  const store::Record none = store::Record::object();
  // The record's fields are handed over in the order openA4Preview takes them, with the order
  // last. An absent "isArabic" means false.
  auto opening = a4::openA4Preview(QString::fromStdString(argument.value("design", std::string())),
                                   argument.value("account", none), argument.value("isArabic", false),
                                   context, argument.value("order", none));
  // Waits until the preview's task has ended. The answer is then true whatever came of the
  // preview, so a caller learns that it is over and not whether anything was printed; an exception
  // still passes through to the caller.
  co_await opening;
  co_return true;
}

// A coroutine merely to fit the signature of a flow. Nothing in it suspends, and a QCoro task
// starts at once, so the display has been updated by the time the caller gets the task.
QCoro::Task<bool> poleDisplay(QWidget* context, store::Record argument) {
  pos::SerialCustomerDisplay::update(context, store::num(argument, "amount"));
  co_return true;
}

// The counterpart of Route for questions. The record is taken by value so that a coroutine's frame
// owns it across suspensions; the context is a bare pointer, which the flow does not keep alive.
struct FlowRoute {
  const char* name;
  QCoro::Task<bool> (*run)(QWidget* context, store::Record argument);
};

// A function of another subsystem can stand here directly when its signature matches exactly, as
// ensureActiveWorkPeriod does. The others need an adapter that unpacks the record.
const FlowRoute kFlows[] = {
    {ui::flows::kActiveWorkPeriod, sales::ensureActiveWorkPeriod},
    {ui::flows::kCancelSale, cancelSale},
    {ui::flows::kA4Preview, a4Preview},
    {ui::flows::kPoleDisplay, poleDisplay},
};

}  // namespace

// Has to run before the first route or flow is opened by name. The two kinds go into separate
// registers through define and defineFlow, and the names are read as Latin-1, so a route name must
// stay within that character set. A new page needs just a row in kRoutes, and a new question one
// in kFlows.
void registerRoutes() {
  for (const Route& route : kRoutes) ui::Routes::define(QString::fromLatin1(route.name), route.make);
  for (const FlowRoute& flow : kFlows) ui::Routes::defineFlow(QString::fromLatin1(flow.name), flow.run);
}

}  // namespace startup
