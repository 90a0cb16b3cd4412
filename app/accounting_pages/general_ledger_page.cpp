/*
 * Runs the general ledger's screen on top of RunningBookPage, adding a choice of voucher type to
 * the period bar. A choice goes through selectType into selected_, and recompute hands computeBook
 * a function that computes the ledger of that type for a period. redraw passes the debit and
 * credit headings to showBook, and makePdf exports from the same book_ and selected_.
 */
#include <app/accounting/book_pdf.h>
#include <app/accounting_pages/book_table.h>
#include <app/accounting_pages/legacy_book_pages.h>
#include <app/accounting_pages/running_book_view.h>
#include <app/ui/text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QComboBox>
#include <QDate>

namespace accounting {

namespace {

const char* const kLedgerFigures[] = {"Opening Bal:", "Total Dr (+):", "Total Cr (-):", "Closing Bal:"};

}  // namespace

LegacyGeneralLedgerPage::LegacyGeneralLedgerPage(QWidget* parent)
    : RunningBookPage({.title = QStringLiteral("General Ledger"),
                       .filterChip = false,
                       .resetTip = QStringLiteral("Reset Filters"),
                       .errorLine = QStringLiteral("Ledger Error: "),
                       .pdfTip = QStringLiteral("Export Ledger to PDF")},
                      QStringLiteral("All"), parent) {
  setObjectName(QStringLiteral("LegacyGeneralLedgerPage"));
  choice_ = new QComboBox;
  choice_->setObjectName(QStringLiteral("typeChoice"));
  ui::setVariant(choice_, "formDropDown");
  // The type is translated first and then set into the translated "@arg0 Ledger"; the item data
  // keeps the untranslated type, which selectType and the computation use.
  for (const char* type : kVoucherTypes)
    choice_->addItem(
        ui::translate(QStringLiteral("@arg0 Ledger"), {{"arg0", ui::translate(QString::fromLatin1(type))}}),
        QString::fromLatin1(type));
  connect(choice_, &QComboBox::activated, this,
          [this](int index) { selectType(choice_->itemData(index).toString()); });
  addBarControl(choice_);

  addAboveBody(makeFigureBand(kLedgerFigures, figures_));

  table_ = makeRunningBookTable();
  setTable(table_);
  // Called once the combo box, the figures and the table exist; inside a constructor this runs
  // this class's own recompute.
  recompute();
}

void LegacyGeneralLedgerPage::selectType(const QString& type) {
  selected_ = type;
  // Emits no `activated`, so selectType is not entered again. A type not in the list gives -1 and
  // blanks the combo box.
  choice_->setCurrentIndex(choice_->findData(type));
  recompute();
}

void LegacyGeneralLedgerPage::resetToToday() {
  // The combo box and selected_ are set separately, so entry 0 has to be the one whose data is
  // "All", the same text the constructor starts with.
  selected_ = QStringLiteral("All");
  choice_->setCurrentIndex(0);
  BookPage::resetToToday();
}

void LegacyGeneralLedgerPage::recompute() {
  // Copied so the function handed over does not depend on the page's later choices.
  const QString type = selected_;
  computeBook([type](const BookPeriod& period) { return computeGeneralLedger(type, period); });
}

void LegacyGeneralLedgerPage::redraw() {
  showBook(QStringLiteral("Debit (Dr)"), QStringLiteral("Credit (Cr)"));
}

BookPage::PdfJob LegacyGeneralLedgerPage::makePdf() const {
  // The untranslated type goes into both names: with "All" the file base is "All_Ledger_" and the
  // shared text starts "All Ledger Report".
  return {renderBookPdf(generalLedgerPdf(*book_, selected_, company(), period(), QDate::currentDate())),
          selected_ + QStringLiteral("_Ledger_"),
          QStringLiteral("@arg0 Ledger Report (@arg1)"),
          {{"arg0", selected_}, {"arg1", ledgerPeriodText(period())}}};
}

}  // namespace accounting
