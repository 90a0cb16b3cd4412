#pragma once
// Screens of one subsystem open screens of another by name: the login opens
// the dashboard and the dashboard's log-out opens the login, yet neither
// folder includes the other. The start-up registers every name once, before
// the first screen shows.
//
//   if (QWidget* page = ui::Routes::make(ui::routes::kDashboard, account))
//     nav->replaceAll(page);

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ui {

namespace routes {
inline constexpr const char* kLogin = "login";              // users::LoginPage
inline constexpr const char* kDashboard = "dashboard";      // dashboard::DashboardPage(account)
inline constexpr const char* kWorkPeriods = "workPeriods";  // sales::WorkPeriodsPage(account), full mode
// sales::WorkPeriodsPage(account, report only, periodId): {"account", "periodId"}
inline constexpr const char* kWorkPeriodReport = "workPeriodReport";
// Screens the dashboard and its settings open. A name nobody has registered
// yet opens ui::NotAvailablePage in its place (see ui::openRoute).
inline constexpr const char* kPointOfSale = "pos1";             // main selling screen(account)
inline constexpr const char* kGroceryPos = "pos2";              // (account)
inline constexpr const char* kMobilePos = "pos3";               // (account)
inline constexpr const char* kGoldPos = "pos4";                 // (account)
inline constexpr const char* kConstructionPos = "pos5";         // (account)
inline constexpr const char* kCarServicePos = "pos6";           // (account)
inline constexpr const char* kStockLedger = "stockLedger";      // (account, or none)
inline constexpr const char* kPurchaseEntry = "purchaseEntry";  // (account)
inline constexpr const char* kExpenses = "expenses";            // (account)
inline constexpr const char* kInventory = "inventory";          // (account)
inline constexpr const char* kProductCategories = "productCategories";
inline constexpr const char* kSuppliers = "suppliers";    // selection mode off
inline constexpr const char* kItems = "items";            // the items page(account)
inline constexpr const char* kAddProduct = "addProduct";  // the add-product page(account)
inline constexpr const char* kRetailOnlineQr = "retailOnlineQr";
inline constexpr const char* kRetailReportQr = "retailReportQr";
inline constexpr const char* kRetailReportLoginLink = "retailReportLoginLink";  // (account)
// The cash-order scanner (argument: the store slug) pops the scanned order's
// id, the live-list marker or nothing; the cloud orders screen takes the
// cash order's id to open (a text), or none.
inline constexpr const char* kCloudCashOrderQrScanner = "cloudCashOrderQrScanner";
inline constexpr const char* kRetailCloudOrders = "retailCloudOrders";
inline constexpr const char* kDeviceSyncPilot = "deviceSyncPilot";
inline constexpr const char* kInvoiceExchange = "invoiceExchange";
inline constexpr const char* kRetailCloud = "retailCloud";
inline constexpr const char* kBulkItemsTranslation = "bulkItemsTranslation";
inline constexpr const char* kBulkMenuScanner = "bulkMenuScanner";  // (account)
inline constexpr const char* kBarcodePrinter = "barcodePrinter";
inline constexpr const char* kCatalogImportExport =
    "catalogImportExport";                                          // the items page's spreadsheet tool
inline constexpr const char* kCustomers = "customers";              // selection mode off
inline constexpr const char* kCustomerPicker = "customerPicker";    // selection mode: pops the customer
inline constexpr const char* kRecords = "records";                  // (account), credit notes off
inline constexpr const char* kCreditNotes = "creditNotes";          // (account), credit notes on
inline constexpr const char* kPurchaseRecords = "purchaseRecords";  // (account)
inline constexpr const char* kBillItemsReport = "billItemsReport";
inline constexpr const char* kPurchaseTaxReport = "purchaseTaxReport";
inline constexpr const char* kWorkPeriodsReport = "workPeriodsReport";  // (account)
inline constexpr const char* kRawMaterialRecord = "rawMaterialRecord";
inline constexpr const char* kFinance = "finance";                  // {"userId", "allowed"}
inline constexpr const char* kFinanceAdvanced = "financeAdvanced";  // {"userId"}
inline constexpr const char* kSundryDebtors = "sundryDebtors";
inline constexpr const char* kSundryCreditors = "sundryCreditors";
// One party's ledger, opened with its record as stored: the customer's
// (the payment dialog not opened on arrival) and the supplier's.
inline constexpr const char* kCustomerLedger = "customerLedger";
inline constexpr const char* kSupplierLedger = "supplierLedger";
inline constexpr const char* kDayBook = "dayBook";
inline constexpr const char* kGeneralLedger = "generalLedger";
inline constexpr const char* kCashBook = "cashBook";
inline constexpr const char* kProfitAndLoss = "profitAndLoss";
inline constexpr const char* kTrialBalance = "trialBalance";
inline constexpr const char* kBalanceSheet = "balanceSheet";
// The older books behind the ledger statements' "Legacy report" action, and
// the finance year close ({"userId"}).
inline constexpr const char* kLegacyBalanceSheet = "legacyBalanceSheet";
inline constexpr const char* kLegacyTrialBalance = "legacyTrialBalance";
inline constexpr const char* kLegacyProfitAndLoss = "legacyProfitAndLoss";
inline constexpr const char* kLegacyGeneralLedger = "legacyGeneralLedger";
inline constexpr const char* kLegacyDayBook = "legacyDayBook";
inline constexpr const char* kLegacyCashBook = "legacyCashBook";
inline constexpr const char* kFinanceYear = "financeYear";
inline constexpr const char* kBackupRestore =
    "backupRestore";  // (account), or {"quickBackupAndPop": true}: pops a bool
inline constexpr const char* kQuotations = "quotations";  // (account)
inline constexpr const char* kReceivePayment = "receivePayment";
inline constexpr const char* kWaiters = "waiters";          // the users page(account)
inline constexpr const char* kQrOrders = "qrOrders";        // (account)
inline constexpr const char* kEditCompany = "editCompany";  // (account)
inline constexpr const char* kSerialDisplaySettings = "serialDisplaySettings";
inline constexpr const char* kUsbNetworkPrinter = "usbNetworkPrinter";  // (account)
inline constexpr const char* kPrinterSettings = "printerSettings";      // (account)
// A customer's payment: {"customer": record, "entry": ledger entry}.
inline constexpr const char* kReceiptPreview = "receiptPreview";
inline constexpr const char* kPaymentReceiptA4 = "paymentReceiptA4";        // {customer, entry}
inline constexpr const char* kZatcaPhase2Settings = "zatcaPhase2Settings";  // (account)
inline constexpr const char* kJunkCleaner = "junkCleaner";                  // a dialog widget
inline constexpr const char* kChangePin = "changePin";                      // (account), pops the new record
// The capture screens. The camera page pops the picture file's path (a
// QString), or a null QVariant when left. The scanner is a dialog: open it
// with Navigator::showDialog; its signal scanned(QString) brings the code
// after it has closed. {"dismissible": true} lets a tap outside close it.
inline constexpr const char* kCamera = "camera";
inline constexpr const char* kBarcodeScanner = "barcodeScanner";
// What the compact selling pages show of the main selling screen's folder.
// The checkout over the process-wide cart: {"orderType" ("takeAway",
// "dineIn" or "delivery"), "account", "isTaxEnabled", "customerName",
// "customerPhone", "customerAddress", "retention", "autoCash", "autoCard"},
// or over a cart of its own: a guest's QR order ({"cart", "tableName", "id"
// of an open bill}) or a cloud order ({"cart", "note", "cloudOrderId" and,
// when paid, "moyasarInvoiceId" and "verifiedAmountHalalas"}). It pops
// {"status", "order"} after a sale, nothing when left without one.
inline constexpr const char* kCheckout = "checkout";
inline constexpr const char* kCloudBadge = "cloudBadge";  // (account): the header's pending-orders badge
// Dialogs (open them with Navigator::showDialog). The unit question of a
// product sold by the box: its result is kPackPiece, kPackBox or Rejected.
inline constexpr const char* kRetailPackChoice = "retailPackChoice";  // (product)
inline constexpr int kPackPiece = 10;
inline constexpr int kPackBox = 11;
// The quotation chooser ({"quotations", "currency"}): once a row is chosen
// its record is the dialog's property kChosenQuotation.
inline constexpr const char* kQuotationPicker = "quotationPicker";
inline constexpr const char* kChosenQuotation = "chosenQuotation";
}  // namespace routes

// Questions one subsystem's screens ask another's and await: yes or no.
namespace flows {
// (account): true once a work period is open, asking to open one if none is.
inline constexpr const char* kActiveWorkPeriod = "activeWorkPeriod";
// {"account", "invoice", "action"}: true when the sale was cancelled after
// the PIN check; `action` is the confirming button's text.
inline constexpr const char* kCancelSale = "cancelSale";
// {"design", "account", "isArabic", "order"}: the sale's A4 invoice on the
// preview page, true once that page is closed; a design the build does not
// know, a missing font or a failed layout ends it with the error.
inline constexpr const char* kA4Preview = "a4Preview";
// {"amount"}: the customer pole display shows the amount once the current
// frame is drawn, when `context` is the top screen; true at once.
inline constexpr const char* kPoleDisplay = "poleDisplay";
}  // namespace flows

class Routes {
 public:
  Routes() = delete;

  // Builds the page of a route from its argument (the signed-in user's
  // record where the page takes one).
  using Factory = std::function<QWidget*(const store::Record& argument)>;

  // Registers (or replaces) the page of `name`. UI thread only.
  static void define(const QString& name, Factory factory);
  static bool has(const QString& name);
  // Every registered name, sorted (a test that opens every screen).
  static QStringList names();

  // A new page of `name`, owned by the caller; null, with one log line
  // "Routes: no screen registered for <name>", when nothing registered it.
  static QWidget* make(const QString& name, const store::Record& argument = store::Record::object());

  // A flow shows what it needs over `context` and answers when it is done.
  using Flow = std::function<QCoro::Task<bool>(QWidget* context, store::Record argument)>;
  static void defineFlow(const QString& name, Flow flow);
  // The flow's answer; false, with one log line "Routes: no flow registered
  // for <name>", when nothing registered it.
  static QCoro::Task<bool> run(QString name, QWidget* context, store::Record argument);

  // Tests only: forgets every route and flow.
  static void clearForTesting();
};

}  // namespace ui
