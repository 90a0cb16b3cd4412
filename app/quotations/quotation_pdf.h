#pragma once
// The A4 quotation: the company at its head (logo, name and contact lines),
// the quotation's number, date and customer, the item table, the stored
// subtotal, discount and total, the note and the line that says a quotation
// is no tax invoice. English, or Arabic right to left.
//
//   auto building = buildQuotationPdf(record, account, _pdfInArabic());
//   const QByteArray pdf = co_await building;   // raises: the font, the document
//   printer->printPdf(pdf, quotationJobName(record, arabic), ...);

#include <app/printing/pdf_text_support.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <initializer_list>
#include <optional>

namespace quotations {

// The first key whose value, as text and trimmed, is neither empty nor
// "null" in any case; else the empty text.
QString _companyValue(const store::Record& account, std::initializer_list<const char*> keys);

// The logo of the account's logo keys: an "assets/" path through the asset
// bundle, else a file that exists; none when there is no path or no file.
// A failure is logged ("Quotation logo unavailable: ") and gives none.
QCoro::Task<std::optional<QImage>> _companyLogo(store::Record account);

// The print job's name: the number (empty when missing), "-", "AR" or "EN",
// ".pdf".
QString quotationJobName(const store::Record& quotation, bool arabic);

// The document from what it prints.
QByteArray quotationPdf(const store::Record& quotation, const store::Record& account, bool arabic,
                        const printing::PdfFontPair& font, const std::optional<QImage>& logo);
// The same with the invoice font and the company logo loaded. Raises when
// the font cannot be had.
QCoro::Task<QByteArray> buildQuotationPdf(store::Record quotation, store::Record account, bool arabic);

}  // namespace quotations
