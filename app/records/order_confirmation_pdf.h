#pragma once
// The invoice preview's documents: the 80 mm roll PDF of one invoice or
// credit note (one page as tall as its content) in the receipt language,
// its file in the user's documents folder, and the click-to-chat link that
// sends the customer a text summary of the bill.

#include <app/store/record.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace records {

// The settings key of the messenger's click-to-chat base address, and its
// default (the messenger's public click-to-chat address).
inline constexpr const char* kChatBaseKey = "orbay_retail_whatsapp_chat_base_url";
inline constexpr const char* kChatBaseDefault = "https://wa.me/";

bool isCreditNote(const store::Record& order);
// "Credit Note" or "Invoice", translated.
QString documentTitle(const store::Record& order);

// Net unit price and line amount of a cart line: an inclusive (or untyped)
// price loses its tax; the amount is the unrounded price times the quantity.
struct LineFigures {
  double unitPrice = 0;
  double amount = 0;
};
LineFigures lineFigures(const store::Record& line);

// The PDF in `language` (a receipt language: en, ar, fr, ur, tr).
// Throws std::runtime_error when the order lacks a key the layout needs.
QByteArray orderReceiptPdf(const store::Record& order, const store::Record& account, const QString& language);
// "Invoice_<id>.pdf" or "Credit_Note_<id>.pdf", the id made file-name safe.
QString orderPdfFileName(const store::Record& order);
// The file in the documents folder (created when missing).
QString orderPdfPath(const store::Record& order);

// The customer's phone as digits, "91" in front of exactly ten.
QString chatPhone(const QString& phone);
// The message lines joined by line feeds.
QString chatMessage(const store::Record& order, const store::Record& account);
// The base address from the settings (the default when unset); none when
// it is not an https address.
std::optional<QString> chatBase();
// base + digits + "?text=" + the message encoded as a URI component.
QUrl chatLink(const QString& base, const store::Record& order, const store::Record& account);

// The share sheet's text and subject.
QString shareText(const store::Record& order, const store::Record& account);
QString shareSubject(const store::Record& order);

}  // namespace records
