// Publishing a completed invoice: only a paid cloud order gets as far as the
// token, a short token sends nothing, and every outcome is one
// "[CLOUD-INVOICE] " line; nothing reaches the caller.

#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/completed_invoice_sync.h>

#include <QString>

#include <gtest/gtest.h>

namespace {

using store::Record;

QString g_token;
QCoro::Task<QString> fixedToken() { co_return g_token; }

struct PublishCase {
  const char* what;
  Record order;
  QString token;
  bool readsToken;
  const char* logged;
};

TEST(CompletedInvoiceSync, SaysWhyItSendsNothing) {
  const Record paidCloud = {
      {"id", "INV-W10-001"}, {"cloudOrderId", "cloud-pay-9"}, {"paymentStatus", "Paid"}};
  const Record unpaidCloud = {
      {"id", "INV-W10-002"}, {"cloudOrderId", "cloud-9"}, {"paymentStatus", "Credit"}};
  const Record counterSale = {{"id", "INV-W10-003"}, {"paymentStatus", "Paid"}};
  const PublishCase cases[] = {
      {"a counter sale", counterSale, QString(70, 'k'), false, "is not a paid cloud order"},
      {"an unpaid cloud order", unpaidCloud, QString(70, 'k'), false, "is not a paid cloud order"},
      {"a short token", paidCloud, QString(63, 'k'), true, "No cloud token"},
      {"a token", paidCloud, QString(64, 'k'), true, "not available in this build"},
  };
  cloud::CloudCompletedInvoiceSync::setTokenSource(&fixedToken);
  for (const PublishCase& c : cases) {
    g_token = c.token;
    const int before = cloud::CloudCompletedInvoiceSync::attempts();
    test_support::LogCapture log;
    test_support::runTask(cloud::CloudCompletedInvoiceSync::publish(c.order, Record::object()));
    EXPECT_EQ(cloud::CloudCompletedInvoiceSync::attempts() - before, c.readsToken ? 1 : 0) << c.what;
    const QStringList lines = log.startingWith("[CLOUD-INVOICE] ");
    ASSERT_EQ(lines.size(), 1) << c.what;
    EXPECT_TRUE(lines.front().contains(c.logged)) << c.what << ": " << lines.front().toStdString();
    EXPECT_FALSE(lines.front().contains(c.token.left(10))) << "the token never reaches the log";
  }
  cloud::CloudCompletedInvoiceSync::setTokenSource(nullptr);
}

}  // namespace
