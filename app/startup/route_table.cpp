#include <app/startup/route_table.h>

#include <app/backup/backup_restore_page.h>
#include <app/backup/junk_cleaner_dialog.h>
#include <app/capture/barcode_scanner_dialog.h>
#include <app/capture/camera_page.h>
#include <app/catalog_pages/barcode_printer_page.h>
#include <app/catalog_pages/bulk_translation_page.h>
#include <app/catalog_pages/category_pages.h>
#include <app/catalog_pages/import_export_page.h>
#include <app/catalog_pages/inventory_page.h>
#include <app/catalog_pages/kitchen_page.h>
#include <app/catalog_pages/menu_scanner_page.h>
#include <app/catalog_pages/product_editor_pages.h>
#include <app/dashboard/dashboard_page.h>
#include <app/pos/point_of_sale_page.h>
#include <app/pos/serial_display_settings.h>
#include <app/printing/printer_settings_page.h>
#include <app/printing/receipt_preview_screen.h>
#include <app/printing/usb_network_printer_page.h>
#include <app/records/records_page.h>
#include <app/sales/work_periods_page.h>
#include <app/ui/routes.h>
#include <app/users/company_page.h>
#include <app/users/login_page.h>
#include <app/users/users_page.h>
#include <app/zatca/zatca_phase2_settings_page.h>

namespace startup {

void registerRoutes() {
  ui::Routes::define(ui::routes::kLogin,
                     [](const store::Record&) -> QWidget* { return new users::LoginPage; });
  ui::Routes::define(ui::routes::kDashboard, [](const store::Record& account) -> QWidget* {
    return new dashboard::DashboardPage(account);
  });
  // The login's exit passes {"quickBackupAndPop": true} and no account.
  ui::Routes::define(ui::routes::kBackupRestore, [](const store::Record& argument) -> QWidget* {
    const bool returnMode = argument.is_object() && argument.value("quickBackupAndPop", false);
    return new backup::BackupRestorePage(returnMode ? store::Record::object() : argument, returnMode);
  });
  ui::Routes::define(ui::routes::kJunkCleaner,
                     [](const store::Record&) -> QWidget* { return new backup::JunkCleanerDialog; });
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
  ui::Routes::define(ui::routes::kWaiters, [](const store::Record& account) -> QWidget* {
    return new users::WaitersPage(account);
  });
  ui::Routes::define(ui::routes::kProductCategories, [](const store::Record&) -> QWidget* {
    return new catalog_pages::ProductCategoriesPage;
  });
  ui::Routes::define(ui::routes::kItems, [](const store::Record& account) -> QWidget* {
    return new catalog_pages::KitchenPage(account);
  });
  ui::Routes::define(
      QString::fromLatin1(catalog_pages::kAddProductRoute),
      [](const store::Record& account) -> QWidget* { return new catalog_pages::AddKitchenDish(account); });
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
  ui::Routes::define(ui::routes::kBulkItemsTranslation, [](const store::Record&) -> QWidget* {
    return new catalog_pages::BulkItemsTranslationPage;
  });
}

}  // namespace startup
