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

// What the compact selling pages reach of the main selling screen's folder:
// the checkout, the cloud badge, the box question, the quotation chooser and
// the pole display.
void registerSellingServices() {
  static_assert(ui::routes::kPackPiece == pos::RetailPackDialog::kPieceChosen);
  static_assert(ui::routes::kPackBox == pos::RetailPackDialog::kBoxChosen);
  ui::Routes::define(ui::routes::kCheckout, [](const store::Record& a) -> QWidget* {
    pos::CheckoutInputs in;
    in.orderType = core::orderTypeFromName(store::text(a, "orderType")).value_or(core::OrderType::takeAway);
    // A cart of its own (a guest's QR order, a cloud order), else the
    // process-wide one.
    const store::Record* cart = store::find(a, "cart");
    in.ownCart = cart && cart->is_object();
    in.cart = in.ownCart ? *cart : store::Cart::cart();
    if (const store::Record* table = store::find(a, "tableName"); table && table->is_string())
      in.tableName = store::text(a, "tableName");
    in.id = store::text(a, "id");
    in.account = a.value("account", store::Record::object());
    in.isTaxEnabled = a.value("isTaxEnabled", true);
    in.customerName = store::text(a, "customerName");
    in.customerPhone = store::text(a, "customerPhone");
    in.customerAddress = store::text(a, "customerAddress");
    in.retention = store::num(a, "retention");
    in.autoCash = a.value("autoCash", false);
    in.autoCard = a.value("autoCard", false);
    in.note = store::text(a, "note");
    in.cloudOrderId = store::text(a, "cloudOrderId");
    in.moyasarInvoiceId = store::text(a, "moyasarInvoiceId");
    in.verifiedAmountHalalas = a.value("verifiedAmountHalalas", std::int64_t(0));
    return new pos::CheckoutPage(std::move(in));
  });
  ui::Routes::define(ui::routes::kCloudBadge, [](const store::Record& account) -> QWidget* {
    return new pos::OrbayPosCloudBadge(account);
  });
  ui::Routes::define(ui::routes::kRetailPackChoice, [](const store::Record& product) -> QWidget* {
    return pos::RetailPackDialog::makeChoiceDialog(product);
  });
  ui::Routes::define(ui::routes::kQuotationPicker, [](const store::Record& argument) -> QWidget* {
    store::RecordList quotations;
    if (const store::Record* list = store::find(argument, "quotations"); list && list->is_array())
      quotations.assign(list->begin(), list->end());
    auto* dialog = new pos::QuotationPickerDialog(std::move(quotations), store::text(argument, "currency"));
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog] {
      if (dialog->chosen())
        dialog->setProperty(ui::routes::kChosenQuotation, QVariant::fromValue(*dialog->chosen()));
    });
    return dialog;
  });
  ui::Routes::defineFlow(ui::flows::kPoleDisplay,
                         [](QWidget* context, store::Record argument) -> QCoro::Task<bool> {
                           pos::SerialCustomerDisplay::update(context, store::num(argument, "amount"));
                           co_return true;
                         });
}

// The receipt built on a worker; the arguments live in the coroutine's own
// frame, whatever becomes of the preview that asked.
QCoro::Task<QByteArray> paymentReceiptBytes(store::Record customer, store::Record entry, bool arabic) {
  auto work = ui::runInBackground([customer, entry, arabic] {
    return customers::paymentReceiptA4Pdf(
        customers::PaymentReceiptA4::from(customers::companyProfile(), customer, entry, arabic));
  });
  auto built = co_await work;
  if (built.failed) throw std::runtime_error(built.error.toStdString());
  co_return QByteArray(built.value);
}

}  // namespace

void registerRoutes() {
  ui::Routes::define(ui::routes::kLogin,
                     [](const store::Record&) -> QWidget* { return new users::LoginPage; });
  ui::Routes::define(ui::routes::kDashboard, [](const store::Record& account) -> QWidget* {
    return new dashboard::DashboardPage(account);
  });
  ui::Routes::define(ui::routes::kQrOrders, [](const store::Record& account) -> QWidget* {
    return new lan_server::QROrdersPage(account);
  });
  // The login's exit passes {"quickBackupAndPop": true} and no account.
  ui::Routes::define(ui::routes::kBackupRestore, [](const store::Record& argument) -> QWidget* {
    const bool returnMode = argument.is_object() && argument.value("quickBackupAndPop", false);
    return new backup::BackupRestorePage(returnMode ? store::Record::object() : argument, returnMode);
  });
  ui::Routes::define(ui::routes::kJunkCleaner,
                     [](const store::Record&) -> QWidget* { return new backup::JunkCleanerDialog; });
  ui::Routes::defineFlow(ui::flows::kActiveWorkPeriod, [](QWidget* context, store::Record account) {
    return sales::ensureActiveWorkPeriod(context, std::move(account));
  });
  ui::Routes::defineFlow(ui::flows::kCancelSale, [](QWidget* context, store::Record argument) {
    const store::Record none = store::Record::object();
    return sales::cancelSaleWithPin(context, argument.value("account", none), argument.value("invoice", none),
                                    QString::fromStdString(argument.value("action", std::string())));
  });
  ui::Routes::defineFlow(
      ui::flows::kA4Preview, [](QWidget* context, store::Record argument) -> QCoro::Task<bool> {
        const store::Record none = store::Record::object();
        auto opening = a4::openA4Preview(QString::fromStdString(argument.value("design", std::string())),
                                         argument.value("account", none), argument.value("isArabic", false),
                                         context, argument.value("order", none));
        co_await opening;
        co_return true;
      });
  ui::Routes::define(ui::routes::kChangePin, [](const store::Record& account) -> QWidget* {
    return new users::ChangePinPage(account);
  });
  ui::Routes::define(ui::routes::kCamera,
                     [](const store::Record&) -> QWidget* { return new capture::CameraPage; });
  ui::Routes::define(ui::routes::kBarcodeScanner, [](const store::Record& argument) -> QWidget* {
    auto* dialog = new capture::BarcodeScannerDialog;
    dialog->setDismissible(argument.is_object() && argument.value("dismissible", false));
    return dialog;
  });
  ui::Routes::define(ui::routes::kUsbNetworkPrinter, [](const store::Record& account) -> QWidget* {
    return new printing::UsbNetworkPrinterPage(account);
  });
  ui::Routes::define(ui::routes::kPrinterSettings, [](const store::Record& account) -> QWidget* {
    return new printing::PrinterSettingsPage(account);
  });
  ui::Routes::define(ui::routes::kReceiptPreview, [](const store::Record& argument) -> QWidget* {
    const store::Record none = store::Record::object();
    const store::Record* customer = store::find(argument, "customer");
    const store::Record* entry = store::find(argument, "entry");
    return new printing::ReceiptPreviewScreen(customer ? *customer : none, entry ? *entry : none);
  });
  ui::Routes::define(ui::routes::kZatcaPhase2Settings, [](const store::Record& account) -> QWidget* {
    return new zatca::ZatcaPhase2SettingsPage(account);
  });
  ui::Routes::define(ui::routes::kWorkPeriods, [](const store::Record& account) -> QWidget* {
    return new sales::WorkPeriodsPage(account);
  });
  ui::Routes::define(ui::routes::kWorkPeriodReport, [](const store::Record& argument) -> QWidget* {
    const store::Record* account = store::find(argument, "account");
    return new sales::WorkPeriodsPage(account ? *account : store::Record::object(), true,
                                      store::text(argument, "periodId"));
  });
  ui::Routes::define(ui::routes::kWorkPeriodsReport, [](const store::Record& account) -> QWidget* {
    return new reports::WorkPeriodsReportPage(account);
  });
  ui::Routes::define(ui::routes::kRecords, [](const store::Record& account) -> QWidget* {
    return new records::RecordsPage(account, false);
  });
  ui::Routes::define(ui::routes::kCreditNotes, [](const store::Record& account) -> QWidget* {
    return new records::RecordsPage(account, true);
  });
  ui::Routes::define(ui::routes::kEditCompany, [](const store::Record& account) -> QWidget* {
    return new users::EditCompanyPage(account);
  });
  ui::Routes::define(ui::routes::kSerialDisplaySettings,
                     [](const store::Record&) -> QWidget* { return new pos::SerialDisplaySettings; });
  ui::Routes::define(ui::routes::kPointOfSale, [](const store::Record& account) -> QWidget* {
    return new pos::PointOfSalePage(account);
  });
  ui::Routes::define(ui::routes::kMobilePos, [](const store::Record& account) -> QWidget* {
    return new shop_pos::MobilePosPage(account);
  });
  ui::Routes::define(ui::routes::kGoldPos, [](const store::Record& account) -> QWidget* {
    return new shop_pos::GoldPosPage(account);
  });
  ui::Routes::define(ui::routes::kConstructionPos, [](const store::Record& account) -> QWidget* {
    return new shop_pos::ConstructionPosPage(account);
  });
  ui::Routes::define(ui::routes::kCarServicePos, [](const store::Record& account) -> QWidget* {
    return new shop_pos::CarServicePosPage(account);
  });
  ui::Routes::define(ui::routes::kGroceryPos, [](const store::Record& account) -> QWidget* {
    return new shop_pos::GroceryPosPage(account);
  });
  registerSellingServices();
  ui::Routes::define(ui::routes::kWaiters, [](const store::Record& account) -> QWidget* {
    return new users::WaitersPage(account);
  });
  ui::Routes::define(ui::routes::kProductCategories, [](const store::Record&) -> QWidget* {
    return new catalog_pages::ProductCategoriesPage;
  });
  ui::Routes::define(ui::routes::kItems, [](const store::Record& account) -> QWidget* {
    return new catalog_pages::KitchenPage(account);
  });
  ui::Routes::define(ui::routes::kAddProduct, [](const store::Record& account) -> QWidget* {
    return new catalog_pages::AddKitchenDish(account);
  });
  ui::Routes::define(QString::fromLatin1(catalog_pages::kEditProductRoute),
                     [](const store::Record& argument) -> QWidget* {
                       store::Record account = argument;
                       QString id = store::text(argument, "productId");
                       if (account.is_object()) account.erase("productId");
                       return new catalog_pages::EditKitchenDish(id, account);
                     });
  ui::Routes::define(ui::routes::kInventory, [](const store::Record& account) -> QWidget* {
    return new catalog_pages::InventoryPage(account);
  });
  ui::Routes::define(ui::routes::kCatalogImportExport, [](const store::Record&) -> QWidget* {
    return new catalog_pages::CombinedCategoryItemImportExportPage;
  });
  ui::Routes::define(ui::routes::kBarcodePrinter,
                     [](const store::Record&) -> QWidget* { return new catalog_pages::BarcodePrinterPage; });
  ui::Routes::define(ui::routes::kBulkMenuScanner, [](const store::Record& account) -> QWidget* {
    return new catalog_pages::BulkMenuScannerPage(account);
  });
  ui::Routes::define(ui::routes::kCustomers,
                     [](const store::Record&) -> QWidget* { return new customers::CustomersPage(false); });
  ui::Routes::define(ui::routes::kCustomerPicker,
                     [](const store::Record&) -> QWidget* { return new customers::CustomersPage(true); });
  ui::Routes::define(ui::routes::kQuotations, [](const store::Record& account) -> QWidget* {
    return new quotations::QuotationsPage(account);
  });
  ui::Routes::define(ui::routes::kSuppliers,
                     [](const store::Record&) -> QWidget* { return new purchasing::SuppliersPage(false); });
  ui::Routes::define(ui::routes::kPurchaseEntry, [](const store::Record& account) -> QWidget* {
    return new purchasing::PurchaseEntryPage(account);
  });
  ui::Routes::define(ui::routes::kPurchaseRecords, [](const store::Record& account) -> QWidget* {
    return new purchasing::PurchaseRecordsPage(account);
  });
  ui::Routes::define(purchasing::kUnitDictionaryRoute,
                     [](const store::Record&) -> QWidget* { return new capture::UnitDictionaryScreen; });
  ui::Routes::define(ui::routes::kReceivePayment, [](const store::Record&) -> QWidget* {
    return new customers::CustomerReceivePaymentShortcutPage;
  });
  // The A4 receipt of a payment just received: the customers' document in
  // the A4 preview, with print and share only.
  ui::Routes::define(ui::routes::kPaymentReceiptA4, [](const store::Record& argument) -> QWidget* {
    const store::Record none = store::Record::object();
    const store::Record* found = store::find(argument, "customer");
    const store::Record customer = found ? *found : none;
    found = store::find(argument, "entry");
    const store::Record entry = found ? *found : none;
    const bool arabic = i18n::AppLocale::languageCode().toLower() == QLatin1String("ar");
    auto* page =
        new ui::PageScaffold(arabic ? QStringLiteral("سند قبض A4") : QStringLiteral("A4 Payment Receipt"));
    page->setObjectName(QStringLiteral("PaymentReceiptA4Page"));
    page->addBackButton();
    auto bytes = [customer, entry, arabic](QPageSize) {
      return paymentReceiptBytes(customer, entry, arabic);
    };
    auto* preview = new a4::RetailZoomPreview(bytes, customers::paymentReceiptFileName(entry));
    if (preview->orientationButton()) preview->orientationButton()->hide();
    page->setBody(preview);
    page->setBodyFillsPage(true);
    return page;
  });
  ui::Routes::define(ui::routes::kBulkItemsTranslation, [](const store::Record&) -> QWidget* {
    return new catalog_pages::BulkItemsTranslationPage;
  });
  // The expense register, opened with the signed-in user's record.
  ui::Routes::define(ui::routes::kExpenses,
                     [](const store::Record& user) -> QWidget* { return new expenses::ExpensesPage(user); });
  // The finance main screen ({"userId", "allowed"}) and the six ledger
  // statements the hub and that screen open.
  ui::Routes::define(ui::routes::kFinance, [](const store::Record& argument) -> QWidget* {
    QString user = store::text(argument, "userId");
    return new finance::OrbayFinancePage(user.isEmpty() ? QStringLiteral("primary") : user,
                                         store::isTrue(argument, "allowed"));
  });
  ui::Routes::define(ui::routes::kTrialBalance,
                     [](const store::Record&) -> QWidget* { return new finance::TrialBalancePage; });
  ui::Routes::define(ui::routes::kProfitAndLoss,
                     [](const store::Record&) -> QWidget* { return new finance::ProfitAndLossPage; });
  ui::Routes::define(ui::routes::kBalanceSheet,
                     [](const store::Record&) -> QWidget* { return new finance::BalanceSheetPage; });
  ui::Routes::define(ui::routes::kGeneralLedger,
                     [](const store::Record&) -> QWidget* { return new finance::GeneralLedgerPage; });
  ui::Routes::define(ui::routes::kDayBook,
                     [](const store::Record&) -> QWidget* { return new finance::DayBookPage; });
  ui::Routes::define(ui::routes::kCashBook,
                     [](const store::Record&) -> QWidget* { return new finance::CashBookPage; });
  // The tax reports, the stock ledger (opened with the account, or none) and
  // the raw-material ledger.
  ui::Routes::define(ui::routes::kBillItemsReport,
                     [](const store::Record&) -> QWidget* { return new reports::BillItemsReportScreen; });
  ui::Routes::define(ui::routes::kPurchaseTaxReport,
                     [](const store::Record&) -> QWidget* { return new reports::PurchaseTaxReportScreen; });
  ui::Routes::define(ui::routes::kStockLedger, [](const store::Record& account) -> QWidget* {
    return new reports::StockLedgerPage(account);
  });
  ui::Routes::define(ui::routes::kRawMaterialRecord,
                     [](const store::Record&) -> QWidget* { return new reports::RawMaterialRecordPage; });
  // The fiscal year close, opened by the finance main screen with its acting
  // user ({"userId"}).
  ui::Routes::define(ui::routes::kFinanceYear, [](const store::Record& argument) -> QWidget* {
    const QString user = store::text(argument, "userId");
    return new finance::FinanceYearPage(user.isEmpty() ? QStringLiteral("primary") : user);
  });
  // The accountant tools ({"userId", "allowed"}): the page cannot see who is
  // signed in, so the caller says whether the user may use them, and
  // anything but a boolean true refuses.
  ui::Routes::define(ui::routes::kFinanceAdvanced, [](const store::Record& argument) -> QWidget* {
    const QString user = store::text(argument, "userId");
    const auto flag = argument.is_object() ? argument.find("allowed") : argument.end();
    const bool allowed = flag != argument.end() && flag->is_boolean() && flag->get<bool>();
    return new finance::FinanceAdvancedPage(user.isEmpty() ? QStringLiteral("primary") : user, allowed);
  });
  // The older books the statements' "Legacy report" opens.
  ui::Routes::define(ui::routes::kLegacyBalanceSheet,
                     [](const store::Record&) -> QWidget* { return new accounting::LegacyBalanceSheetPage; });
  ui::Routes::define(ui::routes::kLegacyTrialBalance,
                     [](const store::Record&) -> QWidget* { return new accounting::LegacyTrialBalancePage; });
  ui::Routes::define(ui::routes::kLegacyProfitAndLoss, [](const store::Record&) -> QWidget* {
    return new accounting::LegacyProfitAndLossPage;
  });
  ui::Routes::define(ui::routes::kLegacyCashBook,
                     [](const store::Record&) -> QWidget* { return new accounting::LegacyCashBookPage; });
  ui::Routes::define(ui::routes::kLegacyGeneralLedger, [](const store::Record&) -> QWidget* {
    return new accounting::LegacyGeneralLedgerPage;
  });
  ui::Routes::define(ui::routes::kLegacyDayBook,
                     [](const store::Record&) -> QWidget* { return new accounting::LegacyDayBookPage; });
  // The parties with open balances, and the ledger each opens with the
  // party's record.
  ui::Routes::define(ui::routes::kSundryDebtors,
                     [](const store::Record&) -> QWidget* { return new accounting::SundryDebtorsPage; });
  ui::Routes::define(ui::routes::kSundryCreditors,
                     [](const store::Record&) -> QWidget* { return new accounting::SundryCreditorsPage; });
  ui::Routes::define(ui::routes::kCustomerLedger, [](const store::Record& customer) -> QWidget* {
    return new customers::CustomerLedgerPage(customer, false);
  });
  ui::Routes::define(ui::routes::kSupplierLedger, [](const store::Record& supplier) -> QWidget* {
    return new purchasing::SupplierLedgerPage(supplier);
  });
  // The store-link settings and the store's two public-link QR screens.
  ui::Routes::define(ui::routes::kRetailCloud,
                     [](const store::Record&) -> QWidget* { return new cloud::RetailCloudPage; });
  ui::Routes::define(ui::routes::kRetailOnlineQr,
                     [](const store::Record&) -> QWidget* { return new cloud::RetailOnlineQrPage; });
  ui::Routes::define(ui::routes::kRetailReportQr,
                     [](const store::Record&) -> QWidget* { return new cloud::RetailReportQrPage; });
  // The cloud orders screen (the cash order to open, or none) and the
  // cash-order scanner (the store slug).
  ui::Routes::define(ui::routes::kRetailCloudOrders, [](const store::Record& a) -> QWidget* {
    std::optional<QString> open;
    if (a.is_string()) open = QString::fromStdString(a.get<std::string>());
    return new cloud::RetailCloudOrdersPage(open);
  });
  ui::Routes::define(ui::routes::kCloudCashOrderQrScanner, [](const store::Record& a) -> QWidget* {
    return new cloud::CloudCashOrderQrScanner(
        a.is_string() ? QString::fromStdString(a.get<std::string>()).trimmed() : QString());
  });
  ui::Routes::define(ui::routes::kRetailReportLoginLink, [](const store::Record& account) -> QWidget* {
    return new cloud::RetailReportLoginLinkPage(account);
  });
  ui::Routes::define(ui::routes::kDeviceSyncPilot,
                     [](const store::Record&) -> QWidget* { return new cloud::DeviceSyncPilotPage; });
  ui::Routes::define(ui::routes::kInvoiceExchange,
                     [](const store::Record&) -> QWidget* { return new cloud::InvoiceExchangePage; });
}

}  // namespace startup
