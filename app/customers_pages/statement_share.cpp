#include <app/customers_pages/statement_share.h>

#include <app/customers/customer_texts.h>
#include <app/customers/ledger_statement.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace customers {

QCoro::Task<> shareLedgerStatement(QWidget* page, store::Record customer, LedgerPeriod period) {
  QPointer<QWidget> self(page);
  const QString language = statementLanguage();
  // Built and written on a worker: a long ledger takes seconds to lay out.
  auto work = ui::runInBackground([customer, period, language] {
    const StatementFacts facts = statementFacts(customer, period, companyProfile(), language);
    const QString path = writeStatement(facts, platform::privateTempFolder());
    return std::make_pair(path, facts.shareText);
  });
  auto built = co_await work;
  // A work file: gone once the share has its copy, or when no share came.
  const platform::WorkFile workFile(built.value.first);
  if (!self) co_return;
  if (built.failed) {
    qWarning().noquote() << "Ledger statement failed: " + built.error;
    ui::Toast::show(
        page, ledgerText(QStringLiteral("PDF generation failed")) + QStringLiteral(": ") + built.error, true);
    co_return;
  }
  const QString path = built.value.first, text = built.value.second;
  auto* share = engine::plugins().get<engine::SharePlugin>("share");
  if (!share) {
    ui::Toast::show(page,
                    ledgerText(QStringLiteral("PDF generation failed")) + QStringLiteral(": ") +
                        QStringLiteral("sharing is not available on this computer"),
                    true);
    co_return;
  }
  auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
      [share, path, text](auto done) { share->shareFile(path, text, std::move(done)); });
  const engine::SharePlugin::Outcome outcome = co_await sharing;
  if (!self) co_return;
  if (!outcome.error.isEmpty())
    ui::Toast::show(
        page, ledgerText(QStringLiteral("PDF generation failed")) + QStringLiteral(": ") + outcome.error,
        true);
}

}  // namespace customers
