// The documents the screens hand to the share sheet are work files of the
// program's own temporary folder, and each goes as soon as its share has
// ended, whatever the share answered: saved, given up or failed.

#include <app/a4_pages/a4_preview_page.h>
#include <app/customers_pages/statement_share.h>
#include <app/expenses_pages/expenses_page.h>
#include <app/finance_pages/finance_report_page.h>
#include <app/platform/private_files.h>
#include <app/purchasing_pages/purchase_voucher_screen.h>
#include <app/purchasing_pages/supplier_ledger_page.h>
#include <app/store/account.h>
#include <app/store/party_models.h>
#include <app/ui/navigator.h>
#include <app/ui/toast.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using store::Record;

// Runs every document flow of the screens under each way a share can end, and looks at the
// temporary folder after each one. The fixture stores the account, customer, supplier and expense
// that the flows read back. A flow opens its page through open(), waits until the page has its
// data, and runs the share task to its end. Only then are the recorded share and the folder
// compared.
class WorkFiles : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Kept as a member because the purchase voucher page takes the account record directly,
    // besides the copy added to the store.
    account = test_support::accountRecord({.pin = "1234"});
    account["currencySymbol"] = "SAR";
    account["taxName"] = "VAT";
    ASSERT_TRUE(store::Account::add(account));
    ASSERT_TRUE(store::Customer::add(
        {{"id", "c1"}, {"name", "Ali"}, {"phone", "0501"}, {"transactions", Record::array()}}));
    ASSERT_TRUE(store::Supplier::add(
        {{"id", "s1"}, {"name", "Acme Traders"}, {"phone", "0502"}, {"transactions", Record::array()}}));
    // The expense flows wait for a list that is not empty, so without this record their page would
    // never count as ready.
    ASSERT_TRUE(store::Expense::add({{"id", "EXP-001-2024-25"},
                                     {"category", "Rent"},
                                     {"paymentMethod", "Cash"},
                                     {"amount", 10.0},
                                     {"timestamp", QDateTime::currentMSecsSinceEpoch()},
                                     {"enteredBy", "Admin"}}));
  }
  void TearDown() override {
    ui::Toast::dismiss();
    ScreenTest::TearDown();
  }
  // Pushes the page and waits until `ready` says it has read what it shows.
  template <class Page>
  Page* open(Page* page, std::function<bool(Page*)> ready) {
    (void)nav->push(page);
    // Loading goes on in the event loop, which qWaitFor keeps turning for up to 8 seconds. A
    // timeout is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
    // value, and the page is returned all the same.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ready(page); }, 8000));
    return page;
  }
  Record account;
  // Takes the task by value so that it lives in this coroutine's own frame until the await is
  // over. Exceptions not derived from std::exception still pass through.
  static QCoro::Task<> swallowing(QCoro::Task<> task) {
    try {
      co_await std::move(task);
    } catch (const std::exception&) {
      // a failed share says so on its screen; the file is what counts here
    }
  }
};

TEST_F(WorkFiles, EachSharedDocumentLeavesTheTemporaryFolderOnceItsShareEnds) {
  // The lambda is wrapped in std::function by hand because Page cannot be deduced from a bare
  // lambda. The profit and loss opener below names Page instead, so there the lambda converts by
  // itself.
  const auto expenses = [this] {
    return open(new expenses::ExpensesPage(Record{{"name", "Sara"}}),
                std::function<bool(expenses::ExpensesPage*)>(
                    [](expenses::ExpensesPage* p) { return !p->isLoading() && !p->shown().empty(); }));
  };
  const auto profitAndLoss = [this] {
    return open<finance::FinanceReportPage>(new finance::ProfitAndLossPage,
                                            [](finance::FinanceReportPage* p) { return !p->isLoading(); });
  };
  // Each flow is a callable rather than a finished page, so every outcome opens a page of its own:
  // 8 flows under 3 outcomes make 24 cases.
  const struct {
    const char* name;
    std::function<void()> share;
  } flows[] = {
      {"customer statement",
       [this] {
         test_support::runTask(customers::shareLedgerStatement(nav.get(), *store::Customer::get("c1"), {}));
       }},
      {"supplier statement",
       [this] {
         auto* page = open(new purchasing::SupplierLedgerPage(*store::Supplier::get("s1")),
                           std::function<bool(purchasing::SupplierLedgerPage*)>(
                               [](purchasing::SupplierLedgerPage* p) { return p->accountRead(); }));
         test_support::runTask(page->_shareLedgerPdf());
       }},
      {"purchase voucher",
       [this] {
         const Record bill = {{"billNumber", "PUR-1"},
                              {"supplierName", "Acme Traders"},
                              {"finalTotal", 10},
                              {"timestamp", QDateTime::currentMSecsSinceEpoch()},
                              {"items", Record::array()}};
         auto* page = open(new purchasing::PurchasePrintPreviewScreen(bill, account),
                           std::function<bool(purchasing::PurchasePrintPreviewScreen*)>(
                               [](purchasing::PurchasePrintPreviewScreen* p) { return !p->isLoading(); }));
         test_support::runTask(page->_sharePdf());
       }},
      {"expense voucher",
       [&] {
         auto* page = expenses();
         // Shares the first expense listed, which is why expenses() waits for one to be shown and
         // not just for loading to end.
         test_support::runTask(page->_shareExpenseVoucherPdf(page->shown()[0]));
       }},
      {"expenses report", [&] { test_support::runTask(expenses()->_shareExpensesReportPdf()); }},
      {"profit and loss csv", [&] { test_support::runTask(profitAndLoss()->exportAs("csv")); }},
      {"profit and loss pdf", [&] { test_support::runTask(profitAndLoss()->exportAs("pdf")); }},
      {"A4 document",
       [] { test_support::runTask(swallowing(a4::sharePdf("%PDF-1.4\n", "Quotation_Q-1.pdf"))); }},
  };
  const struct {
    const char* name;
    bool cancel;
    const char* failWith;
  } outcomes[] = {{"saved", false, ""}, {"given up", true, ""}, {"failed", false, "disk full"}};
  // Canonical, so that a symbolic link on the way to the temporary folder does not make two
  // spellings of one place look different.
  const QString temp = QFileInfo(platform::privateTempFolder()).canonicalFilePath();
  for (const auto& flow : flows) {
    for (const auto& outcome : outcomes) {
      SCOPED_TRACE(std::string(flow.name) + ", " + outcome.name);
      // Made anew for each case, so that the recorded shares and the chosen answer belong to this
      // case alone.
      test_support::RecordingShareScope share;
      QTemporaryDir chosen;
      share->copyInto = chosen.path();
      share->cancel = outcome.cancel;
      share->failWith = QString::fromUtf8(outcome.failWith);
      flow.share();
      ui::Toast::dismiss();
      // Fatal on purpose: first() below needs an element, and a flow that never reached the share
      // would otherwise pass the empty folder check.
      ASSERT_EQ(share->shared.size(), 1);
      const QFileInfo handed(share->shared.first());
      // The folder is made canonical, not the file: the file should be gone by now, and
      // canonicalFilePath() gives an empty string for a path that does not exist.
      EXPECT_EQ(QFileInfo(handed.absolutePath()).canonicalFilePath(), temp)
          << handed.filePath().toStdString();
      // Hidden and system entries must be asked for by name, or a leftover of that kind would go
      // unseen.
      const QStringList left =
          QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
      EXPECT_TRUE(left.isEmpty()) << "left in the temporary folder: " << left.join(", ").toStdString();
      for (const QString& name : left)
        QFile::remove(QDir(temp).filePath(name));  // the next case starts clean
      // A copy is expected in the chosen folder only for a plain save. With "disk full" the first
      // character is not the terminator, so the right side is false, as it is when cancel is set.
      EXPECT_EQ(QFileInfo::exists(chosen.filePath(handed.fileName())), !outcome.cancel && !*outcome.failWith);
      while (nav->canPop()) nav->pop();
    }
  }
}

}  // namespace
