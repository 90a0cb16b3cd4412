#include <app/accounting/book_pdf.h>
#include <app/accounting_pages/book_table.h>
#include <app/accounting_pages/legacy_book_pages.h>
#include <app/ui/text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace accounting {

namespace {

const char* const kLedgerFigures[] = {"Opening Bal:", "Total Dr (+):", "Total Cr (-):", "Closing Bal:"};

}  // namespace

LegacyGeneralLedgerPage::LegacyGeneralLedgerPage(QWidget* parent)
    : BookPage({.title = QStringLiteral("General Ledger"),
                .filterChip = false,
                .resetTip = QStringLiteral("Reset Filters"),
                .errorLine = QStringLiteral("Ledger Error: "),
                .pdfTip = QStringLiteral("Export Ledger to PDF")},
               parent) {
  setObjectName(QStringLiteral("LegacyGeneralLedgerPage"));
  choice_ = new QComboBox;
  choice_->setObjectName(QStringLiteral("typeChoice"));
  ui::setVariant(choice_, "formDropDown");
  for (const char* type : kVoucherTypes)
    choice_->addItem(
        ui::translate(QStringLiteral("@arg0 Ledger"), {{"arg0", ui::translate(QString::fromLatin1(type))}}),
        QString::fromLatin1(type));
  connect(choice_, &QComboBox::activated, this,
          [this](int index) { selectType(choice_->itemData(index).toString()); });
  addBarControl(choice_);

  auto* band = new QWidget;
  band->setObjectName(QStringLiteral("summaryBand"));
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(ui::space::l, ui::space::s, ui::space::l, ui::space::s);
  for (const char* caption : kLedgerFigures) {
    auto* cell = new QVBoxLayout;
    auto* title = new ui::Text(QString::fromLatin1(caption));
    title->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
    auto* figure = new ui::Text;
    figure->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    cell->addWidget(title);
    cell->addWidget(figure);
    row->addLayout(cell, 1);
    figures_.push_back(figure);
  }
  addAboveBody(band);

  table_ = new BookTable({2, 4, 3, 2, 2, 2}, {false, false, false, true, true, true});
  table_->setMinimumContentWidth(750);
  setTable(table_);
  recompute();
}

void LegacyGeneralLedgerPage::selectType(const QString& type) {
  selected_ = type;
  choice_->setCurrentIndex(choice_->findData(type));
  recompute();
}

void LegacyGeneralLedgerPage::resetToToday() {
  selected_ = QStringLiteral("All");
  choice_->setCurrentIndex(0);
  BookPage::resetToToday();
}

QStringList LegacyGeneralLedgerPage::figures() const {
  QStringList out;
  for (const ui::Text* t : figures_) out << t->shownText();
  return out;
}

void LegacyGeneralLedgerPage::recompute() {
  const QString type = selected_;
  compute([this, type](const BookPeriod& period) -> Apply {
    CashBook result = computeGeneralLedger(type, period);
    return [this, result] { ledger_ = result; };
  });
}

void LegacyGeneralLedgerPage::redraw() {
  const double values[] = {ledger_.opening, ledger_.totalIn, ledger_.totalOut, ledger_.closing};
  for (size_t i = 0; i < figures_.size(); ++i) figures_[i]->setText(currency() + amountText(values[i]));
  std::vector<BookTableRow> rows;
  rows.push_back({{QString(), QStringLiteral("OPENING BALANCE"), QString(), QString(), QString(),
                   currency() + amountText(ledger_.opening)},
                  {}});
  for (const CashBookRow& r : ledger_.rows) {
    BookTableRow row;
    row.cells << leftToRight(QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(r.timestamp / 1000),
                                                   QStringLiteral("dd MMM yy")))
              << r.particulars << r.ref << trialAmountText(r.inAmt) << trialAmountText(r.outAmt)
              << amountText(r.balance);
    row.colors = {std::nullopt,
                  ui::Palette::bookText,
                  std::nullopt,
                  ui::Palette::ledgerCredit,
                  ui::Palette::ledgerDebit,
                  ui::Palette::bookTotalText};
    rows.push_back(std::move(row));
  }
  table_->setRows({QStringLiteral("Date"), QStringLiteral("Particulars"), QStringLiteral("Vch. No"),
                   QStringLiteral("Debit (Dr)"), QStringLiteral("Credit (Cr)"), QStringLiteral("Balance")},
                  std::move(rows), {});
}

BookPage::PdfJob LegacyGeneralLedgerPage::makePdf() const {
  return {renderBookPdf(generalLedgerPdf(ledger_, selected_, company(), period(), QDate::currentDate())),
          selected_ + QStringLiteral("_Ledger_"),
          QStringLiteral("@arg0 Ledger Report (@arg1)"),
          {{"arg0", selected_}, {"arg1", ledgerPeriodText(period())}}};
}

}  // namespace accounting
